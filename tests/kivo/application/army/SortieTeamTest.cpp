#include "kivo/application/army/SortieTeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGeneration.h"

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

// A sub-table in memory: the 16-byte header, then `rows` rows of `stride` bytes.
struct TableBytes {
    std::vector<u8> bytes;
    TableBytes(i32 rows, i32 stride) : bytes(16 + static_cast<size_t>(rows * stride), 0) {
        const GAME_DATA_SUBTABLE h{0, rows, 16, stride};
        std::memcpy(bytes.data(), &h, sizeof h);
    }
    u8* Row(i32 r, i32 stride) { return bytes.data() + 16 + r * stride; }
    DataTable Table() const { return DataTable::At(bytes.data(), bytes.size(), 0); }
};

void PutU16(u8* at, u16 v) {
    at[0] = static_cast<u8>(v);
    at[1] = static_cast<u8>(v >> 8);
}

TEST(SortieScreenRecordsTest, TheBattleIndexComesFromTheGameStateAndTheStageList) {
    TableBytes list(2, 44);
    PutU16(list.Row(0, 44), 4);
    PutU16(list.Row(0, 44) + 12, 7);
    PutU16(list.Row(1, 44), 9);
    PutU16(list.Row(1, 44) + 12, 3);
    struct Case {
        u8 state;
        i32 stage;
        bool withList;
        u16 expected;
    } cases[] = {
        {0, 4, true, 11},                  // no game state: the battle outside the story
        {1, 4, true, 7},                   // the stage's record
        {1, 9, true, 3},  {1, 5, true, 0}, // a stage the list does not hold
        {1, -1, true, 0},                  // no current stage
        {1, 4, false, 0},                  // no stage list at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSortieBattleIndex(c.state, c.stage, c.withList ? list.Table() : DataTable{}), c.expected)
            << "state " << int(c.state) << " stage " << c.stage;
}

TEST(SortieScreenRecordsTest, TheMapPictureIndexFollowsTheMapVariableAndTheLanguage) {
    const struct {
        u16 variable;
        int language;
        u32 index;
    } cases[] = {{0, 0, 50000}, {0, 1, 50001}, {1, 0, 50008}, {3, 2, 50026}, {2000, 7, 66007}};
    for (const auto& c : cases)
        EXPECT_EQ(SortieMapPictureIndex(c.variable, c.language), c.index);
}

TEST(SortieScreenRecordsTest, TheCommandMenuOffersItsOptionalCommandsInMenuOrder) {
    const struct {
        bool secondStart, slotMarks, leave;
        std::vector<u16> ids;
    } cases[] = {
        {false, false, false, {116, 118, 114, 115, 416, 0}},
        {true, false, false, {116, 117, 118, 114, 115, 416, 0}},
        {false, true, true, {116, 565, 118, 114, 115, 416, 429, 0}},
        // Every optional command: eight commands and the closing item fill all nine places.
        {true, true, true, {116, 117, 565, 118, 114, 115, 416, 429, 0}},
    };
    for (const auto& c : cases) {
        u16 out[SortieCommandCapacity + 1];
        std::fill(std::begin(out), std::end(out), u16{0xBEEF});
        const int n = BuildSortieCommandIds(c.secondStart, c.slotMarks, c.leave, out);
        ASSERT_EQ(n, static_cast<int>(c.ids.size()));
        EXPECT_EQ(std::vector<u16>(out, out + n), c.ids);
        EXPECT_EQ(out[SortieCommandCapacity], 0xBEEF) << "nothing is written past the nine places";
    }
}

TEST(SortieScreenRecordsTest, ThePlacedCountIsCheckedAgainstTheLimitOfTheRowOrTheDifficulty) {
    EXPECT_EQ(CheckPlacedCount(0, 3), 5045);
    EXPECT_EQ(CheckPlacedCount(1, 3), 0);
    EXPECT_EQ(CheckPlacedCount(3, 3), 0) << "the limit itself is accepted";
    EXPECT_EQ(CheckPlacedCount(4, 3), 5044);
    EXPECT_EQ(GetDeployState(8, 4, 3, 1), 4);
    EXPECT_EQ(GetDeployState(8, 2, 3, 1), 2);
    EXPECT_EQ(GetDeployState(9, 2, 3, 0), 4) << "a battle that cannot be left";
    EXPECT_EQ(GetDeployState(9, 2, 3, 1), 3);

    TableBytes rows(2, 224);
    rows.Row(0, 224)[SortieBattleColumn::unitLimit] = 5;
    for (u32 d = 0; d < 6; ++d)
        rows.Row(1, 224)[SortieBattleColumn::limitByDifficulty + d] = static_cast<u8>(10 + d);
    const DataTable t = rows.Table();
    EXPECT_EQ(GetSortieUnitLimit(t.Row(0), 2), 5) << "the row's own limit wins";
    const struct {
        i32 difficulty;
        u8 limit;
    } byDifficulty[] = {{1, 10}, {3, 12}, {6, 15}, {9, 15}, {0, 10}, {-4, 10}};
    for (const auto& c : byDifficulty)
        EXPECT_EQ(GetSortieUnitLimit(t.Row(1), c.difficulty), c.limit) << c.difficulty;
}

UnitListEntry EntryOf(i8 slot, u16 flags, UNIT_PARAM* unit) {
    UnitListEntry e{};
    e.rosterSlot = slot;
    e.flags = flags;
    e.unit = unit;
    return e;
}

TEST(SortieScreenRecordsTest, TheBattlesRequiredUnitsLeaveTheListForTheReservedRow) {
    // Six listed units (ids 10-15, roster slots 0-5); the row requires ids 11, 14 and 99.
    TableBytes rows(1, 224);
    u8* r = rows.Row(0, 224);
    r[SortieBattleColumn::guestCount] = 3;
    r[SortieBattleColumn::guestUnits] = 11;
    r[SortieBattleColumn::guestUnits + 1] = 14;
    r[SortieBattleColumn::guestUnits + 2] = 99;
    const DataTable t = rows.Table();
    UNIT_PARAM units[6] = {};
    UnitListEntry entries[6];
    for (i8 i = 0; i < 6; ++i) {
        units[i].unitId = static_cast<u16>(10 + i);
        entries[i] = EntryOf(i, 0, &units[i]);
    }
    u32 count = 6;
    i8 slots[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(TakeReservedUnits(t.Row(0), entries, count, slots), 2);
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[1], 4);
    EXPECT_EQ(slots[2], -1) << "a required unit not in the army takes no place";
    ASSERT_EQ(count, 4u);
    const i8 listed[] = {0, 2, 3, 5};
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(entries[i].rosterSlot, listed[i]) << "the others keep their order";

    // Five places at most; a row without required units takes none.
    r[SortieBattleColumn::guestCount] = 5;
    for (u32 i = 0; i < 5; ++i)
        r[SortieBattleColumn::guestUnits + i] = static_cast<u8>(10 + i);
    const DataTable full = rows.Table();
    for (i8 i = 0; i < 6; ++i)
        entries[i] = EntryOf(i, 0, &units[i]);
    count = 6;
    EXPECT_EQ(TakeReservedUnits(full.Row(0), entries, count, slots), 5);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0].rosterSlot, 5);
    TableBytes none(1, 224);
    const DataTable empty = none.Table();
    count = 1;
    EXPECT_EQ(TakeReservedUnits(empty.Row(0), entries, count, slots), 0);
    EXPECT_EQ(count, 1u);
}

