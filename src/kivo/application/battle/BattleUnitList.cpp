#include "kivo/application/battle/BattleUnitList.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

BattleUnitList g_battleUnitList;

namespace {

void AddMarker(BattleUnitList& list, const UnitMarkerEntry& m) {
    if (list.count >= UnitListEntries || m.param == nullptr) return;
    UnitListEntry& e = list.entries[list.count];
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.unit = m.param;
    e.battleUnit = m.unit;
    e.index = static_cast<u8>(list.count);
    e.rosterSlot = m.param->rosterIndex;
    e.battleSlot = m.unit != nullptr ? static_cast<i8>(m.unit->slot) : -1;
    e.number = NoOrderNumber;
    e.Refresh(ArmyListMotion, 1);
    ++list.count;
}

// The sortie team keeps the battle's slot order; the marked units go by roster slot.
bool SortieOrder(const UnitListEntry& a, const UnitListEntry& b) {
    return a.battleSlot < b.battleSlot;
}
bool RosterOrder(const UnitListEntry& a, const UnitListEntry& b) {
    return a.rosterSlot < b.rosterSlot;
}

} // namespace

void RebuildUnitList() {
    BattleUnitList& list = g_battleUnitList;
    const UnitMarkerList& markers = g_unitMarkerList;
    switch (g_battleMenuGlobals.listMode) {
    case 2:
    case 3: {
        list.count = 0;
        for (int i = 0; i < markers.count; ++i)
            AddMarker(list, markers.entries[i]);
        // A sortie with a fixed order (the progress record's bit 4 clear) keeps it.
        if (list.count >= 2 && (g_gameProgress.options & ProgressOptionSortieOrder) != 0) {
            std::stable_sort(list.entries, list.entries + list.count, SortieOrder);
            CommitUnitListOrder(list.entries, list.count);
        }
        break;
    }
    case 5:
    case 6:
    case 7:
        for (u32 i = 0; i < list.count; ++i)
            if (list.entries[i].unit != nullptr) list.entries[i].Refresh(ArmyListMotion, 1);
        break;
    case 8:
        list.count = 0;
        for (int i = 0; i < UnitMarkerList::Capacity; ++i)
            AddMarker(list, markers.entries[i]);
        if (list.count > 1) std::stable_sort(list.entries, list.entries + list.count, RosterOrder);
        break;
    default:
        list.count = BuildArmyUnitList(list.entries);
        break;
    }
}

} // namespace Kivo::Application
