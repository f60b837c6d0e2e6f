/*
 * Loads the sound client in two ways, with many play and stop cycles in a row and with many
 * objects at once, and checks how many OpenAL sources remain. One helper counts the free sources
 * by taking them until the context refuses; the other asks the device how many it offers in total.
 * Both work on the current OpenAL context, so they mean something only while the client's output
 * is open.
 */
#include "tests/client/client_fixture.h"

#include "client/sound_client_private.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <string>

namespace {

/* How many more sources the current OpenAL context would give. */
int FreeSources()
{
    std::vector<ALuint> sources;
    // Clears any error left by an earlier call, which would otherwise end the count at the first
    // source.
    alGetError();
    for (int i = 0; i < 4096; i++) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            break;
        sources.push_back(source);
    }
    // The counted sources go back at once, or the next play would find none.
    if (!sources.empty())
        alDeleteSources(ALsizei(sources.size()), sources.data());
    return int(sources.size());
}

int SourceLimit()
{
    // Without a current context the result is 0, which the caller's ASSERT_GT catches.
    ALCcontext *context = alcGetCurrentContext();
    ALCdevice *device = context ? alcGetContextsDevice(context) : nullptr;
    ALCint mono = 0, stereo = 0;
    if (device) {
        alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    }
    return mono + stereo;
}

class SoundClientLoad : public ClientTestWithoutMusic {};

TEST_F(SoundClientLoad, ThousandPlayStopCyclesLeaveNoSourceBehind)
{
    std::string wav = WriteFile("blip.wav", ClientTestWav(11025, 8, 1, {{0.05, 440, 0.2}}));
    ASSERT_NE(alcGetCurrentContext(), nullptr) << "the output device has no current context";
    int before = FreeSources();
    ASSERT_GT(before, 0);
    SoundPlayValues values = ClientPlayValues(1);
    int failures = 0;
    for (int cycle = 0; cycle < 1000; cycle++) {
        int id = SoundClientPlay(connection, wav.c_str(), &values);
        // The stop frees slot 0, so each cycle must get id 1 again.
        failures += id != 1;
        SoundClientStop(connection, id);
        if (ClientDrainEvents(connection).size() != 2)
            failures++;
    }
    EXPECT_EQ(failures, 0);
    // This counts slots, not sounds: the one slot stays in the list after its last stop.
    EXPECT_EQ(connection->playing_count, 1);
    EXPECT_EQ(FreeSources(), before);
}

TEST_F(SoundClientLoad, ObjectsBeyondTheSourceLimitFailTheOthersPlay)
{
    // At level 0.003 even 299 copies in step add up to about 0.9, below full scale.
    std::string wav = WriteFile("hum.wav", ClientTestWav(11025, 16, 1, {{0.2, 330, 0.003}}));
    int limit = SourceLimit();
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, 300) << "this test wants a device with fewer than 300 sources";
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    SoundPlayValues values = ClientPlayValues(-1);
    std::vector<int> ids;
    for (int i = 0; i < 300; i++)
        ids.push_back(SoundClientPlay(connection, wav.c_str(), &values));
    std::vector<SoundEvent> events = ClientPollFor(connection, 300);
    HarnessRecording recording = HarnessRecordStop(recorder);

    int started = 0, refused = 0;
    for (int i = 0; i < 300; i++) {
        // With a limit of 256, i = 255 must give id 256 and i = 256 must give 0.
        started += i < limit && ids[i] == i + 1;
        refused += i >= limit && ids[i] == 0;
    }
    EXPECT_EQ(started, limit);
    EXPECT_EQ(refused, 300 - limit);
    EXPECT_EQ(FreeSources(), 0);
    EXPECT_EQ(int(events.size()), limit) << "one values event per started object";
    long tail = recording.rate / 10;
    std::vector<float> late =
        HarnessSlice(recording.left, long(recording.left.size()) - tail, tail);
    EXPECT_GT(HarnessToneLevel(late, recording.rate, 330), 0.01);

    /* Closing the devices stops every object in id order and gives all sources back. */
    ASSERT_EQ(SoundClientSetMode(connection, "PlayMono11025"), 0);
    events = ClientDrainEvents(connection);
    ASSERT_EQ(int(events.size()), limit + 1);
    for (int i = 0; i < limit; i++)
        EXPECT_EQ(events[i].object_stopped.id, i + 1);
    EXPECT_EQ(FreeSources(), limit);
}

} // namespace