TEST(SortieScreenRecordsTest, FormationSetsAreSavedAppliedAndSteppedRound) {
    GAME_PROGRESS_WORK work{};
    SortieFormation f;
    f.ResetCells();
    ASSERT_TRUE(f.PlaceUnitInCell(3, 0, 2));
    ASSERT_TRUE(f.PlaceUnitInCell(5, 2, 1));
    EXPECT_FALSE(f.PlaceUnitInCell(-1, 1, 1)) << "a negative slot places nobody";
    f.formationSet = 1;
    // Leaving set 1 for set 2 saves it first; set 2 starts empty.
    f.SelectFormationSet(work, 2, nullptr, 0, false);
    EXPECT_EQ(GetFormationSet(work), 2);
    EXPECT_EQ(f.PlacedCount(), 0u);
    EXPECT_EQ(f.formationLoaded, 0);
    ASSERT_TRUE(f.PlaceUnitInCell(7, 3, 0));
    f.SelectFormationSet(work, 1, nullptr, 0, false);
    i16 c = -1, r = -1;
    EXPECT_TRUE(f.FindUnitCell(3, c, r));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(f.FindUnitCell(5, c, r));
    EXPECT_FALSE(f.FindUnitCell(7, c, r));
    EXPECT_NE(FindGridCell(work, 2, 3, 0), nullptr) << "set 2 kept its unit";
    EXPECT_EQ(f.FindCellAt(1, 1), nullptr);
    EXPECT_EQ(StepFormationSet(4, 1), 0);
    EXPECT_EQ(StepFormationSet(0, -1), 4);
    EXPECT_EQ(StepFormationSet(2, 1), 3);
}

