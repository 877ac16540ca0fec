#pragma once
// The records the game fills and hands to its command-list windows: one per command, its texts
// from the menu data's command table and the menu text tables.
#include "common/Types.h"

namespace Kivo::Application {

struct CommandListItem {
    static constexpr u32 ClearedFlags = 0x1800000;
    static constexpr u64 ClearedState = 0x300000001;
    static constexpr i32 TextKindLabel = 3;

    i32 value;
    u32 pad04;
    u64 word08;
    i32 row; // the command-table row
    i32 word14;
    const char* name;
    const char* help;
    u64 word28;
    u64 word30;
    u8 byte38;
    u8 pad39;
    u16 parameter; // the command row's icon row
    u32 flags;
    u64 state;
    i32 extra;
    i32 nameKind;
    i32 helpKind;
    u32 reserved[7];
};
static_assert(sizeof(CommandListItem) == 112);

void InitCommandListItem(CommandListItem* item);

// Clears `count` records, then fills them from triples {command row, value, extra} up to the
// first triple whose value is -1 (or `count` records). Returns the records filled; 0 for a
// non-positive count, a null pointer or a first value of -1.
int BuildCommandListItems(CommandListItem out[], int count, const i32 in[][3]);

} // namespace Kivo::Application
