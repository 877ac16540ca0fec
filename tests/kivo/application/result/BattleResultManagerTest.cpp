#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <algorithm>
#include <vector>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/result/BattleReactionEffect.h"
#include "kivo/application/result/BattleResultManager.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

std::vector<int> g_cues, g_entries, g_stops;
bool g_streamStopped = true;
void (*g_effectEvent)(u32, int) = nullptr;

// Timing rows: 21 = 10, 25 = 5, 22 = 8, 23 = 4, 24 = 3.
i32 Timing(int row) {
    switch (row) {
    case 21:
        return 10;
    case 25:
        return 5;
    case 22:
        return 8;
    case 23:
        return 4;
    case 24:
        return 3;
    default:
        return 0;
    }
}

class FakeWindow : public IBattleResultWindow {
public:
    explicit FakeWindow(bool content) : content_(content) {}
    bool HasContent() const override { return content_; }
    bool IsDone() const override { return done; }
    void OpenResult() override { ++opened; }
    void HideResult() override {}
    void PassInput(const Fw::MenuInputState&) override { ++inputs; }
    i32 GetState() const override { return state; }
    void SetState(i32 s) override { state = s; }
    bool done = true;
    int opened = 0, inputs = 0;
    i32 state = 0;

private:
    bool content_;
};

class BattleResultManagerTest : public result_test::ResultTest {
protected:
    BattleResultManagerTest() : ResultTest("result test") {}
    void SetUp() override {
        ResultTest::SetUp();
        g_cues.clear();
        g_entries.clear();
        g_stops.clear();
        g_streamStopped = true;
        BattleResultStageServices s = result_test::QuietStageServices();
        s.stream0Stopped = [] { return g_streamStopped; };
        s.stopMusic = [] { g_stops.push_back(1); };
        s.playResultMusic = [](int cue) { g_cues.push_back(cue); };
        s.effectEntry = [](u32, i32 e) { g_entries.push_back(e); };
        s.timingRow = Timing;
        s.effectOnEvent = [](u32, void (*cb)(u32, int)) { g_effectEvent = cb; };
        g_effectEvent = nullptr;
        SetBattleResultStageServices(s);
        g_battleReactionEffect = BattleReactionEffect{};
    }
    BattleResultManager* Make(i32 kind, u8 stopMusic) {
        BattleResultManager* m = BattleResultManager::Create({kind, stopMusic, 0}, input);
        EXPECT_NE(m, nullptr);
        if (m) m->sequences[m->currentId >> 8]->Start(nullptr);
        return m;
    }
    // Frames until the manager leaves `id` (at most `limit`); -1 when it stays.
    static int FramesIn(BattleResultManager* m, u16 id, int limit = 2000) {
        for (int f = 1; f <= limit; ++f) {
            m->UpdateSequences();
            if (m->currentId != id) return f;
        }
        return -1;
    }
};

TEST_F(BattleResultManagerTest, WalksEverySequenceToTheStageEnd) {
    std::fill(std::begin(g_sceneDisplaySwitches), std::end(g_sceneDisplaySwitches), 0);
    g_sceneDisplaySwitches[2] = g_sceneDisplaySwitches[11] = g_sceneDisplaySwitches[8] = 1;
    BattleResultManager* m = Make(0, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->savedSwitchMask, (1u << 2) | (1u << 11)); // switch 8 is not saved
    for (int i : {1, 2, 3, 4, 6})                          // the sequences come from the menu area
        EXPECT_TRUE(menuMemory.pool->contains(m->sequences[i])) << i;
    m->UpdateSequences();
    m->UpdateSequences(); // the clear effect is made
    ASSERT_NE(g_effectEvent, nullptr);
    g_effectEvent(m->clearEffect, 1); // other events leave the switches
    EXPECT_EQ(g_sceneDisplaySwitches[2], 1);
    g_effectEvent(m->clearEffect, 0);
    EXPECT_EQ(g_sceneDisplaySwitches[2], 0);
    EXPECT_EQ(g_sceneDisplaySwitches[11], 0);
    EXPECT_EQ(g_sceneDisplaySwitches[8], 1);
    EXPECT_EQ(BattleResultManager::Get(), m);
    EXPECT_EQ(BattleResultManager::Create({0, 0, 0}, input), nullptr); // only one
    const u16 order[] = {0x0100, 0x0200, 0x0300, 0x0400};
    for (u16 id : order) {
        SCOPED_TRACE(id);
        EXPECT_EQ(m->currentId, id);
        EXPECT_GT(FramesIn(m, id), 0);
    }
    EXPECT_EQ(m->currentId, 0x0600);
    EXPECT_TRUE(BattleResultManager::IsFinished());
    EXPECT_EQ(g_sceneDisplaySwitches[2], 1); // turned back on at the end
    EXPECT_EQ(g_sceneDisplaySwitches[11], 1);
    EXPECT_EQ(g_cues, std::vector<int>{4});
    // Entry 4 (cleared), then 11 (no evaluation windows), then 14 after the experience.
    EXPECT_EQ(g_entries, (std::vector<int>{4, 11, 14}));
    EXPECT_EQ(g_battleReactionEffect.requestBits & 0x10u, 0x10u);
    EXPECT_EQ(g_battleReactionEffect.requestedEntry, 6);
    BattleResultManager::DestroyManager();
    EXPECT_EQ(BattleResultManager::Get(), nullptr);
    EXPECT_EQ(g_battleReactionEffect.requestBits & 0x10u, 0u);
}

