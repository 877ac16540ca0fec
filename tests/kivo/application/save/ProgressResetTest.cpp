#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "../data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/ProgressReset.h"

using namespace Kivo::Application;

namespace {

class ProgressResetTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        record = std::make_unique<GAME_PROGRESS_RECORD>();
    }
    std::unique_ptr<GAME_PROGRESS_RECORD> record;
};

} // namespace

TEST_F(ProgressResetTest, ResetRecordListsEmptyRosterAndGroupOrders) {
    record->work.rosterOrder[3] = {9, 7};
    record->work.formations[2][5].slot = 4;
    record->work.orders.head[0] = 9;
    record->entries[79] = {5, 1};
    record->work.changed = 1;
    record->valueA32 = 400;
    record->valueA16 = 1;
    record->valueA8[0] = 3;
    record->valueA8[1] = 9;
    ResetProgressRecord(*record);
    // The game date is back at day 0: year 0, month 0, day 0.
    EXPECT_EQ(record->valueA32, 0u);
    EXPECT_EQ(record->valueA16, 0);
    EXPECT_EQ(record->valueA8[0], 0);
    EXPECT_EQ(record->valueA8[1], 0);
    for (int k = 0; k < GAME_PROGRESS_WORK::RosterOrderSize; ++k) {
        EXPECT_EQ(record->work.rosterOrder[k].value, k + 1);
        EXPECT_EQ(record->work.rosterOrder[k].slot, -1);
    }
    for (const auto& group : record->work.formations)
        for (const FORMATION_CELL& c : group)
            EXPECT_EQ(c.slot, -1);
    EXPECT_EQ(record->entries[79].value, 0u);
    EXPECT_EQ(record->entries[79].word, 0xFFFF);
    // Eleven identity sort orders of lengths 10, 9, 9, 5, 3, 3, 3, 7, 9, 3, 7.
    const u8* order = record->work.orders.head;
    for (u8 length : ProgressSortOrderLengths)
        for (u8 k = 0; k < length; ++k)
            EXPECT_EQ(*order++, k);
    EXPECT_EQ(record->work.secondOrderHead, 1);
    EXPECT_EQ(g_gameProgress.sortieSlots[29][0], 30);
    EXPECT_EQ(g_gameProgress.sortieSlots[29][1], -1);
    // The army-changed byte is the army's.
    EXPECT_EQ(record->work.changed, 1);
}

TEST_F(ProgressResetTest, DisplayOrdersSortByTheirGameDataFields) {
    kivo::tools::GameDataWriter w;
    auto& abilities = w.table(27, 104);
    abilities.ensureRows(800);
    for (u32 i = 0; i < 800; ++i)
        abilities.setU16(i, 82, 500);
    abilities.setU16(7, 82, 3);
    abilities.setU16(5, 82, 3); // ties with 7: ascending number
    abilities.setU16(0, 82, 900);
    auto& actions = w.table(18, 176);
    actions.ensureRows(902);
    actions.setU16(901, 136, 0);
    for (u32 i = 0; i < 901; ++i)
        actions.setU16(i, 136, 1);
    auto& spells = w.table(15, 56);
    spells.ensureRows(732);
    spells.setU16(4, 20, 1);
    spells.setU16(2, 20, 2);
    LoadGameData(w);

    ResetProgressData(*record, true);
    const ORDER_LISTS& o = record->work.orders;
    EXPECT_EQ(o.list4[0], 5);
    EXPECT_EQ(o.list4[1], 7);
    EXPECT_EQ(o.list4[2], 1);
    EXPECT_EQ(o.list4[799], 0);
    EXPECT_EQ(o.list5[0], 901);
    EXPECT_EQ(o.list5[1], 0);

    // Spells: by the field at +20, 1999 after every other id wherever it stands; zero ids stay
    // behind the sorted ones.
    u16 spellsList[8] = {1999, 1002, 1004, 0};
    SortIdList(spellsList, 8, CompareAbilityOrder);
    EXPECT_EQ(spellsList[0], 1004);
    EXPECT_EQ(spellsList[1], 1002);
    EXPECT_EQ(spellsList[2], 1999);
    EXPECT_EQ(spellsList[3], 0);
}

