#include "kivo/application/army/UnitListEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/draw/UnitSpriteDraw.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "kivo/platform/ClutSlot.h"
#include "ks/util/LittleEndian.h"

using namespace Kivo::Application;

namespace {

class UnitListEntryTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        SetUnitListMode(0);
    }
    void TearDown() override {
        SetUnitListMode(0);
        kivo_test::GameDataTest::TearDown();
    }
    static void Member(u32 slot, u16 unitId, u8 state) {
        ARMY_UNIT_SLOT& s = g_army.roster[slot];
        s.inUse = 1;
        s.param.unitId = unitId;
        s.param.templateMarker = state;
        s.param.pool0 = 40;
    }
    std::unique_ptr<UnitListEntry[]> entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
};

TEST_F(UnitListEntryTest, TheArmyListFollowsTheRosterOrderTable) {
    Member(0, 10, 1);
    Member(1, 11, 0); // state byte 0: listed down, hit points cleared
    Member(2, 12, 1);
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    const ROSTER_ORDER_ENTRY table[] = {{5, 2}, {1, -1}, {3, 0}, {7, 120}, {2, 4}, {9, 1}, {0, 3}};
    std::copy(std::begin(table), std::end(table), order.rosterOrder);
    order.rosterOrder[7] = {8, 0}; // a second record of slot 0 lists it again
    EXPECT_EQ(BuildArmyUnitList(entries.get()), 4u);
    struct Expect {
        i8 slot;
        u8 number;
        u8 motion;
    };
    const Expect expect[] = {
        {2, 5, ArmyListMotion}, {0, 3, ArmyListMotion}, {1, 9, DownMotion}, {0, 8, ArmyListMotion}};
    for (u32 i = 0; i < 4; ++i) {
        const UnitListEntry& e = entries[i];
        ASSERT_NE(e.unit, nullptr) << i;
        EXPECT_EQ(e.unit, &g_army.roster[expect[i].slot].param) << i;
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(e.rosterSlot, expect[i].slot) << i;
        EXPECT_EQ(e.number, expect[i].number) << i;
        EXPECT_EQ(e.motion, expect[i].motion) << i;
        EXPECT_EQ(e.flags, 0) << i;
        EXPECT_EQ(e.resetByte, 255) << i;
    }
    EXPECT_EQ(g_army.roster[1].param.pool0, 0);
    EXPECT_EQ(g_army.roster[0].param.pool0, 40);
    for (u32 i = 4; i < UnitListEntries; ++i)
        EXPECT_EQ(entries[i].unit, nullptr) << i;

    // A number outside 1-105 is no number.
    order.rosterOrder[0] = {0, 2};
    BuildArmyUnitList(entries.get());
    EXPECT_EQ(entries[0].number, NoOrderNumber);
}

TEST_F(UnitListEntryTest, CommitWritesTheTableOfTheCurrentMode) {
    Member(3, 10, 1);
    Member(6, 11, 1);
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    order.rosterOrder[0] = {4, 6};
    order.rosterOrder[1] = {2, 3};
    ASSERT_EQ(BuildArmyUnitList(entries.get()), 2u);
    std::swap(entries[0], entries[1]);
    entries[0].battleSlot = 5;
    entries[1].battleSlot = 9;

    SetUnitListMode(0);
    CommitUnitListOrder(entries.get(), 2);
    EXPECT_EQ(order.rosterOrder[0].slot, 3);
    EXPECT_EQ(order.rosterOrder[0].value, 2);
    EXPECT_EQ(order.rosterOrder[1].slot, 6);
    EXPECT_EQ(order.rosterOrder[1].value, 4);
    EXPECT_EQ(order.rosterOrder[2].slot, -1);
    EXPECT_EQ(order.rosterOrder[2].value, 3) << "the rest is reset";

    for (u8 mode : {2, 3}) {
        SetUnitListMode(mode);
        g_gameProgress.sortieSlots[4][1] = 7;
        ResetRosterOrderTable(order);
        CommitUnitListOrder(entries.get(), 2);
        EXPECT_EQ(g_gameProgress.sortieSlots[0][0], 2) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[0][1], 5) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[1][1], 9) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[4][0], 5) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[4][1], -1) << int(mode);
        EXPECT_EQ(order.rosterOrder[0].slot, -1) << "the roster order is not the sortie modes' table";
    }
    WriteUnitOrderEntry(entries[0], 30); // past the sortie table
    EXPECT_EQ(g_gameProgress.dirty, 1);
}

