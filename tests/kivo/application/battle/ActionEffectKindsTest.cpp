#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/unit/UnitParam.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Actor in slot 0 (side 1), target in slot 1 (side 2), side by side. Every slot hits for sure
// (formula 2, chance 100), so a live run draws the hit roll first and the kind's own draws after.
class EffectKindTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        w.table(54, 4).ensureRows(400);
        w.table(54).setI32(94, 0, 100);
        w.table(20, 125).ensureRows(89);
        w.table(27, 110).ensureRows(400);
        w.table(18, 180).ensureRows(400);
        w.table(13, 152).ensureRows(8);
        w.table(16, 202).ensureRows(4);
        w.table(25, 64).ensureRows(24);
        LoadGameData(w);
        actor = &battle->units[0];
        target = &battle->units[1];
        battle.FieldPair();
        Reset();
    }
    void Reload() {
        LoadGameData(w);
        Reset();
    }
    void Reset() {
        result = ActionResult{};
        result.actorIndex = 0;
        result.targetIndex = 1;
        BuildForecastUnitStates(states, battle->units, nullptr, nullptr);
        params = EffectParams{};
        params.action.kind = 3;
        params.action.id = params.action.derived = 300;
        params.preview = 1;
    }
    EffectOutcome Run(const ActionEffectSlot& slot, u32* random, u32 cell = 0) {
        const ForecastContext context{battle.get(), random, &states, nullptr, 0, 0};
        return EvaluateActionEffect(result, slot, params, context, EffectActorInfo{actor->cell.Packed(), 0},
                                    EffectTargetInfo{cell != 0 ? cell : target->cell.Packed()}, 0);
    }
    static ActionEffectSlot Slot(u8 kind, u16 param = 0) {
        ActionEffectSlot s;
        s.kind = kind;
        s.valueFormula = 4;
        s.param = param;
        s.hitFormula = 2;
        s.chance = 100;
        s.condition = 26;
        s.hitKind = 2;
        return s;
    }
    // The draw after the hit roll of a live run from `seed`.
    static u32 SecondDraw(u32 seed) {
        BattleRandom(&seed);
        return BattleRandom(&seed);
    }
    const UnitOutcome& Out() const { return result.entries[0].targetOutcome; }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    ActionResult result;
    ForecastUnitStates states;
    EffectParams params;
};

TEST_F(EffectKindTest, StatusRemovalPicksFromItsListAndClearsTheState) {
    auto& st = w.table(20);
    st.setU8(40, 10, 1);
    st.setU8(41, 10, 1);
    st.setU8(40, 113, 1);
    st.setU8(41, 113, 5); // first in the cure order
    st.setU8(42, 11, 1);
    st.setU8(43, 11, 1);
    LoadGameData(w);
    for (int s : {40, 41, 42, 43})
        GiveStatus(*target, s);
    Reset();

    // A preview with two candidates shows kind 23 with the one first in the cure order.
    Run(Slot(23), nullptr);
    EXPECT_EQ(Out().effectKind, 23);
    EXPECT_EQ(Out().amount, 41);
    EXPECT_FALSE(IsStatusBitSet(states.units[1].statuses, 41));
    EXPECT_TRUE(IsStatusBitSet(states.units[1].statuses, 40));
    EXPECT_TRUE(target->param.HasStatusBit(41)); // the live unit is untouched

    // A live run draws the pick uniformly and shows a plain removal.
    for (u32 seed : {3u, 4u, 5u}) {
        Reset();
        params.preview = 0;
        u32 s = seed;
        Run(Slot(24), &s);
        const u32 picked = SecondDraw(seed) % 2 == 0 ? 42 : 43;
        EXPECT_EQ(Out().effectKind, 19) << seed;
        EXPECT_EQ(Out().amount, static_cast<i32>(picked)) << seed;
        EXPECT_FALSE(IsStatusBitSet(states.units[1].statuses, static_cast<int>(picked)));
    }

    // One candidate: kind 19 even in a preview.
    ClearUnitStatus(target->param.status, 41, nullptr);
    Reset();
    Run(Slot(23), nullptr);
    EXPECT_EQ(Out().effectKind, 19);
    EXPECT_EQ(Out().amount, 40);

    // Clearing all ailments, and nothing without one.
    Reset();
    Run(Slot(25), nullptr);
    EXPECT_EQ(Out().effectKind, 25);
    EXPECT_FALSE(IsStatusBitSet(states.units[1].statuses, 42));
    EXPECT_FALSE(IsStatusBitSet(states.units[1].statuses, 43));
    EXPECT_TRUE(IsStatusBitSet(states.units[1].statuses, 40));
    ClearUnitStatus(target->param.status, 42, nullptr);
    ClearUnitStatus(target->param.status, 43, nullptr);
    Reset();
    Run(Slot(25), nullptr);
    EXPECT_EQ(Out().effectKind, 0);
    EXPECT_EQ(result.entries[0].hitChance, 0);
}

