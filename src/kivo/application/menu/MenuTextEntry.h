#pragma once
// Menu text entries: the menu data's twenty text tables (header words 2-21), table id / 1000,
// row id % 1000, each row two labels (a name and a help text) that the text manager resolves.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr i32 MenuTextIdLimit = 20000;
inline constexpr u32 MenuTextFirstWord = 2;
// Rows of table 2 (ids 2000-2999) carry a default-cursor byte after their two labels.
inline constexpr u32 MenuTextOptionField = 16;

struct MenuTextLabels {
    const char* first = nullptr;
    const char* second = nullptr;
};

// The menu data file the entries are read from (null: none); the bytes must stay loaded and
// carry a zero byte past their end, as loaded files do.
void UseMenuTextFile(const u8* file, u64 size);

// The two labels of a menu text id; the empty entry (two nulls) for an id outside 0-19999, a
// missing table or row, or a label outside the file.
MenuTextLabels FindMenuTextEntry(i32 id);
// Whether the table of that id is in the file (false for a negative id).
bool IsMenuTextTableLoaded(i32 id);
// The entry's first text ("" when there is none).
const char* GetMenuTextEntry(i32 id);
// The entry's first (0) or second (1) text through the text manager; "" for a null label.
const char* GetMenuText(i32 id, int which = 0);
// The default-cursor byte of ids 2000-2999; 0 for every other id.
u8 GetMenuTextOption(i32 id);

} // namespace Kivo::Application
