#include "kivo/application/army/SortieTeam.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kivo::Application;

namespace {

struct TeamCase {
    const char* what;
    std::vector<u32> bits; // script bits set
    std::vector<i8> slots; // roster slots of the current set's cells
    bool solo, trio;
};

TEST(SortieTeamTest, SoloAndTrioTeamsNeedTheirBitsAndTheirCountOfUnits) {
    const TeamCase cases[] = {
        {"one unit, bit 31", {31}, {4}, true, false},
        {"one unit, no bit", {}, {4}, false, false},
        {"two units, bit 31", {31}, {4, 9}, false, false},
        {"one unit, bits 31 and 50", {31, 50}, {4}, false, false},
        {"one unit, bit 80 too", {31, 80}, {4}, false, false},
        {"one unit, bit 81 is not a team bit", {31, 81}, {4}, true, false},
        {"three units, bits 31-33", {31, 32, 33}, {1, 2, 3}, false, true},
        {"three units, bits 31 and 33", {31, 33}, {1, 2, 3}, false, false},
        {"three units, bits 31-34", {31, 32, 33, 34}, {1, 2, 3}, false, false},
        {"a saved slot byte of 120 is an empty cell", {31, 32, 33}, {1, 2, 120}, false, false},
    };
    for (const TeamCase& c : cases) {
        std::vector<u8> bytes(FlagStoreSize, 0);
        for (u32 b : c.bits)
            bytes[TriggerBitsAt + b / 8] = static_cast<u8>(bytes[TriggerBitsAt + b / 8] | (1u << (b % 8)));
        GAME_PROGRESS_WORK work{};
        ASSERT_TRUE(SetFormationSet(work, 2));
        for (u32 k = 0; k < c.slots.size(); ++k)
            work.formations[2][k] = {static_cast<i8>(k), 0, c.slots[k], 0};
        // The other sets do not count.
        work.formations[0][0] = {0, 0, 7, 0};
        const FlagStore store{bytes.data(), static_cast<u32>(bytes.size())};
        EXPECT_EQ(IsSoloTeam(store, work), c.solo) << c.what;
        EXPECT_EQ(IsTrioTeam(store, work), c.trio) << c.what;
    }
}

TEST(SortieTeamTest, TheCurrentSetStaysWithinTheFiveSets) {
    GAME_PROGRESS_WORK work{};
    EXPECT_EQ(GetFormationSet(work), 0);
    EXPECT_TRUE(SetFormationSet(work, 4));
    EXPECT_FALSE(SetFormationSet(work, 5));
    EXPECT_FALSE(SetFormationSet(work, -1));
    EXPECT_EQ(GetFormationSet(work), 4);
    work.formationSet = 9; // damaged
    EXPECT_EQ(GetFormationSet(work), 0);
    work.formations[0][3] = {1, 1, 2, 0};
    EXPECT_EQ(CountSortieTeamUnits(work), 1u);
    const FlagStore none{};
    EXPECT_FALSE(IsSoloTeam(none, work)) << "no flag store: no bit is set";
}

} // namespace
