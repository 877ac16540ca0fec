#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/framework/MenuWindow.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::g_popups;
using battle_test::RecordPopup;
using kivo::tools::GameDataWriter;

namespace {

// Statuses: 0, 2, 5 and 9-10 count in bytes, 7 in a word; 8 ends without a pop-up; setting 9
// ends 10 and is prevented by 11; 10 clears linked byte 2; 12 and 13 are refused by variant
// flags. Terrain: row 1 sinks and covers, row 2 imposes status 86, row 3 status 87.
class UnitStatusTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        g_popups.clear();
        GameDataWriter w;
        auto& statuses = w.table(20, 120);
        statuses.ensureRows(StatusCount);
        const u8 byteCounted[][2] = {{0, 0}, {2, 1}, {5, 2}, {8, 3}, {9, 4}, {10, 5}, {3, 6}, {86, 7}, {87, 8}};
        for (const auto& [s, pos] : byteCounted) {
            statuses.setU8(s, 0, 1);
            statuses.setU8(s, 1, pos);
        }
        statuses.setU8(7, 0, 2);
        statuses.setU8(7, 1, 1);
        statuses.setU8(8, 16, 1);
        statuses.setU8(9, 21 + 10, 1);
        statuses.setU8(9, 21 + 11, 2);
        statuses.setU8(10, 2, 1);
        statuses.setU8(10, 3, 2);
        statuses.setU8(12, 12, 1);
        statuses.setU8(13, 13, 1);
        auto& constants = w.table(54, 4);
        constants.ensureRows(310);
        constants.setU32(36, 0, 150);
        constants.setU32(37, 0, 50);
        constants.setU32(303, 0, 50);
        constants.setU32(24, 0, 9);        // ability level cap
        auto& abilities = w.table(27, 16); // catalogue entry 13
        abilities.ensureRows(190);
        abilities.setU8(80, 7, 1);
        abilities.setU8(188, 7, 1);
        auto& terrain = w.table(28, 36);
        terrain.ensureRows(4);
        terrain.setU8(1, 14, 1);
        terrain.setU8(1, 15, 1);
        terrain.setU8(2, 13, 86);
        terrain.setU8(3, 13, 87);
        auto& traits = w.table(41, 48);
        traits.ensureRows(50);
        traits.setU8(5, 41, 2);
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU8(1, 79, 2);
        classes.setU8(1, 86, 7);                      // base value
        classes.setU8(1, 87, 3);                      // value scale
        const u32 heightConstants[4] = {10, 4, 5, 2}; // rows 198-201
        for (u32 i = 0; i < 4; ++i)
            constants.setU32(198 + i, 0, heightConstants[i]);
        auto& items = w.table(13, 152);
        items.ensureRows(527);
        items.setU8(5, 138, 4); // a weapon that flies
        LoadGameData(w);

        battle->mapSize = 8 | (8 << 8);
        popupWindow.procedure = RecordPopup;
        SetHudPopupWindow(&popupWindow);
        unit = &battle->units[4];
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 4;
        unit->param.classId = 1;
        unit->param.side = 1;
    }
    void TearDown() override {
        SetHudPopupWindow(nullptr);
        battle_test::BattleTest::TearDown();
    }
    UNIT_STATUS_RECORD& Block() { return unit->param.status; }

    CurrentBattle battle;
    Kivo::Framework::MenuWindow popupWindow;
    UNIT* unit = nullptr;
};

