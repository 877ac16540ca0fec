#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "writers/SpriteAnimWriter.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/framework/MenuWindow.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

std::vector<u32> g_voices;
int g_windowPolls = 0;
bool g_windowOpen = false;

class PerformTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        w.table(25, 84).ensureRows(10);
        LoadGameData(w);
        g_battleManager.battleMode = 0;
        g_voices.clear();
        // A second-form voice is recorded as 0x1000 | its kind.
        SetUnitVoicePlayer(
            [](const UNIT&, u8 kind, u32 cue, bool second) { g_voices.push_back(second ? 0x1000u | kind : cue); });
        unit = &battle->units[4];
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 4;
        unit->param.unitId = 3;
        unit->param.side = 2;
        unit->param.pool0 = 10;
        unit->SetPerform(PerformIdle, nullptr);
        kivo::tools::SpriteAnimWriter sprites;
        sprites.setMotion(CollapseSet, 0, {CollapseTicks, false, {}});
        spriteData = sprites.build();
        unit->display.SetData(spriteData.data(), spriteData.size());
    }
    void TearDown() override {
        SetUnitVoicePlayer(nullptr);
        SetDefeatLineWindow({});
        battle_test::BattleTest::TearDown();
    }
    // One frame of the unit: its sprite, then its performance. Answers whether it still runs.
    bool Frame() {
        unit->display.Step(1);
        if (unit->perform != nullptr) unit->perform->Update(*unit);
        return unit->perform != nullptr && unit->perform->kind != PerformIdle;
    }
    int FramesUntilIdle(int limit = 1000) {
        int n = 1;
        while (Frame() && n < limit)
            ++n;
        return n;
    }
    u8 Alpha() const { return static_cast<u8>(unit->display.colors[0] >> 24); }

    static constexpr u8 CollapseSet = 15;
    static constexpr u16 CollapseTicks = 20;
    CurrentBattle battle;
    UNIT* unit = nullptr;
    kivo::tools::Bytes spriteData;
};

TEST_F(PerformTest, AKilledEnemyCollapsesFadesAndLeavesTheField) {
    ChangeState(*unit, 2, 0, 0, 1, 9);
    ASSERT_EQ(unit->perform->kind, PerformDead);
    EXPECT_EQ(unit->display.set, 15); // the collapse
    EXPECT_EQ(g_voices, std::vector<u32>{9});

    // Still on the field while it collapses and fades.
    std::vector<u8> alphas;
    int frames = 0;
    while (Frame()) {
        ++frames;
        EXPECT_EQ(unit->inUse, 1);
        alphas.push_back(Alpha());
        ASSERT_LT(frames, 1000);
    }
    // The collapse motion ends on the frame after its last tick; then 61 fade frames.
    EXPECT_EQ(frames + 1, CollapseTicks + 1 + 61);
    EXPECT_EQ(alphas.back(), 4);
    EXPECT_EQ(Alpha(), 0);
    EXPECT_EQ(unit->inUse, 0); // the slot is free
    EXPECT_TRUE(unit->IsStateIdle());
}

TEST_F(PerformTest, DefeatKindsDecideWhetherTheUnitStaysDownOrLeaves) {
    struct Case {
        u32 state;
        u8 side;
        u8 inUse;
        u8 withdrawn;
        size_t voices;
    } cases[] = {
        {1, 1, 1, 0, 1}, // downed: collapses and stays
        {5, 2, 1, 0, 1}, // held: collapses and stays
        {4, 1, 1, 2, 1}, // lost: fades, withdrawn in its slot
        {6, 2, 0, 0, 1}, // fades, slot freed
        {7, 2, 0, 0, 0}, // fades silently
        {3, 2, 1, 0, 0}, // its drops and the treasure action; no performance
    };
    for (const Case& c : cases) {
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 4;
        unit->param.unitId = 3;
        unit->param.side = c.side;
        unit->SetPerform(PerformIdle, nullptr);
        g_voices.clear();
        ChangeState(*unit, c.state, 0, 0, 1, 2);
        FramesUntilIdle();
        EXPECT_EQ(unit->inUse, c.inUse) << c.state;
        EXPECT_EQ(unit->param.withdrawn, c.withdrawn) << c.state;
        EXPECT_EQ(g_voices.size(), c.voices) << c.state;
    }
}

TEST_F(PerformTest, ADefeatParkedWhileLockedStartsOnceTheLockIsGone) {
    unit->motionFlags |= 1;
    ChangeState(*unit, 2, 0, 0, 1, 0);
    EXPECT_TRUE(unit->IsStateIdle());
    Frame();
    EXPECT_TRUE(unit->IsStateIdle()); // still locked
    unit->motionFlags = 0;
    Frame();
    ASSERT_EQ(unit->perform->kind, PerformDead);
    EXPECT_EQ(unit->pendingDefeat.defeatKind, 0u);
    FramesUntilIdle();
    EXPECT_EQ(unit->inUse, 0);
}

