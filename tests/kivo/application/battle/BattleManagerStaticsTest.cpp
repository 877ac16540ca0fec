#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleManagerStatics.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/save/GameImage.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;

namespace {

void FillSlots(CUSTOM_ITEM_SLOT* slots, u8 byte) {
    std::memset(static_cast<void*>(slots), byte, sizeof(CUSTOM_ITEM_SLOT) * CustomItemSlots);
}

TEST(BattleManagerStaticsTest, ClearingItemSlotNamesKeepsWhatIsInUseAndTheRestOfEachSlot) {
    CUSTOM_ITEM_SLOT slots[CustomItemSlots];
    FillSlots(slots, 0xA5);
    slots[3].inUse = 1;
    slots[84].inUse = 0;
    ClearItemSlotNames(slots);

    for (u32 i = 0; i < CustomItemSlots; ++i) {
        const CUSTOM_ITEM_SLOT& s = slots[i];
        for (u32 b = 0; b < 57; ++b)
            ASSERT_EQ(s.name.text[b], 0) << "slot " << i << " byte " << b;
        EXPECT_EQ(s.name.defaultNameId, 0u);
        EXPECT_EQ(s.name.languageTag, 0u);
        EXPECT_EQ(s.byte1, 0xA5);
        EXPECT_EQ(s.name.reserved, 0xA5);
        for (u8 r : s.rest)
            ASSERT_EQ(r, 0xA5);
    }
    EXPECT_EQ(slots[3].inUse, 1);
    EXPECT_EQ(slots[84].inUse, 0);
    EXPECT_EQ(slots[0].inUse, 0xA5);
}

TEST(BattleManagerStaticsTest, TheAlphaFollowsTheMenuDataPercentOnlyWhileTheMenuDataIsLoaded) {
    struct Case {
        bool loaded;
        u32 row63;
        u8 alpha;
    };
    const Case cases[] = {
        {false, 50, 255}, {true, 50, 127}, {true, 100, 255}, {true, 0, 0}, {true, 1, 2}, {true, 99, 252},
    };
    for (const Case& c : cases) {
        std::vector<u8> file;
        if (c.loaded) {
            kivo::tools::MenuDataWriter w;
            w.setConstant(63, c.row63);
            file = w.build();
            file.push_back(0);
            MenuDataManager::Install(file.data(), file.size() - 1);
        }
        AlphaRecord record{1, 0x12345678u, 9};
        ResetAlphaRecord(record);
        EXPECT_EQ(record.flag, 0) << c.row63;
        EXPECT_EQ(record.value, 0u) << c.row63;
        EXPECT_EQ(record.alpha, c.alpha) << "loaded " << c.loaded << ", row 63 " << c.row63;
        MenuDataManager::Release();
    }
    AlphaRecord record{1, 7, 0};
    InitAlphaRecord(record);
    EXPECT_EQ(record.alpha, 255);
}

// Every slot of a dirty ring comes back empty with both markers -1; an item keeps its id and
// loses its value, and the byte after the ring and the spare record are cleared too.
TEST(BattleManagerStaticsTest, ClearingTheSnapshotRingEmptiesEverySlotAndKeepsTheItemIds) {
    auto ring = std::make_unique<BattleSnapshotRing>();
    std::memset(static_cast<void*>(ring.get()), 0x5C, sizeof *ring);
    ClearSnapshotRing(*ring);
    EXPECT_EQ(ring->head, 0u);
    EXPECT_EQ(ring->after, 0);
    auto checkRecord = [](const BattleSnapshotRecord& r, const char* what) {
        for (const BattleSnapshotRecord::Unit& u : r.units) {
            ASSERT_EQ(u.word, 0u) << what;
            ASSERT_EQ(u.flag, 0) << what;
            for (u64 w : u.words)
                ASSERT_EQ(w, 0u) << what;
        }
        for (const BattleSnapshotRecord::Pair& p : r.listD)
            ASSERT_EQ(p.first | p.second, 0u) << what;
        EXPECT_EQ(r.stock.itemCount[760], 0) << what;
        EXPECT_EQ(r.stock.instanceOwned[10], 0) << what;
        EXPECT_EQ(r.word | r.closing, 0u) << what;
        EXPECT_EQ(r.items[74][5].id, 0x5C5C) << what;
        EXPECT_EQ(r.items[74][5].value, 0) << what;
    };
    for (const BattleSnapshotRing::Slot& slot : ring->slots) {
        for (u8 f : slot.flags)
            ASSERT_EQ(f, 0);
        EXPECT_EQ(slot.word, 0u);
        EXPECT_EQ(slot.first, -1);
        EXPECT_EQ(slot.next, 0u);
        EXPECT_EQ(slot.second, -1);
        checkRecord(slot.snapshot, "slot");
    }
    checkRecord(ring->spare, "spare");
}

// The static initialisers' values, restored over records that a game left dirty.
TEST(BattleManagerStaticsTest, TheProgramStartValuesLeaveTheManagerUnsetAndTheRecordsWithoutNames) {
    g_battleManager.Finalize();
    g_battleManager.DestroyBattles();
    BattleManager& m = g_battleManager;
    m.savedStateFlag = 1;
    m.randomSeed = 77;
    m.route[7][1] = 5;
    m.colourPanel.colors[0] = 0;
    m.alphaRecord = AlphaRecord{1, 5, 9};
    m.snapshotRing.slots[31].first = 4;
    m.snapshotRing.slots[31].snapshot.units[29].words[3] = 8;
    g_mapAmbience.state = 2;
    g_mapAmbience.type = 4;
    BATTLE_SAVE_PART* battle = GetGameImageState().battle;
    ASSERT_NE(battle, nullptr);
    FillSlots(battle->itemSlots, 0x41);
    FillSlots(g_entryManager.army.customSlots, 0x42);
    g_entryManager.count = 3;

    InitBattleManagerStatics();
    InitEntryManagerStatics();

    EXPECT_EQ(m.setUp, 0);
    EXPECT_EQ(m.battles, nullptr);
    EXPECT_EQ(m.current, 0);
    EXPECT_EQ(m.savedStateFlag, 0);
    EXPECT_EQ(m.randomSeed, 0u);
    EXPECT_EQ(m.route[7][1], 0u);
    EXPECT_EQ(m.colourPanel.colors[0], 0xFF808080u);
    // No menu data is loaded before the game main: the reset leaves the alpha opaque.
    EXPECT_EQ(m.alphaRecord.alpha, 255);
    EXPECT_EQ(m.alphaRecord.flag, 0);
    EXPECT_EQ(m.snapshotRing.slots[31].first, -1);
    EXPECT_EQ(m.snapshotRing.slots[31].snapshot.units[29].words[3], 0u);
    EXPECT_EQ(g_mapAmbience.state, 0u);
    EXPECT_EQ(g_mapAmbience.type, 0);
    EXPECT_EQ(battle->itemSlots[10].name.text[0], 0);
    EXPECT_EQ(battle->itemSlots[10].inUse, 0x41);
    EXPECT_EQ(g_entryManager.army.customSlots[84].name.defaultNameId, 0u);
    EXPECT_EQ(g_entryManager.count, 0);
    // Unset, the manager's update and teardown do nothing.
    m.Update();
    m.Finalize();
    EXPECT_EQ(m.battles, nullptr);
    std::memset(static_cast<void*>(battle->itemSlots), 0, sizeof battle->itemSlots);
    std::memset(static_cast<void*>(g_entryManager.army.customSlots), 0, sizeof g_entryManager.army.customSlots);
}

} // namespace
