#include "kivo/application/data/WorldmapListTable.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/hud/UnitSpeechWindow.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/SaveLoadManager.h"

namespace Kivo::Application {

namespace {

constexpr u32 LocationVariableAt = 2;

// Location a's list; absent without a table.
DataTable ListOf(int a) {
    return g_smallSystemTable.IsLoaded() ? g_smallSystemTable.FindTableOf(a) : DataTable{};
}

// The battle's counter window is the one window a battle global holds on its own; the
// battle root destroys it at its end, a game torn down inside a battle leaves it here.
void DestroyBattleLayerWindow() {
    if (g_sneakInMenu == nullptr) return;
    Framework::MenuWindow::Destroy(g_sneakInMenu);
    // A window Destroy only closed is gone from the global all the same.
    g_sneakInMenu = nullptr;
}

// The one save or load request: its operation deleted (cancelled when still queued), state and
// results cleared.
void ResetSaveLoadRecord() {
    Framework::SaveLoadManager* manager = Framework::g_saveLoadManager;
    if (manager == nullptr) return;
    manager->ClearOperation();
    manager->resultCode = 0;
    manager->resultDetail = 0;
    manager->resultKind = 0;
}

} // namespace

void ClearWorldmapRecord() {
    g_worldmapCameraByte = 0;
    g_worldmapKeepMusic = 0;
    g_worldmapAutosaveOnNextOpen = 0;
    g_worldmapLeaveToEvent = 0;
    g_worldmapRememberedZoom = 0.0f;
    ResetMinimap();
    ResetMinimapLayers();
}

void LoadWorldmapListTable() {
    LoadSmallSystemTable();
}

const u8* FindWorldmapListRow(int a, int row, u32 width) {
    const DataTable list = ListOf(a);
    if (!list.present() || row < 0 || row >= list.Count()) return nullptr;
    const DataRow r = list.Row(row);
    return r.valid() && r.available() >= width ? r.data() : nullptr;
}

i32 GetWorldmapListRowCount(int a) {
    const DataTable list = ListOf(a);
    return list.present() ? list.Count() : 0;
}

void SetLocationVariable(int r, int value) {
    if (!g_smallSystemTable.IsLoaded()) return;
    const DataTable locations = g_smallSystemTable.FirstTable();
    if (r < 0 || r >= locations.Count()) return;
    const u16 id = locations.Row(r).U16(LocationVariableAt);
    if (id != 0) SetVariable(GameFlagWorkStore(), id, value);
}

void FreeWorldmapListTable() {
    ReleaseSmallSystemTable();
}

void ClearGameStateData() {
    g_flagScriptSystem.Reset();
    DestroyBattleLayerWindow();
    ResetSaveLoadRecord();
    ClearWorldmapRecord();
    // The battle's message windows: those the speaking units hold.
    CloseSpeakerWindows();
    // The common menus keep nothing per game: their step clears nothing.
    g_eventActorTable.Shutdown();
    ResetEventSoundTable();
    // The battle's display slots: palette handles given back, buffers freed.
    ResetBattleState();
    g_eventDataManager.Release();
    FreeWorldmapListTable();
    // The host's platform layer holds no buffer of its own past this point: the file layer's
    // blocks go with the file system.
}

} // namespace Kivo::Application
