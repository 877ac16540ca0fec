#include "kivo/application/encyclopedia/PageHelpers.h"

#include <cmath>

#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "ks/lyt/Pane.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

void SendMaster(u32 command, u64 argument) {
    if (MasterControl* m = MasterControl::Get()) (void)m->Send(CommandMsg, command, argument);
}

MenuDrawObject* Find(const MenuWindow* w, u32 hash) {
    return w != nullptr ? FindByPaneHash(w->drawObjects, hash) : &Framework::DummyDrawObject();
}

MenuDrawObject* ObjectOf(const MenuWindow* w, const ks::lyt::PaneBase* pane) {
    return FindByPane(w->drawObjects, pane);
}

Framework::MenuListTable* TableOf(MenuDrawObject* list) {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    return l != nullptr ? l->table : nullptr;
}

int ItemCount(MenuDrawObject* list) {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    return l != nullptr ? l->GetItemCount() : 0;
}

MenuDrawObject* ItemChild(const MenuWindow* w, MenuDrawObject* list, int item, u32 hash) {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    return l != nullptr ? ObjectOf(w, l->FindItemChild(static_cast<u32>(item), hash)) : &Framework::DummyDrawObject();
}

Framework::MenuListTable* MakeInert(MenuDrawObject* list) {
    Framework::MenuListTable* t = TableOf(list);
    if (t == nullptr) return nullptr;
    t->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
    if (t->listWindow != nullptr) MenuWindow::SetInputEnable(t->listWindow, false);
    return t;
}

void LoadEntry(MenuWindow* w, int entry, const char* what) {
    if (!w->LoadLayout(LayoutId, entry))
        nn::diag::LogVerbose(0, "kivo: encyclopedia: no layout %d entry %d for the %s", LayoutId, entry, what);
}

bool PointerMode() {
    return Framework::GetMenuInputState()->source == Framework::InputSourcePointer;
}

const Framework::MenuInputState& InputOf(const MenuWindow* w) {
    const auto* own = static_cast<const Framework::MenuInputState*>(w->inputContext[1]);
    return own != nullptr ? *own : *Framework::GetMenuInputState();
}

void PlaySound(u32 id) {
    (void)Framework::PlaySe(id, 0, true, 1.0f);
}

bool FlagRow(int row) {
    return GetVariable(GameFlagWorkStore(), row) != 0;
}

bool ShowNamedTexture(MenuDrawObject* o, const char* name, bool logMissing) {
    if (o == nullptr || o->IsDummy() || name == nullptr) return false;
    const i32 id = Framework::FindResourceIdByName(ks::lyt::ResourceManager::getInstance(), name);
    if (id == -1) {
        if (logMissing) nn::diag::LogVerbose(1, "kivo: encyclopedia: no texture \"%s\"", name);
        return false;
    }
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(o)) image->SetTextureId(id);
    return true;
}

Framework::ContextMenuInfo CommandItem(i32 row, u16 value) {
    Framework::ContextMenuInfo item;
    item.Clear();
    Framework::SetContextMenuInfoFromCommand(item, row);
    MenuCommandRow r;
    if (GetMenuCommandRow(row, r)) item.SetIconName(GetIconPartsName(r.iconRow));
    item.value = value;
    item.enabled = 1;
    return item;
}

f32 StepToward(f32 value, f32 target) {
    if (std::abs(target - value) <= 0.03f) return target;
    return value + (target > value ? 0.03f : -0.03f);
}

void PageContextMenu::DropContextMenu() {
    if (contextMenu != nullptr) contextMenu->StartClose(false);
    contextMenu = nullptr;
}

bool PageContextMenu::PopupAtPointer(int count, std::function<void(i16)> onSelect) {
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    if (contextMenu == nullptr) contextMenu = Framework::CreateContextMenuWindow(0, nullptr);
    if (contextMenu == nullptr || in == nullptr) return false;
    contextMenu->Popup(items.data(), static_cast<i16>(count), static_cast<i32>(in->pointer.x),
                       static_cast<i32>(in->pointer.y));
    Framework::MenuContextMenu::SetCallback(contextMenu->onSelect, std::move(onSelect));
    contextMenu->closeOnSelect = 1;
    return true;
}

