#pragma once
// What the battle does with the items, chests and cards lying on its map: dropping and taking
// them, their saved record, the card type draw, the cards a class may take and what a card
// gives the unit that takes it.
#include "common/Types.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class Battle;
class UNIT;

constexpr u32 DropRecordSize = 16;
constexpr u8 NoDropKind = 3;

namespace DropItems {
// A dropped item (kind 0) on `cell`, hidden at first: nothing when a chest or card lies there;
// an item already there is taken off first. The first free of slots 0-29 takes it, else the
// one placed first. Answers the slot, -1 when nothing was dropped.
i32 Drop(Battle& battle, PackedCell cell, u16 value, u8 content);
// Takes the first in-use item on `cell` off the map; false when none lies there.
bool RemoveAt(Battle& battle, PackedCell cell);
// The cells (x, y pairs) of the cards a unit of `classId` may take; answers how many.
u32 FindTakeableCards(const Battle& battle, u16* outCells, u8 classId);
// The cells of the cards a unit of `classId` may not take; card 13 is never taken.
CellBitMap MarkUntakeableCards(const Battle& battle, u8 classId);
// For each in-use item, the cells of the area of `size` around it are set in `map`.
void MarkCells(const Battle& battle, CellBitMap& map, i32 size);
} // namespace DropItems

// The pulsing ground shadow of a floating item (kind 0) or card (kind 2) at spin angle `angle`
// and item alpha `alpha`: the shadow's alpha (0-255) and size, from the item shadow table's row
// (0 cards, 1 items).
struct ItemShadow {
    u32 alpha = 0;
    f32 size = 0.0f;
};
ItemShadow GetItemShadow(u8 kind, f32 angle, u8 alpha);

// The 16-byte saved record: cell x and y (16-bit), in use, kind, content, the value's low
// byte, the serial, then the value's high byte.
void WriteDropRecord(const DROP_ITEM& item, u8 record[DropRecordSize]);
// Back from a record; a record in use whose cell lies outside the map (`mapSize`, width |
// depth << 8) leaves the slot free and is logged. False for such a record.
bool ReadDropRecord(DROP_ITEM& item, const u8 record[DropRecordSize], u16 mapSize, u32* random);

// A card type 0-15 by the weights of constants 217-232, -1 past them (one draw).
i32 RollCardType(u32* random);
// The card table's row of a type; row 15 for a type the table has no row for.
DataRow GetCardRow(i32 type);
// The card's name: the menu text of the u16 at byte 2 of its card-table row.
const char* GetCardName(i32 type);
// The category a search for pick-ups tests: 1 for items and cards, 0 for chests.
u8 GetPickupCategory(const DROP_ITEM& item);
// The card's type (its item id; 15: one of 0-14 drawn) goes into the unit's card ring; any but card 13
// raises the unit's card count (held at 255). Answers the type given.
u16 ApplyCardToUnit(const DROP_ITEM& card, UNIT& unit, u32* random);

} // namespace Kivo::Application