TEST_F(UnitListEntryTest, TheArmyListSortsByItsStoredCriteriaOnlyWithTheOption) {
    const u8 levels[] = {3, 9, 3, 5};
    for (u32 s = 0; s < 4; ++s) {
        Member(s, static_cast<u16>(20 - s), 1);
        g_army.roster[s].param.level = levels[s];
    }
    const LEVEL_CAPS caps = LevelCaps;
    LevelCaps.first = LevelCaps.second = 99; // the effective level is held to the caps
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    for (u32 s = 0; s < 4; ++s)
        order.rosterOrder[s] = ROSTER_ORDER_ENTRY{static_cast<u8>(s + 1), static_cast<i8>(s)};
    order.rosterOrder[6] = ROSTER_ORDER_ENTRY{40, 77}; // past the sorted positions: left alone
    // The army list's criteria: the level (highest first), then the number.
    u8* head = order.orders.head;
    std::memset(head, 12, 19); // numbers past the criteria of kinds 0 and 1 count for nothing
    head[0] = 1;
    head[1] = 0;
    const u32 count = BuildArmyUnitList(entries.get());
    ASSERT_EQ(count, 4u);

    g_gameProgress.options = 0;
    EXPECT_FALSE(SortArmyUnitList(entries.get(), count)) << "option bit 3 is clear";
    g_gameProgress.options = ProgressOptionSortArmyList;
    EXPECT_FALSE(SortArmyUnitList(entries.get(), 1));
    EXPECT_EQ(order.rosterOrder[0].slot, 0) << "nothing was written";

    EXPECT_TRUE(SortArmyUnitList(entries.get(), count));
    // Level 9 first, then 5, then the two of level 3 by number (1 before 3).
    const i8 slots[] = {1, 3, 0, 2};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].rosterSlot, slots[i]) << i;
        EXPECT_EQ(order.rosterOrder[i].slot, slots[i]) << i;
        EXPECT_EQ(order.rosterOrder[i].value, slots[i] + 1) << "the number travels with its unit";
    }
    EXPECT_EQ(order.rosterOrder[6].slot, 77);

    EXPECT_EQ(CompareSortieEntries(&entries[0], &entries[1]), 0) << "the sortie list has no criteria here";
    head[10] = 1; // the sortie list's level criterion
    EXPECT_LT(CompareSortieEntries(&entries[0], &entries[1]), 0);
    std::memset(head, 0, 19);
    LevelCaps = caps;
    g_gameProgress.options = 0;
}

