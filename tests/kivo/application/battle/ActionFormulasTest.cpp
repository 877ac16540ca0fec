#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

namespace Word {
constexpr u32 constants = 54, actions = 18, items = 13, itemCategories = 43, statuses = 20, skills = 27;
constexpr u32 traits = 41, hit = 21, damage = 22, heal = 23, mpLoss = 24;
} // namespace Word

ACTION_REF Ref(u8 kind, u16 id, u16 derived) {
    ACTION_REF r{};
    r.kind = kind;
    r.id = id;
    r.derived = derived;
    return r;
}

// The rolls a seed gives, in draw order.
std::vector<u32> Rolls(u32 seed, int n) {
    std::vector<u32> out;
    for (int i = 0; i < n; ++i)
        out.push_back(BattleRandom(&seed));
    return out;
}

void SetStat(UNIT& u, int k, int v) {
    if (k == 0)
        u.param.stat0Rows[0] = static_cast<u32>(v * 10);
    else
        u.param.statBlock[0][k] = static_cast<u16>(v * 10);
}

// Actor (slot 0) and target (slot 1) on a zeroed map. Action 1 costs 10 magic points, action 2
// six hit points. Item 4 is of category 3 (flag A, parry column 4); item 5 carries element values.
class ActionFormulasTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& a = w.table(Word::actions, 180);
        a.ensureRows(3);
        a.setU8(1, 7, 2);
        a.setU16(1, 8, 10);
        a.setU8(2, 7, 1);
        a.setU16(2, 8, 6);
        auto& c = w.table(Word::constants, 4);
        c.ensureRows(300);
        auto& items = w.table(Word::items, 152);
        items.ensureRows(8);
        items.setU8(4, 2, 3);
        auto& cat = w.table(Word::itemCategories, 8);
        cat.ensureRows(8);
        cat.setU8(3, 2, 1);
        cat.setU8(3, 4, 1);
        w.table(Word::statuses, 125).ensureRows(StatusCount);
        w.table(Word::skills, 110).ensureRows(500);
        for (u32 t : {Word::hit, Word::damage, Word::heal, Word::mpLoss})
            w.table(t, 280).ensureRows(4);
        actor = &battle->units[0];
        target = &battle->units[1];
        for (UNIT* u : {actor, target}) {
            u->Reset(battle.get());
            u->inUse = 1;
            u->battle = battle.get();
        }
        actor->slot = 0;
        target->slot = 1;
    }
    void Load() { LoadGameData(w); }
    void Constant(u32 row, i32 v) { w.table(Word::constants).setI32(row, 0, v); }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
};