TEST_F(EffectKindTest, WeatherStepsStopAtTheEndsAndWhileTheWeatherIsHeld) {
    struct Case {
        u8 kind;
        i8 level;
        u8 mode;
        bool live;
        i32 sign; // 0: nothing
    };
    const Case cases[] = {{21, 3, 0, true, 1}, {22, 3, 0, true, -1}, {21, 5, 0, true, 0},  {22, 1, 0, true, 0},
                          {21, 1, 2, true, 0}, {22, 5, 2, true, 0},  {21, 3, 0, false, 0}, {22, 5, 0, true, -1}};
    for (const Case& c : cases) {
        Reset();
        battle->endState.weatherLevel = c.level;
        battle->endState.weatherMode = c.mode;
        params.preview = c.live ? 0 : 1;
        u32 seed = 91;
        Run(Slot(c.kind), c.live ? &seed : nullptr);
        const i32 step = static_cast<i32>(SecondDraw(91) % 3) + 1;
        EXPECT_EQ(Out().amount, c.sign * step) << int(c.kind) << " at " << int(c.level);
        EXPECT_EQ(Out().effectKind, c.sign != 0 ? c.kind : 0) << int(c.kind) << " at " << int(c.level);
        if (c.sign == 0) {
            EXPECT_EQ(result.entries[0].hitChance, 0);
        }
    }
}

