#pragma once
// What the player's side wins and spends while a battle runs, booked apart from the army: a
// working copy of the army stock and the battle's money. The result takes it to the army.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

constexpr u32 SpoilsMoneyCap = 99999999;
// StockAddCapped's answers: added, and added as the first of its kind.
constexpr u32 StockAdded = 0x10000;
constexpr u32 StockAddedFirst = 0x1010000;

struct SpoilsRecord {
    u32 money = 0;      // held at SpoilsMoneyCap
    u32 moneyTotal = 0; // every fall-back summed, not held
    ArmyStock stock{};
    CUSTOM_ITEM_SLOT customSlots[CustomItemSlots] = {};

    // Mode 1 and a non-zero id only: into the working stock, or, at its cap or outside the
    // counted ids, its money value into `money`. Low word: the stock answer; high word: the
    // money added.
    u64 AddSpoil(u32 mode, ITEM_ID id);
    // Mode 1: `count` times one of `id` out of the working stock, unless the id is never
    // consumed.
    void ConsumeRepeated(u32 mode, ITEM_ID id, u16 count);
    // The seven equipment ids of a defeated unit offered as spoils; a slot whose id was booked
    // gets its taken byte (`taken[slot]` bit 0).
    void TakeEquipmentList(u32 mode, const u16 ids[7], u8 taken[7]);
    // The army's stock and money (held at the cap) become the record's.
    void CopyStockAndMoney(const ARMY& army);
    // The custom item records of `source` into the record; nothing without one.
    void CopyItemRecords(const CUSTOM_ITEM_SLOT* source);
    // A defeated unit's equipment to `to`: a slot taken from `from` stays taken, custom and
    // second-block items go into `to`'s slot, the rest are spoils.
    void TakeEquipment(u32 mode, const UNIT_PARAM& from, UNIT_PARAM& to);
    // The unit's set spells and its free linked items as spoils, in slot order.
    void TakeSkills(u32 mode, const UNIT_PARAM& from);
};

// The battle's spoils record: made from the army at battle set-up.
extern SpoilsRecord g_spoilsRecord;

// 0 (not added), StockAdded or StockAddedFirst. Ids above 1999 are never counted; unique
// items (byte 80 of their row) and spells (byte 12) have a cap of 1, the others 999.
u32 StockAddCapped(ArmyStock& stock, ITEM_ID id);
// Custom (2000-2999) and second-block (3000-3999) ids: the owned bit in `target`.
void StockCopyCustomItem(ArmyStock& target, const ArmyStock& source, ITEM_ID id);
// Slot i copied from `source` when bit i of `mask` is set, else cleared (85 slots).
void CopyCustomSlotsByMask(CUSTOM_ITEM_SLOT* target, const CUSTOM_ITEM_SLOT* source, const u8* mask);
bool TestSlotFlag(const u8* flags, u32 slot);
void SetSlotFlag(u8* flags, u32 slot);
bool IsCustomItemId(ITEM_ID id);

class Battle;
// The loot grant of the battle: a spoil of the player's side (side 1) in the live record goes
// onto the spoils record, and a stocked one into the result's item log. Never hands money to
// the side (the record keeps its own); false.
bool GrantBattleSpoil(Battle& battle, u32 side, u16 id);

} // namespace Kivo::Application