TEST_F(ActionFormulasTest, ValueFormulasByType) {
    Load();
    SetStat(*actor, 5, 40);
    SetStat(*actor, 6, 30);
    SetStat(*target, 7, 20);
    SetStat(*target, 6, 10); // D = (20 + 30) - (20 + 5) = 25
    actor->param.derived[0] = 200;
    actor->param.pool0 = 120;
    actor->param.derived[1] = 80;
    actor->param.pool1 = 50;
    target->param.derived[0] = 300;
    target->param.pool0 = 100;
    target->param.derived[1] = 60;
    target->param.pool1 = 30;
    ActionResult result;
    result.entries[0].appliedValue = 77;
    EffectParams params;
    params.power = 40;
    params.action = Ref(3, 1, 1); // 10 magic points
    struct Case {
        u8 type;
        u8 self;
        i32 value;
    };
    const Case cases[] = {{0, 0, 77},  {1, 0, 0},    {2, 0, 0},    {4, 0, 40},  {5, 0, 50},   {6, 0, 40},
                          {7, 0, 500}, {8, 0, 400},  {9, 0, 120},  {9, 1, 80},  {10, 0, 40},  {10, 1, 48},
                          {11, 0, 0},  {13, 0, 400}, {14, 0, 120}, {16, 1, 80}, {16, 0, 120}, {17, 1, 32},
                          {17, 0, 24}, {18, 1, 16},  {18, 0, 0},   {21, 0, 24}, {21, 1, 32},  {22, 0, 40},
                          {23, 0, 87}, {25, 0, 40},  {26, 0, 40},  {27, 0, 0},  {3, 0, 0}};
    for (const Case& c : cases) {
        ActionEffectSlot slot;
        slot.valueFormula = c.type;
        slot.self = c.self;
        slot.kind = 9; // formula 3 of a kind without a routine
        EXPECT_EQ(CalcEffectValue(result, actor, target, slot, params, nullptr), c.value)
            << "type " << int(c.type) << " self " << int(c.self);
    }

    // With a random state each spread is one roll, in the slot's own range.
    struct Spread {
        u8 type;
        i32 base;
        u32 n;
    };
    for (const Spread& s : {Spread{22, 40, 11}, Spread{26, 40, 5}, Spread{5, 50, 3}, Spread{7, 500, 11},
                            Spread{8, 400, 11}, Spread{25, 40, 11}, Spread{6, 40, 3}}) {
        u32 seed = 12345u + s.type;
        const std::vector<u32> rolls = Rolls(seed, 2);
        ActionEffectSlot slot;
        slot.valueFormula = s.type;
        const i32 v = CalcEffectValue(result, actor, target, slot, params, &seed);
        EXPECT_EQ(v, s.base + static_cast<i32>(rolls[0] % s.n) - static_cast<i32>(s.n / 2)) << int(s.type);
        EXPECT_EQ(BattleRandom(&seed), rolls[1]) << "exactly one draw for type " << int(s.type);
    }

    // Types 22 and 26 go negative; the clamped types never do.
    params.power = -10;
    for (u8 type : {22, 26, 6, 25, 8}) {
        ActionEffectSlot slot;
        slot.valueFormula = type;
        const i32 v = CalcEffectValue(result, actor, target, slot, params, nullptr);
        if (type == 22 || type == 26)
            EXPECT_EQ(v, -10);
        else
            EXPECT_EQ(v, 0) << int(type);
    }

    // A full 16-bit power of a full 16-bit stat needs more than 32 bits on the way.
    params.power = 0xFFFF;
    target->param.derived[0] = 0xFFFF;
    target->param.pool0 = 0xFFFF;
    target->param.derived[1] = 0xFFFF;
    for (u8 type : {9, 10, 14, 21}) {
        ActionEffectSlot slot;
        slot.valueFormula = type;
        EXPECT_EQ(CalcEffectValue(result, actor, target, slot, params, nullptr), 42948362) << int(type);
    }
}

TEST_F(ActionFormulasTest, HealingSumsStatusBonusAndCap) {
    auto& h = w.table(Word::heal);
    h.setI16(2, 0, 100); // stat 1 weight of the actor row
    h.setI16(2, 2 * 132, 100);
    h.setI16(0, 2 * 43, 500); // id row: status 5
    h.setI16(2, 2 * 43, 50);
    Constant(89, 1);
    Load();
    EffectParams params;
    params.power = 7;
    // No actor, no target: the spread and V x 100 alone.
    EXPECT_EQ(CalcHealValue(nullptr, nullptr, 2, params, nullptr), 7);
    u32 seed = 99;
    const std::vector<u32> rolls = Rolls(seed, 1);
    EXPECT_EQ(CalcHealValue(nullptr, nullptr, 2, params, &seed), (static_cast<i32>(rolls[0] % 201) - 100 + 700) / 100);

    SetStat(*actor, 1, 50); // power 5000, factor 100: t1 = 5000
    EXPECT_EQ(CalcHealValue(actor, target, 2, params, nullptr), (500 + 700) / 100);
    GiveStatus(*actor, 5); // k = 150
    EXPECT_EQ(CalcHealValue(actor, target, 2, params, nullptr), 1800 / 100);
    params.power = 20000;
    EXPECT_EQ(CalcHealValue(actor, target, 2, params, nullptr), 9999);
}

