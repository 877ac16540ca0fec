#include "kivo/application/battle/MoveZones.h"

#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/GridWalk.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 SpecialStepTerrain = 28;
constexpr u32 PricedTerrainKinds = 54;
constexpr i32 MaxStoredCost = 127;

using Bounds = GridWalk::GridBounds;
using GridWalk::Index;
constexpr auto Bit = GridWalk::TestBit;

PackedCell Cell(i32 x, i32 y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

i32 StandHeight(const MapGrid& grid, i32 x, i32 y, u16 pair) {
    return GetCellStandHeight(grid.cells[Index(x, y)], pair);
}

bool BlockedFor(const BattleGridCell& cell, const UNIT* unit) {
    return unit != nullptr && cell.occupant != nullptr && cell.occupant != reinterpret_cast<const OBJECT*>(unit);
}

MoveZoneAnalysis* g_battleMoveZones = nullptr;

} // namespace

const StepKind& GetMoveStep(u32 kind) {
    return GetStepKind(kind);
}

u32 GetEdgeBits(const StepMaskMap& edges, PackedCell cell) {
    if (cell.x >= MapGridSize || cell.y >= MapGridSize) return 0;
    return edges.layers[0][CellIndex(cell.x, cell.y)];
}

u32 ComputeSpecialKindEdges(const MapGrid& grid, PackedCell cell) {
    const Bounds b(grid);
    u32 bits = 0;
    for (u32 i = 0; i < 4; ++i) {
        const StepKind& k = GetStepKind(i);
        const i32 nx = cell.SignedX() + k.dx, ny = cell.SignedY() + k.dy;
        if (b.Inside(nx, ny) && GetTerrainRow(grid.cells[Index(nx, ny)].attribute).U8(SpecialStepTerrain) != 0)
            bits |= 1u << (16 + i);
    }
    return bits;
}

u32 ComputeProfileEdges(const ProfileEdgeContext& c, PackedCell cell) {
    const u32 kind = c.movePair & 0xFF;
    if (kind == 4 || kind == 5) return ComputeSpecialKindEdges(*c.grid, cell);
    const Bounds b(*c.grid);
    const i32 x = cell.SignedX(), y = cell.SignedY();
    if (!b.Inside(x, y) || !Bit(c.candidates, Index(x, y))) return 0;
    const i32 h = StandHeight(*c.grid, x, y, c.movePair);
    u32 bits = 0;
    for (u32 i = 0; i < 4; ++i) {
        const StepKind& k = GetStepKind(i);
        const i32 nx = x + k.dx, ny = y + k.dy;
        if ((c.stepFlags & WalkSteps) != 0 && b.Inside(nx, ny) && Bit(c.candidates, Index(nx, ny))) {
            const i32 hn = StandHeight(*c.grid, nx, ny, c.movePair);
            if (h - c.down <= hn && hn <= h + c.up) bits |= 1u << i;
        }
        if ((c.stepFlags & LeapSteps) == 0) continue;
        if ((bits >> i & 1) != 0 && c.leapAlsoWhereWalkable == 0) continue;
        const i32 lx = x + 2 * k.dx, ly = y + 2 * k.dy;
        if (!b.Inside(lx, ly) || !Bit(c.candidates, Index(lx, ly))) continue;
        if (!b.Inside(nx, ny) || Bit(c.leapBlocking, Index(nx, ny))) continue;
        const i32 hl = StandHeight(*c.grid, lx, ly, c.movePair);
        const i32 ho = StandHeight(*c.grid, nx, ny, c.movePair);
        if (hl <= h && ho <= h && hl >= ho && hl >= h - c.down) bits |= 1u << (8 + i);
    }
    return bits;
}

void BuildProfileCostTable(u16 movePair, u32 variant, TerrainCostTable& out) {
    std::memset(&out, 0, sizeof(out));
    for (u32 k = 0; k < PricedTerrainKinds; ++k) {
        const i32 cost = GetTerrainMoveCost(movePair, k, variant);
        out.costs[k] = static_cast<i8>(cost < -128 ? -128 : cost > 127 ? 127 : cost);
    }
}