TEST_F(UnitListEntryTest, SortieRecordsListAndGreyByMode) {
    auto units = std::make_unique<UNIT[]>(3);
    for (u8 k = 0; k < 3; ++k) {
        Member(k, static_cast<u16>(10 + k), 1);
        units[k].slot = static_cast<u8>(7 + k);
        units[k].param.side = k == 1 ? 2 : 1;
    }
    g_army.roster[0].param.side = 1;
    g_army.roster[1].param.side = 2;
    g_army.roster[2].param.side = 1;
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    order.rosterOrder[0] = {4, 0};
    order.rosterOrder[1] = {6, 1}; // roster slot 2 has no order entry
    UnitMarkerList& records = g_unitMarkerList;
    records.Clear();
    for (u8 k = 0; k < 3; ++k)
        records.Add(UnitMarkerEntry{&g_army.roster[k].param, &units[k], k}, false);
    // The sortie order names battle numbers 9, 7, 9 again, 8 and an empty position.
    const i8 numbers[] = {9, 7, 9, 8, -1};
    for (u32 i = 0; i < 30; ++i)
        g_gameProgress.sortieSlots[i][1] = i < 5 ? numbers[i] : -1;

    struct Case {
        u8 mode;
        std::vector<int> slots, numbers;
        std::vector<bool> grey;
    };
    const Case cases[] = {
        {0, {0, 1, 2}, {4, 6, NoOrderNumber}, {false, false, false}},
        {5, {0, 1, 2}, {4, 6, NoOrderNumber}, {true, true, true}},
        {2, {2, 0, 1}, {NoOrderNumber, 4, 6}, {true, false, true}},
        {3, {2, 0, 1}, {NoOrderNumber, 4, 6}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SetUnitListMode(c.mode);
        ASSERT_EQ(BuildSortieUnitList(entries.get()), c.slots.size()) << int(c.mode);
        for (u32 i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(entries[i].rosterSlot, c.slots[i]) << int(c.mode) << " " << i;
            EXPECT_EQ(entries[i].index, i);
            EXPECT_EQ(entries[i].number, c.numbers[i]) << int(c.mode) << " " << i;
            EXPECT_EQ((entries[i].flags & UnitEntryUnavailable) != 0, c.grey[i]) << int(c.mode) << " " << i;
        }
    }

    EXPECT_EQ(FindSortieRecordByNumber(8), &records.entries[1]);
    EXPECT_EQ(FindSortieRecordByNumber(-1), nullptr);
    EXPECT_EQ(FindSortieRecordByParam(&g_army.roster[2].param), &records.entries[2]);
    UNIT_PARAM stranger{};
    EXPECT_EQ(RemoveSortieRecord(&stranger), &stranger);
    EXPECT_EQ(records.count, 3) << "a pointer no record holds changes nothing";
    RemoveSortieRecord(&g_army.roster[2].param);
    EXPECT_EQ(records.count, 2);
    EXPECT_EQ(FindSortieRecordByParam(&g_army.roster[2].param), nullptr);
    EXPECT_EQ(records.entries[2].value, 2) << "the roster slot stays";

    UnitListEntry untouched{};
    untouched.index = 42;
    EXPECT_EQ(BuildUnitListEntry(&untouched, &records.entries[2], 0), 0);
    EXPECT_EQ(untouched.index, 42);

    UNIT_PARAM* sides[30];
    auto battle = std::make_unique<UNIT[]>(30);
    for (u32 i = 0; i < 30; ++i)
        battle[i].param.side = i % 3 == 0 ? 2 : 1;
    EXPECT_EQ(CollectBattleUnitsOfSide(battle.get(), sides, 2), 10u);
    EXPECT_EQ(sides[1], &battle[3].param);
    records.Clear();
}

// Colour table a holds 16 colours a << 16 | i; list positions start without palette slots.
class ListRowPaletteTest : public UnitListEntryTest {
protected:
    void SetUp() override {
        UnitListEntryTest::SetUp();
        Kivo::Platform::ResetClutSlots();
        ForgetRowSlots();
        for (u32 a = 0; a < PaletteAnimation::ProxyCount; ++a) {
            std::vector<u8> b(12 + 64);
            ks::util::storeLE32(b.data(), static_cast<u32>(b.size()));
            ks::util::storeLE32(b.data() + 4, 64);
            ks::util::storeLE32(b.data() + 8, 12);
            for (u32 i = 0; i < 16; ++i)
                ks::util::storeLE32(b.data() + 12 + 4 * i, a << 16 | i);
            blobs.push_back(std::move(b));
        }
        for (const std::vector<u8>& b : blobs)
            list.push_back(b.data());
        for (u32 a = 0; a < PaletteAnimation::ProxyCount; ++a) {
            g_paletteAnimation.proxies[a].Allocate(Ov::Memory::MS_OBJECT);
            g_paletteAnimation.proxies[a].Set(list.data(), static_cast<u32>(list.size()), a, 0);
        }
    }
    void TearDown() override {
        for (Kivo::Framework::ClutResourceProxy& p : g_paletteAnimation.proxies)
            p.Release();
        ForgetRowSlots();
        Kivo::Platform::ResetClutSlots();
        UnitListEntryTest::TearDown();
    }
    static void ForgetRowSlots() {
        for (int i = 0; i < MenuPaletteSlotCount; ++i)
            MenuDataManager::PaletteSlots()[i] = -1;
    }
    static u32 Reloads(i16 slot) {
        u32 n = 0;
        for (u32 i = 0; i < Kivo::Platform::g_paletteCommands.count; ++i) {
            const Kivo::Platform::PaletteCommand& c = Kivo::Platform::g_paletteCommands.commands[i];
            n += c.slot == slot && c.op == Kivo::Platform::PaletteReload * 4 ? 1 : 0;
        }
        return n;
    }
    std::vector<std::vector<u8>> blobs;
    std::vector<const u8*> list;
};

TEST_F(ListRowPaletteTest, EachPositionKeepsOneSlotThatShowsItsUnitsColourTable) {
    using namespace Kivo::Platform;
    // A new slot draws at once: its working palette holds the colours before any frame.
    ASSERT_TRUE(BindListRowPalette(0, 3));
    const i16 slot = ListRowPaletteSlot(0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(g_clutSlots[slot].work[1], 3u << 16 | 1);
    EXPECT_EQ(g_clutSlots[slot].blockCount, 2u);

    // The same position again: the same slot, the new colours in its base and a reload queued.
    g_paletteCommands.count = 0;
    ASSERT_TRUE(BindListRowPalette(0, 7));
    EXPECT_EQ(ListRowPaletteSlot(0), slot);
    EXPECT_EQ(g_clutSlots[slot].base[1], 7u << 16 | 1);
    EXPECT_EQ(Reloads(slot), 1u);

    // A locked slot and a palette the table does not hold keep the colours, and still reload.
    g_clutSlots[slot].flags |= CLUT_SLOT::FlagLocked;
    EXPECT_FALSE(BindListRowPalette(0, 2));
    g_clutSlots[slot].flags &= static_cast<u8>(~CLUT_SLOT::FlagLocked);
    EXPECT_FALSE(BindListRowPalette(0, PetrifiedPalette));
    EXPECT_EQ(g_clutSlots[slot].base[1], 7u << 16 | 1);
    EXPECT_EQ(Reloads(slot), 3u);

    // Positions outside the list have no slot.
    EXPECT_FALSE(BindListRowPalette(MenuPaletteSlotCount, 1));
    EXPECT_EQ(ListRowPaletteSlot(MenuPaletteSlotCount), -1);
}

TEST_F(ListRowPaletteTest, TheArmyListBindsEachPositionToItsUnitsPalette) {
    Member(0, 10, 1);
    Member(1, 11, 1);
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    order.rosterOrder[0] = {1, 1};
    order.rosterOrder[1] = {2, 0};
    ASSERT_EQ(BuildArmyUnitList(entries.get()), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const i16 slot = ListRowPaletteSlot(i);
        ASSERT_GE(slot, 0) << i;
        const u32 table = SelectPaletteVariant(*entries[i].unit);
        ASSERT_LT(table, PaletteAnimation::ProxyCount) << i;
        EXPECT_EQ(Kivo::Platform::g_clutSlots[slot].work[2], table << 16 | 2) << i;
    }
    EXPECT_NE(ListRowPaletteSlot(0), ListRowPaletteSlot(1));
    EXPECT_EQ(ListRowPaletteSlot(2), -1);

    // A moved row keeps the colours it was built with: the draw follows the entry, not the row.
    std::swap(entries[0], entries[1]);
    EXPECT_EQ(RowSpriteUnit(entries[0]).paletteSlot, ListRowPaletteSlot(1));
    EXPECT_EQ(RowSpriteUnit(entries[0]).key.unitId, 10);
    entries[0].index = 255;
    EXPECT_EQ(RowSpriteUnit(entries[0]).paletteSlot, -1);
}

} // namespace