TEST_F(UnitStatusTest, SettingClampsTheCountEndsRelatedStatusesAndOnlyRefreshesWhenOn) {
    struct Case {
        int status;
        int turns;
        bool done;
        int counter;
    };
    const Case cases[] = {{0, 5, true, 3}, {0, -2, true, 0}, {2, 9, true, 3},
                          {5, 9, true, 9}, {7, 0, false, 0}, {7, 4, true, 4}};
    for (const Case& c : cases) {
        unit->param.status = {};
        const StatusChange r = SetUnitStatus(Block(), c.status, c.turns, unit);
        EXPECT_EQ(r.done, c.done) << c.status << " " << c.turns;
        EXPECT_EQ(GetStatusCounter(Block(), c.status), c.counter) << c.status << " " << c.turns;
        EXPECT_EQ(IsStatusBitSet(Block(), c.status), c.done);
    }

    unit->param.status = {};
    Block().bytes[StatusBlock::linkedBytes + 2] = 7;
    ASSERT_TRUE(SetUnitStatus(Block(), 10, 2, unit).done);
    EXPECT_EQ(Block().bytes[StatusBlock::linkedBytes + 2], 0);
    ASSERT_TRUE(SetUnitStatus(Block(), 9, 2, unit).done);
    EXPECT_FALSE(IsStatusBitSet(Block(), 10)); // 9 ends 10
    ClearUnitStatus(Block(), 9, unit);
    SetUnitStatus(Block(), 11, 0, unit);
    EXPECT_FALSE(SetUnitStatus(Block(), 9, 2, unit).done); // 11 prevents 9
    EXPECT_EQ(unit->idlePose, 16);

    // Already on: the count is refreshed, nothing else happens.
    unit->param.status = {};
    unit->param.equipSum = 100;
    SetUnitStatus(Block(), 23, 0, unit);
    EXPECT_EQ(unit->param.equipSum, 150);
    SetUnitStatus(Block(), 23, 0, unit);
    EXPECT_EQ(unit->param.equipSum, 150);
    EXPECT_EQ(unit->idlePose, 97);
    EXPECT_TRUE(ClearUnitStatus(Block(), 23, unit).done);
    EXPECT_EQ(unit->param.equipSum, 100);
    EXPECT_FALSE(ClearUnitStatus(Block(), 23, unit).done);

    // Variant flags refuse statuses 12 and 13 (the latter on side 2 only).
    unit->param.variantFlags = 0x20 | 0x80;
    EXPECT_FALSE(SetUnitStatus(Block(), 12, 1, unit).done);
    EXPECT_TRUE(SetUnitStatus(Block(), 13, 1, unit).done);
    unit->param.side = 2;
    ClearUnitStatus(Block(), 13, unit);
    EXPECT_FALSE(SetUnitStatus(Block(), 13, 1, unit).done);
}

TEST_F(UnitStatusTest, EndingStatus2RestoresHitPointsAndReleasesTheHold) {
    unit->param.derived[0] = 100;
    unit->param.pool0 = 10;
    SetUnitStatus(Block(), 2, 3, unit);
    Block().bytes[StatusBlock::status2Hold] = 1;
    // The hold pauses the count.
    EXPECT_TRUE(RunStatusCountdown(Block(), unit, 1));
    EXPECT_EQ(GetStatusCounter(Block(), 2), 3);
    ClearUnitStatus(Block(), 2, unit);
    EXPECT_EQ(unit->param.pool0, 60); // half of the maximum back, without a pop-up
    EXPECT_EQ(Block().bytes[StatusBlock::status2Hold], 0);
    EXPECT_TRUE(g_popups.empty());
    SetUnitStatus(Block(), 2, 2, unit);
    RunStatusCountdown(Block(), unit, 0);
    EXPECT_EQ(GetStatusCounter(Block(), 2), 1);
}