void ReachSearch::Push(PackedCell cell, u8 cost, i8 costMap[MapCellCount]) {
    if (cell.x >= MapGridSize || cell.y >= MapGridSize) return;
    const u32 next = (tail + 1) & (RingSize - 1);
    if (next != head) tail = next;
    ring[(tail - 1) & (RingSize - 1)] = Entry{cell.x, cell.y, cost, 0, 0, 0, 0};
    costMap[CellIndex(cell.x, cell.y)] = static_cast<i8>(cost);
}

void ReachSearch::Run(u32 specialLimit, const UNIT* unit, i8 costMap[MapCellCount]) {
    const Bounds b(*grid);
    while (head != tail) {
        const Entry e = ring[head];
        head = (head + 1) & (RingSize - 1);
        const u32 word = edges->layers[0][CellIndex(e.x & 31u, e.y & 31u)];
        for (u32 k = 0; k < StepKindCount; ++k) {
            if ((word >> k & 1) == 0) continue;
            const StepKind& step = GetStepKind(k);
            const i32 nx = e.x + step.dx, ny = e.y + step.dy;
            if (!b.Inside(nx, ny)) continue;
            const u32 n = Index(nx, ny);
            if ((edges->layers[0][n] >> ReverseStepKind(k) & 1) == 0) continue;
            const BattleGridCell& cell = grid->cells[n];
            const i32 terrain = costs->Cost(cell.attribute);
            i32 cost;
            u32 count = e.specialCount;
            if (step.ontoUnit != 0 || step.special != 0) {
                cost = e.cost + 1 + step.extraCost;
                if (terrain < 0 || BlockedFor(cell, unit) || (cell.shown != nullptr && cell.shown->IsMapObject())) {
                    if (count + 1 >= specialLimit) continue;
                    ++count;
                } else {
                    count = 0;
                }
            } else {
                if (terrain < 0) continue;
                cost = e.cost + terrain + step.extraCost;
            }
            if (cost > MaxStoredCost) continue;
            if (costMap[n] >= 0 && costMap[n] <= cost) continue;
            costMap[n] = static_cast<i8>(cost);
            const u32 next = (tail + 1) & (RingSize - 1);
            if (next != head) tail = next;
            ring[(tail - 1) & (RingSize - 1)] =
                Entry{static_cast<u16>(nx), static_cast<u16>(ny), static_cast<u8>(cost), static_cast<u8>(count),
                      step.ontoUnit,        step.special,         step.extraCost};
        }
    }
}

namespace {

// The walk edges and terrain costs of a profile, which every region of the profile shares.
struct ProfileWalks {
    StepMaskMap edges;
    TerrainCostTable costs;
};

void BuildProfileWalks(const ZoneProfile& p, ProfileWalks& w) {
    ProfileEdgeContext edgeContext{p.grid, p.candidates, nullptr, p.up, p.down, p.movePair, WalkSteps, 0};
    std::memset(&w.edges, 0, sizeof(w.edges));
    for (u32 i = 0; i < MapCellCount; ++i)
        w.edges.layers[0][i] = ComputeProfileEdges(edgeContext, CellIndexToPos(i));
    BuildProfileCostTable(p.movePair, p.variant, w.costs);
}

bool LabelRegionWith(const ZoneProfile& p, const ProfileWalks& w, PackedCell cell, u8 label, RegionMap& labels) {
    static thread_local ReachSearch search;
    i8 costMap[MapCellCount];
    std::memset(costMap, -1, sizeof(costMap));
    search.grid = p.grid;
    search.edges = &w.edges;
    search.costs = &w.costs;
    search.head = search.tail = 0;
    search.Push(cell, 0, costMap);
    search.Run(255, nullptr, costMap);
    bool any = false;
    for (u32 i = 0; i < MapCellCount; ++i)
        if (costMap[i] >= 0) {
            labels.regions[i] = label;
            any = true;
        }
    return any;
}

} // namespace