TEST_F(EffectKindTest, MagicTransfersWaitChangesAndGains) {
    // Transfer: an actor below half its maximum takes from the target, else gives.
    states.chainTurns = 2;
    Run(Slot(48), nullptr);
    const ActionEffectEntry& e = result.entries[0];
    EXPECT_EQ(e.actorOutcome.effectKind, 5);
    EXPECT_EQ(e.actorOutcome.amount, 15); // (50 - 20) / 2
    EXPECT_EQ(e.targetOutcome.effectKind, 4);
    EXPECT_EQ(states.units[0].mp, 35);
    EXPECT_EQ(states.units[1].mp, 5);
    Reset();
    states.chainTurns = 2;
    states.units[0].mp = 40;
    Run(Slot(48), nullptr);
    EXPECT_EQ(result.entries[0].actorOutcome.amount, -20);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, 20);
    EXPECT_EQ(states.units[1].mp, 40);
    Reset(); // no chain: nothing
    Run(Slot(48), nullptr);
    EXPECT_EQ(result.entries[0].actorOutcome.effectKind, 0);
    EXPECT_EQ(states.units[1].mp, 20);

    // Wait change: never below 0 on another unit; the spread comes from constants 316-317.
    w.table(54).setI32(316, 0, 5);
    w.table(54).setI32(317, 0, 9);
    w.table(54).setI32(248, 0, 4);
    w.table(54).setI32(249, 0, 3);
    w.table(54).setI32(129, 0, 20);
    Reload();
    for (u16 wait : {7, 3}) {
        Reset();
        states.chainTurns = 1;
        target->param.equipSum = wait;
        Run(Slot(72), nullptr);
        EXPECT_EQ(Out().effectKind, 72);
        EXPECT_EQ(Out().amount, std::max(0, wait - 5));
    }
    Reset();
    states.chainTurns = 1;
    params.preview = 0;
    target->param.equipSum = 30;
    u32 seed = 17;
    Run(Slot(72), &seed);
    EXPECT_EQ(result.entries[0].rolledValue, 5 + static_cast<i32>(SecondDraw(17) % 5));

    // Magic gain: level x constant 248, plus a draw up to constant 249.
    Reset();
    Run(Slot(28), nullptr);
    EXPECT_EQ(Out().effectKind, 5);
    EXPECT_EQ(Out().amount, 4);
    EXPECT_EQ(states.units[1].mp, 24);
    Reset();
    params.preview = 0;
    seed = 23;
    Run(Slot(28), &seed);
    EXPECT_EQ(Out().amount, 4 + static_cast<i32>(SecondDraw(23) % 4));

    // Stat 10: a draw from param to the step; nothing drawn in a preview.
    Reset();
    Run(Slot(73, 10), nullptr);
    EXPECT_EQ(Out().effectKind, 73);
    EXPECT_EQ(Out().amount, 0);
    Reset();
    params.preview = 0;
    seed = 29;
    Run(Slot(73, 10), &seed);
    const i32 raised = 10 + static_cast<i32>(SecondDraw(29) % 21); // step (20 + 10) / 5 x 5 - 10 + 1
    EXPECT_EQ(Out().amount, raised);
    EXPECT_EQ(states.units[1].percentParam, std::min(100, raised));

    // Wait reset to the unit's base value, except for a boss.
    Reset();
    target->param.equipSum = 900;
    Run(Slot(14), nullptr);
    EXPECT_EQ(Out().effectKind, 14);
    EXPECT_EQ(Out().amount, CalcUnitEquipSum(target->param));
    target->param.variantFlags = 0x80;
    Reset();
    Run(Slot(14), nullptr);
    EXPECT_EQ(Out().effectKind, 0);
}

TEST_F(EffectKindTest, SummonsNeedRoomAndAFreeCellAndCallsPickAlliesInOrder) {
    actor->param.side = 2;
    const u32 empty = PackedCell{4, 4}.Packed();
    Reset();
    states.summonLimit = 1;
    Run(Slot(49), nullptr, empty);
    EXPECT_EQ(Out().effectKind, 49); // a preview shows it and reserves nothing
    EXPECT_EQ(states.summonCount, 0);
    Reset();
    states.summonLimit = 1;
    params.preview = 0;
    EXPECT_EQ(Run(Slot(49), nullptr, empty).next, 1u);
    EXPECT_EQ(result.entries[0].entryFlags & 0x01, 0x01);
    EXPECT_EQ(states.summonCount, 1);
    // The limit reached, a taken cell or a summoner not of side 2: no entry at all.
    EXPECT_EQ(Run(Slot(49), nullptr, empty).next, 0u);
    EXPECT_EQ(result.entryCount, 1);
    Reset();
    states.summonLimit = 1;
    EXPECT_EQ(Run(Slot(49), nullptr, target->cell.Packed()).next, 0u);
    actor->param.side = 1;
    Reset();
    states.summonLimit = 1;
    EXPECT_EQ(Run(Slot(49), nullptr, empty).next, 0u);
    EXPECT_EQ(result.entryCount, 0);

    // Calls: the n-th side-1 unit on the field that was not called before.
    UNIT& called = battle.Field(2, 1);
    called.param.variantFlags = 0x20;
    battle.Field(3, 1);
    Reset();
    params.preview = 0;
    states.summonCount = 1;
    Run(Slot(52), nullptr, empty);
    EXPECT_EQ(result.pickedAlly, 3);
    EXPECT_EQ(result.entries[0].entryFlags & 0x02, 0x02);
    EXPECT_EQ(states.summonCount, 2);
    EXPECT_EQ(Run(Slot(52), nullptr, empty).next, 0u); // nobody left
    Reset();
    Run(Slot(52), nullptr, empty); // a preview calls nobody
    EXPECT_EQ(result.entries[0].entryFlags, 0);
}