TEST_F(UnitStatusTest, TheCountdownEndsStatusesWithPopUpsOnlyInModeOneAndLosesDownedUnits) {
    SetUnitStatus(Block(), 5, 2, unit);
    SetUnitStatus(Block(), 8, 1, unit);
    EXPECT_TRUE(HasLastingStatus5(*unit));
    EXPECT_TRUE(RunStatusCountdown(Block(), unit, 1));
    EXPECT_TRUE(IsStatusBitSet(Block(), 5));
    EXPECT_FALSE(HasLastingStatus5(*unit));   // counter 1
    EXPECT_FALSE(IsStatusBitSet(Block(), 8)); // ended, but its row posts nothing
    EXPECT_TRUE(g_popups.empty());
    EXPECT_TRUE(RunStatusCountdown(Block(), unit, 1));
    ASSERT_EQ(g_popups.size(), 1u);
    EXPECT_EQ(g_popups[0].object, unit);
    EXPECT_EQ(g_popups[0].kind, 30u);
    EXPECT_EQ(g_popups[0].value, 5u);

    SetUnitStatus(Block(), 5, 1, unit);
    RunStatusCountdown(Block(), unit, 0);
    EXPECT_FALSE(IsStatusBitSet(Block(), 5));
    EXPECT_EQ(g_popups.size(), 1u);

    SetUnitStatus(Block(), 0, 1, unit);
    EXPECT_FALSE(RunStatusCountdown(Block(), unit, 1));
    EXPECT_EQ(unit->pendingState[0], 4u);

    // Ignored in thinking: not in effect for a simulated unit, yet it still counts down.
    IgnoreInThinking({5});
    unit->param.status = {};
    SetUnitStatus(Block(), 5, 3, unit);
    Simulate(*unit, *battle);
    EXPECT_FALSE(unit->HasStatus(5));
    battle->index = 0;
}

TEST_F(UnitStatusTest, TurnEndCountsTurnsAndDropsOneTurnTraits) {
    unit->turnsTaken = 254;
    unit->turnValue = 77;
    unit->actionFlags = 0xFF;
    unit->param.traits[1] = 5;
    unit->param.traitValues[1] = 9;
    unit->param.traits[2] = 6;
    EXPECT_TRUE(EndUnitTurn(*unit, 0));
    EXPECT_TRUE(EndUnitTurn(*unit, 0));
    EXPECT_EQ(unit->turnsTaken, 255);
    EXPECT_EQ(unit->actionFlags, 0xF9);
    EXPECT_EQ(unit->previousTurnValue, 77);
    EXPECT_EQ(unit->param.traits[1], 0);
    EXPECT_EQ(unit->param.traitValues[1], 0);
    EXPECT_EQ(unit->param.traits[2], 6);
}

TEST_F(UnitStatusTest, CriticalTerrainAndPoseFollowTheUnit) {
    struct Critical {
        u16 current, maximum;
        bool critical;
    };
    for (const Critical& c : {Critical{1, 10, true}, Critical{1, 9, false}, Critical{0, 10, false}}) {
        unit->param.pool0 = c.current;
        unit->param.derived[0] = c.maximum;
        UpdateCriticalStatus(*unit);
        EXPECT_EQ(unit->HasStatus(3), c.critical) << c.current << "/" << c.maximum;
    }

    unit->cell = PackedCell{2, 2};
    battle->grid.At(2, 2).attribute = 2; // imposes 86
    UpdateTerrainStatus(*unit);
    EXPECT_TRUE(unit->HasStatus(86));
    unit->param.abilities.slots[0].id = 171; // guards against it
    UpdateTerrainStatus(*unit);
    EXPECT_FALSE(unit->HasStatus(86));
    Simulate(*unit, *battle); // a simulated unit always takes it
    UpdateTerrainStatus(*unit);
    EXPECT_TRUE(unit->HasStatus(86));
    battle->index = 0;
    unit->param.abilities.slots[0].id = 0;
    SetUnitStatus(Block(), 31, 0, unit); // hovering: no terrain status
    UpdateTerrainStatus(*unit);
    EXPECT_FALSE(unit->HasStatus(86));
    ClearUnitStatus(Block(), 31, unit);
    battle->grid.At(2, 2).attribute = 3; // 87, not for crossing kind 10
    SetUnitStatus(Block(), 29, 0, unit);
    UpdateTerrainStatus(*unit);
    EXPECT_FALSE(unit->HasStatus(87));
    ClearUnitStatus(Block(), 29, unit);
    UpdateTerrainStatus(*unit);
    EXPECT_TRUE(unit->HasStatus(87));

    struct Pose {
        std::vector<int> statuses;
        u8 flags;
        u8 pose;
    };
    const Pose poses[] = {{{}, 0, 0},        {{}, 0x20, 96},    {{23}, 0x20, 97}, {{23, 24}, 0, 98},
                          {{18, 14}, 0, 22}, {{14, 11}, 0, 16}, {{11, 0}, 0, 13}, {{4, 23}, 0, 13}};
    for (const Pose& p : poses) {
        unit->param.status = {};
        unit->param.flags = p.flags;
        for (int s : p.statuses)
            battle_test::GiveStatus(*unit, s);
        UpdateStatusPose(*unit);
        EXPECT_EQ(unit->idlePose, p.pose);
    }
}

