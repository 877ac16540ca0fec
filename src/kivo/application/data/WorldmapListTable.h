#pragma once
// The world map's per-location lists in file 800/256 (the small system table): the list of
// location a has id a x 100 + 101, and the first list is the location table, whose rows carry
// at +2 the game variable that holds the location's progress (0 none). Loaded at start-up,
// freed by the game-state clear.
#include "common/Types.h"

namespace Kivo::Application {

// Start-up: loads the table once (nothing while it is held).
void LoadWorldmapListTable();
// Row `row` of location a's list; null without a table or list, for a row at or past the list's
// count, or when the row's first `width` bytes do not lie inside the file.
const u8* FindWorldmapListRow(int a, int row, u32 width = 1);
// The row count of location a's list; 0 without one.
i32 GetWorldmapListRowCount(int a);
// Writes `value` into the game variable of location-table row r; nothing for variable 0, a row
// outside the table, or without a table.
void SetLocationVariable(int r, int value);
// Frees the table and forgets its location table.
void FreeWorldmapListTable();
// The world map's per-game record cleared: its camera, music, autosave and event bytes, the
// remembered zoom, the minimap table and the minimap layers' positions.
void ClearWorldmapRecord();
// The game teardown's clear of the per-game state, in its fixed order: the flag scripts, the
// battle's counter window, the save/load request, the world map's record, the speaking units'
// windows, the event actors, the event sounds, the battle's display slots, the event data, and
// last this table.
void ClearGameStateData();

} // namespace Kivo::Application
