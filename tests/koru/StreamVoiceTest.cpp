#include "GameSoundTestSupport.h"
#include "kivo/framework/StreamVoice.h"

namespace gamesound_test {
namespace {

class StreamVoiceTest : public GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        Start();
        ASSERT_TRUE(Fw::g_soundManager->engineStarted);
    }
};

TEST_F(StreamVoiceTest, AVoicePausesAndResumesWithItsFadeAndTellsItsState) {
    const i32 id = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(id, 0);
    Sd::Driver::SoundController* voice = Fw::FindPlayingSound(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Fw::StreamVoiceGetState(voice), 0u);

    Fw::StreamVoicePause(voice, 500);
    EXPECT_EQ(Fw::StreamVoiceGetState(voice), 2u);
    EXPECT_TRUE(objects.Saw("s0.Pause(-1,0.5)"));
    Fw::StreamVoiceResume(voice, 250);
    EXPECT_EQ(Fw::StreamVoiceGetState(voice), 0u);
    EXPECT_TRUE(objects.Saw("s0.Resume(-1,0.25)"));

    // No voice: nothing happens and nothing is known.
    Fw::StreamVoicePause(nullptr, 500);
    EXPECT_EQ(Fw::StreamVoiceGetTimeMs(nullptr), -1.0f);
    EXPECT_EQ(Fw::StreamVoiceGetLengthMs(nullptr), -1.0f);
    // A voice whose sound the engine's objects do not hold has no time or length.
    Sd::Driver::SoundController silent(0);
    EXPECT_EQ(Fw::StreamVoiceGetTimeMs(&silent), -1.0f);
    EXPECT_EQ(Fw::StreamVoiceGetLengthMs(&silent), -1.0f);
}

TEST_F(StreamVoiceTest, AVoiceNoControllerHoldsHasNoLengthAndTheSearchLeavesNoSlotMarked) {
    const i32 id = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Fw::FindVoiceLengthMs(id + 1000), -1.0f);
    // Found, but its sound is a stand-in of the test's engine without a length.
    EXPECT_EQ(Fw::FindVoiceLengthMs(id), -1.0f);
    for (const Sd::BankControllerSlot& slot : Sd::BankControllerTable)
        EXPECT_EQ(slot.searching, 0);
}

} // namespace
} // namespace gamesound_test