TEST_F(UnitStatusTest, MovingAndTakingTurnsDependOnStatusesAndTheWithdrawnValue) {
    struct Case {
        std::vector<int> statuses;
        u8 withdrawn;
        bool moves, takesTurn;
    };
    const Case cases[] = {{{}, 0, true, true},     {{4}, 0, false, true},  {{11}, 0, false, true},
                          {{14}, 0, false, false}, {{1}, 0, false, false}, {{}, 6, false, true},
                          {{}, 2, false, false},   {{0}, 0, false, true}};
    for (const Case& c : cases) {
        unit->param.status = {};
        unit->param.withdrawn = c.withdrawn;
        for (int s : c.statuses)
            battle_test::GiveStatus(*unit, s);
        EXPECT_EQ(IsUnitAbleToMove(unit), c.moves) << (&c - cases);
        EXPECT_EQ(CanTakeTurn(unit), c.takesTurn) << (&c - cases);
    }
    EXPECT_FALSE(CanTakeTurn(nullptr));
}

TEST_F(UnitStatusTest, AbilityLevelsAndShownStatusesFollowTheUnitsState) {
    struct Case {
        u8 level80;
        u8 trait;
        std::vector<int> statuses;
        int ability80;
        int ability188;
        bool has188;
    };
    // Ability 188 is held at the same level as 80 in every case.
    const Case cases[] = {
        {0, 47, {}, 0, 0, false},     {3, 0, {}, 3, 3, true},    {3, 47, {}, 4, 3, true},   {5, 47, {}, 5, 5, true},
        {9, 0, {}, 5, 9, true},       {3, 47, {0}, 0, 0, false}, {3, 47, {2}, 0, 0, false}, {0, 0, {37}, 0, 1, false},
        {0, 0, {37, 2}, 0, 0, false}, {4, 0, {37}, 4, 4, true},
    };
    for (const Case& c : cases) {
        unit->param.status = {};
        for (int s : c.statuses)
            battle_test::GiveStatus(*unit, s);
        unit->param.traits[1] = c.trait;
        unit->param.abilities.slots[0] = {80, c.level80, 0, 0};
        unit->param.abilities.slots[3] = {188, 0, c.level80, 0};
        if (c.level80 == 0) unit->param.abilities.slots[0].id = unit->param.abilities.slots[3].id = 0;
        EXPECT_EQ(GetAbility80Level(*unit), c.ability80) << (&c - cases);
        EXPECT_EQ(GetAbility188Level(*unit), c.ability188) << (&c - cases);
        EXPECT_EQ(HasAbility188(*unit), c.has188) << (&c - cases);
    }
    // A simulated unit does not get the trait's extra level.
    unit->param.status = {};
    unit->param.traits[1] = 47;
    unit->param.abilities.slots[0] = {80, 3, 0, 0};
    Simulate(*unit, *battle);
    EXPECT_EQ(GetAbility80Level(*unit), 3);
    battle->index = 0;

    // Status 11 hides while the reaction performance is in state 5 only.
    EXPECT_FALSE(IsUnitStatus11Shown(*unit));
    battle_test::GiveStatus(*unit, 11);
    EXPECT_TRUE(IsUnitStatus11Shown(*unit));
    unit->SetPerform(PerformReaction, nullptr);
    unit->performWork[0] = 5;
    EXPECT_FALSE(IsUnitStatus11Shown(*unit));
    unit->performWork[0] = 2;
    EXPECT_TRUE(IsUnitStatus11Shown(*unit));
    unit->SetPerform(PerformAction, nullptr);
    unit->performWork[0] = 5;
    EXPECT_TRUE(IsUnitStatus11Shown(*unit));
}

