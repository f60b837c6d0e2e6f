/*
 * Checks that a client which cannot reach its server returns no connection and shows exactly one
 * error box.
 */
#include "client/sound_client.h"

#include "platform/message_box.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/* Run with a sound server address that nothing answers. */
TEST(SoundClientOffline, OpenFailsWithTheDirectSoundBox)
{
    std::vector<std::string> messages;
    PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
    SoundConnection *connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    // The hook writes into the local `messages`, so it is removed before that vector goes away.
    PlatformMessageBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(messages,
              std::vector<std::string>{"DirectSound Error: Error initializing DirectSound."});
    SoundClientClose(connection);
}

} // namespace
