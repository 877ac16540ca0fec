// The weighted voice line: which group is drawn from, the voice setting's cue and weight, the
// random state's step and the weight ranges that pick each row.
#include "kivo/application/save/VoiceCue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kivo::Application;

namespace {

std::vector<int> g_played;
void Record(int cue) {
    g_played.push_back(cue);
}

// Group 2 has three rows; kind 3 ends it; a second group of kind 2 is never reached.
const VoiceCueRow Rows[] = {
    {1, {10, 11}, {1, 1}},  {2, {20, 120}, {1, 0}}, {0, {21, 121}, {2, 0}},
    {0, {22, 122}, {3, 5}}, {3, {30, 130}, {1, 1}}, {0, {31, 131}, {1, 1}},
    {2, {90, 190}, {9, 9}}, {4, {40, 140}, {0, 0}}, {0, {41, 141}, {0, 0}},
};

u32 NextState(u32 s) {
    return s * 214013u + 2531011u;
}

TEST(VoiceCue, ThePickFallsInTheRunningWeightOfTheFirstGroup) {
    // Setting 0 weights 1, 2, 3 (sum 6): r % 6 of 0 picks 20, 1-2 pick 21, 3-5 pick 22.
    for (u32 seed = 0; seed < 64; ++seed) {
        SCOPED_TRACE(seed);
        VoiceCueTable t{Rows, std::size(Rows), seed};
        g_played.clear();
        const u32 r = (NextState(seed) >> 16 & 0x7FFF) % 6;
        const int expected = r == 0 ? 20 : r < 3 ? 21 : 22;
        EXPECT_EQ(PlayRandomVoiceCue(2, t, 0, Record), expected);
        EXPECT_EQ(g_played, std::vector<int>{expected});
        EXPECT_EQ(t.randomState, NextState(seed));
    }
    // Setting 1 takes the second cue and weight: only row 22's weight is non-zero.
    VoiceCueTable t{Rows, std::size(Rows), 7};
    EXPECT_EQ(PlayRandomVoiceCue(2, t, 1, Record), 122);
}

TEST(VoiceCue, NothingPlaysWithoutAGroupOrWithoutWeight) {
    struct Case {
        int kind;
        bool advances;
    } cases[] = {{0, false}, {5, false}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VoiceCueTable t{Rows, std::size(Rows), 99};
        g_played.clear();
        EXPECT_EQ(PlayRandomVoiceCue(c.kind, t, 0, Record), -1);
        EXPECT_TRUE(g_played.empty());
        EXPECT_EQ(t.randomState, c.advances ? NextState(99) : 99u);
    }
    VoiceCueTable empty;
    EXPECT_EQ(PlayRandomVoiceCue(1, empty, 0, Record), -1);
}

TEST(VoiceCue, AGroupGivesAtMostEightRows) {
    // Nine rows of one group: the ninth, the only one with weight, is past the group's room.
    std::vector<VoiceCueRow> rows(9, VoiceCueRow{0, {1, 1}, {0, 0}});
    rows[0].kind = 6;
    rows[8].cue[0] = 9;
    rows[8].weight[0] = 5;
    VoiceCueTable t{rows.data(), static_cast<u32>(rows.size()), 0};
    EXPECT_EQ(PlayRandomVoiceCue(6, t, 0, Record), -1);
}

} // namespace
