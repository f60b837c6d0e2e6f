#pragma once

/* Small sound files made in code, a connection fixture, and helpers that drive the client's
 * event queue while recording the null sink. */

#include "client/sound_client.h"

#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/* One stretch of a test sound: a sine of `frequency` Hz (0: silence) at `amplitude` (0..1). */
struct ClientToneSpan {
    double seconds;
    double frequency;
    double amplitude;
};

/* RIFF WAVE bytes of integer PCM (8 or 16 bits) with the same tone on every channel. */
std::vector<unsigned char> ClientTestWav(int rate, int bits, int channels,
                                         const std::vector<ClientToneSpan> &spans);
/* A standard MIDI file (format 0) that holds one organ note for `milliseconds`, then ends
 * after `quiet_ms` more. */
std::vector<unsigned char> ClientTestMidi(int note, int milliseconds, int quiet_ms = 0);
/* The frequency of a MIDI note in Hz. */
double ClientNoteFrequency(int note);

/* A burst of sound in a recording: first and last sample (inclusive). */
struct ClientBurst {
    long first;
    long last;
};
/* Stretches louder than `threshold` (RMS in 10 ms windows) separated by at least 40 ms of
 * quiet. */
std::vector<ClientBurst> ClientFindBursts(const std::vector<float> &samples, int rate,
                                          double threshold = 0.02);

/* Waits (at most 2 s) until the null sink's monitor has been quiet for 50 ms, so that the tail
 * of an earlier sound, still on its way through the sound server, is not recorded. */
void ClientWaitQuiet();

/* The events delivered by SoundClientNextEvent until it gives 0. */
std::vector<SoundEvent> ClientDrainEvents(SoundConnection *connection);
/* Calls SoundClientNextEvent every 5 ms until the object `id` is reported stopped or
 * `timeout_ms` passes; every event seen is appended to `events` when given. */
bool ClientWaitForStop(SoundConnection *connection, int id, int timeout_ms,
                       std::vector<SoundEvent> *events = nullptr);
/* Calls SoundClientNextEvent every 5 ms for `ms` milliseconds, collecting the events. */
std::vector<SoundEvent> ClientPollFor(SoundConnection *connection, int ms);

/* The play values the application sends: flags 0xE4 with repeats and both volumes. */
SoundPlayValues ClientPlayValues(int repeats, double left = 1.0, double right = 1.0);

/* Records message boxes instead of showing them, and gives each test a temporary folder
 * and a connection opened like the application does. Fixtures whose tests play no MIDI clear
 * `with_music`: their connections find no SoundFont and have no music player, which spares
 * the SoundFont load that takes most of a connection's start (and of every mode switch). */
class ClientTest : public testing::Test {
  protected:
    bool with_music = true;

    void SetUp() override;
    void TearDown() override;
    std::string WriteFile(const std::string &name, const std::vector<unsigned char> &bytes);

    SoundConnection *connection = nullptr;
    std::string dir;
    std::vector<std::string> messages; /* "caption: text" */
};

/* The fixture of tests that play no MIDI. */
class ClientTestWithoutMusic : public ClientTest {
  protected:
    ClientTestWithoutMusic()
    {
        with_music = false;
    }
};