// The screen opens again on the way back from the organize screens: the saved set taken up by the
// first open must not be added to the working formation a second time.
TEST(SortieScreenRecordsTest, AnOpenTakesTheSavedSetUpOnceAndAChosenSetAgain) {
    GAME_PROGRESS_WORK work{};
    work.formationSet = 1;
    work.formations[1][0] = {0, 2, 3, 0};
    SortieFormation f;
    f.ResetCells();
    f.formationLoaded = 1;
    f.OpenCurrentSet(work, nullptr, 0, false);
    EXPECT_EQ(f.formationSet, 1);
    EXPECT_EQ(f.PlacedCount(), 1u);
    EXPECT_EQ(f.formationLoaded, 0);
    // Back from the organize screens, with a second unit placed meanwhile and not yet saved.
    ASSERT_TRUE(f.PlaceUnitInCell(5, 1, 2));
    f.OpenCurrentSet(work, nullptr, 0, false);
    EXPECT_EQ(f.PlacedCount(), 2u);
    i16 c = -1, r = -1;
    EXPECT_TRUE(f.FindUnitCell(5, c, r)) << "the working formation stays as it stood";
    // Choosing a set takes it up again, once.
    f.SelectFormationSet(work, 1, nullptr, 0, false);
    EXPECT_EQ(f.PlacedCount(), 2u);
    f.OpenCurrentSet(work, nullptr, 0, false);
    EXPECT_EQ(f.PlacedCount(), 2u);
}

TEST(SortieScreenRecordsTest, TheSetDropsUnplaceableUnitsAndGivesTheForcedUnitACell) {
    GAME_PROGRESS_WORK work{};
    UNIT_PARAM flagged{};
    flagged.variantFlags = 0x20;
    // Set 0 holds slots 1 (unplaceable by the list), 2 (by its unit's flag word) and 4.
    work.formations[0][0] = {0, 2, 1, 0};
    work.formations[0][1] = {1, 2, 2, 0};
    work.formations[0][2] = {2, 2, 4, 0};
    const UnitListEntry entries[] = {EntryOf(1, SortieEntryFlag::Unplaceable, nullptr), EntryOf(2, 0, &flagged),
                                     EntryOf(4, 0, nullptr), EntryOf(6, SortieEntryFlag::Required, nullptr)};
    SortieFormation f;
    f.ResetCells();
    f.ApplyFormationSet(work, entries, 4, true);
    EXPECT_EQ(f.PlacedCount(), 2u);
    i16 c = -1, r = -1;
    EXPECT_FALSE(f.FindUnitCell(1, c, r));
    EXPECT_FALSE(f.FindUnitCell(2, c, r));
    ASSERT_TRUE(f.FindUnitCell(6, c, r)) << "the forced unit takes the first free cell in placement order";
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(work.formations[0][0].slot, 6) << "the set itself loses the dropped units";

    // A full set: the forced unit replaces the unit at (0, 2).
    GAME_PROGRESS_WORK full{};
    for (u32 k = 0; k < SortieCellCount; ++k)
        full.formations[0][k] = {SortiePlacementOrder[k].column, SortiePlacementOrder[k].row, static_cast<i8>(20 + k),
                                 0};
    SortieFormation g;
    g.ResetCells();
    g.ApplyFormationSet(full, entries + 3, 1, true);
    ASSERT_TRUE(g.FindUnitCell(6, c, r));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 2);
    EXPECT_FALSE(g.FindUnitCell(20, c, r));
    EXPECT_EQ(g.PlacedCount(), 12u);

    // Without the battle's forcing rule the forced unit stays off.
    SortieFormation h;
    GAME_PROGRESS_WORK empty{};
    h.ResetCells();
    h.ApplyFormationSet(empty, entries + 3, 1, false);
    EXPECT_EQ(h.PlacedCount(), 0u);
}

