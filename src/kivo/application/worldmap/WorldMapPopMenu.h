#pragma once
// The world map's two pop-up menus: the system menu (items, save and load, suspend, back to
// the army) with its save/load sub menu, and the base-point menu (the commands of the point the
// army stands on). A chosen item is run by the manager once the menu has closed.
#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"

namespace Kivo::Application {

class WorldMapPopMenuSub;

class WorldMapPopMenu : public Framework::MenuContextMenu {
public:
    ~WorldMapPopMenu() override;
    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;
    // Closes every child menu (with fade), this menu, then every parent (without fade).
    void CloseChain(bool fade);
    void DestroySubMenu();

    i16 chosen = -1;
    WorldMapPopMenuSub* sub = nullptr;
    Framework::ContextMenuInfo entries[5];
    Framework::ContextMenuInfo subEntries[2];
};

class WorldMapPopMenuSub : public Framework::MenuContextMenu {
public:
    bool OnSelect(u16 value) override;
    void OnCancel() override;

    WorldMapPopMenu* owner = nullptr;
};

// The two menus of the current world map; null when none is open.
extern WorldMapPopMenu* g_worldMapSystemMenu;
extern WorldMapPopMenu* g_worldMapPointMenu;

// The entry of a command row: its label, its icon by name, its row as the value.
void SetPopMenuEntry(Framework::ContextMenuInfo& entry, u16 row);
// The rows the base-point menu offers: 103 only in an area with game variable 1173 set, 106 and
// 108 always, 104 with a shop at the point, 109 when the event script yields.
int BasePointMenuRows(u16 out[5], bool overview, bool shop, bool variable1173, bool eventYields);
// Destroys one pop menu (its sub menu first); the pointer is cleared.
void DestroyPopMenu(WorldMapPopMenu*& menu);
// Destroys the menu in `menu` and makes a new one there; null without menu memory.
WorldMapPopMenu* ReplacePopMenu(WorldMapPopMenu*& menu);

} // namespace Kivo::Application