TEST_F(BattleResultManagerTest, NotClearedPlaysCueFiveAndSkipsTheBannerWait) {
    BattleResultManager* m = Make(1, 1);
    ASSERT_NE(m, nullptr);
    // States 0, 1, 3, 4, then 15 frames of banner, state 6 jumps to 8, 8 returns the evaluation.
    const int frames = FramesIn(m, 0x0100);
    EXPECT_EQ(frames, 4 + 16 + 1 + 1);
    EXPECT_EQ(g_cues, std::vector<int>{5});
    EXPECT_EQ(g_entries, (std::vector<int>{5, 13}));

    // A cleared battle with no evaluation windows still waits row 22.
    BattleResultManager::DestroyManager();
    g_entries.clear();
    m = Make(0, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FramesIn(m, 0x0100), 4 + 16 + 1 + 9 + 1);
    EXPECT_EQ(g_entries, (std::vector<int>{4, 11}));
}

TEST_F(BattleResultManagerTest, SkipWorksOnlyAfterRowTwentyOne) {
    BattleResultManager* m = Make(0, 0);
    ASSERT_NE(m, nullptr);
    for (int f = 0; f < 4 + 5; ++f)
        m->UpdateSequences(); // banner state 5, counter 5
    Fw::MenuInputState press;
    press.trigger = 1;
    m->sequences[1]->Input(press);
    for (int f = 0; f < 4; ++f)
        m->UpdateSequences(); // counter 9: still before row 21
    m->sequences[1]->Input(press);
    m->UpdateSequences();
    m->UpdateSequences(); // counter 11
    Fw::MenuInputState pointer;
    pointer.pointer.trigger = 1;
    m->sequences[1]->Input(pointer);
    // From state 6: one frame to 7, then row 22's 8 frames and the frame of state 8.
    EXPECT_EQ(FramesIn(m, 0x0100), 1 + 9 + 1);
    EXPECT_TRUE(g_cues.empty()); // no stop music, no jingle
}

