// The world-map manager's areas: which area the party is in, the area's variant rows and
// base-point records from the world-map data pack, the story variables that show base points
// and open routes, and the area set-up with its reveals.
#include <algorithm>
#include <cstring>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "nn/diag/Log.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"

namespace Kivo::Application {

namespace WB = WorldmapBytes;

namespace {

constexpr u32 AreaVariableAt = 2;
constexpr u32 VariantRowBytes = 16;
constexpr u32 BasePointRecordBytes = 14;
// Minimap table states of a base point's state variable (seen, reached, visited).
constexpr i32 TableStates[3] = {2, 1, 3};

u16 Load16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}

FlagStore Store() {
    return g_gameFlagWork.flags.View();
}

// A variable of the world-map space (`world`) or of the game space; row 0 is none and reads 0.
int ReadVar(bool world, u16 row) {
    if (row == 0) return 0;
    return world ? ReadShortVariableAt(Store(), GetShortVariableDescriptor(row)) : GetVariable(Store(), row);
}

void WriteVar(bool world, u16 row, int value) {
    if (row == 0) return;
    if (world)
        WriteShortVariableAt(Store(), GetShortVariableDescriptor(row), value);
    else
        SetVariable(Store(), row, value);
}

// The descriptor kind of a world-map variable: 1 bit, 2 nibble, 3 byte; others are unknown.
u32 KindOf(u16 row) {
    return row == 0 ? 0 : GetShortVariableDescriptor(row) & 0xF;
}

u16 RouteEnd(const u8* route, int end) {
    return Load16(route + (end == 0 ? 0 : 2));
}

} // namespace

int WorldmapManager::AreaQuery() const {
    const DataTable areas = g_smallSystemTable.FirstTable();
    for (i32 i = 0; i < StoredRows(areas); ++i) {
        const u16 variable = areas.Row(i).U16(AreaVariableAt);
        if (variable != 0 && GetVariable(Store(), variable) != 0) return i - 1;
    }
    return -1;
}

int WorldmapManager::AreaVariant(int area) const {
    const DataTable areas = g_smallSystemTable.FirstTable();
    const u16 variable = areas.Row(area + 1).U16(AreaVariableAt);
    return area + 1 < StoredRows(areas) && variable != 0 ? GetVariable(Store(), variable) : 0;
}

void WorldmapManager::SetAreaVariable(int row, int value) {
    SetLocationVariable(row, value);
}

void WorldmapManager::LeaveArea() {
    if (currentArea >= 0) SetLocationVariable(currentArea + 1, 0);
}

const u8* WorldmapManager::VariantRows(int area, int* count) const {
    const int v = AreaVariant(area);
    if (v < 1) return nullptr;
    *count = 0;
    const i32 rows = GetWorldmapListRowCount(area);
    const u8* first = nullptr;
    for (i32 i = 0; i < rows; ++i) {
        const u8* r = FindWorldmapListRow(area, i, VariantRowBytes);
        if (r == nullptr) break;
        const u8 value = r[0];
        if (first == nullptr) {
            if (value == v) {
                first = r;
                *count = 1;
            }
            continue;
        }
        // Rows of value 0 inside a run belong to it.
        if (value != 0 && value != v) break;
        ++*count;
    }
    return first;
}

DataTable WorldmapManager::BasePointTable(int area) const {
    return g_smallSystemTable.IsLoaded() ? g_smallSystemTable.FindEntry(static_cast<u32>(area * 100 + 100))
                                         : DataTable{};
}

const u8* WorldmapManager::VariantRowOf(u16 key, bool route) const {
    if (variantRows == nullptr) return nullptr;
    // The run's rows are contiguous in the area's list, from the row VariantRows found.
    const i32 rows = GetWorldmapListRowCount(currentArea);
    i32 first = 0;
    while (first < rows && FindWorldmapListRow(currentArea, first, VariantRowBytes) != variantRows) ++first;
    for (i32 i = first; i < rows && i < first + variantCount; ++i) {
        const u8* r = FindWorldmapListRow(currentArea, i, VariantRowBytes);
        if (r == nullptr) break;
        if ((r[1] != 0) == route && Load16(r + 2) == key) return r;
    }
    return nullptr;
}

