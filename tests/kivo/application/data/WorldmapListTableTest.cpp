// The world map's location lists in the small system table: look-ups by location, the
// location's progress variable, and nothing left to write into once the game state is cleared.
#include "kivo/application/data/WorldmapListTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ov/memory/Memory.h"
#include "writers/ArcBytes.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

class WorldmapListTableTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(40, kivo::tools::byteVariable(9));
        LoadVariables(vars);
        std::memset(GameFlagWorkStore().bytes, 0, GameFlagWorkStore().size);
    }
    void TearDown() override {
        FreeWorldmapListTable();
        if (Kivo::Framework::g_saveLoadManager == saves.get()) Kivo::Framework::g_saveLoadManager = nullptr;
        saves.reset();
        if (menus) Kivo::Framework::ShutdownMenuSystem();
        // What a case that stopped short of the clear left behind.
        g_eventActorTable.InitSlots();
        ResetBattleState();
        g_eventDataManager.Release();
        ClearWorldmapRecord();
        GameDataTest::TearDown();
    }
    static void Hold(const Bytes& bytes) {
        auto* data = static_cast<u8*>(Ov::Memory::Allocate(bytes.size() + 1, 16, Ov::Memory::MS_STAGE, "test", 0));
        std::memcpy(data, bytes.data(), bytes.size());
        ASSERT_TRUE(g_smallSystemTable.Adopt(data, bytes.size()));
    }
    std::unique_ptr<Kivo::Framework::SaveLoadManager> saves;
    bool menus = false;

    // Locations 0-2 (rows 1-3); location 1's variable is 40, the others have none. Location 0
    // has two lists of the same id, location 2 none.
    static Bytes Table() {
        kivo::tools::SubTableWriter locations(4), first(8), second(8), ofOne(8);
        locations.ensureRows(4);
        locations.setU16(2, 2, 40);
        first.ensureRows(3);
        for (u32 r = 0; r < 3; ++r)
            first.setU32(r, 0, 100 + r);
        second.setU32(0, 0, 999);
        ofOne.setU32(0, 0, 7);
        return kivo::tools::keyedPack(
            {{0, locations.build()}, {101, first.build()}, {201, ofOne.build()}, {101, second.build()}});
    }
};

TEST_F(WorldmapListTableTest, ALocationsListIsTheFirstWithItsId) {
    Hold(Table());
    EXPECT_EQ(GetWorldmapListRowCount(0), 3);
    ASSERT_NE(FindWorldmapListRow(0, 2), nullptr);
    EXPECT_EQ(loadLE32(FindWorldmapListRow(0, 2)), 102u);
    EXPECT_EQ(GetWorldmapListRowCount(1), 1);
    EXPECT_EQ(loadLE32(FindWorldmapListRow(1, 0)), 7u);
    // No list, a row past the count, a negative row.
    EXPECT_EQ(GetWorldmapListRowCount(2), 0);
    EXPECT_EQ(FindWorldmapListRow(2, 0), nullptr);
    EXPECT_EQ(FindWorldmapListRow(0, 3), nullptr);
    EXPECT_EQ(FindWorldmapListRow(1, -1), nullptr);
}

TEST_F(WorldmapListTableTest, ARowOutsideTheFileIsNoRow) {
    Bytes bytes = Table();
    // Location 1's list claims its rows start far past the end of the file.
    const u32 list = loadLE32(bytes.data() + 8 + 4 * 2);
    kivo::tools::putU32(bytes, list + 8, 0x7FFFFF00u);
    Hold(bytes);
    EXPECT_EQ(GetWorldmapListRowCount(1), 1);
    EXPECT_EQ(FindWorldmapListRow(1, 0), nullptr);
}

TEST_F(WorldmapListTableTest, ARowCutByTheFilesEndIsNoRowOfThatWidth) {
    Bytes bytes = Table();
    // Location 1's only row starts four bytes before the end of the file.
    const u32 list = loadLE32(bytes.data() + 8 + 4 * 2);
    kivo::tools::putU32(bytes, list + 8, static_cast<u32>(bytes.size() - 4 - list));
    Hold(bytes);
    EXPECT_NE(FindWorldmapListRow(1, 0), nullptr);
    EXPECT_NE(FindWorldmapListRow(1, 0, 4), nullptr);
    EXPECT_EQ(FindWorldmapListRow(1, 0, 5), nullptr);
}

