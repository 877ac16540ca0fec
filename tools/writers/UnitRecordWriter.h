#pragma once
// Writes unit records, name blocks and custom item tables in the layout of any format version,
// older ones included, for the tests and fuzz seeds of the game image's readers. Fields an
// older version does not store are left out, skipped bytes are written as zeros.
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "writers/ArcBytes.h"

namespace kivo::tools {

// The unit record of `param` as version `version` stores it.
Bytes WriteUnitRecordAt(const Kivo::Application::UNIT_PARAM& param, u32 version);
// A name block of `len` text bytes; the language and id only from 0x81000068.
Bytes WriteNameBlockAt(std::string_view text, u32 len, u16 nameId, u8 nameLanguage, u32 version);
// The old 37-byte name form: printable ASCII as one-byte codes, zero-terminated.
Bytes WriteOldName(std::string_view text);
// The custom item table as `version` stores it: 17 slots up to 0x81000027, 85 after; the order
// numbers and counter from 0x81000098.
Bytes WriteItemSlotsAt(const Kivo::Application::CUSTOM_ITEM_SLOT slots[Kivo::Application::CustomItemSlots],
                       const i32 order[Kivo::Application::CustomItemSlots], i32 counter, u32 version);

} // namespace kivo::tools
