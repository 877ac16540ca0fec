#include "kivo/application/save/OrderLists.h"

#include <cstring>

namespace Kivo::Application {

namespace {

int IndexOf(const u16* list, int searched, u16 id) {
    for (int i = 0; i < searched; ++i)
        if (list[i] == id) return i;
    return 0;
}

int Move(u16* list, int searched, u16 moved, u16 target) {
    MoveListEntry(list, IndexOf(list, searched, moved), IndexOf(list, searched, target));
    return 1;
}

void Remove(u16* list, int size, u16 id) {
    int k = 0;
    while (k < size && list[k] != id)
        ++k;
    if (k == size) return;
    for (; k < size - 1; ++k) {
        list[k] = list[k + 1];
        if (list[k] == 0) break;
    }
    list[size - 1] = 0;
}

struct Probe {
    i16 x, y;
};
// Bottom row first, left to right.
const Probe* ProbeOrder() {
    static const auto table = [] {
        struct Table {
            Probe p[GAME_PROGRESS_WORK::FormationCells];
        } t{};
        for (int k = 0; k < GAME_PROGRESS_WORK::FormationCells; ++k)
            t.p[k] = {i16(k % 4), i16(2 - k / 4)};
        return t;
    }();
    return table.p;
}

} // namespace

void MoveListEntry(u16* list, int from, int to) {
    const u16 value = list[from];
    if (to > from)
        std::memmove(list + from, list + from + 1, sizeof(u16) * u64(to - from));
    else if (from > to)
        std::memmove(list + to + 1, list + to, sizeof(u16) * u64(from - to));
    list[to] = value;
}

int ORDER_LISTS::MoveStockEntry(int kind, u16 moved, u16 target) {
    return kind == 1 ? Move(list2, List2Size, moved, target) : Move(list1, List1Size, moved, target);
}
int ORDER_LISTS::MoveList3Entry(u16 moved, u16 target) {
    return Move(list3, List3Size, moved, target);
}
int ORDER_LISTS::MoveList4Entry(u16 moved, u16 target) {
    return Move(list4, List4Searched, moved, target);
}
int ORDER_LISTS::MoveList5Entry(u16 moved, u16 target) {
    return Move(list5, List5Searched, moved, target);
}
void ORDER_LISTS::RemoveFromList1(u16* list, u16 id) {
    Remove(list, List1Size, id);
}
void ORDER_LISTS::RemoveFromList2(u16* list, u16 id) {
    Remove(list, List2Size, id);
}
void ORDER_LISTS::RemoveFromList3(u16* list, u16 id) {
    Remove(list, List3Size, id);
}

void GAME_PROGRESS_WORK::RemoveRosterEntry(int slot) {
    if (slot < 0) return;
    for (ROSTER_ORDER_ENTRY& e : rosterOrder) {
        if (e.slot != slot) continue;
        e.slot = i8(-1);
        for (int f = 0; f < FormationCount; ++f)
            if (FORMATION_CELL* cell = FindFormationCellBySlot(f, slot)) cell->slot = i8(-1);
        break;
    }
    CompactRosterOrder();
    changed = 1;
}

void GAME_PROGRESS_WORK::CompactRosterOrder() {
    int used = 0;
    for (const ROSTER_ORDER_ENTRY& e : rosterOrder)
        used += e.slot >= 0;
    int i = 0, holes = 0;
    while (i < used) {
        if (rosterOrder[i].slot >= 0) {
            ++i;
            continue;
        }
        const int last = RosterOrderSize - 1 - holes;
        std::memmove(&rosterOrder[i], &rosterOrder[i + 1], sizeof(ROSTER_ORDER_ENTRY) * u64(last - i));
        rosterOrder[last].slot = i8(-1);
        ++holes;
    }
}

FORMATION_CELL* GAME_PROGRESS_WORK::FindFormationCellBySlot(int formation, int slot) {
    if (formation < 0 || formation >= FormationCount) return nullptr;
    for (FORMATION_CELL& cell : formations[formation])
        if (cell.slot == slot) return &cell;
    return nullptr;
}

void GAME_PROGRESS_WORK::GetFormationSlots(int formation, int out[FormationCells]) const {
    const Probe* probe = ProbeOrder();
    for (int k = 0; k < FormationCells; ++k) {
        const FORMATION_CELL* cell = FindGridCell(*this, formation, probe[k].x, probe[k].y);
        out[k] = cell != nullptr ? cell->slot : -1;
    }
}

const FORMATION_CELL* FindGridCell(const GAME_PROGRESS_WORK& record, int formation, i16 x, i16 y) {
    if (formation < 0 || formation >= GAME_PROGRESS_WORK::FormationCount) return nullptr;
    for (const FORMATION_CELL& cell : record.formations[formation])
        if (cell.slot >= 0 && cell.x == i8(x) && cell.y == i8(y)) return &cell;
    return nullptr;
}

} // namespace Kivo::Application
