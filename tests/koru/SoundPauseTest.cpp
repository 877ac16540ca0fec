#include "GameSoundTestSupport.h"
#include "kivo/framework/SoundPause.h"
#include "kivo/framework/SoundStream.h"

namespace gamesound_test {
namespace {

class SoundPauseTest : public GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        Start();
        ASSERT_TRUE(Fw::g_soundManager->engineStarted);
    }
    static Sd::Driver::BankController* Bank(i32 slot) { return Sd::BankControllerTable[slot].controller; }
    static i32 StateOf(i32 slot, i32 i) { return Bank(slot)->Sound(i).controller->State(); }
};

TEST_F(SoundPauseTest, RequestsNestAndAReleaseBeforeTheStepCancels) {
    ASSERT_GE(Fw::PlaySe(105, 0, true, 1.0f), 0); // slot 2
    Fw::RequestSoundPause(0x4);
    Fw::RequestSoundPause(0x4);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(2)->paused, 1);
    EXPECT_EQ(StateOf(2, 0), Sd::Driver::SoundStatePaused);
    EXPECT_TRUE(objects.Saw("s0.Pause(-1,0)"));
    Fw::ReleaseSoundPause(0x4);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(2)->paused, 1) << "one request still holds it";
    Fw::ReleaseSoundPause(0x4);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(2)->paused, 0);
    EXPECT_EQ(StateOf(2, 0), Sd::Driver::SoundStateStarted);
    EXPECT_TRUE(objects.Saw("s0.Resume(-1,0)"));

    // Requested and released before the step: nothing is paused.
    Fw::RequestSoundPause(0x8);
    Fw::ReleaseSoundPause(0x8);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(3)->paused, 0);
    EXPECT_EQ(Fw::GetPauseRecord(0x8)->state, Fw::PauseRunning);
    // A release without a request leaves the record running.
    Fw::ReleaseSoundPause(0x8);
    EXPECT_EQ(Fw::GetPauseRecord(0x8)->count, 0);
    EXPECT_EQ(Fw::GetPauseRecord(0x8)->state, Fw::PauseRunning);
}

TEST_F(SoundPauseTest, OnlyStartedSoundsArePausedAndForcedCuesStillPlay) {
    ASSERT_GE(Fw::PlaySe(105, 0, true, 1.0f), 0);
    ASSERT_GE(Fw::PlayBankSound(106, true, 0), 0); // prepared only
    ASSERT_GE(Fw::PlaySe(107, 0, true, 1.0f), 0);
    Bank(2)->Sound(2).controller->SetState(Sd::Driver::SoundStateReleased);
    Fw::RequestSoundPause(0x4);
    Fw::UpdateSound(); // the released sound leaves the list before the pause step
    ASSERT_EQ(Bank(2)->SoundCount(), 2);
    EXPECT_EQ(StateOf(2, 0), Sd::Driver::SoundStatePaused);
    EXPECT_EQ(StateOf(2, 1), Sd::Driver::SoundStatePrepared) << "a prepared sound is not made to look started";
    EXPECT_EQ(Fw::PlaySe(505, 0, true, 1.0f), -1);
    const i32 forced = Fw::PlaySe(504, 0, true, 1.0f); // cue 24
    ASSERT_GE(forced, 0);
    Fw::UpdateSound();
    EXPECT_EQ(StateOf(2, 2), Sd::Driver::SoundStateStarted) << "the step acts only on the change";
    Fw::ReleaseSoundPause(0x4);
    Fw::UpdateSound();
    EXPECT_EQ(StateOf(2, 0), Sd::Driver::SoundStateStarted);
    EXPECT_EQ(StateOf(2, 1), Sd::Driver::SoundStatePrepared);
}

TEST_F(SoundPauseTest, LoadedBanksAreSelectedByTheirCategoryMask) {
    const Bytes effect = SoundBank(77, 2);
    const i32 id = Fw::LoadSoundBank(effect.data(), 64, -1);
    ASSERT_NE(id, -1);
    const i32 slot = Fw::SoundBankSlotOf(id);
    Fw::RequestSoundPause(0x20);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(slot)->paused, 0);
    Fw::RequestSoundPause(0x40);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(slot)->paused, 1);
    // Freeing the entry resets its record.
    Fw::UnloadSoundBankSync(id, true);
    EXPECT_EQ(Fw::GetPauseRecord(0, id & 63)->bankSlot, 0xFFFF);
    EXPECT_EQ(Fw::GetPauseRecord(0, id & 63)->count, 0);
}

TEST_F(SoundPauseTest, MaskOneHundredReachesStreamOneAndBothVoiceBanks) {
    Fw::RequestVoiceBankLoad();
    RunVoiceBanks();
    Fw::SoundStream* stream = Fw::GetSoundStream(1);
    Fw::RequestSoundPause(0x100);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(30)->paused, 1);
    EXPECT_EQ(Bank(31)->paused, 1);
    EXPECT_EQ(stream->paused, 1);
    EXPECT_EQ(Fw::GetSoundStream(0)->paused, 0);
    Fw::ReleaseSoundPause(0x100);
    Fw::UpdateSound();
    EXPECT_EQ(Bank(30)->paused, 0);
    EXPECT_EQ(stream->paused, 0);
}

} // namespace
} // namespace gamesound_test