TEST_F(ActionFormulasTest, HitChanceDirectionSpreadAndClamps) {
    auto& h = w.table(Word::hit);
    h.setI16(2, 2 * 113, 2000); // front
    h.setI16(2, 2 * 114, 1000); // side
    h.setI16(2, 2 * 115, 500);  // behind
    h.setI16(0, 2 * 116, 7);    // plain status id 7
    h.setI16(2, 2 * 116, 10);
    Constant(93, 1);
    Constant(94, 60);
    Constant(279, 5);
    Load();
    SetStat(*actor, 2, 30);
    h.setI16(2, 0, 100);
    Load(); // stat 2 weight 100: f = 3000
    target->cell = PackedCell{5, 5};
    target->facing = 0;
    const u32 front = PackedCell{6, 5}.Packed();
    const u32 behind = PackedCell{4, 5}.Packed();
    const u32 side = PackedCell{5, 6}.Packed();
    EffectParams params;
    params.preview = 1;
    EXPECT_EQ(CalcHitChance(actor, front, target, 2, params, nullptr), 50);
    EXPECT_EQ(CalcHitChance(actor, behind, target, 2, params, nullptr), 35);
    EXPECT_EQ(CalcHitChance(actor, side, target, 2, params, nullptr), 40);
    params.frontalHit = 1;
    EXPECT_EQ(CalcHitChance(actor, behind, target, 2, params, nullptr), 50);
    params.frontalHit = 0;

    // A live roll: the spread, then the side-1 bonus, then the cap of constant 94.
    params.preview = 0;
    actor->param.side = 1;
    u32 seed = 4242;
    const std::vector<u32> rolls = Rolls(seed, 1);
    const i32 p = std::min(5000 + static_cast<i32>(rolls[0] % 201) - 100 + 500, 6000);
    EXPECT_EQ(CalcHitChance(actor, front, target, 2, params, &seed), p / 100);
    GiveStatus(*actor, 7);
    seed = 4242;
    EXPECT_EQ(CalcHitChance(actor, front, target, 2, params, &seed), p / 100 + 10);

    // P at 10000 or more skips the spread, the bonus and the cap: no draw, 100.
    h.setI16(2, 0, 1000);
    Load();
    seed = 4242;
    EXPECT_EQ(CalcHitChance(actor, front, nullptr, 2, params, &seed), 100);
    EXPECT_EQ(seed, 4242u);
    EXPECT_EQ(CalcHitChance(nullptr, front, nullptr, 2, params, nullptr), 20); // base only
}

TEST_F(ActionFormulasTest, ElementResistanceByRelation) {
    auto& items = w.table(Word::items);
    items.setI8(5, 59, 5); // element column 1 (element 2)
    items.setI8(5, 64, 5); // element column 6 (element 1)
    auto& d = w.table(Word::damage);
    d.setI16(3, 2 * 110, 1);
    d.setI16(3, 2 * 115, 1);
    Load();
    target->param.equipment.itemIds[2] = 5;
    const WeightRow row = GetWeightRow(WeightTable::damage, 3);
    target->param.movementKind = 1; // element 1: element 2 has relation 2 over it
    EXPECT_EQ(CalcElementResistance(2, 3, target, row), -5);
    target->param.movementKind = 2; // element 1 has relation 1 over element 2
    EXPECT_EQ(CalcElementResistance(1, 3, target, row), 0);
    EXPECT_EQ(CalcElementResistance(1, 12, target, row), 7);
    EXPECT_EQ(CalcElementResistance(3, 12, target, row), 0); // neutral
    EXPECT_EQ(CalcElementResistance(1, 12, nullptr, row), 0);
    EXPECT_EQ(GetElementAdvantage(6, 1), GetElementRelation(6, 1));
}

