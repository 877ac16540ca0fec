#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/SpoilsRecord.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

class ActionOutcomeTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(800);
        items.setU8(5, 2, 9);
        w.table(20, 125).ensureRows(89);
        w.table(20).setU8(7, 11, 1); // an ailment
        LoadGameData(w);
        for (int i = 0; i < 2; ++i) {
            UNIT& u = battle.Field(i, i + 1);
            u.param.derived[0] = 100;
            u.param.pool0 = 60;
            u.param.derived[1] = 40;
            u.param.pool1 = 30;
            battle->objects.Add(&u);
        }
        unit = &battle->units[1];
    }
    void Apply(u8 kind, i32 amount, i32 extra = 0, i16 index = 1) {
        UnitOutcome o;
        o.unitIndex = index;
        o.effectKind = kind;
        o.amount = amount;
        o.extra = extra;
        ApplyUnitOutcome(o, OutcomeApplyContext{battle.get(), nullptr, nullptr, 0}, &battle->units[0], nullptr,
                         OutcomePresentation{});
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(ActionOutcomeTest, PointsStatusesAndTraitsByKind) {
    Apply(2, 70);
    EXPECT_EQ(unit->param.pool0, 100); // held to the maximum
    Apply(4, -50);
    EXPECT_EQ(unit->param.pool1, 0);
    Apply(5, 15);
    EXPECT_EQ(unit->param.pool1, 15);
    Apply(12, 999);
    EXPECT_EQ(unit->param.equipSum, 999);
    Apply(16, 2);
    EXPECT_EQ(unit->facing, 2);

    // Status 5 leaves the points; status 0 takes hit points, magic points and traits.
    unit->param.traits[1] = 9;
    unit->param.traitValues[1] = 3;
    Apply(18, 5, 3);
    EXPECT_TRUE(unit->param.HasStatusBit(5));
    EXPECT_EQ(unit->param.pool0, 100);
    EXPECT_EQ(unit->param.traits[1], 9);
    Apply(18, 0, 3);
    EXPECT_TRUE(unit->param.HasStatusBit(0));
    EXPECT_EQ(unit->param.pool0, 0);
    EXPECT_EQ(unit->param.pool1, 0);
    EXPECT_EQ(unit->param.traits[1], 0);
    EXPECT_EQ(unit->param.traitValues[1], 0);
    Apply(19, 5);
    EXPECT_FALSE(unit->param.HasStatusBit(5));

    GiveStatus(*unit, 7);
    Apply(25, 0);
    EXPECT_FALSE(unit->param.HasStatusBit(7));
    Apply(20, 12, 1);
    EXPECT_EQ(unit->param.traits[0], 12);
    Apply(41, 12);
    EXPECT_EQ(unit->param.traits[0], 0);

    // Kind 65 changes stat k (in tenths); a stat index past the twelve stats is ignored.
    const int before = GetUnitStat(unit->param, 2);
    Apply(65, 50, 2);
    EXPECT_EQ(GetUnitStat(unit->param, 2), before + 5);
    const UNIT_PARAM copy = unit->param;
    Apply(65, 5, 12);
    EXPECT_EQ(std::memcmp(&copy, &unit->param, sizeof copy), 0);
    Apply(73, 150);
    EXPECT_EQ(unit->param.stat10, 100);
    Apply(75, 44);
    EXPECT_EQ(unit->param.other24, 44);
    EXPECT_EQ(unit->param.equipSum, 0);
}

// Kind 17 spares a unit the stage protects; kind 29 hands a unit over with its items stocked for
// side 1 (the side's total held at 99,999,999); kinds 55-58 make it another character; kind 59
// recruits it and notes the recruit in the battle's event flags.
TEST_F(ActionOutcomeTest, SuddenDefeatSideChangeTransformAndRecruit) {
    auto& stages = w.table(19, 402);
    stages.ensureRows(9);
    stages.setU16(8, 28, 1002); // stage 8 protects unit 2 of the second block
    auto& classes = w.table(16, 202);
    classes.ensureRows(4);
    w.table(25, 84).ensureRows(8);
    auto& items = w.table(13);
    for (u32 id = 1; id <= 7; ++id) {
        items.setU16(id, 100, 60000); // the money value the side's total takes
        items.setU8(id, 147, 100);
    }
    LoadGameData(w);
    battle->stageId = 8;
    UNIT& target = *unit;
    struct Protection {
        u16 unitId;
        u8 flags;
        bool spared;
    };
    const auto refield = [&] {
        battle.Field(1, 2);
        target.param.derived[0] = 100;
        target.param.pool0 = 60;
    };
    for (const Protection& c : {Protection{2, 0x40, true}, Protection{2, 0, false}, Protection{3, 0x40, false}}) {
        refield();
        target.param.unitId = c.unitId;
        target.param.flags = c.flags;
        Apply(17, 0);
        EXPECT_EQ(target.defeatRecord.state != 0, !c.spared) << "unit " << c.unitId << " flags " << int{c.flags};
    }
    refield();

    // Over to side 1: its seven items and its set spells are stocked, and the total stops at
    // 99,999,999.
    g_spoilsRecord = SpoilsRecord{};
    battle->sides[1].money = 99990000;
    target.param.flags = 0;
    for (u16 i = 0; i < 7; ++i)
        target.param.equipment.itemIds[i] = static_cast<u16>(1 + i);
    target.param.setSpells[0] = 1003;
    target.param.rosterIndex = -1;
    Apply(29, 1, 3);
    EXPECT_EQ(target.param.side, 1);
    EXPECT_EQ(target.unitKind, 1);
    for (u16 i = 1; i <= 7; ++i)
        EXPECT_EQ(g_spoilsRecord.stock.itemCount[i], 1) << "item " << i;
    EXPECT_EQ(g_spoilsRecord.stock.spellCount[3], 1);
    EXPECT_EQ(battle->sides[1].money, 99999999u);
    // Going over to side 2 stocks nothing.
    Apply(29, 2, 3);
    EXPECT_EQ(target.param.side, 2);
    EXPECT_EQ(g_spoilsRecord.stock.itemCount[1], 1);

    // A change of character: 55 also clears the mark; the graphic is what the forecast shows.
    for (u8 kind : {55, 56, 57, 58}) {
        target.param.flags = 0x20;
        UnitOutcome o;
        o.unitIndex = 1;
        o.effectKind = kind;
        o.amount = 3;
        o.extra = 2;
        const u16 graphic = GetTransformGraphic(o, battle.get());
        Apply(kind, 3, 2);
        EXPECT_EQ(target.param.unitId, 3) << int{kind};
        EXPECT_EQ(target.param.graphicsVariant, 2) << int{kind};
        EXPECT_EQ(target.param.graphicId, graphic) << int{kind};
        EXPECT_EQ((target.param.flags & 0x20) == 0, kind == 55) << int{kind};
    }
    UnitOutcome other;
    other.unitIndex = 1;
    other.effectKind = 54;
    EXPECT_EQ(GetTransformGraphic(other, battle.get()), 0);

    battle->eventFlags = 0;
    Apply(59, 0);
    EXPECT_EQ(battle->eventFlags & BattleEventRecruited, BattleEventRecruited);
    EXPECT_EQ(target.param.side, battle->units[0].param.side);
}

TEST_F(ActionOutcomeTest, AChangeOfHitPointsStartsTheGaugeFromTheOldValue) {
    struct Case {
        u8 kind;
        i32 amount;
        u8 settled;
        i16 start;
    };
    const Case cases[] = {
        {1, -25, 0, 60}, // damage
        {2, 30, 0, 60},  // healing
        {2, 0, 1, 0},    // no change: the gauge stays settled
        {5, 10, 1, 0},   // magic points only
    };
    for (const Case& c : cases) {
        unit->param.pool0 = 60;
        unit->gauges = UnitGaugeState{};
        Apply(c.kind, c.amount);
        EXPECT_EQ(unit->gauges.gaugeSettled, c.settled) << int(c.kind) << " " << c.amount;
        EXPECT_EQ(unit->gauges.gaugeStart, c.start) << int(c.kind) << " " << c.amount;
        if (c.settled == 0) {
            EXPECT_EQ(unit->gauges.gaugeMaximum, 100);
            EXPECT_EQ(unit->gauges.gaugeFrame, 0);
        }
    }
}

TEST_F(ActionOutcomeTest, WithdrawalRemovalAndCapturedEquipment) {
    UNIT& player = battle->units[0];
    Apply(36, 0, 0, 0);
    EXPECT_EQ(player.param.withdrawn, 2);
    EXPECT_EQ(player.inUse, 1);
    Apply(36, 0);
    EXPECT_EQ(unit->inUse, 0);
    Apply(2, 10); // a unit no longer in use takes nothing
    EXPECT_EQ(unit->param.pool0, 60);

    unit->inUse = 1;
    unit->param.withdrawn = 0;
    Apply(60, 3); // an empty slot: nothing
    EXPECT_EQ(unit->param.withdrawn, 0);
    EXPECT_EQ(battle->capturedCount, 0);
    unit->param.equipment.itemIds[3] = 5;
    Apply(60, 3);
    EXPECT_EQ(unit->param.withdrawn, 3);
    EXPECT_EQ(unit->param.equipment.second[3] & 1, 1) << "the battle's end takes it off the unit";
    EXPECT_EQ(battle->capturedCount, 1);
    EXPECT_EQ(GetItemRecords()->customSlots[5].inUse, 1);
    EXPECT_EQ(GetItemRecords()->customRecords[5].bytes[2], 9);

    // Item 761 names no custom slot (761 of 85): the custom slots stay as they are.
    ItemRecords before = *GetItemRecords();
    battle->capturedCount = 254;
    unit->param.equipment.itemIds[4] = 761;
    Apply(60, 4);
    EXPECT_EQ(std::memcmp(&before, GetItemRecords(), sizeof before), 0);
    EXPECT_EQ(battle->capturedCount, 255);
    Apply(60, 4);
    EXPECT_EQ(battle->capturedCount, 255); // held
    Apply(60, 7);                          // no such slot
}

// Pop-ups go to standard error too, so their order against the sounds (logged there) shows.
u64 PrintPopup(Kivo::Framework::MenuWindow* w, const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == HudPopupMessageId)
        std::fprintf(stderr, "test: pop-up %u\n", reinterpret_cast<const HudPopupMessage*>(msg.param1)->kind);
    return battle_test::RecordPopup(w, msg);
}