TEST_F(UnitStatusTest, StandHeightsMoveKindsAndWading) {
    battle->grid.At(3, 3).height = 4;
    battle->grid.At(3, 3).attribute = 1; // sinking
    const PackedCell cell{3, 3};
    struct Case {
        std::vector<int> statuses;
        int stand;
        u16 move;
    };
    const Case cases[] = {{{}, 3, 0x0201},   {{31}, 5, 0x0206},     {{31, 4}, 3, 0x0206}, {{27}, 4, 0x0901},
                          {{18}, 3, 0x0203}, {{29, 27}, 3, 0x0A01}, {{28}, 3, 0x0701}};
    for (const Case& c : cases) {
        unit->param.status = {};
        for (int s : c.statuses)
            battle_test::GiveStatus(*unit, s);
        EXPECT_EQ(GetStandHeight(*unit, cell), c.stand) << (&c - cases);
        EXPECT_EQ(GetUnitMoveKind(*unit), c.move) << (&c - cases);
    }
    unit->param.status = {};
    unit->param.abilities.slots[2].id = 186;
    EXPECT_EQ(GetUnitMoveKind(*unit) >> 8, 8);
    unit->param.abilities.slots[2].id = 185;
    EXPECT_EQ(GetUnitMoveKind(*unit) >> 8, 7);
    unit->param.abilities.slots[2].id = 0;
    unit->param.movementKind = 5;
    EXPECT_EQ(GetUnitMoveKind(*unit) & 0xFF, 5);
    unit->param.movementKind = 0;

    // A unit of trait 38 sees plain terrain, but stands by the real one.
    unit->param.traits[0] = 38;
    EXPECT_EQ(GetUnitTerrainAt(*unit, cell), 17);
    EXPECT_EQ(GetStandHeight(*unit, cell), 3);
    unit->param.traits[0] = 0;
    EXPECT_EQ(GetUnitTerrainAt(*unit, cell), 1);

    // Placing on the cell: sunk a step, so covered and sunk.
    unit->SetGridPosition(cell);
    EXPECT_FLOAT_EQ(unit->world.y, 3 * MapHeightStep);
    EXPECT_EQ(unit->motionFlags & (MotionSunk | MotionCovered), MotionSunk | MotionCovered);
    EXPECT_EQ(unit->GetTopHeight(), 3 - 4 + unit->GetHeight());
    unit->SetGridPosition(PackedCell{8, 3}); // off the map: both bits cleared
    EXPECT_EQ(unit->motionFlags & (MotionSunk | MotionCovered), 0);

    const PackedCell left = GetDirectionOffset(2);
    const PackedCell moved{static_cast<u16>(0 + left.x), static_cast<u16>(5 + left.y)};
    EXPECT_EQ(moved.x, 0xFFFF);
    EXPECT_EQ(moved.SignedX(), -1);
    EXPECT_EQ(GetDirectionOffset(1), (PackedCell{0, 1}));
}

// Pop-ups and voice cues of one unit, in the order they were asked for.
std::vector<std::string> g_cueLog;
u64 LogPopup(Kivo::Framework::MenuWindow* w, const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == HudPopupMessageId) {
        const auto* m = reinterpret_cast<const HudPopupMessage*>(msg.param1);
        g_cueLog.push_back("pop-up " + std::to_string(m->kind) + "/" + std::to_string(m->value));
    }
    return RecordPopup(w, msg);
}