TEST_F(ActionFormulasTest, ActionCostReductionsAndFreeMagic) {
    Constant(124, 20);
    Constant(125, 50);
    Load();
    actor->param.abilities.slots[0].id = 161;
    actor->param.abilities.slots[1].id = 162;
    EXPECT_EQ(CalcActionCost(actor, Ref(3, 1, 1)), 4u << 16); // 10 - 2 = 8, 8 - 4 = 4
    EXPECT_EQ(CalcActionCost(actor, Ref(4, 9, 1)), 4u << 16);
    EXPECT_EQ(CalcActionCost(actor, Ref(3, 2, 2)), 6u);
    EXPECT_EQ(CalcActionCost(actor, Ref(2, 1, 1)), 0u);
    EXPECT_EQ(CalcActionCost(actor, Ref(5, 1, 1)), 0u);
    EXPECT_EQ(CalcActionCost(nullptr, Ref(3, 1, 1)), 0u);
    actor->param.traits[3] = 10;
    EXPECT_EQ(CalcActionCost(actor, Ref(3, 1, 1)), 0u);
    EXPECT_EQ(CalcActionCost(actor, Ref(3, 2, 2)), 6u); // the hit-point cost stays
    actor->param.pool0 = 6;
    EXPECT_TRUE(CanAffordAction(*actor, Ref(3, 2, 2)));
    actor->param.pool0 = 5;
    EXPECT_FALSE(CanAffordAction(*actor, Ref(3, 2, 2)));
}

TEST_F(ActionFormulasTest, GuardNegatesOnlyItemAttacksAgainstAGuard) {
    auto& s = w.table(Word::statuses);
    s.setU8(30, 17, 1);
    Constant(157, 30);
    Load();
    const ACTION_REF attack = Ref(2, 4, 0);
    target->param.equipment.itemIds[0] = 4;
    target->param.stat10 = 50;                                         // 5 + 30 = 35 %
    EXPECT_FALSE(CheckEffectNegated(attack, actor, *target, nullptr)); // no guard ability
    target->param.abilities.slots[0].id = 423;
    EXPECT_FALSE(CheckEffectNegated(attack, actor, *target, nullptr)); // 35 is not above 50
    u32 seed = 7;
    const std::vector<u32> rolls = Rolls(seed, 1);
    EXPECT_EQ(CheckEffectNegated(attack, actor, *target, &seed), rolls[0] % 100 < 35);
    target->param.stat10 = 100; // 10 + 30: still not above 50
    EXPECT_FALSE(CheckEffectNegated(attack, actor, *target, nullptr));
    target->param.abilities.slots[0].id = 0;
    EXPECT_FALSE(CheckEffectNegated(Ref(3, 4, 1), actor, *target, nullptr));
    GiveStatus(*target, 30);
    seed = 7;
    EXPECT_FALSE(CheckEffectNegated(attack, actor, *target, &seed));
    EXPECT_EQ(seed, 7u);
}

TEST_F(ActionFormulasTest, MissHandlerMarksTheEndingEntry) {
    ActionResult r;
    ActionEffectEntry given;
    MarkEndingEntry(r, given, 19, 1);
    EXPECT_EQ(r.trailerFlags, 2);
    MarkEndingEntry(r, given, 5, 4);
    EXPECT_EQ(given.targetOutcome.noteFlag, 0);
    MarkEndingEntry(r, given, 5, 1);
    EXPECT_EQ(given.targetOutcome.noteFlag, 1);
    given = ActionEffectEntry{};
    MarkEndingEntry(r, given, 0, 1); // no entries: the given one
    EXPECT_EQ(given.targetOutcome.noteFlag, 1);
    given = ActionEffectEntry{};
    r.entryCount = 2;
    MarkEndingEntry(r, given, 17, 1); // the last entry
    EXPECT_EQ(r.entries[1].targetOutcome.noteFlag, 1);
    EXPECT_EQ(given.targetOutcome.noteFlag, 0);
    r.entries[1].targetOutcome.noteFlag = 0;
    r.entries[0].targetOutcome.effectKind = 1;
    MarkEndingEntry(r, given, 18, 1); // an entry already shows something: nothing
    EXPECT_EQ(r.entries[1].targetOutcome.noteFlag, 0);
}