TEST_F(ProgressResetTest, PartialResetBuildsTheListsOnce) {
    ResetProgressData(*record, false);
    EXPECT_NE(record->work.listFlags & ProgressListsBuilt, 0);
    EXPECT_EQ(record->work.orders.list5[901], 901);
    record->work.orders.list5[901] = 7;
    record->work.orders.list1[0] = 12;
    ResetProgressData(*record, false);
    EXPECT_EQ(record->work.orders.list5[901], 7);
    EXPECT_EQ(record->work.orders.list1[0], 12);
    // A full reset clears the mark and builds them again.
    ResetProgressData(*record, true);
    EXPECT_EQ(record->work.orders.list5[901], 901);
    EXPECT_EQ(record->work.orders.list1[0], 0);
    ResetProgressData(*record, false);
    EXPECT_EQ(record->work.orders.list1[0], 0);
}

TEST_F(ProgressResetTest, RosterServicesKeepTheDisplayOrder) {
    const ArmyServices saved = GetArmyServices();
    InstallProgressRosterServices();
    GAME_PROGRESS_RECORD& live = GetProgressRecord();
    ResetProgressRecord(live);
    const ArmyServices& s = GetArmyServices();
    ASSERT_NE(s.addRosterSlot, nullptr);
    ASSERT_NE(s.removeRosterSlot, nullptr);
    UNIT_PARAM param{};
    s.addRosterSlot(g_gameProgress, 4, param);
    s.addRosterSlot(g_gameProgress, 9, param);
    s.addRosterSlot(g_gameProgress, 4, param); // already in the order
    EXPECT_EQ(live.work.rosterOrder[0].slot, 4);
    EXPECT_EQ(live.work.rosterOrder[1].slot, 9);
    EXPECT_EQ(live.work.rosterOrder[2].slot, -1);
    s.removeRosterSlot(g_gameProgress, 4);
    EXPECT_EQ(live.work.rosterOrder[0].slot, 9);
    EXPECT_EQ(live.work.rosterOrder[1].slot, -1);
    ResetProgressRecord(live);
    SetArmyServices(saved);
}

// The ability order puts 1999 after every other id from either side, so a sort ends the same
// wherever 1999 starts; two of them tie, and the others keep their rows' order (field +20,
// then the row).
TEST_F(ProgressResetTest, TheAbilityOrderPutsId1999LastWhereverItStands) {
    kivo::tools::GameDataWriter w;
    auto& abilities = w.table(15, 56);
    abilities.ensureRows(1000);
    abilities.setU16(4, 20, 1);
    abilities.setU16(2, 20, 2);
    abilities.setU16(6, 20, 2);   // ties with 2: by row
    abilities.setU16(999, 20, 0); // 1999's own field would put it first
    LoadGameData(w);
    const struct {
        u16 ids[5];
        u16 sorted[5];
    } cases[] = {
        {{1999, 1006, 1002, 1004, 0}, {1004, 1002, 1006, 1999, 0}},
        {{1006, 1999, 1002, 1004, 0}, {1004, 1002, 1006, 1999, 0}},
        {{1006, 1002, 1004, 1999, 0}, {1004, 1002, 1006, 1999, 0}},
        {{1999, 1002, 1999, 0, 0}, {1002, 1999, 1999, 0, 0}},
    };
    for (const auto& c : cases) {
        u16 list[5];
        std::copy(std::begin(c.ids), std::end(c.ids), list);
        SortIdList(list, 5, CompareAbilityOrder);
        EXPECT_TRUE(std::equal(std::begin(list), std::end(list), std::begin(c.sorted)))
            << list[0] << " " << list[1] << " " << list[2] << " " << list[3];
    }
    const u16 last = 1999, other = 1002;
    EXPECT_GT(CompareAbilityOrder(&last, &other), 0);
    EXPECT_LT(CompareAbilityOrder(&other, &last), 0);
    EXPECT_EQ(CompareAbilityOrder(&last, &last), 0);
}