TEST_F(WorldmapListTableTest, OnlyALocationWithAVariableIsWrittenAndNothingAfterTheClear) {
    Hold(Table());
    SetLocationVariable(1, 5); // location 0: no variable
    SetLocationVariable(7, 5); // no such row
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 40), 0);
    SetLocationVariable(2, 5);
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 40), 5);
    ClearGameStateData();
    EXPECT_FALSE(g_smallSystemTable.IsLoaded());
    EXPECT_FALSE(g_smallSystemTable.FirstTable().present());
    // The clear also lets the event data, and with it the variable tables, go: the store's
    // bytes are compared instead.
    const std::vector<u8> before(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size);
    SetLocationVariable(2, 9);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), GameFlagWorkStore().bytes));
    EXPECT_EQ(FindWorldmapListRow(0, 0), nullptr);
    EXPECT_EQ(GetWorldmapListRowCount(0), 0);
}

// Each record the game-state clear owns is filled, then found empty.
TEST_F(WorldmapListTableTest, TheClearEmptiesEveryRecordItOwns) {
    using Kivo::Framework::SaveLoadManager;
    Kivo::Framework::InitMenuSystem();
    menus = true;
    ASSERT_NE(SneakInMenu::Create(), nullptr);
    saves = std::make_unique<SaveLoadManager>();
    Kivo::Framework::g_saveLoadManager = saves.get();
    saves->Install(new SaveLoadManager::DeleteOp);
    saves->state = SaveLoadManager::StateError;
    saves->resultCode = 7;
    saves->resultDetail = 9;
    saves->resultKind = 3;
    g_worldmapCameraByte = g_worldmapKeepMusic = g_worldmapAutosaveOnNextOpen = g_worldmapLeaveToEvent = 1;
    g_worldmapRememberedZoom = 2.0f;
    g_minimapLayers[1].position[0] = 90.0f;
    EventActorSlot& actor = g_eventActorTable.slots[5];
    actor.handle = 12;
    actor.kind = EventActorObject;
    BattleStateSlot& slot = g_battleStateSlots[3];
    slot = {1, Ov::Memory::Allocate(64, 16, Ov::Memory::MS_STAGE, "test", 0), 64, 9, 2};
    auto* common = static_cast<u8*>(Ov::Memory::Allocate(16, 16, Ov::Memory::MS_STAGE, "test", 0));
    g_eventDataManager.commonData = common;
    g_eventDataManager.commonBlocks[0] = {common, 16};
    Hold(Table());

    ClearGameStateData();

    EXPECT_EQ(g_sneakInMenu, nullptr);
    EXPECT_EQ(saves->Current(), nullptr);
    EXPECT_EQ(saves->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(saves->resultCode, 0u);
    EXPECT_EQ(saves->resultDetail, 0u);
    EXPECT_EQ(saves->resultKind, 0u);
    EXPECT_EQ(g_worldmapCameraByte | g_worldmapKeepMusic | g_worldmapAutosaveOnNextOpen | g_worldmapLeaveToEvent, 0);
    EXPECT_EQ(g_worldmapRememberedZoom, 0.0f);
    EXPECT_EQ(g_minimapLayers[1].position[0], g_minimapLayers[1].defaultPosition[0]);
    EXPECT_EQ(actor.handle, -1);
    EXPECT_EQ(actor.kind, EventActorFree);
    EXPECT_EQ(slot.buffer, nullptr);
    EXPECT_EQ(slot.id, -1);
    EXPECT_EQ(g_eventDataManager.commonData, nullptr);
    EXPECT_FALSE(g_eventDataManager.CommonBlock(0));
    EXPECT_FALSE(g_smallSystemTable.IsLoaded());
}

} // namespace
