#include "kivo/application/battle/BuffCards.h"

#include <algorithm>

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
constexpr u32 RingSize = 5;
constexpr i64 MaxDropsConstant = 216;
constexpr i64 MissLimitConstant = 233;
constexpr i64 MissChanceConstant = 234;
constexpr i64 TierChanceConstant = 212; // 212-214, tiers 0-2

DropEffectPlayer g_dropEffectPlayer = nullptr;
} // namespace

void PushTurnKind(UNIT_RING& ring, u8* counter, u16 kind) {
    const u32 tail = ring.tail % RingSize;
    ring.entries[tail] = kind;
    ring.tail = static_cast<u8>((tail + 1) % RingSize);
    if (ring.tail == ring.head % RingSize) ring.head = static_cast<u8>((ring.tail + 1) % RingSize);
    if (counter != nullptr && kind != ClearingCard && *counter < 255) ++*counter;
}

void LoadTurnKinds(UNIT_RING& ring, const TurnKindList& list) {
    EmptyCardRing(ring);
    for (u32 i = 0; i < list.count && i < 5; ++i)
        PushTurnKind(ring, nullptr, list.kinds[i]);
}

void PushCard(UNIT_RING& ring, u16 code) {
    if (code != 0) PushTurnKind(ring, nullptr, static_cast<u16>(code - 1));
}

u16 NewestCard(const UNIT_RING& ring) {
    const u32 tail = ring.tail % RingSize;
    if (ring.head % RingSize == tail) return NoNewestCard;
    return ring.entries[(tail + RingSize - 1) % RingSize];
}

bool RingContainsCard(const UNIT_RING& ring, u16 card) {
    for (u32 i = ring.head % RingSize; i != ring.tail % RingSize; i = (i + 1) % RingSize)
        if (ring.entries[i] == card) return true;
    return false;
}

bool RingHasRoom(const UNIT_RING& ring) {
    return (ring.tail % RingSize + 1) % RingSize != ring.head % RingSize;
}

void EmptyCardRing(UNIT_RING& ring) {
    ring.head = 0;
    ring.tail = 0;
}

bool AddGrantedCard(UNIT_RING& ring, i32 card) {
    if (card < 0 || card >= 16 || !RingHasRoom(ring)) return false;
    PushCard(ring, static_cast<u16>(card + 1));
    return true;
}

void AfterCardPickup(UNIT_RING& ring) {
    if (RingContainsCard(ring, ClearingCard)) EmptyCardRing(ring);
}

void SetDropEffectPlayer(DropEffectPlayer player) {
    g_dropEffectPlayer = player;
}

u32 GetMaxDropCount(const Battle& battle) {
    if (battle.ruleSetup.present != 0) return battle.ruleSetup.maxDrops;
    const i32 c = g_battleDataManager.Constant(MaxDropsConstant);
    return c > 0 ? static_cast<u32>(c) : 0;
}

i32 PlaceBuffCard(Battle& battle, PackedCell cell, u8 kind, u32 maxDrops, u32* random) {
    u32 inUse = 0;
    for (const DROP_ITEM& d : battle.dropItems) {
        if (d.inUse == 0) continue;
        if (d.cell == cell) return -1;
        ++inUse;
    }
    if (inUse >= maxDrops) return -1;
    const u8 card = kind == RandomCardKind ? static_cast<u8>(PickBuffCardKind(random)) : kind;
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, FirstCardDrop, LastCardDrop - FirstCardDrop + 1, slot);
    d.SetupCard(battle, cell, card, true, true);
    // Ages grow with every drop laid, so the smallest is the oldest card.
    d.serial = TakeDropSequence(battle.dropItemCounter);
    if (battle.dropDisplayEffect != 0 && g_dropEffectPlayer != nullptr) g_dropEffectPlayer(d.world);
    return slot;
}

