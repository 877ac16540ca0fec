#include "kivo/application/menu/MenuMainCategory.h"

#include <algorithm>

#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

bool PlateShown(const MenuNameWindow* p) {
    return p != nullptr && p->closed == 0 && (p->flags & Flags::Open) != 0;
}

// The bar's panes: the frame, then per entry its lit plate, icon and name.
constexpr u32 BodySerial = 1, LitSerial = 10, IconSerial = 20, NameSerial = 30;
constexpr u8 DisabledAlpha = 128;
constexpr f32 PlateAboveBar = 52;

Framework::MenuDrawObject* PaneBySerial(const MenuWindow* w, u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    Framework::MenuDrawObject* o = w->FindDrawObject(ks::lyt::hashPaneIdPath(&path));
    return o != nullptr && !o->IsDummy() ? o : nullptr;
}

} // namespace

MenuMainCategory* CreateMenuMainCategory(const MainCategoryOpenInfo* info) {
    return MenuMainCategory::Create(info);
}

MenuMainCategory* MenuMainCategory::Create(const MainCategoryOpenInfo* info) {
    auto* w = Framework::NewMenuWindow<MenuMainCategory>();
    if (w == nullptr) {
        return nullptr;
    }
    const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(info), 0};
    w->MenuWindowWrap::Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

MenuMainCategory::~MenuMainCategory() {
    DestroyNamePlates();
}

void MenuMainCategory::OnCreate(const MainCategoryOpenInfo* info) {
    count = visible = Capacity;
    for (u32 i = 0; i < Capacity; ++i) {
        entries[i] = info != nullptr && info->items != nullptr ? &info->items[i] : nullptr;
        if (entries[i] != nullptr) {
            entries[i]->spare = 0;
        }
    }
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || !LoadLayout(layout, 0)) {
        nn::diag::LogVerbose(2, "menu: no layout %s; the main category bar uses its owner's panes", LayoutName);
    }
    BindLayout();
    SetPriority(Priority);
    CreateNamePlates();
    flags &= ~Flags::Enabled;
    SetInputAccept(false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        MenuWindow::AddChild(root->root, this);
    }
}

void MenuMainCategory::BindLayout() {
    bodyPane = PaneBySerial(this, BodySerial);
    if (bodyPane == nullptr) {
        return;
    }
    for (u32 i = 0; i < Capacity; ++i) {
        litPanes[i] = PaneBySerial(this, LitSerial + i);
        iconPanes[i] = PaneBySerial(this, IconSerial + i);
        namePanes[i] = PaneBySerial(this, NameSerial + i);
    }
    // Hidden until the owner sets the entries up.
    bodyPane->SetVisible(false, false);
    for (u32 i = 0; i < Capacity; ++i) {
        for (Framework::MenuDrawObject* o : {litPanes[i], iconPanes[i], namePanes[i]}) {
            if (o != nullptr) {
                o->SetVisible(false, true);
            }
        }
    }
}

void MenuMainCategory::RefreshRows() {
    if (bodyPane == nullptr) {
        return;
    }
    // The bar shows from its first set-up until its owner closes it.
    if ((flags & Flags::Enabled) == 0) {
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
            (void)MenuWindow::Open(root->root, this, nullptr);
        }
    } else {
        SetLayoutShown(true);
    }
    bodyPane->SetVisible(true, false);
    SetBodyRect(bodyPane->GetPaneRect(true));
    for (u32 i = 0; i < Capacity; ++i) {
        const MenuMainCategoryItemWork* e = i < count ? entries[i] : nullptr;
        const u8 alpha = e != nullptr && e->enabled != 0 ? 255 : DisabledAlpha;
        if (namePanes[i] != nullptr) {
            namePanes[i]->SetVisible(e != nullptr, true);
            if (e != nullptr) {
                Framework::SetDrawObjectText(namePanes[i], GetMenuText(e->helpText));
                namePanes[i]->SetAlpha(alpha);
            }
        }
        if (iconPanes[i] != nullptr) {
            iconPanes[i]->SetVisible(e != nullptr, true);
            if (e != nullptr) {
                if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(iconPanes[i])) {
                    image->SetTextureId(FindIconTextureId(GetIconPartsName(e->iconRow)));
                }
                iconPanes[i]->SetAlpha(alpha);
            }
        }
        if (litPanes[i] != nullptr) {
            litPanes[i]->SetVisible(e != nullptr && highlights[i].alpha != 0, true);
            litPanes[i]->SetAlpha(highlights[i].alpha);
        }
        // An entry's place is its lit plate's, so the pointer finds it.
        Framework::MenuDrawObject* place = litPanes[i] != nullptr ? litPanes[i] : namePanes[i];
        if (place != nullptr) {
            itemRects[i] = place->GetPaneRect(true);
        }
    }
}