bool LabelRegionFrom(const ZoneProfile& p, PackedCell cell, u8 label, RegionMap& labels) {
    static thread_local ProfileWalks walks;
    BuildProfileWalks(p, walks);
    return LabelRegionWith(p, walks, cell, label, labels);
}

u32 LabelRegions(const ZoneProfile& p, RegionMap& labels) {
    std::memset(labels.regions, 0, sizeof(labels.regions));
    labels.regionCount = 0;
    // The edges depend on the profile alone: made once, not once per region.
    static thread_local ProfileWalks walks;
    BuildProfileWalks(p, walks);
    const Bounds b(*p.grid);
    u32 label = 1;
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x) {
            const u32 i = Index(x, y);
            if (!Bit(p.candidates, i) || labels.regions[i] != 0) continue;
            // Labels are bytes: a map cut into more regions keeps the first 255.
            if (label > MaxRegionLabels) return labels.regionCount;
            if (LabelRegionWith(p, walks, Cell(x, y), static_cast<u8>(label), labels)) {
                ++labels.regionCount;
                ++label;
            }
        }
    return labels.regionCount;
}

u32 CollectNeighbourRegions(const NeighbourContext& c, u8 label, PackedCell start, NeighbourRegion* out, u32 capacity) {
    if (start.x >= MapGridSize || start.y >= MapGridSize) return 0;
    const Bounds b(*c.grid);
    CellBitMap visited;
    u16 ring[256];
    u32 head = 0, tail = 0, count = 0;
    const u32 s = CellIndex(start.x, start.y);
    ring[tail++] = static_cast<u16>(s);
    SetBit(visited.bytes, s, true);
    while (head != tail) {
        const u32 p = ring[head];
        head = (head + 1) & 255;
        const i32 px = static_cast<i32>(p % MapGridSize), py = static_cast<i32>(p / MapGridSize);
        const u32 word = c.edges->layers[0][p];
        for (u32 k = 0; k < StepKindCount; ++k) {
            if ((word >> k & 1) == 0) continue;
            const i32 nx = px + GetStepKind(k).dx, ny = py + GetStepKind(k).dy;
            if (!b.Inside(nx, ny)) continue;
            const u32 n = Index(nx, ny);
            if (!Bit(c.candidates, n)) continue;
            const u8 id = c.labels->regions[n];
            if (id == label) {
                if (Bit(&visited, n)) continue;
                SetBit(visited.bytes, n, true);
                // A full ring drops the cell; the flood still covers the region through others.
                if (((tail + 1) & 255) == head) continue;
                ring[tail] = static_cast<u16>(n);
                tail = (tail + 1) & 255;
            } else if (id != 0 && count < capacity) {
                out[count++] = NeighbourRegion{id, static_cast<u16>(nx), static_cast<u16>(ny)};
            }
        }
    }
    return count;
}

bool MoveZoneAnalysis::BuildClosure(const RegionLinkTable& graph, u32 zoneCount, ZoneClosure& closure) {
    std::memset(&closure, 0, sizeof(closure));
    bool fits = true;
    u32 a = 0;
    for (u32 z = 1; z <= zoneCount && z <= 256; ++z) {
        u32 j = 0;
        RegionSet visited;
        visited.Set(z);
        u8 queue[256];
        u32 qHead = 0, qTail = 0;
        queue[qTail++] = static_cast<u8>(z);
        while (qHead < qTail) {
            const u32 zone = queue[qHead++];
            if (zone == 0 || zone > zoneCount) continue;
            const u32 start = graph.pairs[zone - 1][0], n = graph.pairs[zone - 1][1];
            for (u32 i = 0; i < n && start + i < sizeof(graph.pool); ++i) {
                const u8 next = graph.pool[start + i];
                if (visited.Test(next)) continue;
                visited.Set(next);
                if (a + j >= sizeof(closure.list)) {
                    fits = false;
                    continue;
                }
                closure.list[a + j++] = next;
                if (qTail < sizeof(queue)) queue[qTail++] = next;
            }
        }
        u8* pair = closure.pairs[z - 1];
        pair[0] = static_cast<u8>(a);
        pair[1] = static_cast<u8>(a >> 8);
        pair[2] = static_cast<u8>(j);
        pair[3] = static_cast<u8>(j >> 8);
        a += j;
    }
    return fits;
}

