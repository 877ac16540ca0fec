#include "kivo/application/battle/BattleSupport.h"

#include <algorithm>
#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/battle/cell/CellZones.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {
constexpr u32 TreasureTableEntry = 39;
} // namespace

PackedCell FormationCell(PackedCell origin, u32 facing, u32 n) {
    static constexpr i32 Dx[4] = {1, 0, -1, 0};
    static constexpr i32 Dy[4] = {0, 1, 0, -1};
    const u32 across = (facing + 3) % 4;
    const u32 back = (facing + 2) % 4;
    const i32 a = static_cast<i32>(n % 4);
    const i32 b = static_cast<i32>(n / 4);
    return PackedCell{static_cast<u16>(origin.SignedX() + Dx[across] * a + Dx[back] * b),
                      static_cast<u16>(origin.SignedY() + Dy[across] * a + Dy[back] * b)};
}

u32 GetPlacementIndex(u32 kind, u32 i) {
    static constexpr u8 Kind0[6] = {0, 1, 2, 3, 4, 5};
    static constexpr u8 Kind1[6] = {0, 1, 2, 6, 7, 8};
    if (i >= 6) return 0;
    if (kind == 0) return Kind0[i];
    if (kind == 1) return Kind1[i];
    return 0;
}

u16 PickTreasureValue(u8* used, const DataRow& treasureRow, const UNIT& unit, u32* random) {
    if (!treasureRow.valid()) return 0;
    if (used != nullptr) *used = 0;
    const i32 t = CalcEquipPercentParam(unit.param);
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    i32 tier = 0;
    if (t >= static_cast<i16>(data.Constant(161)))
        tier = 2;
    else if (t >= static_cast<i16>(data.Constant(162)))
        tier = 1;
    if (unit.param.HasStatusBit(21) && tier > 0) --tier;
    const u32 bits = random != nullptr ? BattleRandom(random) & 3 : 0;
    const u32 column = std::min<u32>(static_cast<u32>(tier) * 4 + bits, 11);
    return treasureRow.U16(2 * column);
}

i32 FindSpecialCell(const u8 enabled[6], const UNIT& unit, PackedCell cell, const Battle& battle, u16* value) {
    if (unit.param.side != 1 || (unit.param.flags & 0x20) != 0) return -1;
    for (u32 i = 0; i < SpecialCellCount; ++i) {
        const SpecialCell& s = battle.specialCells[i];
        if (enabled[i] == 0 || s.x != cell.x || s.y != cell.y) continue;
        if (s.check != 0) {
            bool covered = false;
            for (const DROP_ITEM& d : battle.dropItems)
                covered = covered || (d.inUse != 0 && d.covered != 0 && d.cell == cell);
            if (!covered) continue;
        }
        if (value != nullptr) *value = s.value;
        return static_cast<i32>(i);
    }
    return -1;
}

DataRow GetTreasureRow(u16 row) {
    return g_battleDataManager.Entry(TreasureTableEntry).RowOrFirst(row);
}

void CountUnitsBySide(u8 counts[256], const Battle& battle) {
    for (u32 i = 0; i < 256; ++i)
        counts[i] = 0;
    for (const UNIT& u : battle.units)
        if (IsUnitActive(&u) && counts[u.param.side] < 255) ++counts[u.param.side];
}