void SaveListPlace(MenuDrawObject* list, i32& cursor, i32& top) {
    if (Framework::MenuListTable* t = TableOf(list)) {
        cursor = t->CurrentIndex();
        top = t->topIndex;
    }
}

ListStep FeedList(MenuDrawObject* list, const Framework::MenuInputState& in, bool reportMove) {
    Framework::MenuListTable* t = TableOf(list);
    if (t == nullptr) return {};
    if ((in.trigger & Framework::MenuButton::Decide) != 0) return {Framework::ListEvent::Decide, t->CurrentIndex()};
    const i32 before = t->CurrentIndex();
    t->TakeInput(in);
    if (reportMove && t->CurrentIndex() != before) return {Framework::ListEvent::CursorMoved, t->CurrentIndex()};
    return {};
}

namespace {
// Over the pages and their front overlay (a lower number draws later).
constexpr int PlatePriority = 80;
} // namespace

int PagePlates::Add(MenuDrawObject* button, MenuDrawObject* anchor, i32 text) {
    if (count >= Max) return -1;
    MenuNameWindow* w = MenuNameWindow::Create(PlatePriority, false);
    if (w == nullptr) return -1;
    const int i = count++;
    plates[i] = {w, button, nullptr, text, 0};
    w->SetName(GetMenuText(text));
    if (anchor != nullptr && !anchor->IsDummy()) {
        const MenuDrawObject::Rect r = anchor->GetPaneRect(true);
        w->SetPosition(static_cast<short>(r.x), static_cast<short>(r.y), false, true);
    }
    AlsoOpenedBy(i, button);
    return i;
}

void PagePlates::AlsoOpenedBy(int i, MenuDrawObject* button) {
    if (i < 0 || i >= count || button == nullptr || button->IsDummy()) return;
    if (button != plates[i].button) plates[i].other = button;
    button->SetSelectCallback(
        [](unsigned long owner, unsigned long plate) { reinterpret_cast<PagePlates*>(owner)->Open(static_cast<int>(plate)); },
        this, static_cast<u64>(i));
    if (button->pane != nullptr)
        button->pane->onLeaveCallback = {
            [](unsigned long owner, unsigned long plate) { reinterpret_cast<PagePlates*>(owner)->Close(static_cast<int>(plate)); },
            {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(i)}};
}

void PagePlates::SetText(int i, i32 text) {
    if (i < 0 || i >= count || plates[i].window == nullptr) return;
    plates[i].text = text;
    plates[i].window->SetName(GetMenuText(text));
}

void PagePlates::Open(int i) {
    if (i < 0 || i >= count || plates[i].window == nullptr || plates[i].open != 0) return;
    PlaySound(101);
    plates[i].window->SetType(0, 0);
    plates[i].open = 1;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the name plate \"%s\" opens", GetMenuText(plates[i].text));
}

void PagePlates::Close(int i) {
    if (i < 0 || i >= count || plates[i].window == nullptr || plates[i].open == 0) return;
    MenuWindow::SoftClose(plates[i].window, false);
    plates[i].window->closed = 1;
    plates[i].open = 0;
    nn::diag::LogVerbose(1, "kivo: encyclopedia: the name plate \"%s\" closes", GetMenuText(plates[i].text));
}

void PagePlates::CloseAll() {
    for (int i = 0; i < count; ++i) Close(i);
}

void PagePlates::Step() {
    // The pointer leaving a button closes its plate (the pane's leave); a button that went away
    // takes its plate along.
    const auto shown = [](const MenuDrawObject* b) { return b != nullptr && b->IsVisible(); };
    for (int i = 0; i < count; ++i)
        if (plates[i].open != 0 && !shown(plates[i].button) && !shown(plates[i].other)) Close(i);
}

void PagePlates::Destroy() {
    for (int i = 0; i < count; ++i)
        if (plates[i].window != nullptr) MenuWindow::Destroy(plates[i].window);
    count = 0;
}

} // namespace Kivo::Application::HadrelReport