class OutcomePresentationTest : public ActionOutcomeTest {
protected:
    void SetUp() override {
        ActionOutcomeTest::SetUp();
        popups.procedure = PrintPopup;
        SetHudPopupWindow(&popups);
        battle_test::g_popups.clear();
        level = nn::diag::GetLogLevel();
        nn::diag::SetLogLevel(1);
    }
    void TearDown() override {
        nn::diag::SetLogLevel(level);
        SetHudPopupWindow(nullptr);
        ActionOutcomeTest::TearDown();
    }
    // Applies with the presentation bytes and returns what went to standard error.
    std::string Show(const UnitOutcome& o, OutcomePresentation shown, const OutcomeCommand* command = nullptr) {
        testing::internal::CaptureStderr();
        ApplyUnitOutcome(o, OutcomeApplyContext{battle.get(), nullptr, &log, 0}, &battle->units[0], command, shown);
        return testing::internal::GetCapturedStderr();
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    Kivo::Framework::MenuWindow popups;
    ActionLog log;
    int level = 0;
};

// A hit shown now posts one damage pop-up with what it took and leaves one outcome line with
// the actor, the unit, the value, the note and the command's origin; a fatal one also notes
// the defeat, and the points the outcome carries reach the counter.
TEST_F(OutcomePresentationTest, AHitPostsItsPopUpAndItsLogLineOnce) {
    UnitOutcome o;
    o.unitIndex = 1;
    o.effectKind = 1;
    o.amount = -25;
    o.noteFlag = 2;
    o.extraPoints = 7;
    o.bonusTP = 5;
    const OutcomeCommand command{300, 0};
    const std::string err = Show(o, OutcomePresentation{{1, 1, 0, 0}}, &command);
    ASSERT_EQ(battle_test::g_popups.size(), 1u);
    EXPECT_EQ(battle_test::g_popups[0].object, unit);
    EXPECT_EQ(battle_test::g_popups[0].kind, 1u);
    EXPECT_EQ(battle_test::g_popups[0].value, 25u);
    ASSERT_EQ(log.count, 1);
    ASSERT_EQ(log.used, 9);
    const u8 line[9] = {3, 1, 0, 1, 25, 0, 2, 300 & 0xFF, 300 >> 8};
    EXPECT_EQ(std::memcmp(log.buffer, line, sizeof line), 0);
    EXPECT_EQ(unit->param.points, 12);
    EXPECT_EQ(Count(err, "kivo: unit 0 strikes unit 1 by 25: hit points 60 -> 35"), 1u) << err;
    EXPECT_EQ(unit->notices.read, unit->notices.write); // nothing left pending

    // Without presentation nothing is posted or logged; shown later, the value waits in the
    // unit's pending ring. The last blow fells the unit and says by whom.
    battle_test::g_popups.clear();
    o.amount = -5;
    EXPECT_EQ(Show(o, OutcomePresentation{}), "");
    EXPECT_TRUE(battle_test::g_popups.empty());
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(unit->param.pool0, 30);
    o.amount = -90;
    const std::string fatal = Show(o, OutcomePresentation{{1, 0, 0, 0}});
    EXPECT_TRUE(battle_test::g_popups.empty());
    EXPECT_NE(unit->notices.read, unit->notices.write);
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(unit->param.pool0, 0);
    EXPECT_EQ(unit->defeatRecord.state, 2u); // a unit not of side 1
    EXPECT_EQ(unit->defeatRecord.actor, 0);
    EXPECT_EQ(unit->defeatRecord.unit, 1);
    EXPECT_EQ(Count(fatal, "kivo: unit 1's defeat record: state 2 by unit 0"), 1u) << fatal;
    EXPECT_EQ(unit->param.points, 36); // 12 + 12 + 12
}

// A hit as the action's performance lands it: the outcome's line goes into the turn's log, the
// hit sound plays once, and the damage pop-up, which waited in the unit's ring, goes up once
// after it; the entry is used up.
TEST_F(OutcomePresentationTest, ALandedHitLogsSoundsAndPopsUpOnceInThatOrder) {
    ActionEvaluation e;
    e.resultCount = 1;
    ActionResult& r = e.results[0];
    r.actorIndex = static_cast<i16>(battle->units[0].listIndex);
    r.targetIndex = static_cast<i16>(unit->listIndex);
    r.resultFlags = 0x04;
    r.entryCount = 1;
    ActionEffectEntry& entry = r.entries[0];
    entry.used = 1;
    entry.targetOutcome.unitIndex = r.targetIndex;
    entry.targetOutcome.effectKind = 1;
    entry.targetOutcome.amount = -20;
    entry.targetOutcome.display = 1;
    u32 random = 5;
    const ActionExecEnv env{battle.get(), &random, &log, nullptr, 0};
    testing::internal::CaptureStderr();
    StepPendingHits(e, env, false);
    StepPendingHits(e, env, false); // nothing left to land
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unit->param.pool0, 40);
    ASSERT_EQ(log.count, 1);
    EXPECT_EQ(log.buffer[0], LogLineTag::Outcome);
    EXPECT_EQ(static_cast<i16>(log.buffer[4] | log.buffer[5] << 8), 20);
    EXPECT_EQ(Count(err, "kivo: outcome sound 2133"), 1u) << err;
    ASSERT_EQ(battle_test::g_popups.size(), 1u);
    EXPECT_EQ(battle_test::g_popups[0].kind, 1u);
    EXPECT_EQ(battle_test::g_popups[0].value, 20u);
    EXPECT_LT(err.find("kivo: outcome sound 2133"), err.find("test: pop-up 1"));
    EXPECT_EQ(entry.used, 0);
}