TEST(SortieScreenRecordsTest, SavedCellsOffThePanelOrPastTheRosterAreEmptied) {
    GAME_PROGRESS_WORK work{};
    work.formations[1][0] = {5, 0, 3, 0};   // column 5
    work.formations[1][1] = {1, 3, 4, 0};   // row 3
    work.formations[1][2] = {1, 1, 110, 0}; // past the roster
    work.formations[1][3] = {3, 2, 7, 0};
    work.formationSet = 7;
    EXPECT_EQ(SanitizeFormationSets(work), 3u);
    EXPECT_LT(work.formations[1][0].slot, 0);
    EXPECT_LT(work.formations[1][1].slot, 0);
    EXPECT_LT(work.formations[1][2].slot, 0);
    EXPECT_EQ(work.formations[1][3].slot, 7);
    EXPECT_EQ(work.formationSet, 0);
}

TEST(SortieScreenRecordsTest, TheCommitWritesTheRecordInPlacementOrder) {
    static ARMY army{};
    std::memset(static_cast<void*>(&army), 0, sizeof army);
    for (u8 s : {2, 5, 9}) {
        army.roster[s].inUse = 1;
        army.roster[s].param.unitId = static_cast<u16>(100 + s);
        army.roster[s].param.slotMark = static_cast<u8>(40 + s);
    }
    army.money = 1234;
    GAME_PROGRESS_WORK work{};
    work.rosterOrder[0] = {3, 9};
    work.rosterOrder[1] = {8, 2};
    SortieFormation f;
    f.ResetCells();
    // Working order differs from placement order: (2,1) is placement index 6, (0,2) index 0.
    ASSERT_TRUE(f.PlaceUnitInCell(9, 2, 1));
    ASSERT_TRUE(f.PlaceUnitInCell(2, 0, 2));
    ASSERT_TRUE(f.PlaceUnitInCell(5, 3, 0));
    f.formationSet = 3;
    g_sortieCommitted = 0;
    CommitSortie(f, work, army, 4);
    EXPECT_EQ(g_sortieCommitted, 0) << "only a started battle takes the team";
    const u8* b = reinterpret_cast<const u8*>(&g_sortieRecord);
    constexpr size_t Units = 112, UnitSize = 960, Slot = 518, Order = 519;
    const struct {
        u32 index;
        u8 inUse;
        i8 slot;
        u8 order;
    } expected[] = {{0, 1, 2, 8}, {6, 1, 9, 3}, {11, 1, 5, 0xFF}, {1, 0, 0, 0}, {5, 0, 0, 0}};
    for (const auto& e : expected) {
        const u8* u = b + Units + e.index * UnitSize;
        EXPECT_EQ(u[0], e.inUse) << e.index;
        EXPECT_EQ(static_cast<i8>(u[Slot]), e.slot) << e.index;
        EXPECT_EQ(u[Order], e.order) << e.index;
    }
    EXPECT_EQ(g_sortieRecord.limit, 4);
    EXPECT_EQ(g_sortieRecord.funds, 1234u);
    EXPECT_EQ(army.entryBytesA[9], 49) << "the slot marks go back into the army";
    EXPECT_NE(FindGridCell(work, 3, 2, 1), nullptr) << "the commit saves the current set";
}

