#pragma once
// The unit list the battle's full-screen menus share, rebuilt by list mode: the sortie team
// from the marker list, the battle's units refreshed, the marked units, or the army roster.
#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"

namespace Kivo::Application {

struct BattleUnitList {
    UnitListEntry entries[UnitListEntries];
    u32 count = 0;
};
extern BattleUnitList g_battleUnitList;

// Rebuilds the shared list for the global list mode and stores its entry count.
void RebuildUnitList();

} // namespace Kivo::Application
