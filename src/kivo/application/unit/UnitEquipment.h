#pragma once
// Putting items into a unit's seven equipment slots and taking them out, with the two-hand
// rules, and the army's tally of equipped items that follows every change.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// Result codes: 0 refused; 0x80 done; 0x81 a two-handed item took hand 0 and emptied hand 1;
// 0x82 a two-handed item asked for hand 1 took hand 0; 0x83 the other hand was emptied to make
// room; 0x84 the item went to hand 0 instead of hand 1.
namespace EquipResult {
constexpr u8 Done = 0x80;
constexpr u8 TwoHandedEmptiedOffHand = 0x81;
constexpr u8 TwoHandedMovedToMainHand = 0x82;
constexpr u8 OtherHandEmptied = 0x83;
constexpr u8 MovedToMainHand = 0x84;
} // namespace EquipResult

struct RemovedItem {
    u32 zero = 0;
    u8 slot = 0;
    u8 category = 0;
    u16 zero2 = 0;
};
struct RemovedItemList {
    RemovedItem entries[7];
    u32 count = 0;
};

// Item 0 unequips the slot and answers 0. Army units only, unless `noTally`.
u8 EquipItem(UNIT_PARAM& unit, int slot, u16 item, bool noTally, RemovedItemList* removed);
u8 UnequipItem(UNIT_PARAM& unit, int slot, bool noTally);
// One copy of `item` on or off the army's equipped tally; spells count in the second block
// (and are not released), an item's count stops at 999, custom and second-block items are bits.
void TallyEquippedItem(u16 item);
void ReleaseEquippedItem(u16 item);
// Kind 0: byte 2 of the item record; 2: of the ability row; 3 and 4: of the action row.
u8 GetItemKindByte(int kind, u16 id);

} // namespace Kivo::Application
