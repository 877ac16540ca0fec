#include "kivo/application/battle/StageChangeUnits.h"

#include <algorithm>

#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/DropItems.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr u8 PlayerSide = 1;
constexpr int FormationPositions = 12;
} // namespace

const u8* FindStageChangeEntry(const ENTRY_MANAGER& entries) {
    for (i32 i = 0; i < entries.Count(); ++i) {
        const u8* e = entries.Record(i);
        if (e != nullptr && e[EntryRecordColumn::group] == StageChangeEntryGroup) return e;
    }
    return nullptr;
}

UNIT* AddEntryUnit(const u8* entry, Battle& battle, int flags, const u8* level) {
    if (entry == nullptr) return nullptr;
    UNIT_PARAM param;
    // Names and stat 10 draw from a copy of the battle's state, so the growth draws stay as the
    // record alone decides them.
    u32 drawRandom = battle.random;
    if (!MakeEntryUnitParam(param, entry, nullptr, level, &drawRandom, &battle.random)) return nullptr;
    const PackedCell cell{entry[EntryRecordColumn::x], entry[EntryRecordColumn::y]};
    const u8 number = static_cast<u8>(std::min<u32>(battle.unitCounter + 1, 255));
    UNIT* unit = AddBattleUnit(battle.units, param, cell, entry[EntryRecordColumn::facing], flags, number);
    if (unit == nullptr) return nullptr;
    ++battle.unitCounter;
    const i8 r = unit->param.rosterIndex;
    const u8 side = unit->param.side;
    if (r >= 0 && r < static_cast<i8>(ArmyRosterSlots) && side < 5)
        battle.sides[side].rosterBits[r >> 3] =
            static_cast<u8>(battle.sides[side].rosterBits[r >> 3] | (1u << (r & 7)));
    return unit;
}

u32 PlaceMapCellItems(Battle& battle) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr) return 0;
    u32 laid = 0;
    const int width = battle.mapSize & 0xFF;
    const int depth = battle.mapSize >> 8;
    for (int y = 0; y < depth; ++y)
        for (int x = 0; x < width; ++x) {
            const i32 count = map->GetCellItemCount(x, y);
            if (count <= 0) continue;
            const PackedCell cell{static_cast<u16>(x), static_cast<u16>(y)};
            const i32 id = map->GetCellItemId(x, y);
            if (DropItems::Drop(battle, cell, static_cast<u16>(id), static_cast<u8>(std::min(count, 255))) < 0)
                continue;
            ++laid;
            if (battle.index == 0)
                nn::diag::LogVerbose(1, "kivo: the map lays item %d x%d on cell (%d, %d)", id, count, x, y);
        }
    return laid;
}

u32 PlaceFormationUnits(Battle& battle, const int formation[12], PackedCell origin, u32 facing, u32* moved) {
    u32 held = 0;
    u32 n = 0;
    for (int k = 0; k < FormationPositions; ++k) {
        if (formation[k] < 0) continue;
        ++held;
        for (UNIT& u : battle.units) {
            if (u.inUse == 0 || u.param.side != PlayerSide || u.param.rosterIndex != formation[k]) continue;
            const PackedCell cell = FormationCell(origin, facing, static_cast<u32>(k));
            if (cell.x >= (battle.mapSize & 0xFF) || cell.y >= (battle.mapSize >> 8)) break;
            u.SetGridPosition(cell);
            u.SetDirection(static_cast<u8>(facing & 3));
            ++n;
            break;
        }
    }
    if (moved != nullptr) *moved = n;
    return held;
}

void ReapplySquadPlacement(AiSquadRecord records[3]) {
    for (int i = 0; i < 3; ++i)
        InitSquadRecord(records[i], i + 1);
}

void BattleManager::Refresh() {
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return;
    RebuildUnitGrid(b->grid, *b);
    b->RateUnits();
    int units = 0, objects = 0, items = 0;
    for (const UNIT& u : b->units)
        units += u.inUse != 0 ? 1 : 0;
    for (const MAP_OBJECT& o : b->mapObjects)
        objects += o.inUse != 0 ? 1 : 0;
    for (const DROP_ITEM& d : b->dropItems)
        items += d.inUse != 0 ? 1 : 0;
    nn::diag::LogVerbose(1, "kivo: battle refreshed on the new map: %d units, %d map objects, %d drop items", units,
                         objects, items);
}

} // namespace Kivo::Application