// The reactions that take no hit points: each display posts its pop-up at the unit's position,
// then its log line, then its sound, once.
TEST_F(OutcomePresentationTest, AMissPostsItsPopUpLogLineAndSoundInOrder) {
    struct Case {
        i32 display;
        u32 popup;
        u8 variant;
        int sound;
    };
    const Case cases[] = {
        {7, 9, 3, 2129},
        {8, 9, 3, 2129},
        {9, 11, 4, 2129},
        {10, 8, 2, 2128},
        {11, 8, 2, 2128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        battle_test::g_popups.clear();
        log.Clear();
        UnitOutcome o;
        o.unitIndex = 1;
        o.display = c.display;
        const std::string err = Show(o, OutcomePresentation{{1, 0, 0, 0}});
        ASSERT_EQ(battle_test::g_popups.size(), 1u);
        EXPECT_EQ(battle_test::g_popups[0].object, nullptr);
        EXPECT_EQ(battle_test::g_popups[0].kind, c.popup);
        EXPECT_EQ(battle_test::g_popups[0].position[0], unit->GetDisplayPosition().x);
        ASSERT_EQ(log.count, 1);
        EXPECT_EQ(log.buffer[0], 4);
        EXPECT_EQ(log.buffer[1], c.variant);
        const std::string sound = "kivo: outcome sound " + std::to_string(c.sound);
        EXPECT_EQ(Count(err, sound), 1u) << err;
        EXPECT_EQ(Count(err, "test: pop-up"), 1u);
        EXPECT_LT(err.find("test: pop-up"), err.find(sound));
    }
    // Display 12 and a plain hit have no miss reaction.
    battle_test::g_popups.clear();
    UnitOutcome o;
    o.unitIndex = 1;
    o.display = 12;
    EXPECT_EQ(Count(Show(o, OutcomePresentation{{1, 0, 0, 0}}), "outcome sound"), 0u);
    EXPECT_TRUE(battle_test::g_popups.empty());
}

// The rings and the timer: the knock-back ring and the attacker ring take no fifth entry, the
// attacker only with the command's flag and presentation byte 3, the look-at timer only for a
// unit other than the actor.
TEST_F(OutcomePresentationTest, TheRingsKeepFourEntriesAndTheTimerSkipsTheActor) {
    UnitOutcome o;
    o.unitIndex = 1;
    o.effectKind = 12; // any effect: an outcome without one stops before the rings
    o.display = 6;
    o.knockbackValue = 4;
    const OutcomeCommand flagged{0, 1};
    for (int i = 0; i < 5; ++i)
        Show(o, OutcomePresentation{{1, 0, 0, 1}}, &flagged);
    EXPECT_EQ(unit->knockbackCount, 4);
    EXPECT_EQ(unit->knockbacks[3].damage, 4);
    EXPECT_EQ(unit->attackerCount, 4);
    EXPECT_EQ(unit->attackers[0], 0);
    UNIT& actor = battle->units[0];
    const OutcomeCommand plain{0, 0};
    o.unitIndex = 0;
    o.display = 0;
    Show(o, OutcomePresentation{{1, 0, 1, 1}}, &plain);
    EXPECT_EQ(actor.attackerCount, 0);
    EXPECT_EQ(actor.lookAtTimer[0], 0); // the actor itself
    o.unitIndex = 1;
    Show(o, OutcomePresentation{{0, 0, 1, 0}});
    EXPECT_EQ(unit->lookAtTimer[0], 15);
    EXPECT_EQ(unit->lookAtTimer[1], 15);
}

} // namespace