TEST_F(UnitStatusTest, ADownedUnitsStateChangesPostTheirPopUpsAndVoicesInOrder) {
    g_cueLog.clear();
    popupWindow.procedure = LogPopup;
    SetUnitVoicePlayer([](const UNIT&, u8, u32 cue, bool) { g_cueLog.push_back("voice " + std::to_string(cue)); });
    unit->param.tableColumnA = 12; // a voice from the battle's table
    unit->param.derived[0] = 40;
    unit->SetPerform(PerformIdle, nullptr);
    auto play = [&] {
        for (int i = 0; i < 300 && unit->perform != nullptr && unit->perform->kind != PerformIdle; ++i) {
            unit->display.Step(1);
            unit->perform->Update(*unit);
        }
    };

    ChangeHitPoints(*unit, 5, true, nullptr);
    ChangeState(*unit, 1, 0, 0, 1, 7); // downed: three turns to be saved
    play();
    EXPECT_TRUE(unit->HasStatus(0));
    EXPECT_EQ(ChangeHitPoints(*unit, 5, true, nullptr), 0); // the downed gain nothing
    SetUnitStatus(Block(), 5, 3, unit);                     // ends with the down count
    for (int turn = 0; turn < 3; ++turn)
        RunStatusCountdown(Block(), unit, 1);
    ASSERT_EQ(unit->pendingState[0], 4u);
    ChangeState(*unit, unit->pendingState[0], 0, 0, 1, 8); // lost
    play();
    SetUnitVoicePlayer(nullptr);

    const std::vector<std::string> expected = {"pop-up 2/5", "voice 7", "pop-up 2/0", "pop-up 30/5", "voice 8"};
    EXPECT_EQ(g_cueLog, expected);
    EXPECT_EQ(unit->param.withdrawn, 2);
    EXPECT_EQ(battle->downedCount, 1);
}

TEST_F(UnitStatusTest, HeightScaledValuesFollowTheClassAndTheFlyersGear) {
    battle->grid.At(2, 2).height = 1;
    battle->grid.At(5, 5).height = 6;
    battle->grid.At(6, 2).height = 1;
    unit->cell = PackedCell{2, 2};
    struct Case {
        const char* what;
        bool flying;
        u16 weapon, charm;
        int amount;
        PackedCell target;
        int expected;
    };
    const Case cases[] = {
        {"walker: amount x scale", false, 5, 526, 4, {5, 5}, 12},
        {"walker: bit 7 takes the base value", false, 0, 0, 0x85, {5, 5}, 21},
        {"walker: never negative", false, 0, 0, -200, {5, 5}, 0},
        {"flyer without gear", true, 0, 0, 4, {5, 5}, 12},
        {"flyer, flying weapon: (4x10 + 5x4 + 5) / 10", true, 5, 0, 4, {5, 5}, 18},
        {"flyer, charm: (4x5 + 5x2 + 5) / 10", true, 0, 526, 4, {5, 5}, 15},
        {"flyer, both", true, 5, 526, 4, {5, 5}, 21},
        {"flyer, both, level target", true, 5, 526, 4, {6, 2}, 18},
        {"flyer, a plain weapon", true, 4, 0, 4, {5, 5}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit->param.status = {};
        if (c.flying) battle_test::GiveStatus(*unit, 30);
        unit->param.equipment.itemIds[0] = c.weapon;
        unit->param.equipment.itemIds[3] = c.charm;
        EXPECT_EQ(CalcHeightScaledValue(*unit, battle->grid, c.amount, c.target), c.expected);
    }
    // The charm counts only in an accessory slot.
    unit->param.equipment.itemIds[3] = 0;
    unit->param.equipment.itemIds[1] = 526;
    EXPECT_EQ(CalcHeightScaledValue(*unit, battle->grid, 4, PackedCell{5, 5}), 12);
}

TEST_F(UnitStatusTest, HitAndMagicPointChangesAnnounceWhatTheyChanged) {
    unit->param.derived[0] = 50;
    unit->param.pool0 = 50;
    const UNIT& source = battle->units[7];
    battle->units[7].slot = 7;
    EXPECT_EQ(ChangeHitPoints(*unit, 20, true, &source), 0); // full: 0, still announced
    EXPECT_EQ(unit->lastAttacker, 7);
    unit->param.pool0 = 40;
    EXPECT_EQ(ChangeHitPoints(*unit, 20, true, nullptr), 10);
    battle_test::GiveStatus(*unit, 0);
    EXPECT_EQ(ChangeHitPoints(*unit, 20, false, nullptr), 0); // down: no gain
    unit->param.derived[1] = 30;
    unit->param.pool1 = 12;
    EXPECT_EQ(SpendMagicPoints(*unit, 20, true), 12);
    EXPECT_EQ(GainMagicPoints(*unit, 50, true), 30);
    ASSERT_EQ(g_popups.size(), 4u);
    const u32 kinds[4] = {2, 2, 5, 6};
    const u32 values[4] = {0, 10, 12, 30};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_popups[i].kind, kinds[i]);
        EXPECT_EQ(g_popups[i].value, values[i]);
    }
    SetHudPopupWindow(nullptr);
    GainMagicPoints(*unit, 1, true); // no window: nothing sent
    EXPECT_EQ(g_popups.size(), 4u);
}

} // namespace

