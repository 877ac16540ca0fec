#include <gtest/gtest.h>

#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiTestSupport.h"
#include "kivo/application/ai/AiThinkSteps.h"

namespace {

using namespace Kivo::Application;
using ai_test::Battles;

UNIT& Unit(Battle& b, int slot, int side, u16 hp, u16 maxHp) {
    UNIT& u = Battles::Field(b, slot, side, slot, 0);
    u.param.pool0 = hp;
    u.param.derived[0] = static_cast<i16>(maxHp);
    return u;
}

// Units off the field add nothing; the able ones are counted by class and marked bit; hit
// points are summed over every unit on the field, able or not.
TEST(AiThinkSteps, SideTalliesCountTheUnitsOnTheField) {
    Battles battles;
    Battle& s = battles.Scratch();
    UNIT& a = Unit(s, 0, 1, 40, 50);
    a.param.classId = 3;
    a.aiBlock[7] = 9;
    UNIT& b = Unit(s, 1, 1, 30, 60);
    b.param.classId = 3;
    b.param.variantFlags = 0x80;
    b.aiBlock[7] = 4;
    UNIT& downed = Unit(s, 2, 1, 0, 70);
    downed.param.classId = 5;
    ai_test::SetStatusBit(downed, 0);
    UNIT& gone = Unit(s, 3, 1, 99, 99);
    gone.param.withdrawn = 2;
    Unit(s, 4, 2, 10, 20).param.classId = 7;

    g_aiThinkContext.sides[4].present = 9; // a stale tally is cleared
    FillSideTallies(g_aiThinkContext, s);
    const AiSideTally& one = g_aiThinkContext.sides[1];
    EXPECT_EQ(one.present, 3);
    EXPECT_EQ(one.perClass[3], 2);
    EXPECT_EQ(one.perClass[5], 0) << "a downed unit cannot act";
    EXPECT_EQ(one.marked, 1);
    EXPECT_EQ(one.sumHp, 70);
    EXPECT_EQ(one.sumMaxHp, 180);
    EXPECT_EQ(one.lowestAiByte7, 0) << "the downed unit's AI block byte 7 is 0";
    const AiSideTally& two = g_aiThinkContext.sides[2];
    EXPECT_EQ(two.present, 1);
    EXPECT_EQ(two.perClass[7], 1);
    EXPECT_EQ(two.sumMaxHp, 20);
    EXPECT_EQ(g_aiThinkContext.sides[4].present, 0);
    EXPECT_EQ(g_aiThinkContext.sides[4].lowestAiByte7, 255);
}

// Sums wrap as the 16-bit fields they are.
TEST(AiThinkSteps, HitPointSumsWrapAtSixteenBits) {
    Battles battles;
    Battle& s = battles.Scratch();
    Unit(s, 0, 2, 40000, 40000);
    Unit(s, 1, 2, 30000, 30000);
    FillSideTallies(g_aiThinkContext, s);
    EXPECT_EQ(g_aiThinkContext.sides[2].sumHp, static_cast<u16>(70000));
    EXPECT_EQ(g_aiThinkContext.sides[2].sumMaxHp, static_cast<u16>(70000));
}

// Each force's tally takes its count of summoned units, and the think mode compares what each
// side fields beyond them with its minimum.
TEST(AiThinkSteps, TheThinkModeWeighsEachSidesUnitsBeyondItsSummonsAgainstItsMinimum) {
    Battles battles;
    Battle& s = battles.Scratch();
    for (int slot = 0; slot < 4; ++slot)
        Unit(s, slot, 1, 10, 10);
    Unit(s, 4, 2, 10, 10);
    Unit(s, 5, 2, 10, 10);
    s.forceSpawned[2] = 1;
    s.forceSpawned[4] = 3;
    FillSideTallies(g_aiThinkContext, s);
    EXPECT_EQ(g_aiThinkContext.sides[2].forceByte, 1);
    EXPECT_EQ(g_aiThinkContext.sides[4].forceByte, 3) << "a force with no unit keeps its count";
    EXPECT_EQ(g_aiThinkContext.sides[1].forceByte, 0);
    // Side 1 fields 4, side 2 fields 1 beyond its summoned unit (2 present).
    const struct {
        i8 m1, m2;
        i32 mode;
    } cases[] = {
        {0, 0, 0}, {4, 1, 0}, {5, 0, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 2}, {8, 0, 2}, {-1, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalcThinkMode(g_aiThinkContext, c.m1, c.m2), c.mode) << int(c.m1) << " " << int(c.m2);
}

// A unit with ability 190 on a side of two or more is left alone while its relation group still
// holds a unit the AI can go for; a lone decoy, or one whose side-mates cannot move, is not.
TEST(AiThinkSteps, DecoysAreIgnoredOnlyWhileSomethingElseCanBeTargeted) {
    struct Case {
        const char* what;
        bool secondEnemy;
        bool secondCanMove;
        bool thinkerIsDecoy;
        u32 ignored;
    };
    const Case cases[] = {
        {"a decoy beside a mobile enemy", true, true, false, 1u << 1},
        {"a decoy beside an enemy that cannot move", true, false, false, 0},
        {"a decoy alone on its side", false, true, false, 0},
        {"the thinker itself is never left out", true, true, true, 1u << 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battles battles;
        Battle& s = battles.Scratch();
        UNIT& thinker = Unit(s, 0, 1, 10, 10);
        Unit(s, 3, 1, 10, 10); // an ally that can move
        if (c.thinkerIsDecoy) thinker.param.abilities.slots[0].id = 190;
        UNIT& decoy = Unit(s, 1, 2, 10, 10);
        decoy.param.abilities.slots[1].id = 190;
        if (c.secondEnemy) {
            UNIT& other = Unit(s, 2, 2, 10, 10);
            if (!c.secondCanMove) ai_test::SetStatusBit(other, 0);
        }
        FillSideTallies(g_aiThinkContext, s);
        EXPECT_EQ(MarkDecoyTargets(g_aiThinkContext, s, thinker), c.ignored);
        EXPECT_EQ(decoy.aiIgnored, c.ignored != 0 ? 1 : 0);
        EXPECT_EQ(thinker.aiIgnored, 0);
    }
}

// The squads of the scratch battle are refreshed: the player side gains its flank squad, and the
// default squads take every unit of their side.
TEST(AiThinkSteps, TheSquadRefreshFillsEverySidesSquads) {
    Battles battles;
    Battle& s = battles.Scratch();
    Unit(s, 0, 1, 10, 10);
    Unit(s, 1, 1, 10, 10);
    Unit(s, 2, 2, 10, 10);
    for (int i = 0; i < 3; ++i)
        InitSquadRecord(g_aiThinkContext.squads[i], i + 1);
    RefreshThinkSquads(g_aiThinkContext);
    EXPECT_EQ(CountEntriesOfKind(g_aiThinkContext.squads[0], AiSquadFlank), 1);
    const AiSquadEntry* lead = GetLeadSquad(g_aiThinkContext.squads, 2);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->members, 1u << 2);
    EXPECT_EQ(GetSquadKindOfUnit(g_aiThinkContext.squads, 2), static_cast<int>(AiSquadDefault));
}

} // namespace