TEST_F(EffectKindTest, RevivalTransformsRecruitsAndTakingEquipment) {
    auto& classes = w.table(16);
    auto& units = w.table(25);
    w.table(13).setU8(5, 2, 22);
    LoadGameData(w);
    struct Case {
        const char* name;
        u8 kind;
        void (*prepare)(UNIT& target, GameDataWriter& w);
        u8 shown;
        i32 amount;
        i32 extra;
    };
    const Case cases[] = {
        {"mark transform", 55, [](UNIT& t, GameDataWriter&) { t.param.flags = 0x20; }, 55, 183, 1},
        {"large marked transform", 55,
         [](UNIT& t, GameDataWriter& g) {
             t.param.flags = 0x20;
             g.table(16).setU8(0, 94, 1);
             g.table(25).setU8(0, 3, 1);
         },
         55, 195, 3},
        {"unmarked", 55, [](UNIT&, GameDataWriter&) {}, 0, 0, 0},
        {"in place", 56,
         [](UNIT& t, GameDataWriter& g) {
             g.table(25).setU8(5, 2, 1);
             t.param.unitId = 5;
         },
         56, 5, 17},
        {"in place, kind 0", 56, [](UNIT&, GameDataWriter&) {}, 0, 0, 0},
        {"transform 57", 57, [](UNIT&, GameDataWriter&) {}, 57, 159, 18},
        {"57 barred by class", 57, [](UNIT&, GameDataWriter& g) { g.table(16).setU8(0, 201, 1); }, 0, 0, 0},
        {"transform 58", 58, [](UNIT&, GameDataWriter& g) { g.table(25).setU8(0, 3, 1); }, 58, 163, 1},
        {"recruit", 59, [](UNIT&, GameDataWriter& g) { g.table(16).setU8(0, 93, 1); }, 59, 0, 0},
        {"recruit a boss", 59,
         [](UNIT& t, GameDataWriter& g) {
             g.table(16).setU8(0, 93, 1);
             t.param.variantFlags = 0x80;
         },
         0, 0, 0},
        {"poison", 64, [](UNIT&, GameDataWriter&) {}, 18, 11, 6},
        {"poison-proof unit 20", 64, [](UNIT& t, GameDataWriter&) { t.param.unitId = 20; }, 0, 0, 0},
        {"poison-proof item", 64, [](UNIT& t, GameDataWriter&) { t.param.equipment.itemIds[1] = 5; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GameDataWriter fresh = w;
        target->param.flags = 0;
        target->param.unitId = 0;
        target->param.variantFlags = 0;
        target->param.equipment.itemIds[1] = 0;
        c.prepare(*target, fresh);
        LoadGameData(fresh);
        Reset();
        params.power = 6;
        Run(Slot(c.kind), nullptr);
        EXPECT_EQ(Out().effectKind, c.shown) << c.name;
        EXPECT_EQ(Out().amount, c.amount) << c.name;
        EXPECT_EQ(Out().extra, c.extra) << c.name;
    }
    LoadGameData(w);
    // The poison-proof cases show as unaffected or immune.
    target->param.unitId = 20;
    Reset();
    Run(Slot(64), nullptr);
    EXPECT_EQ(Out().display, 12);
    target->param.unitId = 0;
    target->param.equipment.itemIds[1] = 0;
    Reset();
    params.power = 6;
    Run(Slot(64), nullptr);
    EXPECT_TRUE(IsStatusBitSet(states.units[1].statuses, 11));

    // Taking equipment: slot from the command's parameter, 7 is none; the target leaves play.
    Reset();
    params.action.parameter = 3;
    Run(Slot(60), nullptr);
    EXPECT_EQ(Out().effectKind, 60);
    EXPECT_EQ(Out().amount, 3);
    EXPECT_EQ(states.units[1].fate, 2);
    Reset();
    params.action.parameter = 7;
    Run(Slot(60), nullptr);
    EXPECT_EQ(Out().effectKind, 0);

    // Revival of a fallen unit whose class allows it, and the no-revival flag.
    classes.setU8(0, 90, 1);
    LoadGameData(w);
    GiveStatus(*target, 0);
    Reset();
    Run(Slot(53), nullptr);
    EXPECT_EQ(Out().effectKind, 53);
    EXPECT_EQ(Out().display, 14);
    units.setU8(0, 12, 1);
    LoadGameData(w);
    Reset();
    Run(Slot(53), nullptr);
    EXPECT_EQ(Out().effectKind, 0);

    struct FlagCase {
        u8 kind;
        u16 param;
        u8 noRevival;
        u8 shown;
    };
    const FlagCase flagCases[] = {{47, 0, 0, 47}, {47, 0, 1, 0}, {50, 0, 1, 50}, {50, 0, 0, 0}, {19, 0, 1, 0}};
    for (const FlagCase& c : flagCases) {
        battle->noRevival = c.noRevival;
        Reset();
        Run(Slot(c.kind, c.param), nullptr);
        EXPECT_EQ(Out().effectKind, c.shown) << int(c.kind) << " flag " << int(c.noRevival);
    }
    battle->noRevival = 0;
}

TEST_F(EffectKindTest, TraitRemovalNamesOrDrawsATrait) {
    target->param.traits[1] = 7;
    target->param.traits[3] = 9;
    Reset();
    Run(Slot(41, 9), nullptr);
    EXPECT_EQ(Out().effectKind, 41);
    EXPECT_EQ(Out().amount, 9);
    EXPECT_EQ(std::count(states.units[1].traits, states.units[1].traits + 4, 9), 0);
    EXPECT_EQ(std::count(states.units[1].traits, states.units[1].traits + 4, 7), 1);
    Reset(); // none named and nothing to draw with
    Run(Slot(41), nullptr);
    EXPECT_EQ(Out().effectKind, 0);
    for (u32 seed : {1u, 2u, 8u}) {
        Reset();
        params.preview = 0;
        u32 s = seed;
        Run(Slot(41), &s);
        EXPECT_EQ(Out().amount, SecondDraw(seed) % 2 == 0 ? 7 : 9) << seed;
    }
    std::fill(target->param.traits, target->param.traits + 4, 0);
    Reset();
    Run(Slot(41, 9), nullptr);
    EXPECT_EQ(Out().effectKind, 0);
    u32 seed = 5;
    const u8 none[4] = {};
    EXPECT_EQ(PickTrait(none, &seed), 0);
    EXPECT_EQ(seed, 5u); // nothing to pick: no draw
}

TEST_F(EffectKindTest, AReservationForecastsTheTargetsOwnAction) {
    auto& actions = w.table(18);
    // Action 301 heals its user; action 302 only reserves itself again.
    actions.setU8(301, 13, 4);
    actions.setU8(301, 42, 2);
    actions.setU8(301, 42 + 4, 26);
    actions.setU8(301, 42 + 5, 2);
    actions.setU8(301, 42 + 6, 100);
    actions.setU8(301, 42 + 8, 4);
    actions.setI16(301, 42 + 10, 30);
    actions.setU8(302, 13, 4);
    actions.setU8(302, 42, 75);
    actions.setU16(302, 42 + 2, 302);
    actions.setU8(302, 42 + 4, 26);
    actions.setU8(302, 42 + 5, 2);
    actions.setU8(302, 42 + 6, 100);
    LoadGameData(w);
    Reset();
    Run(Slot(75, 301), nullptr);
    EXPECT_EQ(Out().effectKind, 75);
    EXPECT_EQ(Out().amount, 301);
    Reset();
    Run(Slot(75, 302), nullptr); // ends: the nested reservations stop
    EXPECT_EQ(Out().effectKind, 0);
}

TEST_F(EffectKindTest, ADefeatMayMoveASignWithARandomStateOnly) {
    w.table(54).setI32(172, 0, 100);
    Reload();
    actor->param.flags = 3 | (1 << 3);
    target->param.flags = 3 | (1 << 3);
    u32 seed = 9;
    const ForecastContext live{battle.get(), &seed, &states, nullptr, 0, 0};
    DefeatBonus(result, live, target, actor);
    EXPECT_EQ(result.wonSign, 3);
    EXPECT_EQ(result.lostSign, 0);
    result = ActionResult{};
    DefeatBonus(result, live, actor, target); // a side-1 unit falls
    EXPECT_EQ(result.lostSign, 3);
    result = ActionResult{};
    const ForecastContext preview{battle.get(), nullptr, &states, nullptr, 0, 0};
    DefeatBonus(result, preview, target, actor);
    EXPECT_EQ(result.wonSign, 0);
    target->param.flags = 2 | (1 << 3);
    const u32 before = seed;
    DefeatBonus(result, live, target, actor); // other signs: no roll
    EXPECT_EQ(result.wonSign, 0);
    EXPECT_EQ(seed, before);
}

TEST_F(EffectKindTest, AnAllyNearbyCoversTheTargetOutsideAPreview) {
    w.table(54).setI32(58, 0, 2);
    w.table(54).setI32(59, 0, 2);
    w.table(54).setI32(60, 0, 40);
    w.table(54).setI32(61, 0, 60);
    LoadGameData(w);
    battle->mapSize = 8 | (8 << 8);
    UNIT& ally = battle.Field(2, 2);
    ally.param.derived[0] = 100;
    ally.param.pool0 = 50;
    ally.cell = PackedCell{2, 2};
    ally.param.traits[0] = 12;
    struct Case {
        bool guarded; // the target holds trait 16
        bool preview;
        i32 targetAmount;
        i32 share;
    };
    for (const Case& c : {Case{false, false, -18, -12}, Case{true, false, 0, -30}, Case{true, true, -30, 0}}) {
        target->param.traits[0] = c.guarded ? 16 : 0;
        Reset();
        params.preview = c.preview ? 1 : 0;
        params.power = 30;
        Run(Slot(1), nullptr);
        const UnitOutcome& o = Out();
        EXPECT_EQ(o.amount, c.targetAmount) << c.guarded << c.preview;
        EXPECT_EQ(o.coverShare, c.share) << c.guarded << c.preview;
        EXPECT_EQ((o.flags & OutcomeFlag::covered) != 0, c.share != 0);
        if (c.share != 0) {
            EXPECT_EQ(o.coverUnit, 2);
        }
        EXPECT_EQ(states.units[2].hp, 50 + c.share);
        EXPECT_EQ(states.units[1].hp, 80 + c.targetAmount);
        EXPECT_EQ(result.entries[0].appliedValue, -(c.targetAmount + c.share));
    }
    // A unit of another side, or too far away, does not cover.
    ally.cell = PackedCell{2, 4};
    target->param.traits[0] = 0;
    Reset();
    params.preview = 0;
    params.power = 30;
    Run(Slot(1), nullptr);
    EXPECT_EQ(Out().amount, -30);
}

TEST_F(EffectKindTest, UseMarksNameTheSlotsOfTheAbilitiesInPlay) {
    // Element 3 names ability 7 in both usage tables (row 0); rows 5 and 2 use it.
    w.table(21, 280).ensureRows(8);
    w.table(22, 280).ensureRows(8);
    w.table(21).setU16(0, 138 + 6, 700);
    w.table(21).setU16(2, 138 + 6, 1);
    w.table(22).setU16(0, 24 + 6, 700);
    w.table(22).setU16(5, 24 + 6, 1);
    LoadGameData(w);
    actor->param.abilities.slots[2].id = 7;
    for (bool preview : {true, false}) {
        Reset();
        params.preview = preview ? 1 : 0;
        params.actorMarks.ids[0] = 3;
        params.actorMarks.count = 1;
        ActionEffectSlot slot = Slot(1);
        slot.valueFormula = 3;
        slot.weightRow = 5;
        slot.hitFormula = 0;
        Run(slot, nullptr);
        EXPECT_EQ(result.effectUseMask[0], preview ? 0u : 4u);
        EXPECT_EQ(result.hitUseMask[0], preview ? 0u : 4u);
        EXPECT_EQ(result.effectUseMask[1], 0u); // the target holds nothing marked
    }
    // An element outside 1-20 or a row without the column marks nothing.
    u32 mask = 0;
    MarkAbilityUse(mask, actor, EffectMarks{{21, 0, 0, 0}, 1}, false, 5);
    MarkAbilityUse(mask, actor, EffectMarks{{3, 0, 0, 0}, 1}, false, 4);
    EXPECT_EQ(mask, 0u);
}

TEST_F(EffectKindTest, AGuardingWeaponMarksItsGuardAgainstAThrownItem) {
    auto& categories = w.table(43, 16);
    categories.ensureRows(8);
    categories.setU8(3, 2, 1); // category 3: a weapon that guards (flag A)
    categories.setU8(4, 4, 1); // category 4: thrown, guarded by ability 39
    w.table(13).setU8(2, 2, 3);
    w.table(13).setU8(6, 2, 4);
    LoadGameData(w);
    target->param.equipment.itemIds[0] = 2;
    target->param.abilities.slots[1].id = 39;
    for (bool preview : {true, false}) {
        Reset();
        params.action.Set(2, 6, 0);
        params.preview = preview ? 1 : 0;
        Run(Slot(13), nullptr);
        EXPECT_EQ(result.hitUseMask[1], preview ? 0u : 2u);
    }
    target->param.equipment.itemIds[0] = 0; // empty-handed: no guard
    Reset();
    params.action.Set(2, 6, 0);
    params.preview = 0;
    Run(Slot(13), nullptr);
    EXPECT_EQ(result.hitUseMask[1], 0u);
}

// The kinds with a short step of their own: each shows itself, another kind or nothing by the
// target's marks, statuses and the chain's turn; the random direction draws after the hit.
TEST_F(EffectKindTest, ShortStepKindsShowByTheTargetAndTheChain) {
    constexpr i32 Drawn = -100; // the amount is the draw after the hit roll, and 3
    struct Case {
        const char* name;
        u8 kind;
        u16 param;
        u8 targetFlags;
        i8 targetStatus;
        i32 chainTurns;
        bool live;
        u8 shown;
        i32 amount;
    };
    const Case cases[] = {
        {"turn toward the actor", 16, 0, 0, -1, 0, false, 16, 2},
        {"turn, second kind", 26, 0, 0, -1, 0, false, 26, 2},
        {"turn held by status 4", 16, 0, 0, 4, 0, false, 0, 0},
        {"turn held by status 11", 26, 0, 0, 11, 0, false, 0, 0},
        {"marked and lost", 17, 0, 0x20, 2, 0, false, 17, 0},
        {"lost in the state copy, not marked", 17, 0, 0, 2, 0, false, 17, 0},
        {"marked, not lost", 17, 0, 0x20, -1, 0, false, 0, 0},
        {"grant trait 7", 20, 7, 0, -1, 0, false, 20, 7},
        {"30 reads as healing", 30, 0, 0, -1, 0, false, 2, 0},
        {"31 reads as magic healing", 31, 0, 0, -1, 0, false, 5, 0},
        {"move", 37, 0, 0, -1, 0, false, 37, 0},
        {"move, second kind", 54, 0, 0, -1, 0, false, 37, 0},
        {"random direction", 42, 0, 0, -1, 0, true, 42, Drawn},
        {"random direction in a preview", 42, 0, 0, -1, 0, false, 0, 0},
        {"46 marked", 46, 0, 0x20, -1, 0, false, 46, 0},
        {"46 not marked", 46, 0, 0, -1, 0, false, 0, 0},
        {"51 flagged", 51, 0, 0x20, -1, 0, false, 51, 0},
        {"51 not flagged", 51, 0, 0, -1, 0, false, 0, 0},
        {"63 in a chain", 63, 0, 0, -1, 1, false, 2, 0},
        {"63 on the first turn", 63, 0, 0, -1, 0, false, 0, 0},
        {"71", 71, 0, 0, -1, 0, false, 71, 0},
        {"74", 74, 0, 0, -1, 0, false, 74, 0},
        {"76 carries its parameter", 76, 9, 0, -1, 0, false, 76, 9},
    };
    for (const Case& c : cases) {
        target->param.flags = c.targetFlags;
        target->param.status = {};
        if (c.targetStatus >= 0) GiveStatus(*target, c.targetStatus);
        Reset();
        states.chainTurns = c.chainTurns;
        params.preview = c.live ? 0 : 1;
        u32 seed = 4242;
        const EffectOutcome out = Run(Slot(c.kind, c.param), c.live ? &seed : nullptr);
        EXPECT_EQ(out.next, 1u) << c.name;
        EXPECT_EQ(result.entryCount, 1) << c.name;
        EXPECT_EQ(Out().effectKind, c.shown) << c.name;
        const i32 amount = c.amount == Drawn ? static_cast<i32>(SecondDraw(4242) & 3) : c.amount;
        EXPECT_EQ(Out().amount, amount) << c.name;
    }
    target->param.flags = 0;
    target->param.status = {};

    // The turn shows display 15; a granted trait joins the state at level 1; a move aims at
    // the target cell.
    Reset();
    Run(Slot(16), nullptr);
    EXPECT_EQ(Out().display, 15);
    Reset();
    Run(Slot(20, 7), nullptr);
    EXPECT_EQ(Out().extra, 1);
    EXPECT_EQ(states.units[1].traits[0], 7);
    Reset();
    Run(Slot(37), nullptr, PackedCell{4, 5}.Packed());
    EXPECT_EQ(Out().cellX, 4);
    EXPECT_EQ(Out().cellY, 5);

    // Striking a special map object marks the entry; an ordinary one does not.
    MAP_OBJECT& object = battle->mapObjects[0];
    object.inUse = 1;
    battle->objects.Add(&object);
    for (u8 kind : {MAP_OBJECT::KindSpecial, MAP_OBJECT::KindOrdinary}) {
        object.kind = kind;
        Reset();
        result.targetIndex = 2;
        Run(Slot(35), nullptr);
        EXPECT_EQ(result.entryCount, 1);
        EXPECT_EQ(Out().effectKind, kind == MAP_OBJECT::KindSpecial ? 35 : 0);
        EXPECT_EQ(result.entries[0].entryFlags & 0x08, kind == MAP_OBJECT::KindSpecial ? 0x08 : 0);
    }

    // A knock-back slot as the first effect takes no entry.
    Reset();
    EXPECT_EQ(Run(Slot(27), nullptr).next, 0u);
    EXPECT_EQ(result.entryCount, 0);
    EXPECT_EQ(result.entries[0].used, 0);
}

} // namespace