void AddBonusBytes(const u8 bonus[BonusRowBytes], u32* counters, bool specialRules) {
    if (bonus == nullptr || counters == nullptr) return;
    auto add = [counters](int which, u32 amount) {
        const u32 room = 0xFFFFFFFFu - counters[which];
        counters[which] += amount < room ? amount : room;
    };
    if (specialRules) {
        add(4, bonus[1]);
        return;
    }
    add(3, bonus[0]);
    add(4, bonus[1]);
    u32 sum = 0;
    for (int i = 2; i < BonusRowBytes; ++i) {
        add(4 + i, bonus[i]);
        sum += bonus[i];
    }
    add(5, sum);
}

u32 GetPackedTriple(const BattleRuleSetup& rules) {
    if (rules.present != 0)
        return static_cast<u32>(rules.dropChance[0]) | static_cast<u32>(rules.dropChance[1]) << 8 |
               static_cast<u32>(rules.dropChance[2]) << 16;
    u32 triple = 0;
    for (u32 k = 0; k < 3; ++k)
        triple |= (static_cast<u32>(g_battleDataManager.Constant(TierChanceConstant + k)) & 0xFF) << (8 * k);
    return triple;
}

i32 GetTierValue(const ChanceRecord& record, u32 triple) {
    if (g_battleDataManager.Constant(MissLimitConstant) <= static_cast<i32>(record.missCount))
        return g_battleDataManager.Constant(MissChanceConstant);
    const u32 shift = record.tierKind == 1 ? 8 : record.tierKind == 2 ? 16 : 0;
    return static_cast<i32>((triple >> shift) & 0xFF);
}

bool RollChance(u32* random, ChanceRecord& record, u32 triple) {
    const i32 chance = GetTierValue(record, triple);
    const u32 r = random != nullptr ? BattleRandom(random) : 0;
    if (static_cast<i32>(r % 100) < chance) {
        record.missCount = 0;
        return true;
    }
    if (record.missCount < 255) ++record.missCount;
    return false;
}

bool RollCardDrop(Battle& battle, u32* random) {
    ChanceRecord record;
    record.tierKind = battle.endState.forceState;
    record.missCount = battle.endState.dropMissCounter;
    const bool hit = RollChance(random, record, GetPackedTriple(battle.ruleSetup));
    battle.endState.dropMissCounter = record.missCount;
    return hit;
}

} // namespace Kivo::Application