void MenuMainCategory::StepHighlights() {
    for (u32 i = 0; i < Capacity; ++i) {
        Highlight& h = highlights[i];
        const u8 before = h.step;
        if (h.mode == 1 && h.step < HighlightSteps) {
            ++h.step;
        } else if (h.mode == 2 && h.step > 0) {
            --h.step;
        } else if (h.mode != 1 && h.mode != 2) {
            h.step = HighlightSteps;
        }
        h.alpha = u8(h.step * 255 / HighlightSteps);
        if (h.step != before && h.mode == 1 && h.step == HighlightSteps) {
            nn::diag::LogVerbose(1, "kivo: main category bar: entry %u is lit", unsigned(i));
        }
        if (litPanes[i] != nullptr) {
            litPanes[i]->SetVisible(i < count && h.alpha != 0, true);
            litPanes[i]->SetAlpha(h.alpha);
        }
    }
}

void MenuMainCategory::CreateNamePlates() {
    DestroyNamePlates();
    for (u32 i = 0; i < Capacity; ++i) {
        plates.push_back(MenuNameWindow::Create(79, true));
    }
}

void MenuMainCategory::DestroyNamePlates() {
    for (MenuNameWindow* p : plates) {
        if (p != nullptr) {
            MenuWindow::Destroy(p);
        }
    }
    plates.clear();
}

void MenuMainCategory::Setup(const MainCategoryOpenInfo& info, bool nameUpdate, bool reset) {
    if (info.count > Capacity) {
        nn::diag::LogVerbose(1, "menu: main category bar of %u entries asked for %u; it keeps its entries",
                             unsigned(Capacity), unsigned(info.count));
        return;
    }
    count = info.count;
    visible = std::min<u16>(info.visible, count);
    for (u32 i = 0; i < Capacity; ++i) {
        entries[i] = i < count && info.items != nullptr ? &info.items[i] : nullptr;
    }
    SetRect(info.x, info.y, int(width), int(height));
    RefreshRows();
    if (reset) {
        remembered = 0;
    }
    cursor = count == 0 ? -1 : std::clamp(remembered, 0, int(count) - 1);
    if (cursor >= 0) {
        OnProcessSelect(u32(cursor), nameUpdate ? OpenPlate : RefreshPlate);
    }
}

void MenuMainCategory::OnProcessSelect(u32 index, NameUpdateType type) {
    // The entries' buttons: only the chosen one stays selected, and only its plate stays lit.
    selected = i32(index);
    for (u32 i = 0; i < Capacity; ++i) {
        highlights[i].mode = i == index ? 1 : 2;
    }
    UpdateNamePlates(index, type);
    ShowItemHelp(index, false);
}

void MenuMainCategory::UpdateNamePlates(u32 index, NameUpdateType type) {
    for (size_t i = 0; i < plates.size(); ++i) {
        if (i != index && plates[i] != nullptr && PlateShown(plates[i])) {
            MenuWindow::Hide(plates[i], false);
            plates[i]->closed = 1;
        }
    }
    if (index >= plates.size() || plates[index] == nullptr) {
        return;
    }
    MenuNameWindow* p = plates[index];
    switch (type) {
    case RefreshPlate:
        p->SetType(0, PlateFrames);
        PlaceNamePlate(index);
        break;
    case OpenPlate:
        p->StartMoveOpen(PlateFrames);
        PlaceNamePlate(index);
        break;
    case ClosePlate:
        if (PlateShown(p)) {
            MenuWindow::SoftClose(p, false);
            p->closed = 1;
        }
        break;
    default:
        break;
    }
}

