#include "GameSoundTestSupport.h"

namespace gamesound_test {
namespace {

class SoundEffectsTest : public GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        Start();
        ASSERT_TRUE(Fw::g_soundManager->engineStarted);
    }
    static Sd::Driver::BankController* Bank(i32 slot) { return Sd::BankControllerTable[slot].controller; }
    // The recording object of the n-th prepared sound.
    static std::string S(int n) { return "s" + std::to_string(n) + "."; }
};

TEST_F(SoundEffectsTest, IdsResolveThroughTheRangesAndStartWithVolumeThenPlay) {
    const i32 id = Fw::PlaySe(105, 0, true, 0.5f);
    ASSERT_GE(id, 0);
    Sd::Driver::BankController* bank = Bank(2);
    ASSERT_EQ(bank->SoundCount(), 1);
    EXPECT_EQ(bank->Sound(0).controller->cue, 15) << "cue base 10 + (105 - 100)";
    EXPECT_EQ(bank->Sound(0).controller->State(), Sd::Driver::SoundStateStarted);
    EXPECT_TRUE(objects.Saw(S(0) + "StartSound(-1,0,0,0)"));
    const std::vector<std::string> calls = objects.journal.Take();
    std::vector<std::string> mine;
    for (const std::string& c : calls)
        if (c.rfind("s0.", 0) == 0) mine.push_back(c);
    // The driver's own level when preparing, then the caller's volume, then the start.
    ASSERT_GE(mine.size(), 3u);
    EXPECT_EQ(mine[mine.size() - 2], "s0.SetVolume(-1,0.5,0)");
    EXPECT_EQ(mine.back(), "s0.StartSound(-1,0,0,0)");

    // The record's end is outside it; 110 is not covered by any other record.
    EXPECT_EQ(Fw::PlaySe(110, 0, true, 1.0f), -1);
    EXPECT_GE(Fw::PlaySe(519, 0, true, 1.0f), 0) << "the fifth range keeps its own slot";
    EXPECT_EQ(Bank(2)->Sound(1).controller->cue, 39);
}

