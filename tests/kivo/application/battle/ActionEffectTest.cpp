#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastPasses.h"
#include "kivo/application/battle/ForecastUnitState.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Actor in slot 0 (object 0), target in slot 1 (object 1), on opposite sides. Hit row 2 of the
// hit table gives a front chance of 30; action 300 is an ability the actor may hold.
class ActionEffectTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        w.table(21, 280).ensureRows(4);
        w.table(21).setI16(2, 2 * 113, 3000);
        w.table(54, 4).ensureRows(300);
        w.table(54).setI32(94, 0, 100); // hit cap 100 %, no spread width
        w.table(20, 125).ensureRows(89);
        w.table(27, 110).ensureRows(400);
        w.table(18, 180).ensureRows(400);
        w.table(13, 152).ensureRows(8);
        LoadGameData(w);
        actor = &battle->units[0];
        target = &battle->units[1];
        battle.FieldPair();
        target->facing = 2;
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
    ForecastContext Context(u32* random) { return ForecastContext{battle.get(), random, &states, nullptr, 0, 0}; }
    EffectOutcome Run(const ActionEffectSlot& slot, u32* random) {
        return EvaluateActionEffect(result, slot, params, Context(random), EffectActorInfo{actor->cell.Packed(), 0},
                                    EffectTargetInfo{target->cell.Packed()}, 0);
    }
    static ActionEffectSlot Slot(u8 kind, u8 valueFormula = 4, u16 param = 0) {
        ActionEffectSlot s;
        s.kind = kind;
        s.valueFormula = valueFormula;
        s.param = param;
        s.hitFormula = 2;
        s.chance = 100;
        s.condition = 26;
        s.hitKind = 2;
        return s;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    ActionResult result;
    ForecastUnitStates states;
    EffectParams params;
};

TEST_F(ActionEffectTest, HitFormulasAndTheirDraws) {
    actor->param.abilities.slots[0].id = 300; // level 1 of the action's ability
    struct Case {
        u8 formula;
        u8 chance;
        u8 slot0Hit;
        i16 entry0Chance;
        i16 shown;       // the chance the entry shows
        i32 rollAgainst; // -1: decided without a draw
        bool landedWithoutDraw;
    };
    const Case cases[] = {{0, 0, 1, 0, 30, 30, false},  {1, 0, 1, 50, 15, 30, false},  {1, 0, 0, 50, 15, -1, false},
                          {2, 40, 1, 0, 40, 40, false}, {3, 50, 1, 80, 40, 50, false}, {3, 50, 0, 80, 40, -1, false},
                          {4, 0, 1, 70, 70, -1, true},  {5, 0, 0, 70, 70, -1, false},  {6, 0, 1, 60, 60, -1, true},
                          {7, 20, 1, 0, 30, 30, false}, {8, 20, 1, 0, 30, 30, false},  {9, 60, 1, 0, 60, 60, false},
                          {9, 60, 0, 0, 60, -1, false}, {12, 90, 1, 0, 0, 0, false}};
    for (const Case& c : cases) {
        for (bool live : {false, true}) {
            Reset();
            params.preview = live ? 0 : 1;
            result.slotHit[0] = c.slot0Hit;
            result.slotHit[1] = 0;
            result.entries[0].hitChance = c.entry0Chance;
            result.chanceSource[1] = 0;
            result.chanceSource[2] = 0;
            result.slotHit[2] = c.slot0Hit; // formula 6 follows the third slot
            ActionEffectSlot slot = Slot(13);
            slot.hitFormula = c.formula;
            slot.chance = c.chance;
            // Formulas that read the first slot's entry run as a later slot.
            if (c.formula == 1 || (c.formula >= 3 && c.formula <= 6)) result.entryCount = 1;
            const i32 n = result.entryCount;
            u32 seed = 777u + c.formula;
            const std::vector<u32> rolls = {BattleRandom(&seed) % 100, BattleRandom(&seed) % 100};
            seed = 777u + c.formula;
            Run(slot, live ? &seed : nullptr);
            const ActionEffectEntry& e = result.entries[n];
            // The hit-chance formula draws its spread first (formulas 0 and 1), then the hit roll.
            const bool spread = live && c.formula <= 1;
            const u32 hitRoll = rolls[spread ? 1 : 0];
            bool landed;
            if (c.rollAgainst < 0)
                landed = c.landedWithoutDraw;
            else
                landed = !live || static_cast<i32>(hitRoll) < c.rollAgainst;
            EXPECT_EQ(e.hit != 0, landed) << "formula " << int(c.formula) << (live ? " live" : " preview");
            EXPECT_EQ(e.hitChance, c.shown) << "formula " << int(c.formula);
            u32 expect = 777u + c.formula;
            if (spread) BattleRandom(&expect);
            if (live && c.rollAgainst >= 0) BattleRandom(&expect);
            EXPECT_EQ(seed, expect) << "draws of formula " << int(c.formula);
        }
    }
}

