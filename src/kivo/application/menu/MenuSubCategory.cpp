#include "kivo/application/menu/MenuSubCategory.h"

#include <algorithm>
#include <cmath>

#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr u32 IconCopyMode = 221;

void Se(int id) {
    (void)Framework::PlayMenuSe(id);
}

ks::lyt::ButtonPane* TabButton(Framework::MenuListDrawObject* list, int item) {
    if (list == nullptr) return nullptr;
    return dynamic_cast<ks::lyt::ButtonPane*>(list->FindItemChild(u32(item), MenuSubCategory::TabButtonHash));
}

void StartRootAnim(MenuWindow* w, const char* name) {
    ks::lyt::Instance* instance = w != nullptr ? w->GetLayoutInstance() : nullptr;
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    if (root != nullptr) ks::lyt::startPaneAnim(root->animState, name, -1, 2, 0.0f, 1.0f);
}

} // namespace

MenuSubCategory* MenuSubCategory::Create(const SubCategoryOpenInfo* info) {
    auto* w = Framework::NewMenuWindow<MenuSubCategory>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(info), 0};
    w->MenuWindowWrap::Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

MenuSubCategory::~MenuSubCategory() {
    OnDestroy();
}

void MenuSubCategory::OnCreate(const SubCategoryOpenInfo* info) {
    if (info != nullptr) {
        items = info->items;
        capacity = count = visible = i16(info->count);
        openAnimation = info->openAnimation;
    }
    initialIndex = 0;
    tabs.assign(size_t(std::max<i16>(capacity, 0)), nullptr);
    for (int i = 0; i < capacity && items != nullptr; ++i) {
        tabs[size_t(i)] = &items[i];
        items[i].rememberedTop = items[i].rememberedCursor = 0;
    }
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || !LoadLayout(layout, 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the tab bar runs without its panes", LayoutName);
    BindLayout();
    UpdateLayout();
    SetPriority(Priority);
    for (MenuNameWindow* p : plates)
        if (p != nullptr) MenuWindow::Destroy(p);
    plates.clear();
    const int plateCount = listObject != nullptr && listObject->GetItemCount() > 0 ? listObject->GetItemCount() : capacity;
    for (int i = 0; i < plateCount; ++i)
        plates.push_back(MenuNameWindow::Create(79, true));
    flags &= ~Flags::Enabled;
    SetInputAccept(false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) MenuWindow::AddChild(root->root, this);
}

void MenuSubCategory::BindLayout() {
    list = FindByPaneHash(drawObjects, ListHash);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(list);
    iconTemplate = FindByPaneHash(drawObjects, IconTemplateHash);
    margin = FindByPaneHash(drawObjects, MarginHash);
    frameA = FindByPaneHash(drawObjects, FrameAHash);
    frameB = FindByPaneHash(drawObjects, FrameBHash);
    container = FindByPaneHash(drawObjects, ContainerHash);
    for (int i = 0; i < 2; ++i)
        switchMarks[i] = FindByPaneHash(drawObjects, SwitchMarkHashes[i]);
    plateAnchor = FindByPaneHash(drawObjects, PlateAnchorHash);
    frameBLayoutX = frameB->x;
    if (listObject != nullptr && listObject->table != nullptr) table = listObject->table;
    if (table == nullptr) {
        // Without the layout's list the bar keeps a one-row list of its own for the cursor.
        Framework::ListTableParams p;
        p.owner = this;
        p.columns = std::max<int>(capacity, 1);
        p.cellWidth = 1;
        p.cellHeight = 1;
        p.flags = Framework::ListTableParams::Passive;
        table = Framework::MenuListTable::Create(p);
        if (table != nullptr) MenuWindow::AddChild(this, table->listWindow);
    }
    if (table != nullptr) {
        table->owner = this;
        // The owner drives the bar; the list takes no pad input of its own, and the pointer
        // leaves the chosen tab chosen.
        table->flags &= ~Framework::ListFlag::HandlesInput;
        table->keepIndexWhenHidden = 1;
    }
}

void MenuSubCategory::OnDestroy() {
    for (MenuNameWindow* p : plates)
        if (p != nullptr) MenuWindow::Destroy(p);
    plates.clear();
    tabs.clear();
    Framework::RemoveInputWindow(this);
}

f32 MenuSubCategory::ItemWidth() const {
    if (table != nullptr && table->itemWidth > 1) return f32(table->itemWidth);
    if (const auto* grid = list != nullptr ? dynamic_cast<const ks::lyt::ListPane*>(list->pane) : nullptr)
        return grid->getCellWidth();
    return 0;
}

f32 MenuSubCategory::ItemHeight() const {
    if (table != nullptr && table->itemHeight > 1) return f32(table->itemHeight);
    return list != nullptr ? list->h : 0;
}

int MenuSubCategory::CurrentIndex() const {
    return table != nullptr ? table->CurrentIndex() : -1;
}

void MenuSubCategory::UpdateLayout() {
    visible = std::min(visible, count);
    const f32 w = ItemWidth(), h = ItemHeight(), n = f32(std::max<i16>(visible, 0));
    if (table != nullptr) {
        if (table->listWindow != nullptr)
            table->listWindow->SetRect(int(std::lround(table->listWindow->x)), int(std::lround(table->listWindow->y)),
                                       int(w * n), int(h));
        table->SetItemCount(count);
    }
    if (!list->IsDummy()) list->SetWidth(w * n + 6);
    SelectIndex(count);
    SetRect(0, 0, int(w * n + 6), int(h));
    const f32 frameWidth = 2 * (margin->x + margin->w) + w * n + 6;
    frameA->SetWidth(frameWidth);
    frameB->SetWidth(frameWidth);
    // Tabs past the count take no place and no input.
    if (auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane))
        for (u32 i = 0; i < grid->getItemCount(); ++i)
            Framework::ListPaneSetItemVisible(list->pane, i32(i), i32(i) < count);
}