void MenuMainCategory::PlaceNamePlate(u32 index) {
    if (index >= plates.size() || plates[index] == nullptr || index >= Capacity || entries[index] == nullptr) {
        return;
    }
    const char* name = GetMenuText(entries[index]->helpText);
    plates[index]->SetName(name);
    const Framework::MenuDrawObject::Rect& r = itemRects[index];
    // Above the bar on its own layout (the windows beside it would cover a plate there), above
    // the entry on the owner's panes.
    const short px = short(x + r.x), py = short(y + (HasLayout() ? body.y - PlateAboveBar : r.y - plateLift));
    plates[index]->SetPosition(px, py, false, true);
    nn::diag::LogVerbose(1, "kivo: main category bar: the plate of entry %u reads \"%s\" at (%d, %d)", unsigned(index),
                         name, int(px), int(py));
}

void MenuMainCategory::ShowItemHelp(u32 index, bool decided) {
    if (index >= Capacity || entries[index] == nullptr) {
        return;
    }
    const MenuMainCategoryItemWork& e = *entries[index];
    const bool disabled = decided && e.enabled == 0;
    const char* text = disabled ? GetMenuText(e.disabledHelpText, 1) : GetMenuText(e.helpText);
    MenuHelp::SetText(this, disabled ? 2 : 0, text, 255, false);
    nn::diag::LogVerbose(1, "kivo: main category bar: entry %u shows its %shelp \"%s\"", unsigned(index),
                         disabled ? "disabled " : "", text);
}

MenuMainCategoryItemWork* MenuMainCategory::GetCurrentItem() const {
    if (cursor < 0 || cursor >= int(count)) {
        return nullptr;
    }
    return entries[cursor];
}

bool MenuMainCategory::HitTest(f32 px, f32 py) const {
    if (inactive != 0) {
        return false;
    }
    return px >= body.x && py >= body.y && px < body.x + body.w && py < body.y + body.h;
}

i32 MenuMainCategory::ItemAtPointer(f32 px, f32 py) const {
    if (!HitTest(px, py)) {
        return -1;
    }
    for (u32 i = 0; i < count; ++i) {
        const Framework::MenuDrawObject::Rect& r = itemRects[i];
        if (px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h) {
            return i32(i);
        }
    }
    return -1;
}

void MenuMainCategory::SetItemRect(u32 index, const Framework::MenuDrawObject::Rect& r) {
    if (index < Capacity) {
        itemRects[index] = r;
    }
}

void MenuMainCategory::SetCurrentPlateActive(bool active) {
    if (cursor < 0 || size_t(cursor) >= plates.size() || plates[size_t(cursor)] == nullptr) {
        return;
    }
    plates[size_t(cursor)]->MenuWindow::SetActive(active);
}

bool MenuMainCategory::AnyPlateActive() const {
    for (const MenuNameWindow* p : plates) {
        if (p != nullptr && (p->flags & Flags::Active) != 0 && PlateShown(p)) {
            return true;
        }
    }
    return false;
}

void MenuMainCategory::ShowCurrentNamePlate() {
    for (MenuNameWindow* p : plates) {
        if (p != nullptr && PlateShown(p)) {
            MenuWindow::Hide(p, false);
            p->closed = 1;
        }
    }
    if (cursor < 0 || size_t(cursor) >= plates.size() || plates[size_t(cursor)] == nullptr) {
        return;
    }
    plates[size_t(cursor)]->StartMoveOpen(PlateFrames);
    PlaceNamePlate(u32(cursor));
}

void MenuMainCategory::OnItemHover(u32 index) {
    if (inactive != 0 || index >= count) {
        return;
    }
    (void)Framework::PlayMenuSe(SeHover);
    UpdateNamePlates(index, AnyPlateActive() ? RefreshPlate : OpenPlate);
    ShowItemHelp(index, false);
}

