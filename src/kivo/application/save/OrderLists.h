#pragma once
// The player's chosen orders kept in the game-progress record: the id lists that order the
// stock and the item instances, the roster display order and the five formations, with the
// small edits the organize screens and the army make on them.
#include "common/Types.h"

namespace Kivo::Application {

// Moves the entry at `from` to `to`, shifting the entries between them by one place.
void MoveListEntry(u16* list, int from, int to);

struct ORDER_LISTS {
    static constexpr int List1Size = 1846, List2Size = 1000, List3Size = 264, List4Size = 1024, List5Size = 1536;
    static constexpr int List4Searched = 800, List5Searched = 902;

    u8 head[68] = {};
    u16 list1[List1Size] = {}; // stock ids; 0 = empty, used entries at the front
    u16 list2[List2Size] = {}; // item instance ids
    u16 list3[List3Size] = {}; // item instance ids of category 34
    u16 list4[List4Size] = {};
    u16 list5[List5Size] = {};

    // Moves `moved` to the place of `target`; an id not in the list counts as index 0.
    // Kind 1 moves in list 2, any other kind in list 1.
    int MoveStockEntry(int kind, u16 moved, u16 target);
    int MoveList3Entry(u16 moved, u16 target);
    int MoveList4Entry(u16 moved, u16 target);
    int MoveList5Entry(u16 moved, u16 target);
    // Removes the first `id`: the following entries move up and the last entry becomes 0.
    static void RemoveFromList1(u16* list, u16 id);
    static void RemoveFromList2(u16* list, u16 id);
    static void RemoveFromList3(u16* list, u16 id);
};

struct ROSTER_ORDER_ENTRY {
    u8 value = 0;
    i8 slot = -1; // roster entry index; negative (stored 255) = empty
};

struct FORMATION_CELL {
    i8 x = 0, y = 0; // on a grid of 4 columns by 3 rows
    i8 slot = -1;    // roster entry index; negative = empty
    u8 spare = 0;
};

// The order part of the game-progress record.
struct GAME_PROGRESS_WORK {
    static constexpr int RosterOrderSize = 105, FormationCount = 5, FormationCells = 12;

    ORDER_LISTS orders;
    ROSTER_ORDER_ENTRY rosterOrder[RosterOrderSize];
    FORMATION_CELL formations[FormationCount][FormationCells];
    u8 changed = 0; // set by the roster edits, cleared by the game writers
    // Bit 2: the item order lists were built since the last full reset.
    u8 listFlags = 0;
    // The byte before the sortie order list (1 after a reset).
    u8 secondOrderHead = 0;
    // The current formation set (0-4): the sortie team the next battle takes.
    u8 formationSet = 0;
    // The item list's view: 1 after command 308, 0 after 309.
    u8 itemListView = 0;

    // Takes roster entry `slot` out of the order and the formations, compacts the order and
    // marks the record changed; a negative slot does nothing.
    void RemoveRosterEntry(int slot);
    void CompactRosterOrder();
    FORMATION_CELL* FindFormationCellBySlot(int formation, int slot);
    // The roster entry at each of the twelve probe positions (bottom row first), -1 for none.
    void GetFormationSlots(int formation, int out[FormationCells]) const;
};

// The used cell of `formation` at (x, y), or null.
const FORMATION_CELL* FindGridCell(const GAME_PROGRESS_WORK& record, int formation, i16 x, i16 y);

} // namespace Kivo::Application