TEST_F(BattleResultManagerTest, EvaluationWindowsOpenAndTheFinalWaitIsSixtyFrames) {
    // Static for the capture-less window maker; every run starts them afresh.
    static FakeWindow drop(true), bonus(false), total(true), exp(true), boost(false), skill(false);
    drop = FakeWindow(true);
    bonus = FakeWindow(false);
    total = FakeWindow(true);
    exp = FakeWindow(true);
    boost = FakeWindow(false);
    skill = FakeWindow(false);
    drop.done = false;
    BattleResultManager::createResultWindows = [](BattleResultManager& mgr) {
        mgr.dropItemWindow = &drop;
        mgr.bonusWindow = &bonus;
        mgr.totalExpWindow = &total;
        mgr.expWindow = &exp;
        mgr.boostItemWindow = &boost;
        mgr.skillWindow = &skill;
    };
    BattleResultManager* m = Make(0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->HasEvaluationWindows());
    FramesIn(m, 0x0100);
    EXPECT_EQ(g_entries, (std::vector<int>{4, 1}));
    for (int f = 0; f < 10; ++f)
        m->UpdateSequences();
    EXPECT_EQ(drop.opened, 1);
    EXPECT_EQ(m->currentId, 0x0200); // the drop window has not reported done
    m->sequences[2]->Input(Fw::MenuInputState{});
    EXPECT_EQ(drop.inputs, 1);
    drop.done = true;
    FramesIn(m, 0x0200);
    EXPECT_EQ(g_entries.back(), 12);
    // The experience stage waits for the total window's state 7.
    for (int f = 0; f < 10; ++f)
        m->UpdateSequences();
    EXPECT_EQ(m->currentId, 0x0300);
    total.state = 7;
    FramesIn(m, 0x0300);
    EXPECT_EQ(exp.opened, 1);
    EXPECT_EQ(m->dropItemWindow, nullptr); // released after the experience
    // Unit screens find nobody; state 39 then lasts 60 frames without stop music.
    int frames = 0;
    while (m->currentId == 0x0400 && frames < 500) {
        m->UpdateSequences();
        ++frames;
    }
    EXPECT_EQ(frames, 6 + 60);
}

TEST(BattleReactionEffectTest, HoldsFadesAndIdleIntervals) {
    static std::vector<std::pair<i32, u32>> fades;
    static std::vector<i32> entries;
    static u32 random = 12345;
    fades.clear();
    entries.clear();
    BattleReactionServices s;
    s.effectCreate = [](u32 id) { return id; };
    s.effectEntry = [](u32, i32 e) { entries.push_back(e); };
    s.playCue = [](i32 cue) { return cue; };
    s.fadeSound = [](i32* h, u32 ms) {
        fades.push_back({*h, ms});
        *h = -1;
    };
    s.randomState = [] { return &random; };
    s.viewWord = [] { return 0u; };
    SetBattleReactionServices(s);

    for (i32 entry : {6, 3}) {
        SCOPED_TRACE(entry);
        BattleReactionEffect r;
        r.Setup(0, 0);
        EXPECT_EQ(r.effect, 19u);
        r.mood = 1;
        r.PlayIdle(true);
        EXPECT_EQ(r.sound, 1005);
        r.Request(4, true, entry);
        fades.clear();
        r.Update();
        EXPECT_EQ(r.hold, (entry == 6 ? 120 : 60) - 1);
        ASSERT_EQ(fades.size(), 1u);
        EXPECT_EQ(fades[0].second, entry == 6 ? 2000u : 1000u);
        // The idle returns only once the request is cleared and the hold has run out.
        r.ClearRequest(4, true);
        int frames = 0;
        while (!r.idleDone && frames < 500) {
            r.Update();
            ++frames;
        }
        EXPECT_EQ(frames, entry == 6 ? 120 : 60);
    }

    // Type 2 with kind 0 never becomes idle-done, so no random idle ever starts.
    BattleReactionEffect quiet;
    quiet.Setup(2, 0);
    EXPECT_EQ(quiet.effect, 0u);
    quiet.mood = 5;
    EXPECT_FALSE(quiet.SetMood(5));
    EXPECT_EQ(quiet.idleDone, 0);

    // Random idles of type 0 in mood 5: every interval lies in 300..1200.
    BattleReactionEffect idle;
    idle.Setup(0, 0);
    idle.idleEnabled = 1;
    EXPECT_TRUE(idle.SetMood(5));
    int starts = 0;
    for (int f = 0; f < 200000; ++f) {
        const i32 before = idle.idleCounter;
        idle.Update();
        if (idle.idleCounter == 0 && before != 0) {
            ++starts;
            EXPECT_GE(idle.idleInterval, 300);
            EXPECT_LE(idle.idleInterval, 1200);
        }
    }
    EXPECT_GT(starts, 100);
    SetBattleReactionServices({});
}

} // namespace

namespace {
std::vector<int> g_screenModes;
std::vector<bool> g_managerActiveAtScreen;
int g_busyFrames = 0;
} // namespace

