#pragma once
// The menu windows that live for the whole run, the shared menu values they read,
// and the per-frame release of top-level windows that have finished closing.
#include "common/Types.h"

namespace Kivo::Application {

class WorldmapObjectManager;

// Shared menu values from the menu data's constants section.
struct MenuConstants {
    u16 rows43to47[5] = {};
    u32 row48 = 0;
    u16 rows49to53[5] = {};
    bool rows54to57[4] = {};
    u32 row41 = 0;
};
extern MenuConstants g_menuConstants;

// The menus' small selection record, cleared with the menu work at start-up.
struct MenuSelectionRecord {
    u64 value = 0;
    u32 word = 0;
    u8 flag = 0;
};
extern MenuSelectionRecord g_menuSelection;

void LoadMenuConstants();
// Clears the menu-data work fields, reads the menu data and takes the unit list's cache slots.
void SetupMenuData();

// Number of rows of the resident-window table (windows 1-11).
inline constexpr int ResidentWindowRows = 11;

// The start-up's resident windows: the progress record, the save entries, the menu data and
// its shared values, the common menu resources, then windows 1-11 in table order. A row whose
// class is not built yet is skipped. Answers how many windows were made.
int CreateResidentWindows();
// The last step of the start-up: the loading icon over every screen, opened on the top menu
// layer. False when it could not be made (the menu memory is out).
bool CreateLoadingIcon();
// Teardown of what CreateResidentWindows made.
void DestroyResidentWindows();

// Once a frame and at start-up: every top-level window slot whose window has finished closing
// gets message 2, its tree destroyed and, once that is done, the window deleted and the slot
// emptied. Answers how many slots were emptied.
int ReleaseClosingWindows();

// Returns the world map to its empty state between games.
void ResetWorldMapState(WorldmapObjectManager* worldMap);

} // namespace Kivo::Application