i32 FindSoleEnemy(const UNIT* units, bool marked) {
    i32 found = -1;
    for (i32 i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (u.inUse == 0 || u.param.withdrawn != 0 || u.param.side == 1) continue;
        if (marked && (u.param.flags & 0x80) == 0) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

u32 MarkRelatedSlots(const Battle& battle, const UNIT& unit) {
    u32 slots = 0;
    for (i32 i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = battle.units[i];
        if (IsUnitActive(&u) && GetUnitRelation(unit, u) == 1) slots |= 1u << i;
    }
    return slots;
}

u32 ListRelatedUnits(const Battle& battle, const UNIT& unit, u16* out) {
    const u32 slots = MarkRelatedSlots(battle, unit);
    u32 n = 0;
    for (u32 i = 0; i < BattleUnitCount; ++i)
        if ((slots >> i) & 1u) out[n++] = static_cast<u16>(i);
    return n;
}

u32 GetSectionValue(const DataTable& table, i64 row, u32 n) {
    if (n < 1 || n > 12 || row < 0 || row >= static_cast<i64>(static_cast<u32>(table.Count()))) return 0;
    return table.Row(row).U32(4 * (n - 1));
}

void DiffuseInfluence(InfluenceMaps& maps, f32 rate, f32 decay) {
    const f32* old = maps.grids[maps.current];
    maps.current ^= 1;
    f32* next = maps.grids[maps.current];
    const f32 k = std::exp(-decay);
    for (i32 y = 0; y < 32; ++y) {
        for (i32 x = 0; x < 32; ++x) {
            const f32 here = old[y * 32 + x];
            f32 best = 0.0f;
            const i32 nx[4] = {x - 1, x, x + 1, x};
            const i32 ny[4] = {y, y - 1, y, y + 1};
            for (int i = 0; i < 4; ++i) {
                if (nx[i] < 0 || ny[i] < 0 || nx[i] > 31 || ny[i] > 31) continue;
                const f32 v = old[ny[i] * 32 + nx[i]] * k;
                if ((best == 0.0f && v != 0.0f) || std::fabs(v) > std::fabs(best)) best = v;
            }
            next[y * 32 + x] = here + (best - here) * rate;
        }
    }
}

void UpdateObjectiveGauge(ObjectiveGauge& gauge, u32 type, i32 amount, const UNIT* unit, const u8* rule) {
    if (unit == nullptr || rule == nullptr || unit->param.side == 3) return;
    const u8 side = unit->param.side;
    const bool relevant = type == 1 || type == 4 || type == 8 || type == 44 || type == 64;
    switch (rule[27]) {
    case 2:
        if (relevant && side == 1) gauge.decided = 1;
        return;
    case 3:
        if (relevant && side == 2) gauge.decided = 1;
        return;
    case 4:
        if (relevant && gauge.decided == 0 && (side == 1 || side == 2)) {
            gauge.decided = 1;
            gauge.winnerSide = side;
        }
        return;
    case 5:
        break;
    default:
        return;
    }
    const UNIT_PARAM& p = unit->param;
    const DataTable statuses = g_battleDataManager.Entry(27);
    i64 change = 0;
    switch (type) {
    case 1:
        change = std::min<i64>(p.pool0, amount);
        break;
    case 2:
        change = -std::min<i64>(static_cast<i64>(p.derived[0]) - p.pool0, amount);
        break;
    case 4:
        change = std::min<i64>(p.pool1, amount);
        break;
    case 5:
        change = -std::min<i64>(static_cast<i64>(p.derived[1]) - p.pool1, amount);
        break;
    case 6:
        change = -static_cast<i64>(p.pool1);
        break;
    case 18:
    case 19: {
        const DataRow row = statuses.RowOrFirst(amount);
        const i64 sign = type == 18 ? 1 : -1;
        if (row.U8(10) != 0) change -= 10 * sign;
        if (row.U8(11) != 0) change += 10 * sign;
        break;
    }
    case 20:
    case 24:
        change = -10;
        break;
    case 23:
    case 41:
    case 44:
    case 64:
        change = 10;
        break;
    default:
        return;
    }
    if (side != 1) change = -change;
    gauge.value = static_cast<i32>(std::clamp<i64>(gauge.value + change, -9999, 9999));
}

u32 DesaturateColour(u32 c) {
    const i32 r = c & 0xFF;
    const i32 g = (c >> 8) & 0xFF;
    const i32 b = (c >> 16) & 0xFF;
    const u32 a = c >> 24;
    const i32 grey = (r + g + b) / 3;
    auto blend = [&](i32 v, i32 lower) { return std::max(0, v + (grey - v) * 60 / 100 - lower); };
    return static_cast<u32>(blend(r, 10)) | (static_cast<u32>(blend(g, 30)) << 8) |
           (static_cast<u32>(blend(b, 10)) << 16) | (a << 24);
}

namespace {
constexpr u32 NoDropByte = 199;
constexpr u32 StripByte = 228;
constexpr u32 LevelBonusByte = 229;
constexpr u32 LootPassLimit = 128;
constexpr i32 NoCardKind = 17;
constexpr u32 EntryAvailableByte = 26; // a reserve entry the stage may summon
} // namespace

i32 ScatterItem(Battle& battle, PackedCell cell, i32 percent, u32* random, const u8* rule) {
    if ((rule != nullptr && rule[NoDropByte] != 0) || (battle.dropItemsPrimary & 1) == 0) return -1;
    const u32 r = random != nullptr ? BattleRandom(random) : 0;
    if (static_cast<i32>(r % 100) >= percent) return -1;
    PackedCell cells[16];
    u32 n = ListFreeAreaCells(battle.grid, cells, cell, 3);
    n = RemoveTerrainVCells(battle.grid, cells, n);
    if (n == 0) return -1;
    const u32 pick = random != nullptr ? BattleRandom(random) : 0;
    return PlaceBuffCard(battle, cells[pick % n], 17, GetMaxDropCount(battle), random);
}

i32 MarkCellAndDrop(Battle& battle, PackedCell cell, i32 kind) {
    if (cell.x < 32 && cell.y < MapGridSize) battle.cellBits[cell.y] |= 1u << cell.x;
    if (kind == NoCardKind || kind < 0 || kind > 0xFF) return -1;
    return PlaceDropItem(battle, cell, static_cast<u8>(kind));
}

i32 DropItemUnderRule(Battle& battle, PackedCell cell, i32 kind, const u8* rule) {
    if ((rule != nullptr && rule[NoDropByte] != 0) || (battle.dropItemsPrimary & 1) == 0) return -1;
    if (kind == NoCardKind || kind < 0 || kind > 0xFF) return -1;
    return PlaceDropItem(battle, cell, static_cast<u8>(kind));
}

u32 CollectLoot(Battle& battle, u32 side, u8 group, const u8* summonedBits, LootGrant grant) {
    if (grant == nullptr) return 0;
    struct Taken {
        u16 id;
        u16 count;
    };
    u32 grants = 0;
    for (;;) {
        Taken list[LootPassLimit];
        u32 n = 0;
        bool took = false;
        for (LootEntry& e : battle.loot.entries) {
            if (n == LootPassLimit) break;
            u8* b = e.bytes;
            const u16 id = static_cast<u16>(b[0] | b[1] << 8);
            if (id == 0 || b[3] != group || b[5] != 0) continue;
            took = true;
            const u8 owner = b[2];
            const bool summoned = summonedBits != nullptr && ((summonedBits[owner >> 3] >> (owner & 7)) & 1);
            if (!summoned) {
                u32 i = 0;
                while (i < n && list[i].id != id)
                    ++i;
                if (i == n) list[n++] = Taken{id, 0};
                list[i].count = static_cast<u16>(list[i].count + b[6]);
            }
            e = LootEntry{};
        }
        for (u32 i = 0; i < n; ++i)
            for (u32 k = 0; k < list[i].count; ++k)
                if (grant(battle, side, list[i].id)) ++grants;
        if (!took) return grants;
    }
}

void SetUnitSide(UNIT_PARAM& param, u8 side, u8 faction) {
    const u32 grade = (param.flags >> 3) & 3;
    param.side = side;
    param.variantFlags = static_cast<u16>((param.variantFlags & ~0x1Fu) | (faction & 0x1Fu));
    param.flags = static_cast<u8>(param.flags | 0x80);
    if (grade != 0) {
        const i32 change = static_cast<i16>(g_battleDataManager.Constant(166 + grade) & 0xFFFF);
        param.stat11 = static_cast<u8>(std::clamp<i32>(param.stat11 + change, 0, 100));
    }
}

UNIT* CopyUnitAsEnemy(Battle& battle, u32* random, PackedCell cell, u32 slot, const u8* rule) {
    if (slot >= BattleUnitCount) return nullptr;
    const UNIT& source = battle.units[slot];
    if (source.inUse == 0 || source.param.side != 1) return nullptr;
    UNIT_PARAM p = source.param;
    const i32 maxLevel = std::max(1, GetCurrentLevelCap());
    if (rule != nullptr) {
        p.level = static_cast<u8>(std::clamp<i32>(p.level + static_cast<i8>(rule[LevelBonusByte]), 1, maxLevel));
        if (rule[StripByte] != 0) {
            std::fill(std::begin(p.linkedIds), std::end(p.linkedIds), 0);
            std::fill(std::begin(p.linkedIdBytes), std::end(p.linkedIdBytes), 0);
            std::fill(std::begin(p.linkedIdFlags), std::end(p.linkedIdFlags), 0);
        }
    } else {
        p.level = static_cast<u8>(p.level == 0 ? 1 : std::min<i32>(p.level, maxLevel));
    }
    p.variantFlags = static_cast<u16>(p.variantFlags & ~0x20u);
    static constexpr u8 ByClassKind[5] = {1, 2, 3, 5, 6};
    const u8 kind = g_battleDataManager.classTable().RowOrFirst(p.classId).U8(80);
    p.poolC = static_cast<u16>((p.poolC & 0xFF00) | (kind <= 4 ? ByClassKind[kind] : 1));
    p.rosterIndex = -1;
    p.copyMarker = 255;
    p.flags = static_cast<u8>(p.flags | 0x40);
    p.side = 2;
    p.variantFlags = static_cast<u16>((p.variantFlags & ~0x1Fu) | 15u);
    RecalcUnitParam(p);
    const int facing = static_cast<int>((random != nullptr ? BattleRandom(random) : 0) & 3);
    UNIT* copy = AddBattleUnit(battle.units, p, cell, facing, 0, 0);
    if (copy == nullptr) return nullptr;
    copy->param.pool0 = copy->param.derived[0];
    return copy;
}

bool IsAutoOrPaused(const Battle& battle) {
    return battle.opening.autoPlay != 0 || battle.cameraSkip != 0;
}

void ReleaseEndEffect(Battle& battle) {
    if (battle.endEffect == 0) return;
    EffectPlayEntry(battle.endEffect, 1);
    nn::diag::LogVerbose(1, "kivo: the battle's end effect plays its entry 1");
    battle.endEffect = 0;
}

void SetRosterIndexColour(ARMY& army, i32 rosterIndex, u8 colour) {
    if (rosterIndex < 0 || rosterIndex >= static_cast<i32>(ArmyRosterSlots)) return;
    army.entryBytesA[rosterIndex] = colour;
    army.entryBytesB[rosterIndex] = colour;
}

u32 RebuildRosterColours(Battle& battle, ARMY& army) {
    const auto rosterOf = [](const UNIT& u) {
        const i8 r = u.param.rosterIndex;
        return IsUnitOnField(&u) && r >= 0 && r < static_cast<i8>(ArmyRosterSlots) ? r : -1;
    };
    for (const UNIT& u : battle.units)
        if (rosterOf(u) >= 0) SetRosterIndexColour(army, rosterOf(u), u.param.slotMark);
    u32 n = 0;
    for (UNIT& u : battle.units) {
        const i32 r = rosterOf(u);
        if (r < 0) continue;
        u.param.slotMark = army.entryBytesA[r];
        ++n;
    }
    return n;
}

u32 CountReserveEntries(const ENTRY_MANAGER& entries) {
    u32 n = 0;
    for (i32 i = 0; i < entries.Count(); ++i) {
        const u8* r = entries.Record(i);
        if (r != nullptr && r[EntryAvailableByte] != 0) ++n;
    }
    return n;
}

UNIT* PickReserveEntry(Battle& battle, PackedCell cell, u32* random) {
    const u32 available = CountReserveEntries(g_entryManager);
    if (available == 0) return nullptr;
    u32 pick = (random != nullptr ? BattleRandom(random) : 0) % available;
    i32 index = -1;
    for (i32 i = 0; i < g_entryManager.Count() && index < 0; ++i) {
        const u8* r = g_entryManager.Record(i);
        if (r == nullptr || r[EntryAvailableByte] == 0) continue;
        if (pick-- == 0) index = i;
    }
    const u8* record = g_entryManager.Record(index);
    UNIT_PARAM p;
    SetUpUnitFromRecord(p, record, random);
    // The parameters' entry byte names the record the unit came from.
    p.templateMarker = static_cast<u8>(index);
    RecalcUnitParam(p);
    const int facing = static_cast<int>(((random != nullptr ? BattleRandom(random) : 0)) & 3);
    const u8 arrival = static_cast<u8>(std::min<u32>(battle.unitCounter + 1, 255));
    UNIT* unit = AddBattleUnit(battle.units, p, cell, facing, 1, arrival);
    if (unit == nullptr) {
        if (battle.InsideMap(cell.SignedX(), cell.SignedY())) {
            BattleGridCell& c = battle.grid.At(cell.x, cell.y);
            c.occupant = nullptr;
            c.shown = nullptr;
        }
        return nullptr;
    }
    ++battle.unitCounter;
    const u32 bit = unit->lootOwner;
    if (bit < 8 * sizeof battle.summonedUnits) battle.summonedUnits[bit >> 3] |= static_cast<u8>(1u << (bit & 7));
    // The entry's own part: the unit arrives with full hit and magic points.
    unit->param.pool0 = unit->param.derived[0];
    unit->param.pool1 = unit->param.derived[1];
    const bool listed = unit->listIndex < battle.objects.count && battle.objects.entries[unit->listIndex] == unit;
    if (!listed) battle.objects.Add(unit);
    RebuildUnitGrid(battle.grid, battle);
    return unit;
}

UNIT* SummonReinforcement(Battle& battle, PackedCell cell, u32 force, u32* random) {
    UNIT* unit = PickReserveEntry(battle, cell, random);
    if (unit == nullptr) {
        if (battle.index == 0)
            nn::diag::LogVerbose(1, "kivo: no reserve unit arrives at (%d, %d)", cell.SignedX(), cell.SignedY());
        return nullptr;
    }
    if (force < BattleForceCount && battle.forceSpawned[force] < 255) ++battle.forceSpawned[force];
    // The computer's trial runs on its scratch battle say nothing.
    if (battle.index == 0)
        nn::diag::LogVerbose(1,
                             "kivo: reserve unit %u (slot %u, level %u) arrives at (%d, %d): force %u has summoned %u",
                             unit->param.unitId, unit->slot, unit->param.level, cell.SignedX(), cell.SignedY(), force,
                             force < BattleForceCount ? battle.forceSpawned[force] : 0u);
    return unit;
}

bool IsActionAllowedForClass(const ACTION_REF& action, u8 trait) {
    constexpr u32 TraitTableWord = 41;
    const DataRow row = g_battleDataManager.Table(TraitTableWord).RowOrFirst(trait);
    if (action.kind == 3) {
        const u8 c = g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(action.id).U8(2);
        if (c >= 1 && c <= 13 && row.U8(25 + c) == 1) return true;
        if (row.U8(39) != 0 && c >= 22 && c <= 43) return true;
        return row.U8(40) != 0 && c == 18;
    }
    if (action.kind == 2) {
        const u8 b = GetItemRecord(action.id).U8(ItemField::category);
        u32 column = 0;
        if (b >= 1 && b <= 22)
            column = b + 1u;
        else if (b == 30)
            column = 24;
        else if (b == 31)
            column = 25;
        return column != 0 && row.U8(column) == 1;
    }
    return false;
}

i32 GetEnemyLevel(const BattleSetupRecord& stage) {
    const i32 cap = std::max(GetCurrentLevelCap(), 1);
    if (stage.enemyLevel != 255) return std::clamp<i32>(stage.enemyLevel, 1, cap);
    i32 best = 1;
    for (const SortieSlot& e : stage.sortie) {
        if (e.inUse == 0 || e.rosterIndex < 0 || e.rosterIndex >= static_cast<i8>(ArmyRosterSlots)) continue;
        best = std::max<i32>(best, g_army.roster[e.rosterIndex].param.level);
    }
    return std::clamp(best + stage.enemyLevelOffset, 1, cap);
}

UNIT* CreatePlacedUnit(Battle& battle, StageGroupUnit& record, int index) {
    UNIT_PARAM param = record.param;
    RecalcUnitParam(param);
    const u8 number = static_cast<u8>(std::min<u32>(battle.unitCounter + 1, 255));
    UNIT* unit = AddBattleUnit(battle.units, param, record.cell, record.facing, 1, number);
    if (unit == nullptr) return nullptr;
    ++battle.unitCounter;
    record.placed = 1;
    const i8 r = unit->param.rosterIndex;
    const u8 side = unit->param.side;
    if (r >= 0 && r < static_cast<i8>(ArmyRosterSlots) && side < 5)
        battle.sides[side].rosterBits[r >> 3] = static_cast<u8>(battle.sides[side].rosterBits[r >> 3] | (1u << (r & 7)));
    nn::diag::LogVerbose(1, "kivo: stage group %u record %d: unit %u at level %u on (%u, %u)", record.group, index,
                         unit->param.unitId, unit->param.level, record.cell.x, record.cell.y);
    return unit;
}

int PlaceGroupUnits(BattleSetupRecord& stage, Battle& battle, u32* random, u8 group, int count, UNIT** out) {
    const int n = std::min(stage.groupUnitCount, StageGroupCapacity);
    int placed = 0;
    auto take = [&](int i) {
        StageGroupUnit& g = stage.groupUnits[i];
        // A refused unit still uses up its record, so a full map cannot pick it forever.
        g.placed = 1;
        UNIT* u = CreatePlacedUnit(battle, g, i);
        if (out != nullptr) out[placed] = u;
        ++placed;
    };
    for (int i = 0; i < n; ++i) {
        const StageGroupUnit& g = stage.groupUnits[i];
        if (g.group == group && g.kind != PlacementRandom && g.placed == 0) take(i);
    }
    while (placed < count) {
        u32 total = 0;
        for (int i = 0; i < n; ++i) {
            const StageGroupUnit& g = stage.groupUnits[i];
            if (g.group == group && g.kind == PlacementRandom && g.placed == 0) total += g.weight;
        }
        if (total == 0) break;
        i32 v = static_cast<i32>(BattleRandom(random) % total);
        for (int i = 0; i < n; ++i) {
            const StageGroupUnit& g = stage.groupUnits[i];
            if (g.group != group || g.kind != PlacementRandom || g.placed != 0) continue;
            v -= g.weight;
            if (v <= 0) {
                take(i);
                break;
            }
        }
    }
    return placed;
}

namespace {

constexpr i32 OutlineSide = 32;

u32 OutlineIndex(i32 x, i32 y) {
    return static_cast<u32>(y * OutlineSide + x + 1);
}

bool OnOutlineGrid(i32 x, i32 y, const Battle& battle) {
    return x >= 0 && y >= 0 && x < OutlineSide && y < OutlineSide && x < (battle.mapSize & 0xFF) &&
           y < (battle.mapSize >> 8);
}

i16 TerrainHeightAt(const Battle& battle, i32 x, i32 y) {
    return static_cast<i16>(GetCellHeight(&battle, PackedCell{static_cast<u16>(x), static_cast<u16>(y)}));
}

// `counts(x, y)` decides a neighbour on the map with another entry.
template <class Counts>
u32 NeighbourMask(const OutlineGrid& grid, const Battle& battle, PackedCell cell, Counts counts) {
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (!OnOutlineGrid(x, y, battle)) return 0;
    const i16 own = grid.entries[OutlineIndex(x, y)];
    const struct {
        i32 dx, dy;
        u32 bit;
    } sides[4] = {{-1, 0, 1}, {1, 0, 2}, {0, -1, 4}, {0, 1, 8}};
    u32 mask = 0;
    for (const auto& s : sides) {
        const i32 nx = x + s.dx;
        const i32 ny = y + s.dy;
        if (!OnOutlineGrid(nx, ny, battle) || (grid.entries[OutlineIndex(nx, ny)] != own && counts(nx, ny, own)))
            mask |= s.bit;
    }
    return mask;
}

} // namespace

void MarkOutlineGrid(OutlineGrid& grid, const Battle& battle, const PackedCell* cells, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const i32 x = cells[i].SignedX();
        const i32 y = cells[i].SignedY();
        if (x < 0 || y < 0 || x >= OutlineSide || y >= OutlineSide) continue;
        grid.entries[OutlineIndex(x, y)] = TerrainHeightAt(battle, x, y);
    }
}

u32 OutlineNeighbourMask(const OutlineGrid& grid, const Battle& battle, PackedCell cell) {
    return NeighbourMask(grid, battle, cell, [](i32, i32, i16) { return true; });
}

u32 FilteredNeighbourMask(const OutlineGrid& grid, const Battle& battle, PackedCell cell, const CellBitMap& cells) {
    return NeighbourMask(grid, battle, cell, [&](i32 nx, i32 ny, i16 own) {
        const PackedCell n{static_cast<u16>(nx), static_cast<u16>(ny)};
        return !TestCellBit(cells, n) || TerrainHeightAt(battle, nx, ny) != own;
    });
}

u32 ListCellsAtLeast(const i32* map, PackedCell* out, i32 x) {
    u32 n = 0;
    for (u32 i = 0; i < MapCellCount; ++i)
        if (map[i] >= x) out[n++] = CellIndexToPos(i);
    return n;
}

CellBitMap MarkCellsInRange(const i32* map, i32 low, i32 high) {
    CellBitMap bits;
    for (u32 i = 0; i < MapCellCount; ++i)
        if (map[i] >= low && map[i] <= high) SetCellBit(bits, CellIndexToPos(i), true);
    return bits;
}

namespace {

// A cell is one world unit across.
constexpr f32 OutlineStripWidth = 1.0f / 16.0f;
constexpr i32 OutlineBlendFlag = 0x80;
constexpr i32 OutlineTextureFlag = 0x08;
constexpr i32 OutlineColouredFormat = 0x24; // a colour word, then f32 x, y, z
constexpr i32 OutlineQuadPrimitive = 34;
constexpr u32 PanelCornerSet = 0xFF000000u;
constexpr u32 PanelCornerClear = 0xFF404040u;

} // namespace

void BuildOutlineStrips(OutlineVertex* out, PackedCell cell, u32 mask, u32 first, u32 second, f32 heightOffset) {
    const f32 x0 = static_cast<f32>(cell.SignedX()), z0 = static_cast<f32>(cell.SignedY());
    const f32 x1 = x0 + 1.0f, z1 = z0 + 1.0f;
    const f32 y = GetCellTerrainHeight(cell.SignedX(), cell.SignedY()) + heightOffset;
    u32 n = 0;
    // Each side as the rectangle [ax, bx] x [az, bz], two triangles.
    auto strip = [&](u32 bit, f32 ax, f32 az, f32 bx, f32 bz) {
        const u32 c = (mask & bit) != 0 ? first : second;
        const OutlineVertex a{c, ax, y, az}, b{c, bx, y, az}, d{c, bx, y, bz}, e{c, ax, y, bz};
        for (const OutlineVertex& v : {a, b, d, a, d, e})
            out[n++] = v;
    };
    auto width = [&](u32 bit) { return (mask & bit) != 0 ? OutlineStripWidth : OutlineStripWidth / 2.0f; };
    strip(1, x0, z0, x0 + width(1), z1);
    strip(2, x1 - width(2), z0, x1, z1);
    strip(4, x0, z0, x1, z0 + width(4));
    strip(8, x0, z1 - width(8), x1, z1);
}

void BeginOutlineDraw(Ov::Graphics::CommandContext& list) {
    list.SetStateFlag(OutlineBlendFlag, true);
    list.SetState2A(OutlineColouredFormat);
    list.SetStateFlag(OutlineTextureFlag, false);
}

void DrawPanelQuad(Ov::Graphics::CommandContext& list, u32 corners) {
    auto* v = reinterpret_cast<OutlineVertex*>(list.AllocateRaw(4 * sizeof(OutlineVertex)));
    if (v == nullptr) return;
    static constexpr f32 At[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (u32 k = 0; k < 4; ++k)
        v[k] = OutlineVertex{(corners & (1u << k)) != 0 ? PanelCornerSet : PanelCornerClear, At[k][0], 0.0f, At[k][1]};
    list.SetState2A(OutlineColouredFormat);
    list.SetVertexData(v);
    list.Draw(OutlineQuadPrimitive, 4);
}

} // namespace Kivo::Application