void MenuSubCategory::SetCursor(int index) {
    if (table == nullptr) return;
    table->SetCursor(index, false);
}

void MenuSubCategory::Open(const SubCategoryOpenInfo& info, bool reset, bool showName) {
    if (info.count > capacity) {
        nn::diag::LogVerbose(1, "menu: tab bar of %d tabs asked for %u; it keeps its tabs", capacity, unsigned(info.count));
        return;
    }
    transition.progress = 1.0f;
    count = i16(info.count);
    inactive = 0;
    visible = info.visible;
    items = info.items;
    for (int i = 0; i < count; ++i) {
        tabs[size_t(i)] = items != nullptr ? &items[i] : nullptr;
        if (reset && items != nullptr) items[i].rememberedTop = items[i].rememberedCursor = 0;
    }
    UpdateLayout();
    for (int i = 0; i < count; ++i) {
        if (tabs[size_t(i)] == nullptr) continue;
        iconTemplate->SetColor(0xFFFFFFFFu);
        const i32 texture = FindIconTextureId(GetIconPartsName(tabs[size_t(i)]->iconRow));
        if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(iconTemplate)) image->SetTextureId(texture);
        if (listObject == nullptr) continue;
        listObject->CopyItemChildFromTemplate(i, IconCopyMode);
        // The pane copy leaves textures alone: the tab's icon takes it as well.
        if (ks::lyt::PaneBase* icon = listObject->FindItemChild(u32(i), IconTemplateHash))
            Framework::MenuImageDrawObject::SetTextureSlot(icon, texture, 0);
    }
    for (int i = 0; i < count; ++i)
        if (ks::lyt::ButtonPane* b = TabButton(listObject, i)) {
            b->buttonEnabled = 1;
            ks::lyt::ApplyButtonToggleState(*b);
        }
    if (!reset && initialIndex != CurrentIndex()) SetCursor(initialIndex);
    InstallCallbacks();
    ApplyAnchor(info.anchor > 8 ? 0 : info.anchor);
    SetRect(info.x, info.y, int(width), int(height));
    PlaceLayoutRoot(f32(info.x), f32(info.y));
    OnProcessSelect(CurrentIndex(), showName ? OpenName : HideNames);
    if ((stateFlags & Framework::MenuWindowState::Parked) != 0) {
        stateFlags &= u8(~Framework::MenuWindowState::Parked);
        Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
        MenuWindow::Open(root != nullptr ? root->root : nullptr, this, nullptr);
    }
}

void MenuSubCategory::ApplyAnchor(int code) {
    anchor = code;
    if (code >= 3 && code <= 5) return; // the layout's own origin
    const f32 h = f32(code / 3), v = f32(code % 3);
    container->SetPaneOrigin(h, v);
    frameB->SetPaneOrigin(h, v);
    const bool mirrored = code >= 6;
    frameBOffsetX = mirrored ? -frameBLayoutX : frameBLayoutX;
    if (!frameB->IsDummy()) frameB->SetPositionXRaw(frameBOffsetX);
}