TEST_F(ActionEffectTest, EffectKindsChangeTheChainStates) {
    target->param.equipSum = 995;
    w.table(20).setU8(40, 0, 2);
    LoadGameData(w);
    struct Case {
        u8 kind;
        u8 valueFormula;
        u16 param;
        i32 power;
        u8 shownKind;
        i32 amount;
        i16 hp;
        i16 mp;
    };
    const Case cases[] = {
        {2, 4, 0, 30, 2, 30, 110, 20}, {3, 4, 0, 0, 1, -80, 0, 20},    {4, 4, 0, 10, 4, -10, 80, 10},
        {5, 4, 0, 10, 5, 10, 80, 30},  {6, 4, 0, 0, 4, -20, 80, 0},    {12, 4, 0, 10, 12, 999, 80, 20},
        {13, 4, 0, 0, 13, 0, 80, 20},  {18, 4, 40, 3, 18, 40, 80, 20}, {36, 4, 0, 0, 36, 0, 80, 20},
        {43, 4, 0, 0, 43, 0, 80, 20},  {65, 4, 7, 12, 65, 12, 80, 20}, {70, 4, 0, 0, 70, 0, 80, 20},
        {1, 4, 0, 30, 1, -30, 50, 20}};
    for (const Case& c : cases) {
        Reset();
        params.power = c.power;
        const EffectOutcome out = Run(Slot(c.kind, c.valueFormula, c.param), nullptr);
        EXPECT_EQ(out.next, 1u) << int(c.kind);
        ASSERT_EQ(result.entryCount, 1) << int(c.kind);
        const UnitOutcome& o = result.entries[0].targetOutcome;
        EXPECT_EQ(o.effectKind, c.shownKind) << int(c.kind);
        EXPECT_EQ(o.amount, c.amount) << int(c.kind);
        EXPECT_EQ(states.units[1].hp, c.hp) << int(c.kind);
        EXPECT_EQ(states.units[1].mp, c.mp) << int(c.kind);
    }
    // Healing past the maximum applies only what fits; a defeat sets the fate.
    Reset();
    params.power = 30;
    Run(Slot(2), nullptr);
    EXPECT_EQ(result.entries[0].appliedValue, 20);
    Reset();
    Run(Slot(3), nullptr);
    EXPECT_NE(states.units[1].fate, 0);
    EXPECT_EQ(result.entries[0].targetOutcome.display, 1);
    // The status and its counter went into the state, not the live unit.
    Reset();
    params.power = 3;
    Run(Slot(18, 4, 40), nullptr);
    EXPECT_TRUE(IsStatusBitSet(states.units[1].statuses, 40));
    EXPECT_FALSE(target->param.HasStatusBit(40));
    EXPECT_EQ(result.entries[0].targetOutcome.extra, 3);
    Reset();
    Run(Slot(43), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.display, 16);
    Reset();
    Run(Slot(70), nullptr);
    EXPECT_EQ(result.entries[0].entryFlags, 0x10);
}

TEST_F(ActionEffectTest, DroppedEffectsAndTheFifthEntry) {
    // A state out of play takes no entry.
    SetForecastFate(states.units[1], 2);
    EXPECT_EQ(Run(Slot(13), nullptr).next, 0u);
    EXPECT_EQ(result.entryCount, 0);
    EXPECT_EQ(result.entries[0].used, 0);
    // Ten special map objects in use: a placing effect is dropped.
    Reset();
    for (int i = 0; i < 10; ++i) {
        battle->mapObjects[i].inUse = 1;
        battle->mapObjects[i].kind = MAP_OBJECT::KindSpecial;
    }
    EXPECT_EQ(Run(Slot(33), nullptr).next, 0u);
    EXPECT_EQ(result.entryCount, 0);
    battle->mapObjects[9].inUse = 0;
    Run(Slot(34), nullptr);
    EXPECT_EQ(result.entryCount, 1);
    EXPECT_EQ(result.entries[0].entryFlags, 0x04);
    EXPECT_EQ(result.entries[0].objectVariant, 1);
    // A condition that refuses the target: no entry.
    Reset();
    ActionEffectSlot own = Slot(13);
    own.condition = 2; // same side only
    EXPECT_EQ(Run(own, nullptr).next, 0u);
    EXPECT_EQ(result.entryCount, 0);
    // Four entries are the most: a fifth is refused and nothing is written.
    Reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Run(Slot(13), nullptr).next, 1u);
    EXPECT_EQ(result.entryCount, 4);
    const ActionResult before = result;
    EXPECT_EQ(Run(Slot(5), nullptr).next, 0u);
    EXPECT_EQ(result.entryCount, 4);
    EXPECT_EQ(result.entries[3].targetOutcome.effectKind, before.entries[3].targetOutcome.effectKind);
}