const u8* WorldmapManager::BasePointRecordOf(u16 id) const {
    const DataTable table = BasePointTable(currentArea);
    for (i32 i = 0; id != 0 && i < StoredRows(table); ++i) {
        const DataRow r = table.Row(i);
        if (r.available() >= BasePointRecordBytes && r.U16(12) == id) return r.data();
    }
    return nullptr;
}

bool WorldmapManager::IsRouteOpen(int route) const {
    const u8* v = VariantRowOf(static_cast<u16>(route), true);
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (v == nullptr || m == nullptr || route <= 0 || static_cast<u32>(route) >= m->minimapRouteBase.rows) return false;
    const u8* row = m->minimapRouteBase.Row(static_cast<u32>(route));
    return v[14] != 0 ? ReadVar(true, Load16(row + 4)) != 0 : ReadVar(false, Load16(row + 6)) != 0;
}

void WorldmapManager::ApplyVariant() {
    const DataTable table = BasePointTable(currentArea);
    for (i32 i = 0; i < StoredRows(table); ++i) {
        const DataRow r = table.Row(i);
        if (r.available() < BasePointRecordBytes || r.U16(12) == 0) continue;
        const u8* v = VariantRowOf(r.U16(12), false);
        if (v == nullptr || v[14] == 0) continue;
        const u8 s = v[15];
        const u16 shown = r.U16(0), state = r.U16(2);
        if (s == 0) {
            WriteVar(true, shown, 0);
            continue;
        }
        WriteVar(true, shown, 1);
        const u32 kind = KindOf(state);
        WriteVar(true, state, kind == 1 ? (s == 1 ? 0 : 1) : kind == 2 ? (s - 1) & 15 : s - 1);
    }
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    for (u32 k = 1; m != nullptr && k < m->minimapRouteBase.rows; ++k) {
        const u8* row = m->minimapRouteBase.Row(k);
        if (RouteEnd(row, 0) == 0) continue;
        const u8* v = VariantRowOf(static_cast<u16>(k), true);
        if (v == nullptr || v[14] == 0) continue;
        const u16 open = Load16(row + 4);
        const u32 kind = KindOf(open);
        // A variable of an unknown kind counts as set and is left alone.
        if (kind < 1 || kind > 3) continue;
        if (v[15] != 0 || ReadVar(true, open) == 0) WriteVar(true, open, 1);
    }
}

void WorldmapManager::FarReveal(int route, u16 far) {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr) return;
    const u8* row = m->minimapRouteBase.Row(static_cast<u32>(route));
    const u8* v = VariantRowOf(static_cast<u16>(route), true);
    if (v != nullptr && v[14] != 0 && ReadVar(true, Load16(row + 4)) == 0) WriteVar(true, Load16(row + 4), 1);
    const u8* record = BasePointRecordOf(far);
    const u8* fv = VariantRowOf(far, false);
    if (record == nullptr || fv == nullptr || fv[14] == 0 || ReadVar(true, Load16(record)) != 0) return;
    WriteVar(true, Load16(record), 1);
    WriteVar(true, Load16(record + 2), 0);
}

void WorldmapManager::ArrivalReveal(int route, u16 reached, u16 target) {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr) return;
    const u8* row = m->minimapRouteBase.Row(static_cast<u32>(route));
    const u8* v = VariantRowOf(static_cast<u16>(route), true);
    if (v != nullptr && v[14] != 0 && ReadVar(true, Load16(row + 4)) == 0) WriteVar(true, Load16(row + 4), 1);
    if (target == 0 || std::find(revealed, revealed + revealedCount, target) != revealed + revealedCount) return;
    const u8* record = BasePointRecordOf(target);
    const u8* tv = VariantRowOf(target, false);
    if (record == nullptr || tv == nullptr || tv[14] == 0) return;
    const u16 shown = Load16(record), state = Load16(record + 2);
    bool append = false;
    if (ReadVar(true, shown) != 0) {
        const u32 kind = KindOf(state);
        if (kind < 1 || kind > 3) {
            append = true;
        } else if (ReadVar(true, state) == 0) {
            WriteVar(true, state, 1);
            append = true;
        }
    } else {
        WriteVar(true, shown, 1);
        WriteVar(true, state, 1);
        append = true;
    }
    if (append) {
        if (revealedCount >= MaxRevealed) {
            nn::diag::LogVerbose(0, "kivo: world map: a reveal past %d base points records no more", MaxRevealed);
            return;
        }
        revealed[revealedCount++] = target;
    }
    for (u32 k = 1; k < m->minimapRouteBase.rows; ++k) {
        const u8* r = m->minimapRouteBase.Row(k);
        const u16 a = RouteEnd(r, 0), b = RouteEnd(r, 1);
        if (a == target && b != reached) FarReveal(static_cast<int>(k), b);
        if (b == target && a != reached) FarReveal(static_cast<int>(k), a);
    }
}

