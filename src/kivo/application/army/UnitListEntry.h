#pragma once
// Unit rows of the organize and sortie lists: the 256-byte entry with the unit's sprite, the
// builder of the army list in roster-order-table order, and the order tables a list is written
// back into.
#include <cstddef>
#include <type_traits>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/UnitSpriteAnim.h"

namespace Kivo::Application {

constexpr u16 UnitEntryUnavailable = 0x40;
constexpr u16 UnitEntryProvisional = 0x10;
constexpr u8 NoOrderNumber = 106;
constexpr i32 ArmyListMotion = 113;
constexpr i32 DownMotion = 13; // a unit whose state byte is 0
constexpr u32 UnitListEntries = ArmyRosterSlots;

struct UnitListEntry {
    UnitSpriteAnim sprite;
    UnitSpriteAnim overlay;
    UNIT_PARAM* unit; // null: a free entry, the end of a list
    void* battleUnit; // set only by the battle's own lists
    u8 index;         // 255: none
    i8 rosterSlot;    // -1: none
    u16 flags;
    i8 battleSlot; // -1: none
    u8 reserved;
    u16 spareHalf;
    u8 mark;      // turn number in the sortie lists, 99 outside the preview
    u8 resetByte; // 255 after a sprite reset
    u8 number;    // order number 1-105, NoOrderNumber without one
    u8 motion;    // the motion the last Refresh started
    u8 tail[256 - 2 * sizeof(UnitSpriteAnim) - 28];

    // Resets both sprite controllers and starts `motion` of the unit's animation set (the
    // unit row's own set when it has one, else the class row's); nothing without a unit.
    void Refresh(i32 motion, i32 restart);
    // The body sprite starts at a random tick of its motion (one draw on `randomState`), so
    // rows of one motion do not step in unison; nothing without a unit.
    void RandomizeStartFrame(u32* randomState);
    // Refresh with the down motion (13), the overlay sprite playing the status animation set.
    void RefreshWithStatus();
};
static_assert(sizeof(UnitListEntry) == 256);
static_assert(std::is_trivially_copyable_v<UnitListEntry>); // the sort moves entries bytewise

// List position `position`'s palette slot (one per position, taken on first use) shows colour
// table `palette`: a locked slot keeps its colours, but is reloaded all the same. Whether the
// colours changed; false without a slot or for a palette the table does not hold.
bool BindListRowPalette(u32 position, int palette);
// The palette slot of list position `position`; -1 before its first binding or without one free.
i16 ListRowPaletteSlot(u32 position);
constexpr int PetrifiedPalette = 81;

// The list mode the organize screens share: 2 and 3 are the sortie-team modes (the sortie order
// table), 5-7 the running battle's units; the others list the army roster.
void SetUnitListMode(u8 mode);
u8 GetUnitListMode();

// Fills entries (UnitListEntries of them) from the roster in roster-order-table order: dense,
// each with its order number; a table slot byte of 105 or more, or a slot not in use, is
// skipped. A unit whose state byte is 0 has its current hit points cleared and starts motion
// 13, the others motion 113. Answers the count.
u32 BuildArmyUnitList(UnitListEntry* entries);

// The sortie records are the battle's marker list (100 records of params, battle unit and
// roster slot); look-ups scan all 100 records, not only the first `count`.
struct UnitMarkerEntry;
class UNIT;
// Fills one entry from a sortie record at list position `index`: its order number from the
// roster order table (106 without one), greyed (0x40) in mode 5, and in the sortie modes 2 and 3
// when the unit is not on side 1 or has no order entry. 0 (the entry untouched) without a
// record or params, else 1.
int BuildUnitListEntry(UnitListEntry* entry, const UnitMarkerEntry* record, u32 index);
// Entries from the sortie records in sortie-order-table order: record i at position i outside
// the sortie modes; in modes 2 and 3 the record of the position's battle number, each battle
// number once. Answers the count.
u32 BuildSortieUnitList(UnitListEntry* entries);
UnitMarkerEntry* FindSortieRecordByNumber(int battleNumber);
UnitMarkerEntry* FindSortieRecordByParam(const UNIT_PARAM* params);
// Drops the record holding `params` (its roster slot stays) and answers `params`.
UNIT_PARAM* RemoveSortieRecord(UNIT_PARAM* params);
// The parameters of those of the 30 battle units whose side byte is `side`, in order, into
// `out` (room for 30). Answers the count.
u32 CollectBattleUnitsOfSide(UNIT* units, UNIT_PARAM** out, u8 side);

// The order tables of the progress record back to {k + 1, empty}.
void ResetRosterOrderTable(GAME_PROGRESS_WORK& order);
void ResetSortieOrderTable(GAME_PROGRESS& progress);
// The table of the current mode: the sortie order table in modes 2 and 3, else the roster's.
void ResetUnitOrderTable();
// Entry at `position` of the current mode's table: {number, battle slot} in modes 2 and 3,
// {number, roster slot} otherwise; positions past the table are ignored.
void WriteUnitOrderEntry(const UnitListEntry& entry, u32 position);
// The current mode's table reset, then rewritten from entries 0..count-1.
void CommitUnitListOrder(const UnitListEntry* entries, u32 count);

// The army list sorts by the criterion order the sort dialog stores for sort kind 0, the sortie
// list by that of kind 1 (the progress record's order bytes).
constexpr u8 ProgressOptionSortArmyList = 1u << 3;
int CompareArmyEntries(const void* a, const void* b);
int CompareSortieEntries(const void* a, const void* b);
// With option bit 3 of the progress record and two entries or more: the first `count` entries
// sorted by the army list's criteria and written to positions 0..count-1 of the current mode's
// order table (later positions are left alone). Whether it sorted.
bool SortArmyUnitList(UnitListEntry* entries, u32 count);

// The roster units of the unit's group (unit row byte 2) other than itself and not guests, in
// roster-order-table order; unless `countOnly`, entries get them with the motion each would show
// (their sprites start the list motion). Answers the count.
u32 BuildSameGroupUnitList(UnitListEntry* entries, const UNIT_PARAM* unit, bool countOnly);

// Turn numbers of a sortie list in the order the battle's turn preview lists its units: every
// entry starts provisional (0x10) at 99; the first entry of each previewed unit takes the
// turn's number, which stays once the unit is in the wait-turn window.
void AssignTurnOrderNumbers(UnitListEntry* entries, u32 count, const UNIT* const* preview, u32 previewCount);
// The unit's 1-based place among the wait-turn window's units, 0 for none or without the window.
u32 GetTurnWindowPosition(const UNIT* unit);

} // namespace Kivo::Application