TEST_F(UnitStatusTest, TheNoticeRingHoldsThreeAndDropsTheFourth) {
    UnitNoticeRing& ring = unit->notices;
    EXPECT_TRUE(PushUnitNotice(ring, 4, 100));
    EXPECT_TRUE(PushUnitNotice(ring, 5, 200));
    EXPECT_TRUE(PushUnitNotice(ring, 6, 300));
    EXPECT_FALSE(PushUnitNotice(ring, 7, 400));
    EXPECT_EQ(ring.write, 3);
    EXPECT_EQ(ring.entries[2].unit, 6);
    EXPECT_EQ(ring.entries[2].value, 300u);
    EXPECT_EQ(ring.entries[3].value, 0u);

    // Once the reader has taken two, the write index wraps past the end.
    ring.read = 2;
    EXPECT_TRUE(PushUnitNotice(ring, 7, 400));
    EXPECT_TRUE(PushUnitNotice(ring, 8, 500));
    EXPECT_FALSE(PushUnitNotice(ring, 9, 600));
    EXPECT_EQ(ring.write, 1);
    EXPECT_EQ(ring.entries[0].unit, 8);
    EXPECT_EQ(ring.entries[0].value, 500u);

    unit->Reset(battle.get());
    EXPECT_EQ(unit->notices.read, 0);
    EXPECT_EQ(unit->notices.write, 0);
}

TEST_F(UnitStatusTest, Status88AppliesItsParameterChangeOnceAndRevertsItWhenItEnds) {
    static std::vector<std::pair<u32, bool>> calls; // row parameter read, revert
    calls.clear();
    SetStatusParamChangeRule([](UNIT_PARAM&, const DataRow& row, bool revert) {
        calls.push_back({row.U8(4), revert});
    });
    {
        GameDataWriter w;
        auto& statuses = w.table(20, 120);
        statuses.ensureRows(StatusCount);
        statuses.setU8(88, 4, 7);
        LoadGameData(w);
    }
    SetUnitStatus(Block(), 88, 2, unit);
    SetUnitStatus(Block(), 88, 2, unit); // already on: no second change
    SetUnitStatus(Block(), 87, 2, unit);
    ClearUnitStatus(Block(), 88, unit);
    ClearUnitStatus(Block(), 88, unit); // already off
    SetUnitStatus(Block(), 88, 2, nullptr);
    ClearUnitStatus(Block(), 88, nullptr);
    SetStatusParamChangeRule(nullptr);
    const std::vector<std::pair<u32, bool>> expected = {{7, false}, {7, true}};
    EXPECT_EQ(calls, expected);
}
