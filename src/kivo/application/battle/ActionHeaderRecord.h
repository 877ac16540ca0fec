#pragma once
// The action-header record the battle HUD shows for an action, and its 56-byte stream form:
// four header bytes (the fourth the entry count 0-4), four entries {type, flag, value, x, y},
// five 32-bit values, little-endian.
#include "common/Types.h"

namespace Kivo::Application {

struct ActionHeaderEntry {
    u8 type = 0;
    u8 flag = 0; // 0 or 1
    i16 value = 0;
    i16 x = 0;
    i16 y = 0;
};

struct ActionHeaderRecord {
    static constexpr u32 StreamSize = 56;
    static constexpr u8 MaxEntries = 4;

    u8 header[3] = {};
    u8 count = 0;
    ActionHeaderEntry entries[MaxEntries];
    i32 values[5] = {};
};

void WriteActionHeaderRecord(const ActionHeaderRecord& record, u8 out[ActionHeaderRecord::StreamSize]);
// False, with `out` unchanged, for fewer than 56 bytes or an entry count above 4; a flag byte
// reads as 0 or 1.
bool ReadActionHeaderRecord(const u8* data, u64 size, ActionHeaderRecord& out);
// Header bytes, count and every entry's type agree; entries whose type has its bit set in
// `valueTypes` (256 bits; none given: no type) also compare their value, x and y.
bool ActionHeaderRecordsEqual(const ActionHeaderRecord& a, const ActionHeaderRecord& b, const u8* valueTypes);

} // namespace Kivo::Application