TEST_F(ActionEffectTest, DamageEdgesAndClamp) {
    // 0 damage at 50 % is still 1.
    params.power = 0;
    params.percent = 50;
    Run(Slot(1), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, -1);
    // The clamp to 9999 comes after every modifier.
    Reset();
    params.power = 12000;
    Run(Slot(1), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, -9999);
    EXPECT_EQ(states.units[1].hp, 0); // the state cannot go below 0
    EXPECT_EQ(result.entries[0].appliedValue, 80);
    EXPECT_NE(states.units[1].fate, 0);
    // A resist of 100 % or more leaves nothing; one that leaves less than a point leaves 1.
    auto& c = w.table(54);
    c.setI32(254, 0, 100);
    LoadGameData(w);
    Reset();
    target->param.traits[2] = 11;
    params.power = 40;
    Run(Slot(1), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, 0);
    c.setI32(254, 0, 95);
    LoadGameData(w);
    Reset();
    params.power = 10;
    Run(Slot(1), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, -1);
    // A critical flag doubles by constant 44 + 100 (here 150 %).
    c.setI32(44, 0, 50);
    LoadGameData(w);
    target->param.traits[2] = 0;
    Reset();
    result.flags = ResultFlag::critical;
    params.power = 10;
    Run(Slot(1), nullptr);
    EXPECT_EQ(result.entries[0].targetOutcome.amount, -15);
}

TEST_F(ActionEffectTest, MissedFirstEffectShowsADodge) {
    ActionEffectSlot slot = Slot(13);
    slot.chance = 0;
    params.action.kind = 2;
    params.action.id = 1;
    params.preview = 0;
    u32 seed = 1;
    Run(slot, &seed);
    EXPECT_EQ(result.entries[0].hit, 0);
    EXPECT_EQ(result.entries[0].targetOutcome.display, 10); // no weapon in hand
    EXPECT_EQ(result.entryCount, 1);
    result.entries[0].targetOutcome.display = 7;
    Run(slot, &seed);
    EXPECT_EQ(result.entries[1].targetOutcome.display, 7); // a later miss keeps the earlier display
}

// The unit's action flags settle the hit before any formula and without a draw: the actor's
// sure-hit mode first, then the target's evasion marks; an item attack that a mark evades
// shows the dodge. Ability 200 makes an attack with a flag-B item sure too.
TEST_F(ActionEffectTest, UnitFlagsAndSureStrikesDecideTheHitWithoutADraw) {
    w.table(13).setU8(1, 2, 5); // item 1: category 5
    w.table(43, 8).ensureRows(8);
    w.table(43).setU8(5, 1, 1); // category 5: flag B
    LoadGameData(w);
    struct Case {
        u8 actorFlags;
        u8 targetFlags;
        u8 kind;
        u16 ability;
        bool landed;
        i16 shown;
        u8 display;
    };
    const Case cases[] = {
        {0x01, 0x00, 3, 0, true, 100, 0},   {0x01, 0x06, 3, 0, true, 100, 0}, {0x00, 0x02, 3, 0, false, 0, 0},
        {0x00, 0x04, 3, 0, false, 0, 0},    {0x00, 0x02, 2, 0, false, 0, 7},  {0x00, 0x04, 2, 0, false, 0, 10},
        {0x00, 0x00, 2, 200, true, 100, 0}, {0x00, 0x10, 3, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        actor->actionFlags = c.actorFlags;
        target->actionFlags = c.targetFlags;
        actor->param.abilities.slots[0].id = c.ability;
        params.preview = 0;
        if (c.kind == 2) {
            params.action.kind = 2;
            params.action.id = 1;
        }
        ActionEffectSlot slot = Slot(13);
        slot.chance = 0; // the formula alone would always miss
        u32 seed = 99;
        Run(slot, &seed);
        const ActionEffectEntry& e = result.entries[0];
        const std::string at = "flags " + std::to_string(c.actorFlags) + "/" + std::to_string(c.targetFlags) +
                               " kind " + std::to_string(c.kind);
        EXPECT_EQ(e.hit != 0, c.landed) << at;
        EXPECT_EQ(e.hitChance, c.shown) << at;
        if (!c.landed) {
            EXPECT_EQ(e.targetOutcome.display, c.display) << at;
        }
        // Only the formula's own roll draws (bit 4 is no mark: the slot's chance 0 is rolled).
        u32 expect = 99;
        if (c.targetFlags == 0x10) BattleRandom(&expect);
        EXPECT_EQ(seed, expect) << at;
    }
}

} // namespace