namespace Kivo::Application {

i32 CardDropWeight(i32 above) {
    static constexpr i32 Weights[8] = {100, 50, 30, 10, 5, 2, 1, 0};
    return above >= 0 && above < 8 ? Weights[above] : 1;
}

namespace {
constexpr u32 CandidateLimit = 16;
constexpr u32 WalkQueueSize = 256;
constexpr i32 OffMapCost = 99;

u32 Index(i32 x, i32 y) {
    return CellIndex(static_cast<u32>(x), static_cast<u32>(y));
}

struct Candidate {
    PackedCell cell;
    i32 cost;
    i32 weight;
};

// The direction whose three cells cost least (ties to the lower direction).
i32 CheapestDirection(const Battle& battle, const i8* a, PackedCell from) {
    i32 sums[4] = {};
    for (i32 d = 0; d < 4; ++d) {
        const PackedCell step = GetDirectionOffset(d);
        for (i32 k = 1; k <= 3; ++k) {
            const i32 x = from.SignedX() + static_cast<i16>(step.x) * k;
            const i32 y = from.SignedY() + static_cast<i16>(step.y) * k;
            sums[d] += battle.InsideMap(x, y) ? a[Index(x, y)] : OffMapCost;
        }
    }
    if (sums[3] < sums[0] && sums[3] < sums[1] && sums[3] < sums[2]) return 3;
    if (sums[2] < sums[0] && sums[2] < sums[1]) return 2;
    if (sums[1] < sums[0]) return 1;
    return 0;
}
} // namespace

i32 PickCardDropCell(const Battle& battle, const CardDropMaps& maps, PackedCell unitCell, u8 facing, u32* random) {
    const i8* a = maps.valueCost;
    const i8* b = maps.unitCost;
    if (a == nullptr || b == nullptr || maps.standable == nullptr ||
        !battle.InsideMap(unitCell.SignedX(), unitCell.SignedY()))
        return -1;
    const PackedCell toward = GetDirectionOffset(CheapestDirection(battle, a, unitCell));
    if (unitCell.SignedX() + static_cast<i16>(toward.x) < 0 || unitCell.SignedY() + static_cast<i16>(toward.y) < 0)
        return -1;

    // Walk outward from the unit over cells that lie farther from it and not much costlier.
    Candidate found[CandidateLimit];
    u32 count = 0;
    PackedCell queue[WalkQueueSize];
    u32 head = 0, tail = 0;
    bool visited[MapCellCount] = {};
    const u32 own = Index(unitCell.SignedX(), unitCell.SignedY());
    const i32 e = a[own] + b[own];
    visited[own] = true;
    queue[tail++] = unitCell;
    while (head < tail && count < CandidateLimit) {
        const PackedCell cur = queue[head++];
        const u32 ci = Index(cur.SignedX(), cur.SignedY());
        if (!(cur == unitCell) && !IsCellOccupied(battle.grid, cur) && TestCellBit(*maps.standable, cur)) {
            found[count++] = Candidate{cur, a[ci], 0};
            if (count == CandidateLimit) break;
        }
        for (i32 d = 0; d < 4; ++d) {
            const PackedCell step = GetDirectionOffset(d);
            const i32 x = cur.SignedX() + static_cast<i16>(step.x);
            const i32 y = cur.SignedY() + static_cast<i16>(step.y);
            if (!battle.InsideMap(x, y)) continue;
            const u32 ni = Index(x, y);
            if (visited[ni]) continue;
            visited[ni] = true;
            if (b[ni] > b[ci] && a[ni] + b[ni] <= e + 1 && tail < WalkQueueSize)
                queue[tail++] = PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
        }
    }
    if (count == 0) return -1;

    i32 cheapest = found[0].cost;
    for (u32 i = 1; i < count; ++i)
        cheapest = std::min(cheapest, found[i].cost);
    // Front first, then the sides, then behind; terrain V never takes a card.
    Candidate kept[CandidateLimit];
    u32 keptCount = 0;
    for (const i32 wanted : {0, 1, 2}) {
        for (u32 i = 0; i < count; ++i) {
            if (found[i].cost > a[own]) continue;
            const i32 rel = GetRelativeDirection(unitCell.SignedX(), unitCell.SignedY(), found[i].cell.SignedX(),
                                                 found[i].cell.SignedY(), facing & 3);
            const i32 group = rel == 3 ? 1 : rel;
            if (group != wanted || IsCellTerrainV(battle.grid, found[i].cell)) continue;
            kept[keptCount] = found[i];
            kept[keptCount].weight = CardDropWeight(found[i].cost - cheapest);
            ++keptCount;
        }
        if (keptCount > 0) break;
    }
    i32 total = 0;
    for (u32 i = 0; i < keptCount; ++i)
        total += kept[i].weight;
    if (total == 0) return -1;
    const i32 x = static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % static_cast<u32>(total + 1));
    i32 start = 0;
    for (u32 i = 0; i < keptCount; ++i) {
        if (x >= start && x < start + kept[i].weight) return static_cast<i32>(kept[i].cell.Packed());
        start += kept[i].weight;
    }
    return static_cast<i32>(kept[keptCount - 1].cell.Packed());
}

namespace {
constexpr i64 TurnThresholdConstant = 215;
}

bool CardDropsAllowed(const Battle& battle, bool nearUnit) {
    if (battle.ruleSetup.noDrop != 0 || (battle.eventObjectBits & 1) == 0) return false;
    return !nearUnit || battle.cellValueCount != 0;
}

