#pragma once
// The stream forms of the unit and item records inside the game image: name blocks, the custom
// item table, the unit record and the raw blocks of a roster entry. Writers always write the
// current layout; readers accept every older version and fill what an older one lacks. A
// reader that runs out of bytes or meets a bad value fails, sets the cursor's error and leaves
// the record it was given unchanged.
#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

struct SAVE_VALUE_PAIR;
struct ITEM_SLOTS_TAIL;

// Versions at which the unit and item stream forms changed.
namespace UnitRecordVersion {
constexpr u32 NameBlock = 0x81000020; // before: names in the old 37-byte character form
constexpr u32 NameIds = 0x81000068;
constexpr u32 ItemSlots85 = 0x81000028;
constexpr u32 ItemOrder = 0x81000098;
constexpr u32 Block128Full = 0x81000032;
constexpr u32 CurrentLayout = 0x81000095; // the first version of the current unit-record layout
} // namespace UnitRecordVersion

constexpr u32 UnitRecordBaseSize = 398; // plus two bytes per card
constexpr u32 UnitRecordMaxCards = 4;
constexpr u32 ItemSlotStreamSize = 81;
constexpr u32 NameFieldSize = 57;

void WriteNameBlock(SaveWriteStream& out, const char* text, u32 len, u16 nameId, u8 nameLanguage);
// `text` receives `len` bytes, its last always 0.
bool ReadNameBlock(u32 version, SaveReadCursor& in, char* text, u32 len, u16& nameId, u8& nameLanguage);

// The custom item table: the 85 slots, then their order numbers and the last number given.
void WriteItemSlots(const CUSTOM_ITEM_SLOT slots[CustomItemSlots], const ITEM_SLOTS_TAIL& tail, SaveWriteStream& out);
bool ReadItemSlots(CUSTOM_ITEM_SLOT slots[CustomItemSlots], ITEM_SLOTS_TAIL& tail, u32 version, SaveReadCursor& in);

// Bytes the unit record of `param` takes in the current layout.
u32 UnitRecordSize(const UNIT_PARAM& param);
void WriteUnitRecord(const UNIT_PARAM& param, SaveWriteStream& out);
// Fields an older version lacks get their defaults or keep what the caller prepared.
bool ReadUnitRecord(UNIT_PARAM& param, u32 version, SaveReadCursor& in);

// The raw blocks stored around the unit record of a roster entry.
void WriteBlock128(SaveWriteStream& out, const u8 block[128]);
bool ReadBlock128(u32 version, SaveReadCursor& in, u8 block[128]);
void WriteBlock800(SaveWriteStream& out, const SAVE_VALUE_PAIR table[100]);
bool ReadBlock800(SaveReadCursor& in, SAVE_VALUE_PAIR table[100]);
void WriteBlock256(SaveWriteStream& out, const u8 block[256]);
bool ReadBlock256(SaveReadCursor& in, u8 block[256]);

// The old 37-byte name form: character codes of the old table, written out as UTF-8 into
// `out` (at most `cut` bytes and a terminating zero; `out` holds cut + 1 bytes).
void DecodeOldName(const u8* bytes, u32 size, char* out, u32 cut);

} // namespace Kivo::Application
