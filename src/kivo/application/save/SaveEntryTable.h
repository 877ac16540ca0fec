#pragma once
// The save entry table: thirty 96-byte entries that saved games carry; the start-up clears it.
#include "common/Types.h"

namespace Kivo::Application {

struct SaveEntryTable {
    static constexpr int EntryCount = 30;
    struct Entry {
        u8 blockA[46];
        u8 blockB[46];
        u8 byte;
        u8 flag; // a truth value
        u16 value;
    };
    Entry entries[EntryCount];
};
static_assert(sizeof(SaveEntryTable::Entry) == 96);
static_assert(sizeof(SaveEntryTable) == 2880);

extern SaveEntryTable g_saveEntryTable;

// Every byte of the table to 0.
void ClearSaveEntryTable(SaveEntryTable& table);

} // namespace Kivo::Application
