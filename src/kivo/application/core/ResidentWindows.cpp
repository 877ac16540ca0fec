#include "kivo/application/core/ResidentWindows.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuCachePool.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MenuLoadingIcon.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/NameInputDictionary.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/ProgressReset.h"
#include "kivo/application/save/SaveEntryTable.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

MenuConstants g_menuConstants;
MenuSelectionRecord g_menuSelection;

extern SystemSaveData* g_systemSaveData;
namespace {

SystemSaveDataHandlerList* OptionListeners() {
    return g_systemSaveData != nullptr ? &g_systemSaveData->handlers : nullptr;
}

// One row of the resident-window table; a row without a step waits for its class.
struct ResidentWindowRow {
    int order;
    const char* name;
    bool (*create)();
};

const ResidentWindowRow kRows[ResidentWindowRows] = {
    {1, "MenuMouseCursor", [] { return Framework::CreateMenuMouseCursor(OptionListeners()) != nullptr; }},
    {2, "MenuCursor", [] { return Framework::CreateMenuCursor(OptionListeners()) != nullptr; }},
    {3, "MenuIcon", [] { return MenuIcon::Create() != nullptr; }},
    {4, "MenuHelp and MenuHelpSystemMenu",
     [] {
         MenuHelp::CreateAll();
         return MenuHelp::GetCurrent() != nullptr;
     }},
    {5, "MenuSystemButton", [] { return MenuSystemButton::Create() != nullptr; }},
    {6, "MenuNameInput", [] { return MenuNameInput::Create() != nullptr; }},
    {7, "MenuOptionWindow", [] { return MenuOptionWindow::Create() != nullptr; }},
    {8, "DropItemMenu", [] { return DropItemMenu::Create() != nullptr; }},
    {9, "MenuSelectHelp", [] { return MenuSelectHelp::Create() != nullptr; }},
    {10, "MenuNoticeWindow", [] { return MenuNoticeWindow::Current() != nullptr || MenuNoticeWindow::Create() != nullptr; }},
    {11, "NumStatusData", [] { return CreateNumStatusData() != nullptr; }},
};

} // namespace

void LoadMenuConstants() {
    MenuConstants& c = g_menuConstants;
    for (int i = 0; i < 5; ++i) {
        c.rows43to47[i] = static_cast<u16>(MenuDataManager::Constant(43 + i));
        c.rows49to53[i] = static_cast<u16>(MenuDataManager::Constant(49 + i));
    }
    c.row48 = MenuDataManager::Constant(48);
    for (int i = 0; i < 4; ++i)
        c.rows54to57[i] = MenuDataManager::Constant(54 + i) != 0;
    c.row41 = MenuDataManager::Constant(41);
}

void SetupMenuData() {
    g_menuConstants = {};
    (void)MenuDataManager::Read();
    const int had = TakeUnitListCacheSlots(g_menuCachePool, g_unitListCacheSlots);
    nn::diag::LogVerbose(1,
                         "kivo: unit list cache: %d of %d roster slots have a cache slot (%d of %d left in the pool)",
                         had, UnitListCacheSlotCount, g_menuCachePool.FreeCount(), MenuCachePool::SlotCount);
}

int CreateResidentWindows() {
    ResetProgressRecord(GetProgressRecord());
    ClearSaveEntryTable(g_saveEntryTable);
    nn::diag::LogVerbose(1, "kivo: save entry table cleared (%d entries, %zu bytes)", SaveEntryTable::EntryCount,
                         sizeof(SaveEntryTable));
    // The menu data and its shared values; the common menu resources were read before the
    // menu system started, each pack entered in the resident-resource record.
    SetupMenuData();
    LoadMenuConstants();
    nn::diag::LogVerbose(1, "kivo: menu constants: row 41 %u, rows 43-47 %u %u %u %u %u", g_menuConstants.row41,
                         g_menuConstants.rows43to47[0], g_menuConstants.rows43to47[1], g_menuConstants.rows43to47[2],
                         g_menuConstants.rows43to47[3], g_menuConstants.rows43to47[4]);
    if (const Framework::MenuResourceManager* menu = Framework::g_menuResourceManager)
        nn::diag::LogVerbose(1, "kivo: resident resources: %d packs under %d of %d record words",
                             menu->CountResidentPacks(), menu->CountResidentWords(),
                             Framework::MenuResourceManager::IdTableSize);
    // The menu work: the selection record and the menus' shared input record start empty.
    g_menuSelection = MenuSelectionRecord{};
    *Framework::GetMenuGlobalState() = Framework::MenuInputState{};
    int made = 0;
    for (const ResidentWindowRow& row : kRows) {
        // No confirm dialog counts as open after start-up.
        if (row.order == 6) g_confirmWindows.open = 0;
        // The name entry's dictionary is loaded where the name entry is made.
        if (row.order == 6) (void)NameInputDictionary::Load();
        if (row.create == nullptr) continue;
        const bool created = row.create();
        made += created ? 1 : 0;
        nn::diag::LogVerbose(1, "kivo: resident window %d: %s%s", row.order, row.name, created ? "" : " (not created)");
    }
    return made;
}

bool CreateLoadingIcon() {
    return MenuLoadingIcon::Current() != nullptr || MenuLoadingIcon::Create() != nullptr;
}

void DestroyResidentWindows() {
    NameInputDictionary::Release();
    MenuNameInput::Destroy();
    MenuOptionWindow::DestroyResident();
    DestroySelectHelp();
    MenuSystemButton::DestroyResident();
    MenuHelp::DestroyAll();
    DropItemMenu::DestroyWindow();
    MenuNoticeWindow::DestroyResident();
    DestroyMenuIcon();
    DestroyNumStatusData();
    Framework::DestroyMenuMouseCursor();
    Framework::DestroyMenuCursor();
}

int ReleaseClosingWindows() {
    int emptied = 0;
    for (int layer = 0; layer < 4; ++layer) {
        Framework::MenuLayerRoot* slot = Framework::GetMenuRootWindow(layer);
        if (slot == nullptr || slot->root == nullptr) continue;
        Framework::MenuWindow* w = slot->root;
        // Closing is RemoveClosedChildren's answer for the slot's own window; asked of the flag,
        // so the closed windows under a live root still go only at a window reset.
        if ((w->flags & Framework::MenuWindowFlags::ClosedForGood) == 0) continue;
        (void)w->Send(Framework::WindowMsg{Framework::WindowMsgId::Destroy, 0, 0, 0});
        if (!Framework::MenuWindow::DestroyTree(w)) continue;
        Framework::MenuWindow::Delete(w);
        slot->root = nullptr;
        ++emptied;
    }
    return emptied;
}

void ResetWorldMapState(WorldmapObjectManager* worldMap) {
    // What the world map holds today: its object lists and the minimap.
    if (worldMap != nullptr) {
        worldMap->Empty();
        worldMap->ResetLists();
    }
    ResetMinimap();
    ResetMinimapLayers();
    nn::diag::LogVerbose(1, "kivo: world map state reset%s", worldMap != nullptr ? "" : " (no world map)");
}

} // namespace Kivo::Application
