#include "kivo/application/battle/DropPlacement.h"

#include <cstddef>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

namespace {

constexpr u32 UnitDropFirst = 0;
constexpr u32 PlacedDropFirst = 30;
constexpr u32 RangeSize = 30;
constexpr u32 LootOwnerByte = 3;
constexpr u32 LootHoldByte = 5;
constexpr u32 LifetimeRange = 22;
constexpr u32 NothingPicked = 16;
constexpr std::size_t RingWordOffset = offsetof(UNIT_PARAM, ring) - 4;

void SetUp(Battle& battle, DROP_ITEM& d, PackedCell cell, u8 kind, u8 owner, u8 lifetime) {
    if (kind == DropKind::Card) {
        d.SetupCard(battle, cell, 0, true, false);
    } else {
        d.Setup(battle, cell, kind, 0, 0, true);
    }
    d.lootOwner = owner;
    d.lifetime = lifetime;
    d.serial = TakeDropSequence(battle.dropItemCounter);
}

i32 PlaceTimed(Battle& battle, PackedCell cell, u8 owner, u8 lifetime) {
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, UnitDropFirst, RangeSize, slot);
    SetUp(battle, d, cell, DropKind::Treasure, owner, lifetime);
    return slot;
}

} // namespace

DROP_ITEM& TakeDropSlot(Battle& battle, u32 first, u32 count, i32& slot) {
    slot = -1;
    for (u32 i = first; i < first + count && slot < 0; ++i)
        if (battle.dropItems[i].inUse == 0) slot = static_cast<i32>(i);
    if (slot < 0) {
        slot = static_cast<i32>(first);
        for (u32 i = first + 1; i < first + count; ++i)
            if (battle.dropItems[i].serial < battle.dropItems[slot].serial) slot = static_cast<i32>(i);
    }
    DROP_ITEM& d = battle.dropItems[slot];
    // A replaced item leaves the collision world before its slot is cleared.
    if (d.inUse != 0) d.SetInUse(0);
    d.Reset();
    return d;
}

u16 TakeDropSequence(u16& counter) {
    if (counter == 0xFFFF) counter = 0;
    return ++counter;
}

DROP_ITEM* FindDropItemAt(DROP_ITEM* items, PackedCell cell) {
    for (u32 i = 0; i < DropItemCount; ++i)
        if (items[i].inUse != 0 && items[i].cell == cell) return &items[i];
    return nullptr;
}

i32 DropUnitItem(Battle& battle, PackedCell cell, const UNIT* unit) {
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, UnitDropFirst, RangeSize, slot);
    SetUp(battle, d, cell, DropKind::Treasure, unit != nullptr ? unit->lootOwner : 0, 0);
    return slot;
}

i32 PlaceDropItem(Battle& battle, PackedCell cell, u8 kind) {
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, PlacedDropFirst, RangeSize, slot);
    SetUp(battle, d, cell, kind, 0, 0);
    return slot;
}

i32 PlaceTreasureWithLifetime(Battle& battle, PackedCell cell, const UNIT* unit, u32* random) {
    const u32 roll = random != nullptr ? BattleRandom(random) % LifetimeRange : 0;
    return PlaceTimed(battle, cell, unit != nullptr ? unit->lootOwner : 0, static_cast<u8>(roll + 1));
}

i32 PlaceDropItemFromRecord(Battle& battle, const PlacedItemRecord& record) {
    return PlaceTimed(battle, record.cell, record.owner, record.lifetime);
}

void RekeyOwnerEntries(LootTable& table, u8 oldOwner, u8 newOwner) {
    for (LootEntry& e : table.entries) {
        if (e.bytes[LootOwnerByte] != oldOwner) continue;
        e.bytes[LootOwnerByte] = newOwner;
        e.bytes[LootHoldByte] = 1;
    }
}

void MarkOwnerEntries(LootTable& table, u8 owner) {
    for (LootEntry& e : table.entries)
        if (e.bytes[LootOwnerByte] == owner) e.bytes[LootHoldByte] = 1;
}

void DropUnitBelongings(UNIT& unit, Battle* battle) {
    if (battle == nullptr) return;
    DROP_ITEM* there = FindDropItemAt(battle->dropItems, unit.cell);
    if (there != nullptr && there->displayKind == DropKind::Treasure) {
        RekeyOwnerEntries(battle->loot, unit.lootOwner, there->lootOwner);
        return;
    }
    DropUnitItem(*battle, unit.cell, &unit);
    MarkOwnerEntries(battle->loot, unit.lootOwner);
}

void SaveMoveUndo(MoveUndoRecord& record, const UNIT& unit, const Battle& battle) {
    record.Clear();
    std::memcpy(record.traits, unit.param.traits, 4);
    std::memcpy(record.traits + 4, unit.param.traitValues, 4);
    record.random = battle.random;
    record.cellX = unit.cell.SignedX();
    record.cellY = unit.cell.SignedY();
    record.facing = unit.facing;
    record.ring = unit.param.ring;
    std::memcpy(record.wordBeforeRing, reinterpret_cast<const u8*>(&unit.param) + RingWordOffset, 4);
    SaveStatSnapshot(unit.param, record.stats);
}

void UndoUnitMove(MoveUndoRecord& record, UNIT& unit, Battle& battle) {
    if (record.cellX >= 0 && record.cellY >= 0)
        unit.SetGridPosition(PackedCell{static_cast<u16>(record.cellX), static_cast<u16>(record.cellY)});
    unit.SetDirection(static_cast<u8>(record.facing));
    std::memcpy(unit.param.traits, record.traits, 4);
    std::memcpy(unit.param.traitValues, record.traits + 4, 4);
    battle.random = record.random;
    if (record.pickedKind != NothingPicked) {
        PlaceDropItem(battle, record.pickedCell, static_cast<u8>(record.pickedKind));
        unit.param.ring = record.ring;
        std::memcpy(reinterpret_cast<u8*>(&unit.param) + RingWordOffset, record.wordBeforeRing, 4);
    }
    if (record.placedFlag != 0) {
        PlaceDropItemFromRecord(battle, record.placed);
        RestoreStatSnapshot(unit.param, record.stats);
    }
    record.Clear();
}

} // namespace Kivo::Application
