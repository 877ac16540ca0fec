#include "kivo/application/battle/MapSwitches.h"

#include <atomic>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/platform/BgAnimations.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SwitchSnapshot g_switchSnapshot;

namespace {

// Scene modes 7 and 9 keep the switches of their own map in the scene's local bits.
bool IsLocal(const SwitchRow& row) {
    const SceneState& s = g_sceneState;
    return (s.sceneMode == 7 || s.sceneMode == 9) && row.localMapId() == static_cast<i16>(s.currentMap);
}

std::atomic_ref<u8> LocalByte(u16 bit) {
    return std::atomic_ref<u8>(g_sceneState.localSwitchBits[(bit >> 3) % sizeof g_sceneState.localSwitchBits]);
}

int AnimationId(int index) {
    const std::vector<u8>& t = g_mapActivation.animationIndex;
    if (index <= 0 || static_cast<u64>(index) >= t.size()) return -1;
    return t[static_cast<u64>(index)];
}

} // namespace

DataTable SwitchTable() {
    return g_eventDataManager.CommonTable(SwitchTableBlock);
}

SwitchRow GetSwitchRow(int index) {
    const DataTable t = SwitchTable();
    if (index < 0 || index >= t.Count() || !t.RowsInside()) return {};
    return {t.Row(index)};
}

int ReadSwitchFlag(const SwitchRow& row) {
    if (IsLocal(row)) {
        const u16 bit = row.localBit();
        return (LocalByte(bit).load() >> (bit & 7)) & 1;
    }
    return GetVariable(GameFlagWorkStore(), row.flag());
}

void WriteSwitchFlag(const SwitchRow& row, int value) {
    if (IsLocal(row)) {
        const u16 bit = row.localBit();
        const u8 mask = static_cast<u8>(1u << (bit & 7));
        if (value != 0)
            LocalByte(bit).fetch_or(mask);
        else
            LocalByte(bit).fetch_and(static_cast<u8>(~mask));
    } else {
        SetVariable(GameFlagWorkStore(), row.flag(), value);
    }
    SetVariable(GameFlagWorkStore(), row.mirrorFlag(), value);
}

void SaveSwitchFlags() {
    SwitchSnapshot& s = g_switchSnapshot;
    for (int i = 0; i < s.count && i < SwitchSnapshot::Capacity; ++i)
        s.values[i] = ReadSwitchFlag(GetSwitchRow(s.rows[i]));
    s.saved = 1;
}

void RestoreSwitchFlags() {
    SwitchSnapshot& s = g_switchSnapshot;
    if (s.saved != 1) return;
    for (int i = 0; i < s.count && i < SwitchSnapshot::Capacity; ++i)
        WriteSwitchFlag(GetSwitchRow(s.rows[i]), s.values[i]);
    s.saved = 0;
    RefreshSwitchAnimations(true);
}

void RefreshSwitchAnimations(bool instant) {
    const DataTable t = SwitchTable();
    // A damaged table (rows past its block, a stride of 0 under many rows) shows no switch.
    if (t.present() && !t.RowsInside()) {
        nn::diag::LogVerbose(0, "battle: the switch table's rows run past its block; no switch is shown");
        return;
    }
    const i32 map = g_bgLoadState.map.mapId;
    for (i32 i = 0; i < t.Count(); ++i) {
        const SwitchRow row{t.Row(i)};
        if (row.mapId() != map || row.enabled() == 0) continue;
        const int v = ReadSwitchFlag(row);
        if (row.animStop() != 0) StopMapAnimation(AnimationId(row.animStop()));
        const u8 index = v != 0 ? (instant ? row.animOnInstant() : row.animStop()) : row.animOff();
        if (index != 0) StartMapAnimation(AnimationId(index));
        nn::diag::LogVerbose(1, "battle: switch %d of map %d is %s: animation index %u starts", i, map,
                             v != 0 ? "on" : "off", unsigned(index));
    }
}

int FindMapSwitchOfAnimation(int index) {
    const DataTable t = SwitchTable();
    if (index <= 0 || !t.RowsInside()) return -1;
    const i32 map = g_bgLoadState.map.mapId;
    for (i32 i = 0; i < t.Count(); ++i) {
        const SwitchRow row{t.Row(i)};
        if (row.mapId() == map && row.enabled() != 0 && row.animStop() == index) return static_cast<int>(i);
    }
    return -1;
}

void StartMapAnimation(int id) {
    if (id < 0 || Kivo::Platform::CurrentMap == nullptr) return;
    Kivo::Platform::CurrentMap->SetEventMapObjectTrigger(id);
}

void StopMapAnimation(int id) {
    if (id < 0 || Kivo::Platform::CurrentMap == nullptr) return;
    for (auto& part : Kivo::Platform::CurrentMap->parts)
        if (part->Id() == id) part->step = nullptr;
}

void StartMapAnimationByIndex(int index) {
    StartMapAnimation(AnimationId(index));
}

namespace {

Kivo::Platform::BgResourceProxy* TileMap() {
    Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    return map != nullptr && map->loaded && map->width != 0 && map->depth != 0 ? map : nullptr;
}

// Clamped from below as well: a negative index would read before the cell tables.
int ClampCell(int v, int size) {
    return v < 0 ? 0 : v > size - 1 ? size - 1 : v;
}

} // namespace

void SetCellTileState(int x, int y, int state) {
    Kivo::Platform::BgResourceProxy* map = TileMap();
    if (map == nullptr || (state != 0 && state != 1)) {
        return;
    }
    const int cx = ClampCell(x, map->width), cy = ClampCell(y, map->depth);
    const bool moved = state == 1 ? map->SwitchCellKind(cx, cy) : map->RestoreCellKind(cx, cy);
    if (moved) {
        nn::diag::LogVerbose(1, "battle: cell (%d, %d) shows its %s tile", cx, cy, state == 1 ? "alternate" : "normal");
    }
}

void ApplyTileStates(const u8* bits) {
    Kivo::Platform::BgResourceProxy* map = TileMap();
    if (map == nullptr || bits == nullptr) {
        return;
    }
    const int cells = map->width * map->depth;
    for (int i = 0; i < cells; ++i) {
        const int x = i % map->width, y = i / map->width;
        const bool want = ((bits[i / 8] >> (i % 8)) & 1) != 0;
        const bool shown = map->switchedCells[static_cast<size_t>(y * Kivo::Platform::BgResourceProxy::GridSize + x)];
        if (want != shown) {
            SetCellTileState(x, y, shown ? 0 : 1);
        }
    }
}

bool CellHasSwitchTile(int x, int y) {
    Kivo::Platform::BgResourceProxy* map = TileMap();
    return map != nullptr && map->HasAlternateKind(ClampCell(x, map->width), ClampCell(y, map->depth));
}

} // namespace Kivo::Application
