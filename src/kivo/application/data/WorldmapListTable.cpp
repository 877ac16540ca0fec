#include "kivo/application/data/WorldmapListTable.h"

#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/FlagScript.h"

namespace Kivo::Application {

namespace {

constexpr u32 LocationVariableAt = 2;

// Location a's list; absent without a table.
DataTable ListOf(int a) {
    return g_smallSystemTable.IsLoaded() ? g_smallSystemTable.FindTableOf(a) : DataTable{};
}

// Clear steps whose records have no owner in this program yet; each takes its owner's reset
// when that exists.
void DestroyBattleLayerWindow() {}
void ResetSaveLoadRecord() {}
void ResetBattleWindowRecord() {}
void ClearCommonMenus() {} // an empty step by design
void ResetSceneActors() {}
void ResetBattleRecord() {}
void FreePlatformBuffer() {}

} // namespace

void ClearWorldmapRecord() {}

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
    ResetBattleWindowRecord();
    ClearCommonMenus();
    ResetSceneActors();
    ResetEventSoundTable();
    ResetBattleRecord();
    FreeWorldmapListTable();
    FreePlatformBuffer();
}

} // namespace Kivo::Application