TEST_F(PerformTest, ADefeatLineWaitsForItsWindowThenSpeaksAndFades) {
    unit->param.side = 1;
    g_windowPolls = 0;
    g_windowOpen = false;
    SetDefeatLineWindow({[](UNIT&) { return g_windowOpen = true; }, [](UNIT&) { return ++g_windowPolls >= 5; },
                         [](UNIT&) { g_windowOpen = false; }});
    ChangeState(*unit, 4, 0, 1, 1, 6);
    EXPECT_TRUE(g_windowOpen);
    EXPECT_EQ(unit->display.set, 13);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(g_voices.empty());
    Frame(); // closed
    EXPECT_FALSE(g_windowOpen);
    EXPECT_EQ(g_voices, std::vector<u32>{6});
    EXPECT_EQ(FramesUntilIdle(), 61);
    EXPECT_EQ(unit->param.withdrawn, 2);

    // Without a window the line is skipped on the next frame.
    SetDefeatLineWindow({});
    unit->Reset(battle.get());
    unit->inUse = 1;
    unit->param.side = 2;
    unit->SetPerform(PerformIdle, nullptr);
    g_voices.clear();
    ChangeState(*unit, 4, 0, 1, 1, 6);
    EXPECT_EQ(FramesUntilIdle(), 62);
    EXPECT_EQ(g_voices.size(), 1u);
}

TEST_F(PerformTest, TheFadeFreesTheSlotAfterSixtyOneFrames) {
    unit->SetPerform(PerformFade, nullptr);
    int frames = 0;
    u8 first = 0;
    while (unit->inUse != 0 && frames < 100) {
        Frame();
        if (frames == 0) first = Alpha();
        ++frames;
    }
    EXPECT_EQ(first, 255);
    EXPECT_EQ(frames, 61);
    EXPECT_EQ(Alpha(), 0);
}

TEST_F(PerformTest, AReusedSlotDoesNotEndItsLastOccupantsDefeat) {
    unit->param.side = 1;
    ChangeState(*unit, 4, 0, 0, 1, 0); // the defeat is still playing
    unit->Reset(battle.get());
    unit->inUse = 1;
    unit->param.side = 1;
    unit->SetPerform(PerformIdle, nullptr);
    EXPECT_EQ(unit->param.withdrawn, 0);
    EXPECT_EQ(unit->inUse, 1);
}

TEST_F(PerformTest, VoicesOfFixedKindsAndSilentUnits) {
    unit->actionFlags = 0x10; // silent
    PlayUnitVoice(*unit, 3);
    EXPECT_TRUE(g_voices.empty());
    unit->actionFlags = 0;
    unit->param.tableColumnA = 84; // a fixed sound, not the voice table
    PlayUnitVoice(*unit, 3);
    EXPECT_TRUE(g_voices.empty());
    unit->param.tableColumnA = 12;
    PlayUnitVoice(*unit, 3);
    EXPECT_EQ(g_voices, std::vector<u32>{3});

    // The second form reads the second voice kind and plays its own fixed sounds.
    g_voices.clear();
    for (u8 fixed : {81, 88}) {
        unit->param.tableColumnB = fixed;
        PlayUnitVoiceB(*unit);
    }
    EXPECT_TRUE(g_voices.empty());
    unit->param.tableColumnB = 89;
    PlayUnitVoiceB(*unit);
    unit->actionFlags = 0x10;
    PlayUnitVoiceB(*unit);
    EXPECT_EQ(g_voices, std::vector<u32>{0x1000u | 89});
}

TEST_F(PerformTest, IdleShowsThePoseTheStatusesAsk) {
    unit->idlePose = 13;
    unit->SetPerform(PerformIdle, nullptr);
    EXPECT_EQ(unit->display.set, 13) << "on beginning";
    unit->idlePose = 16; // a status changed the pose while idle
    Frame();
    EXPECT_EQ(unit->display.set, 16);
}

TEST_F(PerformTest, ValueAnnouncementsOnlyInModeOne) {
    Kivo::Framework::MenuWindow popups;
    popups.procedure = battle_test::RecordPopup;
    SetHudPopupWindow(&popups);
    battle_test::g_popups.clear();
    const UnitValueRef ref{unit, 77};
    AnnounceValue(ref, 0);
    PushUnitNoticeFor(ref, 2);
    AnnounceValue(ref, 1);
    PushUnitNoticeFor(ref, 1);
    AnnounceValue(UnitValueRef{nullptr, 5}, 1);
    SetHudPopupWindow(nullptr);
    ASSERT_EQ(battle_test::g_popups.size(), 1u);
    EXPECT_EQ(battle_test::g_popups[0].object, unit);
    EXPECT_EQ(battle_test::g_popups[0].kind, 1u);
    EXPECT_EQ(battle_test::g_popups[0].value, 77u);
    EXPECT_EQ(unit->notices.write, 1);
    EXPECT_EQ(unit->notices.entries[0].value, 77u);
    EXPECT_EQ(unit->notices.entries[0].unit, 4);
}

} // namespace
