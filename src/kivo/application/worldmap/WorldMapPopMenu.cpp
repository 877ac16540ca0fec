#include "kivo/application/worldmap/WorldMapPopMenu.h"

#include <cstring>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

WorldMapPopMenu* g_worldMapSystemMenu = nullptr;
WorldMapPopMenu* g_worldMapPointMenu = nullptr;

namespace {

constexpr u16 SaveLoadItem = 36, SaveItem = 37, LoadItem = 38;

template <class T> T* MakePopMenu() {
    void* block = Framework::AllocateMenuWindow(sizeof(T), 16);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(T));
    T* w = new (block) T();
    w->MenuWindowWrap::Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void DestroyMenuWindow(Framework::MenuWindow* w) {
    if (w == nullptr) return;
    if ((w->flags & Framework::MenuWindowFlags::ClosedForGood) != 0) return;
    if ((w->flags & Framework::MenuWindowFlags::Open) != 0) (void)Framework::MenuWindow::Close(w);
    if (Framework::MenuWindow::DestroyTree(w)) Framework::MenuWindow::Delete(w);
}

} // namespace

void SetPopMenuEntry(Framework::ContextMenuInfo& entry, u16 row) {
    entry.Clear();
    Framework::SetContextMenuInfoFromCommand(entry, row);
    MenuCommandRow r;
    if (GetMenuCommandRow(row, r)) entry.SetIconName(GetIconPartsName(r.iconRow));
    entry.value = row;
    entry.enabled = 1;
}

WorldMapPopMenu* ReplacePopMenu(WorldMapPopMenu*& menu) {
    DestroyPopMenu(menu);
    menu = MakePopMenu<WorldMapPopMenu>();
    return menu;
}

int BasePointMenuRows(u16 out[5], bool overview, bool shop, bool variable1173, bool eventYields) {
    int n = 0;
    if (!overview && variable1173) out[n++] = 103;
    out[n++] = 106;
    out[n++] = 108;
    if (shop) out[n++] = 104;
    if (eventYields) out[n++] = 109;
    return n;
}

WorldMapPopMenu::~WorldMapPopMenu() {
    if (g_worldMapSystemMenu == this) g_worldMapSystemMenu = nullptr;
    if (g_worldMapPointMenu == this) g_worldMapPointMenu = nullptr;
}

void WorldMapPopMenu::DestroySubMenu() {
    if (sub == nullptr) return;
    if (subWindow == sub) subWindow = nullptr;
    DestroyMenuWindow(sub);
    sub = nullptr;
}

void DestroyPopMenu(WorldMapPopMenu*& menu) {
    if (menu == nullptr) return;
    WorldMapPopMenu* m = menu;
    menu = nullptr;
    m->DestroySubMenu();
    DestroyMenuWindow(m);
}

void WorldMapPopMenu::CloseChain(bool fade) {
    if (sub != nullptr && sub->state != Closing && sub->state != Closed) sub->StartClose(!fade);
    if (state != Closing && state != Closed) StartClose(!fade);
    for (MenuContextMenu* p = parentMenu; p != nullptr; p = p->parentMenu)
        if (p->state != Closing && p->state != Closed) p->StartClose(true);
}

bool WorldMapPopMenu::OnSelect(u16 value) {
    chosen = static_cast<i16>(value);
    nn::diag::LogVerbose(1, "kivo: world map: pop menu item %u", value);
    if (value == SaveLoadItem) {
        if (sub == nullptr) {
            sub = MakePopMenu<WorldMapPopMenuSub>();
            if (sub == nullptr) return true;
            sub->owner = this;
            sub->parentMenu = this;
            subWindow = sub;
        }
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        i32 anchor[2] = {in != nullptr ? static_cast<i32>(in->pointer.x) : posX,
                         in != nullptr ? static_cast<i32>(in->pointer.y) : posY};
        PlaceBesideItem(anchor, SaveLoadItem, false, false);
        SetPopMenuEntry(subEntries[0], SaveItem);
        SetPopMenuEntry(subEntries[1], LoadItem);
        sub->Popup(subEntries, 2, anchor[0], anchor[1]);
        chosen = -1;
        return true;
    }
    if (value == SaveItem || value == LoadItem) {
        CloseChain(false);
        return true;
    }
    StartClose(true);
    return true;
}

void WorldMapPopMenu::OnCancel() {
    chosen = -1;
    StartClose(true);
}

void WorldMapPopMenu::OnClosed() {
    WorldmapManager* m = g_worldmapManager;
    const i16 item = chosen;
    chosen = -1;
    if (m == nullptr) return;
    if (item == -1) {
        if (g_worldmapCursor != nullptr) m->RestoreCursor(true);
        return;
    }
    m->RunCommand(item);
}

bool WorldMapPopMenuSub::OnSelect(u16 value) {
    if (owner != nullptr) {
        owner->chosen = static_cast<i16>(value);
        owner->CloseChain(false);
    } else {
        StartClose(false);
    }
    return true;
}

void WorldMapPopMenuSub::OnCancel() {
    MenuContextMenu::OnCancel();
    if (owner != nullptr && !WorldmapPointerInput()) owner->SetActive(false);
}

} // namespace Kivo::Application