void WorldmapManager::AreaSetup() {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr) return;
    basePointCount = 0;
    variantCount = 0;
    variantRows = VariantRows(currentArea, &variantCount);
    const DataTable table = BasePointTable(currentArea);
    arrivalEvent = 0;
    if (g_eventSystemBytes.backFromEncyclopedia == 0) {
        if (WB::Byte(WB::AreaInitialised) == 0) {
            ApplyVariant();
            WB::SetByte(WB::AreaInitialised, 1);
        } else {
            const u16 here = WB::Word(WB::CurrentBasePoint);
            const u8* record = BasePointRecordOf(here);
            const u8* v = VariantRowOf(here, false);
            if (record != nullptr && v != nullptr && v[14] != 0 && ReadVar(true, Load16(record)) != 0 &&
                ReadVar(true, Load16(record + 2)) == 1) {
                WriteVar(true, Load16(record + 2), 2);
                revealedCount = 0;
                for (u32 k = 1; k < m->minimapRouteBase.rows; ++k) {
                    const u8* r = m->minimapRouteBase.Row(k);
                    if (RouteEnd(r, 0) == here) ArrivalReveal(static_cast<int>(k), here, RouteEnd(r, 1));
                    if (RouteEnd(r, 1) == here) ArrivalReveal(static_cast<int>(k), here, RouteEnd(r, 0));
                }
            }
            arrivalEvent = 1;
        }
    }
    g_eventSystemBytes.backFromEncyclopedia = 0;

    m->SetMinimapCount(static_cast<u32>(StoredRows(table)));
    const u32 count = m->MinimapCount();
    for (u32 i = 0; i < count; ++i) {
        PointRecordView{m->MinimapRecord(i)}.SetIndex(0);
        m->minimapStates[i] = 0;
    }
    for (u32 i = 0; i < count; ++i) {
        const DataRow r = table.Row(static_cast<i64>(i));
        const u16 id = r.U16(12);
        if (r.available() < BasePointRecordBytes || id == 0) continue;
        const u8* v = VariantRowOf(id, false);
        if (v == nullptr) continue;
        u8* out = m->MinimapRecord(i);
        const f32 x = static_cast<f32>(r.I16(8)), y = static_cast<f32>(r.I16(10));
        std::memcpy(out, &id, 2);
        std::memcpy(out + 2, v + 12, 2);
        std::memcpy(out + 4, &x, 4);
        std::memcpy(out + 8, &y, 4);
        const bool world = v[14] != 0;
        if (ReadVar(world, world ? r.U16(0) : r.U16(4)) == 0) continue;
        if (basePointCount < MaxBasePoints)
            basePoints[basePointCount++] = {r.data(), v, static_cast<i8>(i)};
        const int s = ReadVar(world, world ? r.U16(2) : r.U16(6));
        m->minimapStates[i] = s >= 0 && s < 3 ? TableStates[s] : 0;
    }
    u32 focus = m->army != nullptr ? m->army->currentBasePoint : 0;
    const u16 here = WB::Word(WB::CurrentBasePoint);
    for (i32 e = 0; here != 0 && e < basePointCount; ++e)
        if (Load16(basePoints[e].record + 12) == here) focus = static_cast<u32>(basePoints[e].index);
    m->AreaRoutes(static_cast<int>(focus),
                  [](int route, void* self) { return static_cast<WorldmapManager*>(self)->IsRouteOpen(route); }, this);
    if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
    nn::diag::LogVerbose(0, "kivo: world map: area %d (variant %d): %d base points shown, %d variant rows, army on %u",
                         currentArea, AreaVariant(currentArea), basePointCount, variantCount, focus);
}

} // namespace Kivo::Application