void MenuSubCategory::InstallCallbacks() {
    if (listObject == nullptr || list->pane == nullptr) return;
    const unsigned long self = reinterpret_cast<unsigned long>(this);
    auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane);
    for (u32 i = 0; grid != nullptr && i < grid->getItemCount(); ++i) {
        ks::lyt::ButtonPane* b = TabButton(listObject, int(i));
        if (b == nullptr) continue;
        b->onSelectCallback = {[](unsigned long o, unsigned long index) {
                                   reinterpret_cast<MenuSubCategory*>(o)->OnItemHover(int(index));
                               },
                               {self, i}};
        b->onDecideCallback = {[](unsigned long o, unsigned long index) {
                                   reinterpret_cast<MenuSubCategory*>(o)->OnItemPush(int(index));
                               },
                               {self, i}};
        b->onLeaveCallback = {[](unsigned long o, unsigned long) { reinterpret_cast<MenuSubCategory*>(o)->OnItemLeave(); },
                              {self, 0}};
    }
}

void MenuSubCategory::SetTabsSelected(int index) {
    for (int i = 0; i < count; ++i)
        if (ks::lyt::ButtonPane* b = TabButton(listObject, i)) Framework::MenuButtonDrawObject::SetSelected(*b, i == index);
}

void MenuSubCategory::SetTabsEnabled(bool enabled) {
    for (int i = 0; i < count; ++i)
        if (ks::lyt::ButtonPane* b = TabButton(listObject, i)) {
            b->buttonEnabled = enabled ? 1 : 0;
            // A disabled tab shows the button state 4; enabled again, the chosen one is lit.
            if (!enabled)
                b->moveToState(ks::lyt::ButtonDisabled, true);
            else if (b->getButtonState() == ks::lyt::ButtonDisabled)
                b->moveToState(ks::lyt::ButtonNormal, true);
        }
    if (enabled) SetTabsSelected(CurrentIndex());
}

void MenuSubCategory::OnProcessSelect(int index, int type) {
    selectedIndex = index;
    SetTabsSelected(index);
    UpdateNamePlates(index, type);
    for (MenuDrawObject* mark : switchMarks)
        mark->SetVisible(count > 1, true);
}

namespace {

// A plate is shown until it closes itself, is hidden or gets its closed mark.
bool PlateShown(const MenuNameWindow* p) {
    return p != nullptr && p->closed == 0 && (p->flags & Flags::Open) != 0;
}

} // namespace

bool MenuSubCategory::AnyPlateShown() const {
    for (const MenuNameWindow* p : plates)
        if (PlateShown(p)) return true;
    return false;
}

void MenuSubCategory::UpdateNamePlates(int index, int type) {
    if (plates.empty()) return;
    const f32 w = ItemWidth();
    for (size_t i = 0; i < plates.size(); ++i) {
        if (plates[i] == nullptr) continue;
        f32 px = x + w * f32(i) + plateAnchor->x;
        if (anchor >= 6) px -= frameBOffsetX;
        plates[i]->SetPosition(short(px), short(y + plateAnchor->y), false, true);
    }
    if (index < 0) {
        for (MenuNameWindow* p : plates)
            if (PlateShown(p)) {
                MenuWindow::SoftClose(p, false);
                p->closed = 1;
            }
        return;
    }
    for (size_t i = 0; i < plates.size(); ++i) {
        MenuNameWindow* p = plates[i];
        if (p == nullptr) continue;
        if (ks::lyt::Instance* instance = p->GetLayoutInstance())
            if (ks::lyt::RootPane* root = instance->getRootPane()) ks::lyt::resetPaneTreeState(root->animState);
        if (int(i) != index) {
            MenuWindow::Hide(p, false);
            p->closed = 1;
            continue;
        }
        if (i < tabs.size() && tabs[i] != nullptr && tabs[i]->name != nullptr) p->SetName(tabs[i]->name);
        if (type == ShowName) {
            p->SetType(0, PlateFrames);
        } else if (type == OpenName) {
            p->StartMoveOpen(PlateFrames);
        } else {
            MenuWindow::Hide(p, false);
            p->closed = 1;
        }
    }
}

bool MenuSubCategory::Locked() const {
    return table == nullptr || locked != 0;
}

bool MenuSubCategory::SelectNext() {
    if (count <= 1 || Locked()) return false;
    const int current = CurrentIndex();
    if (current < count - 1)
        table->MoveCursorBy(1);
    else
        table->SetCursor(0, false);
    const int now = CurrentIndex();
    SetTabsSelected(now);
    UpdateNamePlates(now, ShowName);
    Se(SeSwitch);
    return true;
}