TEST_F(SoundEffectsTest, RefusedIdsTouchNoTable) {
    const i32 before = Bank(2)->SoundCount();
    struct Case {
        const char* what;
        i32 id;
    };
    const Case cases[] = {
        {"outside every range", 99},
        {"past the last range", 0x3FFFFFFF},
        {"loaded-bank entry out of range", Fw::LoadedBankIdBit | 64},
        {"free loaded-bank entry", Fw::LoadedBankIdBit | 3},
        {"negative", -5},
        {"refused by the engine", 100 + 50 - 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fw::PlaySe(c.id, 0, true, 1.0f), -1) << c.what;
    EXPECT_EQ(Bank(2)->SoundCount(), before);
    // A range whose bank failed to load names no slot.
    Fw::g_soundManager->ranges[1].controller = -1;
    EXPECT_EQ(Fw::PlaySe(205, 0, true, 1.0f), -1);
    // Sound id 0 plays nothing and answers 0.
    EXPECT_EQ(Fw::PlaySe(0, 0, false, 1.0f), 0);
    EXPECT_EQ(Fw::PlayBankSound(0, false, 0), 0);
}

TEST_F(SoundEffectsTest, WithoutOverlapTheFirstStartedSoundOfTheCueIsStopped) {
    const i32 a = Fw::PlaySe(105, 0, true, 1.0f);
    const i32 b = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(b, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(objects.journal.Count(S(0) + "Stop(-1,0)"), 0) << "overlap allowed";
    const i32 c = Fw::PlaySeVolume(105, 0, 1.0f);
    ASSERT_GE(c, 0);
    EXPECT_TRUE(objects.Saw(S(0) + "Stop(-1,0)"));
    EXPECT_FALSE(objects.Saw(S(1) + "Stop(-1,0)")) << "only the first match";
    EXPECT_EQ(Bank(2)->SoundCount(), 3);
}

TEST_F(SoundEffectsTest, APausedBankPlaysOnlyItsForcedCues) {
    Bank(2)->paused = 1;
    Bank(1)->paused = 1;
    // Slot 2 (range 500-519 plays cues 20-39): cue 24 is forced, cue 25 is not; every cue of
    // slot 1 is forced.
    EXPECT_GE(Fw::PlaySe(504, 0, true, 1.0f), 0);
    EXPECT_EQ(Fw::PlaySe(505, 0, true, 1.0f), -1);
    EXPECT_GE(Fw::PlaySe(305, 0, true, 1.0f), 0) << "slot 1";
    Bank(3)->paused = 1;
    EXPECT_EQ(Fw::PlaySe(205, 0, true, 1.0f), -1);
}

TEST_F(SoundEffectsTest, LoadedBankIdsPlayCueZeroUnlessACueIsGiven) {
    const Bytes bank = SoundBank(77, 8);
    const i32 id = Fw::LoadSoundBank(bank.data(), 64, -1);
    ASSERT_NE(id, -1);
    const i32 slot = Fw::SoundBankSlotOf(id);
    ASSERT_GE(Fw::PlaySe(id, 0, true, 1.0f), 0);
    ASSERT_GE(Fw::PlayBankSound(id, true, 3), 0);
    ASSERT_EQ(Bank(slot)->SoundCount(), 2);
    EXPECT_EQ(Bank(slot)->Sound(0).controller->cue, 0);
    EXPECT_EQ(Bank(slot)->Sound(1).controller->cue, 3);
    EXPECT_EQ(Bank(slot)->Sound(1).controller->State(), Sd::Driver::SoundStatePrepared) << "prepared, not started";
    Fw::UnloadSoundBankSync(id, true);
}

TEST_F(SoundEffectsTest, StopByIdClearsTheCallersIdEvenForAFinishedSound) {
    i32 id = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(id, 0);
    sonk::StopById(&id, 1000);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(objects.Saw(S(0) + "Stop(-1,1)"));
    for (const Sd::BankControllerSlot& s : Sd::BankControllerTable)
        EXPECT_EQ(s.searching, 0);

    i32 gone = Fw::PlaySe(106, 0, true, 1.0f);
    Bank(2)->Sound(1).controller->SetState(Sd::Driver::SoundStateReleased);
    Fw::UpdateSound(); // the finished sound leaves the list
    ASSERT_EQ(Bank(2)->SoundCount(), 1);
    sonk::StopById(&gone, 0);
    EXPECT_EQ(gone, -1);
    EXPECT_EQ(objects.journal.Count(S(1) + "Stop(-1,0)"), 0);
}

TEST_F(SoundEffectsTest, StopAllBankSoundsLeavesSlotZeroAlone) {
    const Bytes zero = SoundBank(90, 2);
    ASSERT_EQ(Sd::CreateBankController(zero.data(), 0), 0);
    ASSERT_GE(Sd::BankControllerTable[0].controller->PlaySound(0, 1), 0);
    ASSERT_GE(Fw::PlaySe(105, 0, true, 1.0f), 0);
    ASSERT_GE(Fw::PlaySe(205, 0, true, 1.0f), 0);
    const i32 half = 150000;
    Fw::StopAllBankSounds(&half);
    EXPECT_TRUE(objects.Saw(S(1) + "Stop(-1,0.5)"));
    EXPECT_TRUE(objects.Saw(S(2) + "Stop(-1,0.5)"));
    EXPECT_EQ(objects.journal.Count(S(0) + "Stop(-1,0.5)"), 0);
}

TEST_F(SoundEffectsTest, VoiceSoundsPlayFromTheVoiceBankOfTheSetting) {
    EXPECT_EQ(Fw::PlayVoiceSe(1, 2, 0, 1.0f), -1) << "no voice banks yet";
    Fw::RequestVoiceBankLoad();
    RunVoiceBanks();
    ASSERT_GE(Fw::PlayVoiceSe(1, 2, 0, 1.0f), 0);
    ASSERT_EQ(Bank(30)->SoundCount(), 1);
    EXPECT_EQ(Bank(30)->Sound(0).controller->cue, 1);
    saveData.options.bytes[Fw::SoundOptionVoiceSetting] = 1;
    ASSERT_GE(Fw::PlayVoiceSe(1, 2, 0, 1.0f), 0);
    ASSERT_EQ(Bank(31)->SoundCount(), 1);
    EXPECT_EQ(Bank(31)->Sound(0).controller->cue, 2);
}

} // namespace
} // namespace gamesound_test