void MenuMainCategory::OnItemLeave(u32 index) {
    if (index < plates.size() && PlateShown(plates[index])) {
        MenuWindow::SoftClose(plates[index], false);
        plates[index]->closed = 1;
    }
}

void MenuMainCategory::OnItemDecide(u32 index) {
    if (inactive != 0 || index >= count) {
        return;
    }
    cursor = i32(index);
    remembered = cursor;
    OnProcessSelect(index, RefreshPlate);
    (void)Framework::PlayMenuSe(SeDecide);
    if (MenuMainCategoryItemWork* item = GetCurrentItem()) {
        if (decideExtraCallback) {
            decideExtraCallback(item);
        }
        if (selectCallback) {
            selectCallback(item);
        }
    }
    ShowItemHelp(index, true);
}

void MenuMainCategory::SetCursor(i32 index) {
    if (count == 0) {
        cursor = -1;
        return;
    }
    cursor = std::clamp(index, 0, int(count) - 1);
    remembered = cursor;
}

void MenuMainCategory::TakePadInput() {
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    if (in.source == Framework::InputSourcePointer || inactive != 0 || cursor < 0) {
        return;
    }
    using namespace Framework::MenuButton;
    const u32 pressed = in.trigger | in.repeat;
    if ((in.trigger & Cancel) != 0) {
        if (cancelCallback) {
            cancelCallback(GetCurrentItem());
        }
        return;
    }
    if ((in.trigger & Decide) != 0) {
        DecideCurrent();
        return;
    }
    const int step = (pressed & (Up | Left)) != 0 ? -1 : (pressed & (Down | Right)) != 0 ? 1 : 0;
    if (step == 0 || cursor + step < 0 || cursor + step >= int(count)) {
        return;
    }
    SetCursor(cursor + step);
    (void)Framework::PlayMenuSe(SeHover);
    OnProcessSelect(u32(cursor), AnyPlateActive() ? RefreshPlate : OpenPlate);
    if (selectCallback) {
        selectCallback(GetCurrentItem());
    }
}

void MenuMainCategory::DecideCurrent() {
    if (cursor < 0) {
        return;
    }
    MenuMainCategoryItemWork* item = GetCurrentItem();
    if (item == nullptr) {
        return;
    }
    if (item->enabled == 0) {
        ShowItemHelp(u32(cursor), true);
        return;
    }
    if (decideCallback) {
        decideCallback(item);
    }
}

void MenuMainCategory::ResetCursor() {
    remembered = 0;
    cursor = count == 0 ? -1 : 0;
    UpdateNamePlates(0, HidePlates);
}

i32 MenuMainCategory::FindIndexById(i32 id) {
    for (u32 i = 0; id != -1 && i < count; ++i) {
        if (entries[i] != nullptr && entries[i]->id == id) {
            remembered = i32(i);
            return remembered;
        }
    }
    remembered = cursor;
    return cursor;
}

u64 MenuMainCategory::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate(reinterpret_cast<const MainCategoryOpenInfo*>(msg.param1));
        break;
    case Id::Destroy:
        DestroyNamePlates();
        break;
    case Id::Update:
        StepHighlights();
        break;
    case Id::CloseStarted:
        if (bodyPane != nullptr) {
            SetLayoutShown(false);
        }
        // The next opening fades its entry in again.
        for (Highlight& h : highlights) {
            h = Highlight{};
        }
        for (MenuNameWindow* p : plates) {
            if (p != nullptr) {
                MenuWindow::Hide(p, false);
                p->closed = 1;
            }
        }
        MenuHelp::Release(this);
        break;
    case Id::Input:
        if (padNavigation != 0 && Framework::CurrentFocusStack().focus == this) {
            TakePadInput();
        }
        break;
    case Id::ListEvent:
        if (msg.param1 == Framework::ListEvent::CursorMoved) {
            OnProcessSelect(u32(msg.param2), AnyPlateActive() ? RefreshPlate : OpenPlate);
            if (selectCallback) {
                selectCallback(GetCurrentItem());
            }
        } else if (msg.param1 == Framework::ListEvent::Cancel && cancelCallback) {
            cancelCallback(GetCurrentItem());
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