TEST(SortieScreenRecordsTest, AnElementFilterKeepsTheClassFilter) {
    UNIT_PARAM units[5] = {};
    const u8 classes[5] = {7, 3, 7, 3, 9};
    const u8 elements[5] = {2, 2, 5, 2, 2};
    UnitListEntry entries[5] = {};
    for (u32 i = 0; i < 5; ++i) {
        units[i].classId = classes[i];
        units[i].flags = static_cast<u8>(0x40 | elements[i]); // only the low three bits count
        entries[i] = EntryOf(static_cast<i8>(i), 0, &units[i]);
    }
    SortieListFilter f;
    f.Collect(entries, 5);
    ASSERT_EQ(f.classCount, 3u);
    EXPECT_EQ(f.classes[0], 3);
    EXPECT_EQ(f.classes[2], 9);
    ASSERT_EQ(f.elementCount, 2u);
    EXPECT_EQ(f.Apply(entries, 5), 5u) << "no filter shows every unit";
    f.classIndex = 2; // class 7
    EXPECT_EQ(f.Apply(entries, 5), 2u);
    f.elementIndex = 1; // element 2: class 7 still holds
    EXPECT_EQ(f.Apply(entries, 5), 1u);
    EXPECT_EQ(entries[0].flags & SortieEntryFlag::Filtered, 0);
    EXPECT_NE(entries[2].flags & SortieEntryFlag::Filtered, 0);
    EXPECT_NE(entries[1].flags & SortieEntryFlag::Filtered, 0);
    f.classIndex = 0; // back to every class
    EXPECT_EQ(f.Apply(entries, 5), 4u);
    f.Collect(entries, 5);
    EXPECT_EQ(f.classIndex, -1) << "collecting resets the choices";
}

TEST(SortieScreenRecordsTest, AGuestJoinsOnceWhenItsCharacterIsInTheArmyByItsState) {
    static ARMY army{};
    std::memset(static_cast<void*>(&army), 0, sizeof army);
    // Three entry records: guests of units 2 and 3, and unit 4 that is no guest.
    std::vector<u8> records(3 * EntryRecordBytes, 0);
    const u16 units[3] = {2, 3, 4};
    for (u32 i = 0; i < 3; ++i) {
        u8* e = records.data() + i * EntryRecordBytes;
        PutU16(e + EntryRecordColumn::unitId, units[i]);
        e[UnitTemplateColumn::classId] = 1;
        e[UnitTemplateColumn::level] = 2;
        e[UnitTemplateColumn::side] = 1;
        e[17] = i < 2 ? 1 : 0;
    }
    // Unit 3's character is not in the army by its state.
    auto state = [](const UNIT_PARAM& p) { return GetUnitId(p) != 3; };
    u32 random = 9;
    EXPECT_EQ(JoinSortieGuests(army, records.data(), 3, &random, state), 1u);
    EXPECT_NE(FindMember(army, 2), nullptr);
    EXPECT_EQ(FindMember(army, 3), nullptr);
    EXPECT_EQ(FindMember(army, 4), nullptr) << "not a guest";
    EXPECT_EQ(JoinSortieGuests(army, records.data(), 3, &random, state), 0u) << "already in the roster";
    EXPECT_EQ(JoinSortieGuests(army, nullptr, 0, &random, state), 0u) << "no entry data: no guests";
}

} // namespace

TEST(SortieScreenRecordsTest, AClassIsNamedInTheClassFilterByTheLabelItsFlagsChoose) {
    constexpr u64 B0 = 1, B1 = 2, B36 = u64(1) << 36, B37 = u64(1) << 37;
    struct Case {
        int classId;
        u8 byte10;
        u64 flags;
        int label;
        const char* why;
    };
    const Case cases[] = {
        {59, 0, B1 | B37, 0, "class 59 always takes the first label"},
        {60, 0, 0, 1, "class 60 always takes the second label"},
        {5, 0, B0, 0, "bit 0 without bit 1"},
        {5, 0, B0 | B1, 0, "bits 0 and 1, not a late class"},
        {21, 0, B0 | B1, 1, "bits 0 and 1 on class 21"},
        {5, 0, B0 | B1 | B37, 1, "bits 0 and 1 with bit 37"},
        {5, 0, 0, 0, "no bits"},
        {5, 0, B1, 1, "bit 1 without bit 0"},
        {21, 0, 0, 1, "class 21 without bit 0"},
        {5, 3, B1, 0, "a class row byte 10 takes the class out of the rule of bits 0 and 1"},
        {5, 0, B1 | B36, 0, "so does bit 36"},
        {85, 0, B1 | B37, 1, "a class of 80 or more with bit 37"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassFilterLabelIndex(c.classId, c.byte10, c.flags), c.label) << c.why;
}