// The unit screens open only once the manager has let go of menu layer 0 (the root's transition
// waits for that layer); hidden, the manager still steps its sequences, and a screen that found
// units holds the stage while it is busy.
TEST_F(BattleResultManagerTest, UnitScreensOpenAfterTheManagerGivesUpLayerZero) {
    g_screenModes.clear();
    g_managerActiveAtScreen.clear();
    g_busyFrames = 0;
    BattleResultStageServices s = GetBattleResultStageServices();
    s.openUnitScreen = [](int mode) {
        const BattleResultManager* mgr = BattleResultManager::Get();
        g_screenModes.push_back(mode);
        g_managerActiveAtScreen.push_back((mgr->flags & Fw::MenuWindowFlags::Active) != 0);
        if (mode == 5) g_busyFrames = 3;
        return mode == 5;
    };
    s.unitScreenBusy = [] { return g_busyFrames > 0 && g_busyFrames-- > 0; };
    SetBattleResultStageServices(s);
    BattleResultManager* m = Make(0, 0);
    ASSERT_NE(m, nullptr);
    m->UpdateSequences();
    ASSERT_NE(m->flags & Fw::MenuWindowFlags::Active, 0u);
    m->currentId = BattleResultManager::UnitStageId;
    m->sequences[4]->Start(nullptr);
    Fw::PushModalWindow(Fw::g_menuSystem.modal, m);

    int frames = 0;
    while (m->currentId == BattleResultManager::UnitStageId && frames < 500) {
        Fw::UpdateMenuLayer(0, false, false); // the layer's own update steps the hidden manager
        ++frames;
    }
    EXPECT_EQ(g_screenModes, (std::vector<int>{6, 7, 5}));
    EXPECT_EQ(g_managerActiveAtScreen, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(m->currentId, BattleResultManager::StageEndId);
    EXPECT_EQ(frames, 6 + 3 + 60);
    EXPECT_EQ(Fw::g_menuSystem.modal.count, 0);
}

namespace {

bool Drawn(const Fw::MenuWindow* w) {
    namespace F = Fw::MenuWindowFlags;
    return w != nullptr && (w->flags & (F::Open | F::Enabled)) == (F::Open | F::Enabled) &&
           (w->flags & F::ClosedForGood) == 0;
}

TEST_F(BattleResultManagerTest, TheResultPutsTheHelpLineAndTheTurnOrderListAway) {
    for (int i = 0; i < 3; ++i)
        battle.Field(i, 1).param.equipSum = static_cast<u16>(10 + i);
    MenuHelp::CreateAll();
    MenuHelp::SetText(nullptr, 0, "End this unit's turn and face a way.", 255, false);
    InstallBattleHudPanels();
    ASSERT_NE(BattleMenuRoot::CreateInstance(), nullptr);
    ASSERT_NE(g_waitTurnListMenu, nullptr);
    OpenWaitTurnList(&battle->units[0], 0);
    for (int f = 0; f < 30; ++f)
        Fw::UpdateMenuLayer(0, false, false);
    const Fw::MenuWindow* help = MenuHelp::GetCurrent();
    const Fw::MenuWindow* list = g_waitTurnListMenu->unitList->list;
    ASSERT_TRUE(Drawn(help));
    ASSERT_TRUE(Drawn(list));

    ASSERT_NE(Make(0, 0), nullptr);
    EXPECT_EQ(GetBattleHudPutAway(), HudPutAway::Result);
    for (int f = 0; f < 30; ++f) {
        Fw::UpdateMenuLayer(0, false, false);
        StepBattleHudPutAway();
        // The battle still asks for them while the result runs: they stay away.
        if (f == 10) {
            OpenWaitTurnList(&battle->units[1], 0);
            MenuHelp::SetText(nullptr, 0, "Choose what the unit does next.", 255, false);
        }
    }
    EXPECT_FALSE(Drawn(help));
    EXPECT_FALSE(Drawn(list));

    BattleResultManager::DestroyManager();
    TeardownBattleMenus();
    EXPECT_EQ(GetBattleHudPutAway(), HudPutAway::None);
    EXPECT_EQ(GetMenuBlockBits(8) | GetMenuBlockBits(9) | GetMenuBlockBits(10) | GetMenuBlockBits(14), 0u)
        << "no block bit outlives the HUD";
    MenuHelp::DestroyAll();
}

} // namespace