TEST_F(ActionFormulasTest, MagicLossHasAFloorOfOneAndTheTargetsMagicAsCap) {
    auto& m = w.table(Word::mpLoss);
    m.setI16(2, 0, 100);       // stat 5 of the actor
    m.setI16(2, 2 * 133, 100); // neutral factor
    Constant(91, 50);
    Load();
    EffectParams params;
    EXPECT_EQ(CalcMpLossValue(actor, target, 2, params, nullptr), 1);
    SetStat(*actor, 5, 30); // b = 3000: w = 10000 x 3000 / 10000 = 3000
    target->param.pool1 = 100;
    EXPECT_EQ(CalcMpLossValue(actor, target, 2, params, nullptr), 30);
    target->param.pool1 = 12;
    EXPECT_EQ(CalcMpLossValue(actor, target, 2, params, nullptr), 12);
    ActionEffectSlot slot;
    slot.valueFormula = 3;
    slot.kind = 4;
    slot.weightRow = 2;
    EXPECT_EQ(CalcEffectValue(ActionResult{}, actor, target, slot, params, nullptr), 12);
}

TEST_F(ActionFormulasTest, ItemLevelCurvesAndZeroDivisors) {
    auto& items = w.table(Word::items);
    const struct {
        u32 row;
        u8 level;
        u8 attack;
    } rows[] = {{1, 10, 50}, {2, 5, 20}, {3, 10, 60}};
    for (auto r : rows) {
        items.setU8(r.row, 142, 1);
        items.setU8(r.row, 96, r.level);
        items.setU8(r.row, 25, r.attack);
    }
    items.setU8(6, 142, 1);
    items.setU8(6, 139, 1); // left out
    items.setU8(6, 96, 1);
    items.setU8(6, 25, 99);
    Constant(267, 10);
    Constant(268, 100);
    Load();
    const ItemLevelCurves& curves = g_battleDataManager.ItemCurves();
    EXPECT_EQ(curves.attackMap[27], 19);
    EXPECT_EQ(curves.defenceMap[19], 22);
    EXPECT_FLOAT_EQ(curves.Value(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(curves.Value(1, 5), 20.0f / 14.0f);
    EXPECT_FLOAT_EQ(curves.Value(1, 9), 20.0f / 14.0f);
    EXPECT_FLOAT_EQ(curves.Value(1, 10), 60.0f / 19.0f); // the last of the same level
    EXPECT_FLOAT_EQ(curves.Value(1, 50), 60.0f / 19.0f);
    for (i32 l = 0; l <= 50; ++l)
        EXPECT_EQ(curves.Value(2, l), 0.0f); // a category without items

    // One item's curve at level 3: top 19, at 12, factor 0 (level 3 has no value yet).
    ItemCurve c = BuildItemCurveA(GetItemRecord(1), 3);
    EXPECT_FLOAT_EQ(c.top, 19.0f);
    EXPECT_FLOAT_EQ(c.at, 12.0f);
    EXPECT_FLOAT_EQ(EvalItemCurve(c), 50.0f / 19.0f * 12.0f);

    // Curve tops of 0 from the game data give 0, never a division by zero.
    Constant(267, -4);
    Load(); // level 5: (5 - 1) x 100 / 100 - 4 = 0
    EXPECT_EQ(g_battleDataManager.ItemCurves().Value(1, 5), 0.0f);
    Constant(267, 0);
    Constant(268, 0);
    Load();
    ItemCurve z = BuildItemCurveA(GetItemRecord(1), 3);
    EXPECT_EQ(EvalItemCurve(z), 0.0f);
}

TEST_F(ActionFormulasTest, EquipmentPercentAndTraitTurns) {
    auto& items = w.table(Word::items);
    items.setI8(1, 37, 10);
    items.setI8(2, 37, -60);
    items.setI8(0, 37, 3); // item-table row 0, read for ability ids
    auto& t = w.table(Word::traits, 48);
    t.ensureRows(20);
    t.setU8(12, 42, 2);
    t.setU8(12, 43, 3);
    Load();
    UNIT_PARAM p{};
    p.stat10 = 95;
    p.equipment.itemIds[0] = 1;
    p.equipment.itemIds[3] = 1;
    EXPECT_EQ(CalcEquipPercentParam(p), 100);
    p.stat10 = 20;
    p.equipment.itemIds[0] = 2;
    p.equipment.itemIds[3] = 0;
    EXPECT_EQ(CalcEquipPercentParam(p), 0);
    p.equipment.itemIds[0] = 1500;
    EXPECT_EQ(CalcEquipPercentParam(p), 23);
    p.status.bytes[21 >> 3] |= 1u << (21 & 7);
    EXPECT_EQ(CalcEquipPercentParam(p), 0);

    u8 traits[4] = {7, 7, 0, 0};
    u8 turns[4] = {1, 0, 0, 0};
    ConsumeTraitTurn(traits, turns, 7);
    EXPECT_EQ(traits[0], 0);
    EXPECT_EQ(traits[1], 7); // lasting
    AddTrait(traits, turns, 12, 3);
    EXPECT_EQ(traits[0], 12);
    EXPECT_EQ(turns[0], 2 + 3 * 2);
    AddTrait(traits, turns, 12, 1); // held already
    EXPECT_EQ(traits[2], 0);
    EXPECT_EQ(GetStatusResistAbility(3), 0);
    EXPECT_EQ(GetStatusResistAbility(25), 0);
    EXPECT_EQ(GetStatusResistAbility(15), 46);
}

TEST_F(ActionFormulasTest, ForecastStatesCopyUnitsAndDrawOnlyWithAStage) {
    Load();
    actor->param.pool0 = 33;
    actor->param.pool1 = 4;
    actor->param.traits[1] = 9;
    actor->cell = PackedCell{3, 7};
    GiveStatus(*actor, 12);
    target->param.pool0 = 0;
    target->param.side = 2;
    ForecastUnitStates block;
    u8 stage[256] = {};
    stage[216] = 2;
    BuildForecastUnitStates(block, battle->units, nullptr, stage);
    EXPECT_EQ(block.summonLimit, 2);
    EXPECT_EQ(block.units[0].hp, 33);
    EXPECT_EQ(block.units[0].mp, 4);
    EXPECT_EQ(block.units[0].traits[1], 9);
    EXPECT_EQ(block.units[0].x, 3);
    EXPECT_EQ(block.units[0].y, 7);
    EXPECT_TRUE(IsStatusBitSet(block.units[0].statuses, 12));
    EXPECT_EQ(block.units[1].fate, 2); // no hit points: its defeat state
    EXPECT_TRUE(IsFateOutOfPlay(block.units[1].fate));
    EXPECT_EQ(block.units[2].x, -1); // not in use
    u32 seed = 5;
    BuildForecastUnitStates(block, battle->units, &seed, stage);
    u32 state = 5;
    BattleRandom(&state);
    EXPECT_EQ(block.summonLimit, 2 + static_cast<i32>((state >> 16) & 1));
    seed = 5;
    BuildForecastUnitStates(block, battle->units, &seed, nullptr);
    EXPECT_EQ(seed, 5u); // no stage record, no draw
    EXPECT_EQ(block.summonLimit, 0);
    SetForecastFate(block.units[0], 1);
    EXPECT_TRUE(IsStatusBitSet(block.units[0].statuses, 0));
    ClearForecastFate(block.units[0]);
    EXPECT_FALSE(IsStatusBitSet(block.units[0].statuses, 0));
    EXPECT_EQ(block.units[0].fate, 0);
}

} // namespace
