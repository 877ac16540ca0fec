#include <gtest/gtest.h>

#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiTestSupport.h"

namespace {

using namespace Kivo::Application;
using ai_test::Battles;

TEST(AiSquads, KindTable) {
    struct Row {
        u32 kind;
        AiSquadKindRow row;
        const AiSquadObjective* objective;
    };
    AiSquadDefaultObjective d;
    const Row rows[] = {{0, {0, 0, 0, 0}, nullptr},
                        {1, {1, 1, 30, 0}, GetSquadObjective(1)},
                        {2, {10, 1, 1, 2}, GetSquadObjective(2)},
                        {3, {9, 1, 1, 4}, GetSquadObjective(3)},
                        {4, {8, 1, 1, 8}, GetSquadObjective(1)}};
    for (const Row& r : rows) {
        const AiSquadKindRow& k = GetSquadKindRow(r.kind);
        EXPECT_EQ(k.priority, r.row.priority) << r.kind;
        EXPECT_EQ(k.memberLimit, r.row.memberLimit) << r.kind;
        EXPECT_EQ(k.moveMask, r.row.moveMask) << r.kind;
        EXPECT_EQ(GetSquadObjective(r.kind), r.objective) << r.kind;
    }
    EXPECT_EQ(GetSquadObjective(9), nullptr);
}

// Rescue (10) takes its one member first, then flank (9), then guard (8); the default squad
// takes the rest.
TEST(AiSquads, PriorityOrderFillsRescueFlankGuardThenDefault) {
    Battles battles;
    Battle& s = battles.Scratch();
    UNIT& downed = Battles::Field(s, 0, 1, 10, 10);
    ai_test::SetStatusBit(downed, 0);
    UNIT& healerFar = Battles::Field(s, 1, 1, 0, 0);
    healerFar.param.abilities.slots[0].id = 147;
    UNIT& healerNear = Battles::Field(s, 2, 1, 9, 10);
    healerNear.param.abilities.slots[2].id = 148;
    UNIT& flier = Battles::Field(s, 3, 1, 5, 5);
    flier.param.movementKind = 5;
    UNIT& guard = Battles::Field(s, 4, 1, 6, 5);
    guard.param.other174[0] = 1;
    for (int i = 5; i < 9; ++i)
        Battles::Field(s, i, 1, i, 1);
    Battles::Field(s, 9, 2, 15, 15);

    AiSquadRecord& r = g_aiThinkContext.squads[0];
    r.entries[3] = {AiSquadGuard, 0};
    r.entries[5] = {AiSquadFlank, 0};
    r.entries[6] = {AiSquadRescue, 0};
    // First update: only the listed entries are judged; none is listed yet.
    UpdateSquadRecord(r);
    ASSERT_EQ(r.listCount, 4);
    EXPECT_EQ(r.list[0]->kind, 2u);
    EXPECT_EQ(r.list[1]->kind, 3u);
    EXPECT_EQ(r.list[2]->kind, 4u);
    EXPECT_EQ(r.list[3]->kind, 1u);
    EXPECT_EQ(r.entries[6].members, 1u << 2) << "the nearer rescuer";
    EXPECT_EQ(r.entries[5].members, 1u << 3);
    EXPECT_EQ(r.entries[3].members, 1u << 4);
    EXPECT_EQ(r.entries[0].members, 0x1E3u) << "the rest of side 1";
    EXPECT_EQ(GetSquadKindOfUnit(g_aiThinkContext.squads, 2), 2);
    EXPECT_EQ(GetSquadKindOfUnit(g_aiThinkContext.squads, 9), 1) << "a unit in no squad is kind 1";
    EXPECT_EQ(GetLeadSquad(g_aiThinkContext.squads, 1), &r.entries[0]);
    EXPECT_EQ(GetOpposingLeadSquad(g_aiThinkContext.squads, 2), &r.entries[0]);
    EXPECT_EQ(GetOpposingLeadSquad(g_aiThinkContext.squads, 3), nullptr);

    // Nobody downed any more: the rescue squad is over; a lead squad of three frees the flank.
    ai_test::SetStatusBit(downed, 0, false);
    for (int i = 5; i < 9; ++i)
        s.units[i].inUse = 0;
    UpdateSquadRecord(r);
    EXPECT_EQ(r.entries[6].kind, 0u);
    EXPECT_EQ(r.entries[5].kind, AiSquadFlank) << "the lead still had four members when judged";
    UpdateSquadRecord(r);
    EXPECT_EQ(r.entries[5].kind, 0u) << "a lead squad of three has no use for a flank";
    EXPECT_EQ(r.entries[3].kind, AiSquadGuard);
}

TEST(AiSquads, EnsureEntriesAndFreeEntryLimits) {
    Battles battles;
    Battle& s = battles.Scratch();
    UNIT& downed = Battles::Field(s, 0, 1, 1, 1);
    ai_test::SetStatusBit(downed, 0);
    UNIT& a = Battles::Field(s, 1, 2, 2, 2);
    a.aiMemory[0] = 1;
    Battles::Field(s, 2, 1, 3, 3).aiMemory[0] = 1;
    AiSquadRecord& r = g_aiThinkContext.squads[0];
    EnsureSquadEntries(r);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadRescue), 1);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadFlank), 1);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadGuard), 1) << "one guard entry per call";
    EnsureSquadEntries(r);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadRescue), 1);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadFlank), 1);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadGuard), 2) << "every call adds a guard entry";
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadNone), 0);
    for (int i = 0; i < 4; ++i)
        EnsureSquadEntries(r);
    EXPECT_EQ(FindFreeEntry(r), nullptr);
    EXPECT_EQ(CountEntriesOfKind(r, AiSquadGuard), 5);

    // A rescue candidate list without a downed ally of its own side chooses no one.
    AiSquadRescueObjective rescue;
    UNIT* out[30];
    UNIT* candidates[] = {&a};
    EXPECT_EQ(rescue.FilterTargets(&s, out, candidates, 1), 0);
}

} // namespace
