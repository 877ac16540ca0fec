#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <string>
#include <vector>

#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/result/BattleResultFlow.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

std::vector<std::string> g_log;

// A stage that records its calls and answers the id it is given.
class RecordingStage : public ISequenceProcessObject {
public:
    RecordingStage(const char* name, u16 next) : name_(name), next(next) {}
    void Start(void*) override { g_log.push_back(std::string("start ") + name_); }
    void Input(const Fw::MenuInputState&) override {}
    u16 Update() override {
        g_log.push_back(std::string("update ") + name_);
        return next;
    }
    const char* name_;
    u16 next;
};

class BattleResultFlowTest : public result_test::ResultTest {
protected:
    BattleResultFlowTest() : ResultTest("result flow test") {}
    void SetUp() override {
        ResultTest::SetUp();
        g_log.clear();
        BattleResultStageServices s = result_test::QuietStageServices();
        s.stopMusic = [] { g_log.push_back("stop music"); };
        SetBattleResultStageServices(s);
    }
    void TearDown() override {
        ResultTest::TearDown();
        ResetEventSoundTable();
    }
};

TEST_F(BattleResultFlowTest, OpeningClosesTheSystemCommandListAndMakesOneManager) {
    BattleSystemMenu* menu = BattleSystemMenu::Create();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->commandList, nullptr);
    menu->commandList->live = 1;
    BattleResultManager* m = OpenBattleResult({0, 1, 1}, input);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(menu->commandList->live, 0);
    EXPECT_EQ(BattleResultManager::Get(), m);
    EXPECT_EQ(m->started, 1);
    EXPECT_EQ(m->currentId, BattleResultManager::ClearStageId);
    // A second request while the manager exists is ignored.
    EXPECT_EQ(OpenBattleResult({1, 0, 0}, input), nullptr);
    EXPECT_EQ(m->resultKind, 0);
}

TEST_F(BattleResultFlowTest, StagesSwitchOnTheHighByteOnlyOnceReady) {
    BattleResultManager* m = OpenBattleResult({0, 0, 0}, input);
    ASSERT_NE(m, nullptr);
    for (int i : {1, 2, 3})
        delete m->sequences[i];
    m->sequences[1] = new RecordingStage("clear", 0x0200);
    m->sequences[2] = new RecordingStage("evaluation", 0x0215); // stays: its own number, another low byte
    m->sequences[3] = new RecordingStage("experience", 0x0300);

    m->started = 0; // as during the create message
    m->UpdateSequences();
    EXPECT_EQ(m->currentId, 0x0100);
    m->started = 1;
    m->UpdateSequences();
    EXPECT_EQ(m->currentId, 0x0200);
    m->UpdateSequences(); // 0x215 still names stage 2
    EXPECT_EQ(m->currentId, 0x0215);
    const std::vector<std::string> expected = {"update clear", "update clear", "start evaluation", "update evaluation",
                                               "start evaluation"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(BattleResultFlowTest, StoppingTheMusicSetsTheEventMusicRequest) {
    SetBattleResultStageServices({});
    ResetEventSoundTable();
    g_eventSoundTable.music.currentMusic = 12;
    GetBattleResultStageServices().stopMusic();
    EXPECT_EQ(g_eventSoundTable.music.fadeFrames, 60);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1);
}

} // namespace