namespace {

// Persuasion: eligible targets get a chance by distance, hit points and stat 11; zero divisors
// in the game data (constant 163, a maximum of 0 hit points) give terms of 0.
TEST_F(ActionEffectTest, PersuasionChanceAndZeroDivisors) {
    w.table(16, 202).ensureRows(4);
    w.table(16).setU8(0, 93, 1);
    w.table(25, 64).ensureRows(4);
    w.table(25).setU8(0, 4, 1);
    w.table(25).setU8(0, 2, 7); // kind 7: actions of kind 4 with id 1 persuade it
    w.table(54).setI32(165, 0, 90);
    w.table(54).setI32(166, 0, 100);
    LoadGameData(w);
    ACTION_REF talk{};
    talk.kind = 4;
    talk.id = 1;
    EXPECT_EQ(PersuadeEligibility(talk, actor, target), 0u);
    ACTION_REF other = talk;
    other.id = 2;
    EXPECT_EQ(PersuadeEligibility(other, actor, target), 1u);
    other.kind = 3;
    EXPECT_EQ(PersuadeEligibility(other, actor, target), 2u);
    EXPECT_EQ(PersuadeEligibility(talk, actor, nullptr), 3u);

    // Distance 1 counts as 0.5; h = 80 %, s = 0 (constant 163 is 0): 90 - 0.5 x 80 = 50.
    ActionResult r;
    UnitOutcome o;
    CalcPersuadeChance(r, nullptr, *actor, target, o, talk);
    EXPECT_EQ(r.persuadeChance, 50);
    target->param.derived[0] = 0; // no maximum: h = 0
    CalcPersuadeChance(r, nullptr, *actor, target, o, talk);
    EXPECT_EQ(r.persuadeChance, 90);
    target->cell = PackedCell{80, 1}; // far away: d is held to 63
    target->param.derived[0] = 100;
    CalcPersuadeChance(r, nullptr, *actor, target, o, talk);
    EXPECT_EQ(r.persuadeChance, 0);
    target->cell = PackedCell{2, 1};
    u32 seed = 11;
    u32 copy = 11;
    const bool won = BattleRandom(&copy) % 100 < 50;
    CalcPersuadeChance(r, &seed, *actor, target, o, talk);
    EXPECT_EQ(o.effectKind, won ? 29 : 0);
    EXPECT_EQ(o.bonusPoints, won ? 0 : 3);
}

} // namespace

namespace {

TEST_F(ActionEffectTest, ActionCategoryTestByType) {
    auto& items = w.table(13);
    items.setU8(1, 2, 3);  // flag A
    items.setU8(2, 2, 4);  // flag B
    items.setU8(3, 2, 20); // flag B, category 20
    items.setU8(4, 2, 11);
    auto& cat = w.table(43, 8);
    cat.ensureRows(24);
    cat.setU8(3, 2, 1);
    cat.setU8(4, 3, 1);
    cat.setU8(20, 3, 1);
    auto& a = w.table(18);
    a.setU8(10, 2, 25);
    a.setU8(11, 2, 13);
    a.setU8(11, 42, 18);
    a.setU8(12, 2, 11);
    a.setU8(12, 47, 2);
    a.setU8(12, 48, 100);
    a.setU8(13, 2, 18);
    a.setU8(13, 42, 64);
    a.setU8(14, 2, 4);
    LoadGameData(w);
    auto item = [](u16 id) {
        ACTION_REF r{};
        r.kind = 2;
        r.id = id;
        return r;
    };
    auto action = [](u16 id) {
        ACTION_REF r{};
        r.kind = 3;
        r.id = r.derived = id;
        return r;
    };
    struct Case {
        u32 type;
        ACTION_REF ref;
        bool yes;
    };
    const Case cases[] = {
        {0, item(1), true},     {0, item(2), false},    {1, action(10), true},   {1, action(11), false},
        {2, item(2), true},     {2, item(3), false},    {3, item(3), true},      {4, action(14), true},
        {6, action(14), true},  {6, action(11), false}, {7, action(11), true},   {8, action(11), true},
        {9, action(12), false}, {10, action(13), true}, {11, action(13), true},  {12, item(4), true},
        {13, action(14), true}, {13, item(1), false},   {14, action(14), false}, {255, item(0), true}};
    for (const Case& c : cases)
        EXPECT_EQ(ActionCategoryTest(c.type, c.ref), c.yes) << "type " << c.type << " id " << c.ref.id;
}

} // namespace