i32 DropCardNearUnit(Battle& battle, const UNIT& unit, u8 kind, u32* random) {
    if (!CardDropsAllowed(battle, true)) return -1;
    static thread_local PackedCell starts[MapCellCount];
    const u32 n = std::min<u32>(battle.cellValueCount, MapCellCount);
    for (u32 i = 0; i < n; ++i)
        starts[i] = battle.cellValues[i].cell;
    i8 valueCost[MapCellCount];
    i8 unitCost[MapCellCount];
    CellBitMap standable;
    BuildUnitMoveCostMap(battle.grid, unit, starts, n, valueCost);
    BuildUnitMoveCostMap(battle.grid, unit, &unit.cell, 1, unitCost);
    BuildUnitStandableMap(battle.grid, unit, standable);
    const CardDropMaps maps{valueCost, unitCost, &standable};
    const i32 cell = PickCardDropCell(battle, maps, unit.cell, unit.facing, random);
    if (cell < 0) return -1;
    const PackedCell at = PackedCell::FromPacked(static_cast<u32>(cell));
    return PlaceBuffCard(battle, at, kind, GetMaxDropCount(battle), random) >= 0 ? cell : -1;
}

i32 DropCardByValueMap(Battle& battle, u32* random) {
    if (!CardDropsAllowed(battle, false)) return -1;
    if (!RollCardDrop(battle, random)) return -1;
    const u32 n = std::min<u32>(battle.cellValueCount, MapCellCount);
    i32 total = 0;
    i32 last = -1;
    for (u32 i = 0; i < n; ++i) {
        if (IsCellTerrainV(battle.grid, battle.cellValues[i].cell)) continue;
        total += battle.cellValues[i].value;
        last = static_cast<i32>(i);
    }
    if (total == 0) return -1;
    const i32 x = static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % static_cast<u32>(total + 1));
    i32 start = 0;
    i32 chosen = last;
    for (u32 i = 0; i < n; ++i) {
        const CellValueEntry& e = battle.cellValues[i];
        if (IsCellTerrainV(battle.grid, e.cell)) continue;
        if (x >= start && x < start + e.value) {
            chosen = static_cast<i32>(i);
            break;
        }
        start += e.value;
    }
    const PackedCell cell = battle.cellValues[chosen].cell;
    if (PlaceBuffCard(battle, cell, RandomCardKind, GetMaxDropCount(battle), random) < 0) return -1;
    return static_cast<i32>(cell.Packed());
}

i32 RunAutomaticCardDrop(Battle& battle, const UNIT& unit, u32* random) {
    if (battle.forcedCardCharacter != 0 && battle.forcedCardCharacter == GetUnitId(unit.param)) {
        const i32 cell = DropCardNearUnit(battle, unit, battle.forcedCardKind, random);
        battle.forcedCardCharacter = 0;
        return cell;
    }
    const i32 threshold = battle.ruleSetup.present != 0 ? battle.ruleSetup.turnThreshold
                                                        : g_battleDataManager.Constant(TurnThresholdConstant);
    if (static_cast<i32>(battle.turnCounter) <= threshold) return DropCardByValueMap(battle, random);
    if (!CardDropsAllowed(battle, true)) return -1;
    if (!RollCardDrop(battle, random)) return -1;
    return DropCardNearUnit(battle, unit, RandomCardKind, random);
}

void RebuildCellValueList(Battle& battle) {
    battle.cellValueCount = 0;
    for (u32 i = 0; i < MapCellCount; ++i) {
        if (battle.cellMap[i] == 0) continue;
        CellValueEntry& e = battle.cellValues[battle.cellValueCount++];
        e.cell = PackedCell{static_cast<u16>(i % MapGridSize), static_cast<u16>(i / MapGridSize)};
        e.value = battle.cellMap[i];
    }
}

} // namespace Kivo::Application