bool MenuSubCategory::SelectPrev() {
    if (count <= 1 || Locked()) return false;
    const int current = CurrentIndex();
    if (current < 1)
        table->SetCursor(count - 1, false);
    else
        table->MoveCursorToPrev();
    const int now = CurrentIndex();
    SetTabsSelected(now);
    UpdateNamePlates(now, ShowName);
    Se(SeSwitch);
    return true;
}

void MenuSubCategory::SelectIndex(int n) {
    if (CurrentIndex() < n) return;
    const int target = n < 2 ? 0 : n - 1;
    SetCursor(target);
    SetTabsSelected(target);
    UpdateNamePlates(target, HideNames);
}

void MenuSubCategory::SetInitialIndexById(int n, int id) {
    initialIndex = CurrentIndex();
    if (n <= 0 || id == -1 || tabs.empty()) return;
    for (int i = 0; i < n && i < int(tabs.size()); ++i)
        if (tabs[size_t(i)] != nullptr && tabs[size_t(i)]->id == id) {
            initialIndex = i;
            return;
        }
}

void MenuSubCategory::ResetSelection() {
    // The cursor goes back without telling the owner.
    MenuWindow* listOwner = table != nullptr ? table->owner : nullptr;
    if (table != nullptr) table->owner = nullptr;
    SetCursor(0);
    if (table != nullptr) table->owner = listOwner;
    UpdateNamePlates(0, HideNames);
}

void MenuSubCategory::SetCurrentNameActive(bool active) {
    const int index = CurrentIndex();
    if (index < 0 || size_t(index) >= plates.size() || plates[size_t(index)] == nullptr) return;
    plates[size_t(index)]->MenuWindow::SetActive(active);
}

void MenuSubCategory::SetActive(bool active, bool withName) {
    if (active) {
        if (withName) SetCurrentNameActive(true);
        StartRootAnim(this, "Active");
        flags |= Flags::Active;
        Framework::AddInputWindow(this);
        inactive = 0;
    } else {
        SetCurrentNameActive(false);
        StartRootAnim(this, "Deactive");
        flags &= ~Flags::Active;
        Framework::RemoveInputWindow(this);
        inactive = 1;
    }
    SetTabsEnabled(active);
}

bool MenuSubCategory::HitTest(f32 px, f32 py) const {
    if ((stateFlags & Framework::MenuWindowState::Parked) != 0) return false;
    const MenuDrawObject::Rect r = frameA->GetPaneRect(false);
    return px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h;
}

MenuSubCategoryItemWork* MenuSubCategory::GetSelectedData() const {
    const int index = CurrentIndex();
    if (index < 0 || index >= count || size_t(index) >= tabs.size()) return nullptr;
    return tabs[size_t(index)];
}

void MenuSubCategory::OnItemHover(int index) {
    if (inactive != 0) return;
    Se(SeHover);
    UpdateNamePlates(index, AnyPlateShown() ? ShowName : OpenName);
}

void MenuSubCategory::OnItemPush(int index) {
    if (inactive != 0) return;
    Se(SePush);
    SetCursor(index);
    SetTabsSelected(index);
    UpdateNamePlates(index, ShowName);
    if (selectCallback) selectCallback(GetSelectedData());
}

void MenuSubCategory::OnItemLeave() {
    if (inactive != 0) return;
    UpdateNamePlates(-1, ShowName);
}

u64 MenuSubCategory::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate(reinterpret_cast<const SubCategoryOpenInfo*>(msg.param1));
        break;
    case Id::Destroy:
        OnDestroy();
        break;
    case Id::OpenStarted:
        if (openAnimation != 0) {
            StartRootAnim(this, "OptionOpen");
            const int index = CurrentIndex();
            if (index >= 0 && size_t(index) < plates.size()) StartRootAnim(plates[size_t(index)], "OptionOpen");
        }
        flags &= ~Flags::Active;
        RefreshLayout(true);
        break;
    case Id::CloseStarted:
        for (MenuNameWindow* p : plates)
            if (p != nullptr) {
                MenuWindow::Hide(p, false);
                p->closed = 1;
            }
        break;
    case Id::ListEvent:
        if (msg.param1 == Framework::ListEvent::CursorMoved)
            OnProcessSelect(int(msg.param2), AnyPlateShown() ? ShowName : OpenName);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