void MoveZoneAnalysis::Build(const MapGrid& grid, const PackedCell* excluded, u32 excludedCount, u32 variant) {
    // Fixed profiles: movement kinds 3, 1, 6, 2, 2, 2 by group, crossing kinds 0, 7, 10 within.
    static constexpr u8 GroupKinds[GroupCount] = {3, 1, 6, 2, 2, 2};
    static constexpr u8 CrossingKinds[3] = {0, 7, 10};
    static constexpr u8 GroupRows[GroupCount] = {3, 1, 6, 2, 2, 2};
    const DataTable moves = g_battleDataManager.Table(GameDataWord::movementTable);
    for (u32 g = 0; g < GroupCount; ++g) {
        const DataRow row = moves.RowOrFirst(GroupRows[g]);
        const u32 raise = g >= 3 ? g - 3 : 0;
        limits[g][0] = static_cast<u8>(row.U8(0) + raise);
        limits[g][1] = row.U8(1);
    }
    for (u32 i = 0; i < ProfileCount; ++i)
        profiles[i] = static_cast<u16>(GroupKinds[i / 3] | CrossingKinds[i % 3] << 8);

    const Bounds b(grid);
    bool fits = true;
    for (u32 i = 0; i < ProfileCount; ++i) {
        regions[i] = RegionMap{};
        std::memset(&graphs[i], 0, sizeof(graphs[i]));
        const u8* pair = limits[i / 3];
        const u8 m = pair[0] < pair[1] ? pair[0] : pair[1];
        CellBitMap candidates;
        for (i32 y = 0; y < b.depth; ++y)
            for (i32 x = 0; x < b.width; ++x)
                if (GetTerrainMoveCost(profiles[i], grid.cells[Index(x, y)].attribute, variant) >= 0)
                    SetBit(candidates.bytes, Index(x, y), true);
        for (u32 e = 0; e < excludedCount; ++e)
            if (b.Inside(excluded[e].SignedX(), excluded[e].SignedY()))
                SetBit(candidates.bytes, Index(excluded[e].SignedX(), excluded[e].SignedY()), false);
        const ZoneProfile profile{&grid, &candidates, profiles[i], m, m, variant};
        LabelRegions(profile, regions[i]);

        // The zone graph: from each zone's first cell, the zones one walk or leap away.
        ProfileEdgeContext edgeContext{
            &grid, &candidates, nullptr, pair[0], pair[1], profiles[i], static_cast<u16>(WalkSteps | LeapSteps), 1};
        static thread_local StepMaskMap edges;
        for (u32 c = 0; c < MapCellCount; ++c)
            edges.layers[0][c] = ComputeProfileEdges(edgeContext, CellIndexToPos(c));
        const NeighbourContext nc{&grid, &regions[i], &edges, &candidates};
        RegionLinkTable& graph = graphs[i];
        for (u32 z = 1; z <= regions[i].regionCount; ++z) {
            NeighbourRegion found[1024];
            const u32 n =
                CollectNeighbourRegions(nc, static_cast<u8>(z), FindFirstRegionCell(regions[i], z), found, 1024);
            u8* entry = graph.pairs[z - 1];
            entry[0] = graph.poolUsed;
            entry[1] = 0;
            for (u32 k = 0; k < n; ++k) {
                // The pool and the counts are bytes: what does not fit is left out.
                if (graph.poolUsed >= 255 || entry[1] >= 255) {
                    fits = false;
                    break;
                }
                graph.pool[graph.poolUsed++] = found[k].label;
                ++entry[1];
            }
            graph.pairCount = static_cast<u8>(z);
        }
        if (!BuildClosure(graph, regions[i].regionCount, closures[i])) fits = false;
        regions[i].neighbours = reinterpret_cast<const u8*>(&closures[i]);
        regions[i].neighbourSize = sizeof(ZoneClosure);
    }
    if (!fits) nn::diag::LogVerbose(1, "kivo: zone lists full, some links left out");
}

