#pragma once
// Where dropped items go: the free drop-item slot of a range (the oldest one when the range is
// full), the sequence numbers that tell old from new, the loot entries a fallen unit hands
// over, and putting a unit back where it stood before its move.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitStatRules.h"

namespace Kivo::Application {

class Battle;
class DROP_ITEM;
class UNIT;

// Drop-item kinds.
namespace DropKind {
constexpr u8 Item = 0;
constexpr u8 Treasure = 1;
constexpr u8 Card = 2;
} // namespace DropKind

// The battle's loot entries: bytes 0-1 the item id (0: a free entry), byte 3 the loot owner id,
// byte 5 the hold byte (1: handed over).
struct LootEntry {
    u8 bytes[8] = {};
    u16 Id() const { return static_cast<u16>(bytes[0] | bytes[1] << 8); }
};
constexpr u32 LootEntryCount = 450;
struct LootTable {
    LootEntry entries[LootEntryCount];
};

// A timed drop as the move-undo record keeps it.
struct PlacedItemRecord {
    PackedCell cell;
    u8 lifetime = 0;
    u8 owner = 0;
};

// What the battle saved before the selected unit moved.
struct MoveUndoRecord {
    u8 traits[8] = {}; // four traits and their four turn counters
    u32 random = 0;
    i16 cellX = -1; // negative: no cell saved
    i16 cellY = -1;
    u32 facing = 0;
    u32 pickedKind = 16; // 16: nothing was picked up
    PackedCell pickedCell;
    UNIT_RING ring{};
    u8 wordBeforeRing[4] = {};
    PlacedItemRecord placed;
    u8 placedFlag = 0;
    StatSnapshot stats{};

    void Clear() { *this = MoveUndoRecord{}; }
};

// The next sequence number: 1..0xFFFF, then 1 again.
// The free slot of `count` slots from `first`, else the one with the smallest sequence number
// (the first of equals), cleared for a new item; its index into `slot`.
DROP_ITEM& TakeDropSlot(Battle& battle, u32 first, u32 count, i32& slot);
u16 TakeDropSequence(u16& counter);
// The first in-use drop item on `cell`; null when there is none.
DROP_ITEM* FindDropItemAt(DROP_ITEM* items, PackedCell cell);
// A treasure with the unit's loot owner id on `cell`, in slots 0-29; answers the slot.
i32 DropUnitItem(Battle& battle, PackedCell cell, const UNIT* unit);
// An item of `kind` on `cell`, in slots 30-59; answers the slot.
i32 PlaceDropItem(Battle& battle, PackedCell cell, u8 kind);
// A treasure that lasts 1-22 turns (one draw on `random`), owned by the unit (0 without one).
i32 PlaceTreasureWithLifetime(Battle& battle, PackedCell cell, const UNIT* unit, u32* random);
i32 PlaceDropItemFromRecord(Battle& battle, const PlacedItemRecord& record);
// Every entry of `oldOwner` goes to `newOwner` and is handed over; MarkOwnerEntries only hands over.
void RekeyOwnerEntries(LootTable& table, u8 oldOwner, u8 newOwner);
void MarkOwnerEntries(LootTable& table, u8 owner);
// A fallen unit leaves its belongings on its cell: joined to a treasure already lying there,
// else as a new treasure. The form of the unit-state change's drop step.
void DropUnitBelongings(UNIT& unit, Battle* battle);

// Saves what UndoUnitMove restores, before the unit moves.
void SaveMoveUndo(MoveUndoRecord& record, const UNIT& unit, const Battle& battle);
// Puts the unit back (cell, facing, traits, the battle's random state, a picked-up item and
// the card ring, a placed drop and the stats), then clears the record.
void UndoUnitMove(MoveUndoRecord& record, UNIT& unit, Battle& battle);

} // namespace Kivo::Application