void MoveZoneAnalysis::BuildForBattle(const MapGrid& grid, const Battle& battle) {
    PackedCell cells[MapObjectCount];
    u32 n = 0;
    for (u32 i = 0; i < MapObjectCount; ++i)
        if (battle.mapObjects[i].inUse != 0) cells[n++] = battle.mapObjects[i].cell;
    const u32 variant = battle.battleType == 4 ? 1 : battle.battleType == 5 ? 2 : 0;
    Build(grid, cells, n, variant);
}

i32 MoveZoneAnalysis::SelectProfile(u16 limitPair, u16 movePair) const {
    const u32 kind = movePair & 0xFF;
    if (kind == 4 || kind == 5) return -1;
    const i32 first = limitPair & 0xFF, second = limitPair >> 8;
    i32 best = -1, bestDistance = 0;
    for (u32 g = 0; g < GroupCount; ++g) {
        if (limits[g][1] != second) continue;
        const i32 d = limits[g][0] > first ? limits[g][0] - first : first - limits[g][0];
        if (best < 0 || d < bestDistance) {
            best = static_cast<i32>(g);
            bestDistance = d;
        }
    }
    if (best < 0) return -1;
    const u32 crossing = movePair >> 8;
    const i32 variant = crossing >= 7 && crossing <= 9 ? 1 : crossing == 10 ? 2 : 0;
    return best * 3 + variant;
}

RegionMap MoveZoneAnalysis::GetZoneData(u16 limitPair, u16 movePair) const {
    const i32 p = SelectProfile(limitPair, movePair);
    if (p < 0) return RegionMap{};
    return regions[p];
}

MoveZoneAnalysis* GetBattleMoveZones() {
    return g_battleMoveZones;
}

void SetBattleMoveZones(MoveZoneAnalysis* zones) {
    g_battleMoveZones = zones;
}

ZoneList ZoneList::Of(const RegionMap& map, u32 zone) {
    const RegionNeighbours n = GetRegionNeighbours(map, zone);
    return {n.list, n.count};
}

bool ZoneList::Contains(u32 zone) const {
    for (u32 i = 0; list != nullptr && i < count; ++i)
        if (list[i] == zone) return true;
    return false;
}

u32 MarkLinkedArea(const RegionMap& map, CellBitMap& out, PackedCell centre, i32 size, u16 mapSize) {
    out = CellBitMap{};
    if (map.regionCount == 0 || map.neighbours == nullptr) return MarkAreaCells(out, centre, size, mapSize);
    const i32 cx = centre.SignedX(), cy = centre.SignedY();
    const u32 z = cx >= 0 && cy >= 0 && cx < 32 && cy < 32 ? map.regions[CellIndex(cx, cy)] : 0;
    const ZoneList own = ZoneList::Of(map, z);
    u32 marked = 0;
    for (AreaCellIterator it(centre, size, mapSize & 0xFF, mapSize >> 8); !it.Done(); it.Next()) {
        const PackedCell c = it.Cell();
        if (c.x >= MapGridSize || c.y >= MapGridSize) continue;
        const u32 r = map.regions[CellIndex(c.x, c.y)];
        if (r != z && !(own.Contains(r) && ZoneList::Of(map, r).Contains(z))) continue;
        SetCellBit(out, c, true);
        ++marked;
    }
    return marked;
}

} // namespace Kivo::Application
