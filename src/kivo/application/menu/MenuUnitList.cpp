#include "kivo/application/menu/MenuUnitList.h"

#include <cmath>
#include <new>

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuUnitCursor.h"
#include "kivo/application/menu/MenuUnitSprite.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/util/LittleEndian.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* ListLayout = "mn_wt_list";
constexpr const char* ListSource = "Application/Menu/MenuUnitList";
constexpr u8 OwnerPriority = 88;
constexpr u8 ListPriority = 86;
constexpr i32 CursorPriorityOffset = -3;
constexpr i32 CursorMoveMs = 100;
constexpr i32 ListEntryMotion = 113;
constexpr i32 DownListMotion = 13;
// The sprite stands on the bed's lower edge, a little above it, at a third of the sprite scale.
constexpr f32 SpriteFootLift = 4.0f;
constexpr f32 SpriteScale = 0.5f;

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0);
    return r != nullptr ? r->root : nullptr;
}

Framework::MenuListDrawObject* ListOf(MenuDrawObject* o) {
    return dynamic_cast<Framework::MenuListDrawObject*>(o);
}

Framework::MenuListTable* TableOf(MenuDrawObject* o) {
    Framework::MenuListDrawObject* l = ListOf(o);
    return l != nullptr ? l->table : nullptr;
}

// A pane's place on the screen in the layout's units, as its draw object would give it.
struct PaneBox {
    f32 x = 0, y = 0, w = 0, h = 0;
};
bool PaneBoxOf(const ks::lyt::PaneBase* pane, PaneBox& out) {
    if (pane == nullptr || pane->getParam() == nullptr) return false;
    const ks::lyt::PaneParamBase* p = pane->getParam();
    const ks::lyt::PaneParamData& d = p->getData();
    out = {p->globalPosition[0], p->globalPosition[1], p->currentSize[0], p->currentSize[1]};
    out.x -= d.originX == 1 ? out.w * 0.5f : d.originX == 2 ? out.w : 0.0f;
    out.y -= d.originY == 1 ? out.h * 0.5f : d.originY == 2 ? out.h : 0.0f;
    return true;
}

} // namespace

// ---- Entry sprites ----

void PrepareListEntrySprite(UnitListEntry& entry) {
    entry.Refresh(DownListMotion, 1);
}

void DrawListEntrySprite(const UnitListEntry& entry, Ov::Graphics::CommandContext& context, f32 x, f32 y, f32 scale) {
    auto* unit = static_cast<UNIT*>(entry.battleUnit);
    if (unit == nullptr || !unit->IsDrawable()) return;
    // The unit's sheet and palette with the entry's own frame of its motion.
    ObjectDisplay shown = unit->display;
    if (entry.sprite.data != nullptr) static_cast<UnitSpriteAnim&>(shown) = entry.sprite;
    shown.orientation = 0;
    if (SpriteFrameParts(shown, nullptr) == 0 || BindUnitBodyGraphic(*unit, context, g_unitGraphicTable) == nullptr)
        return;
    context.SetStateFlag(8, true);
    const u32 parts = DrawSpriteScreen(shown, context, 0, 0, x, y, scale);
    static bool logged = false;
    if (parts != 0 && !logged) {
        logged = true;
        nn::diag::LogVerbose(
            1, "menu: unit list: unit slot %u's entry sprite draws as a screen sprite (%u parts, scale %.2f)",
            unit->slot, parts, static_cast<double>(scale));
    }
}

// ---- The list window ----

MenuUnitListParam* MenuUnitListParam::Create() {
    MenuUnitListParam* w = Framework::NewMenuWindow<MenuUnitListParam>();
    if (w == nullptr) return nullptr;
    w->Open(0, nullptr);
    w->flags |= Flags::FromFactory;
    return w;
}

MenuUnitListParam::~MenuUnitListParam() {
    listener = nullptr;
    if (arrows != nullptr) Ov::Memory::Free(arrows);
    arrows = nullptr;
}

void MenuUnitListParam::MakeArrows() {
    if (arrows != nullptr) Ov::Memory::Free(arrows);
    void* block = Ov::Memory::Allocate(sizeof(UnitListPageArrows), 8, Ov::Memory::MS_MENU, ListSource, 1);
    arrows = block != nullptr ? new (block) UnitListPageArrows : nullptr;
    if (arrows == nullptr) return;
    const PaneSet& p = Set();
    arrows->previous = FindByPaneHash(drawObjects, p.previousArrow);
    arrows->next = FindByPaneHash(drawObjects, p.nextArrow);
    arrows->previousFrame = FindByPaneHash(drawObjects, p.previousFrame);
    arrows->nextFrame = FindByPaneHash(drawObjects, p.nextFrame);
    SetShown(arrows->previous, false);
    SetShown(arrows->next, false);
    arrows->previous->SetDecideCallback([this](unsigned long, unsigned long) { StepByArrow(-1); }, this, 0);
    arrows->next->SetDecideCallback([this](unsigned long, unsigned long) { StepByArrow(1); }, this, 0);
    SetShown(arrows->previous, true);
    SetShown(arrows->next, true);
}

void MenuUnitListParam::SetArrowsShown(bool shown) {
    arrowsShown = entryCount > 1 && shown ? 1 : 0;
    if (arrows != nullptr) {
        SetShown(arrows->previous, arrowsShown != 0);
        SetShown(arrows->next, arrowsShown != 0);
    }
    UpdateArrows();
}

void MenuUnitListParam::UpdateArrows() {
    if (arrows == nullptr || wraps != 0 || arrowsShown == 0) return;
    const int at = CursorIndex();
    SetShown(arrows->previous, at != 0);
    SetShown(arrows->next, at != entryCount - 1);
}

void MenuUnitListParam::StepByArrow(int direction) {
    for (int i = 0; i < entryCount && entries != nullptr; ++i)
        entries[i].flags = static_cast<u16>(entries[i].flags & ~HoveredMark);
    hoverLock = ArrowHoverLock;
    Framework::MenuListTable* t = TableOf(itemList);
    if (t != nullptr) t->scrollKind = ArrowScrollStyle;
    const bool moved = direction < 0 ? MovePrev() : MoveNext();
    if (t != nullptr) t->scrollKind = ScrollStyle;
    if (moved) UpdateArrows();
    NotifyListener();
}

void MenuUnitListParam::onCreate() {
    if (!LoadLayout(Framework::GetLayoutIdByName(ListLayout), 0))
        nn::diag::LogVerbose(1, "menu: unit list: no layout %s; the list shows no items", ListLayout);
    selected = -1;
    pending = -1;
    cursorX = -10000000.0f;
    inputEnabled = 1;
    noUnitLabel = FindByPaneHash(drawObjects, NoUnitLabel);
    // The list table's 16-bit item count, widened with its sign.
    auto rowLimit = [&](u32 hash) {
        const Framework::MenuListTable* t = TableOf(FindByPaneHash(drawObjects, hash));
        return t != nullptr ? static_cast<i32>(static_cast<i16>(t->itemCount)) : 0;
    };
    visibleTurnList = rowLimit(Panes[0].itemList);
    visibleUnitList = rowLimit(Panes[1].itemList);
    listFlags[0] = 0;
    listFlags[1] = 1;
    created = 1;
    Framework::MenuWindowArg arg;
    arg.head = 1;
    arg.param1 = static_cast<u64>(static_cast<i64>(CursorPriorityOffset));
    cursorWindow = CreateMenuUnitCursor(&arg, nullptr);
    if (cursorWindow != nullptr) {
        cursorWindow->alpha = 0;
        if (ks::lyt::Instance* layout = cursorWindow->GetLayoutInstance())
            if (layout->getRootPane() != nullptr) layout->getRootPane()->getParam()->getData().color[3] = 0.0f;
    }
    stateWord = 0;
    listener = nullptr;
    // The units stand on their beds: they are drawn once the layout is.
    flags |= Flags::PostDraw;
    SetPriority(ListPriority);
    if (MenuWindow* root = Layer0Root()) {
        MenuWindow::SetInputEnable(this, false);
        MenuWindow::AddChild(root, this);
        if (cursorWindow != nullptr) {
            MenuWindow::SetInputEnable(cursorWindow, false);
            MenuWindow::AddChild(root, cursorWindow);
        }
    }
}

int MenuUnitListParam::ItemCount() const {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    return l != nullptr ? l->GetItemCount() : 0;
}

const UnitListEntry* MenuUnitListParam::Entry(int index) const {
    if (entries == nullptr || index < 0 || index >= entryCount) return nullptr;
    return &entries[index];
}

int MenuUnitListParam::CursorIndex() const {
    const Framework::MenuListTable* t = TableOf(itemList);
    return t != nullptr ? t->CurrentIndex() : selected;
}

void MenuUnitListParam::InitList(int count) {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    if (l == nullptr) return;
    if (Framework::MenuListTable* t = l->table) t->SetItemCount(count);
    const int items = l->GetItemCount();
    const int shown = count < items ? count : items;
    l->SetVisibleItemCount(static_cast<u32>(shown > 0 ? shown : 0), 1);
    // The first entry whose turn it is carries the turn arrows; the others none.
    bool arrowsGiven = false;
    for (int i = 0; i < items && i < MaxItems; ++i) {
        const UnitListEntry* e = Entry(i);
        const bool arrows = type != TypeArmy && !arrowsGiven && e != nullptr && e->number == 1;
        arrowsGiven = arrowsGiven || arrows;
        SetShown(FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(i), Set().turnArrowA)), arrows);
        SetShown(FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(i), Set().turnArrowB)), arrows);
    }
}

void MenuUnitListParam::ApplyOpen(int openType) {
    type = static_cast<u8>(openType);
    if (type != TypeArmy) {
        SetShown(FindByPaneHash(drawObjects, TurnBanner), type == TypeTurnOrder);
        SetShown(FindByPaneHash(drawObjects, SortieBanner), type == TypeSortieGroup);
    }
    header = FindByPaneHash(drawObjects, Set().header);
    SetShown(header, true);
    itemList = FindByPaneHash(drawObjects, Set().itemList);
    // The layout holds both strips: only the type's own shows.
    const PaneSet& other = Panes[type == TypeArmy ? 0 : 1];
    SetShown(FindByPaneHash(drawObjects, other.header), false);
    SetShown(FindByPaneHash(drawObjects, other.itemList), false);
    SetShown(itemList, true);
    marker = FindByPaneHash(drawObjects, Set().marker);
    SetShown(marker, false);
    if (Framework::MenuListTable* t = TableOf(itemList)) t->scrollKind = ScrollStyle;
    InitList(entryCount);
    MakeArrows();
    SetShown(FindByPaneHash(drawObjects, PageGroup), false);
    SetShown(noUnitLabel, false);
    SetNumbers(1, 1, 1);
    if (selected >= 0) {
        if (pending >= 0 && Entry(pending) != nullptr && Entry(selected) != nullptr &&
            Entry(pending)->unit == Entry(selected)->unit)
            selected = pending;
        Select(selected, true);
    }
    pending = -1;
    wraps = type != TypeTurnOrder ? 1 : 0;
    SetShown(FindByPaneHash(drawObjects, PageGroup), type != TypeArmy);
    arrowsShown = 1;
    if (entryCount < 2) SetArrowsShown(false);
    UpdateArrows();
    cursorDirty = 1;
    moveMs = 0;
    cursorX = 1.17549435e-38f;
    if (cursorWindow != nullptr) {
        if (type == TypeTurnOrder && selectReset != 0)
            cursorWindow->SetActive(false);
        else if (MenuWindow* root = Layer0Root())
            MenuWindow::Open(root, cursorWindow, nullptr);
    }
    SetActive(true);
    Framework::AddInputWindow(this);
    nn::diag::LogVerbose(1, "menu: unit list opens (type %d, %d entries, %d items)", type, entryCount, ItemCount());
}

void MenuUnitListParam::Select(int index, bool jump) {
    selected = index;
    if (itemList == nullptr) return;
    selectReset = 1;
    if (index < 0) {
        currentUnit = nullptr;
        if (cursorWindow != nullptr) cursorWindow->SetActive(false);
        return;
    }
    Framework::MenuListTable* t = TableOf(itemList);
    const UnitListEntry* e = Entry(index);
    if (e == nullptr || e->unit == nullptr) {
        if (t != nullptr) (void)t->SetCursor(0, jump);
        return;
    }
    if (t != nullptr) (void)t->SetCursor(index, jump);
    currentUnit = e->unit;
    selectReset = 0;
}

void MenuUnitListParam::ScrollToUnit(const UNIT_PARAM* unit) {
    notFound = 1;
    int row = 0;
    for (int i = 0; i < entryCount && entries != nullptr; ++i) {
        if (entries[i].unit != nullptr && entries[i].unit == unit) {
            row = i;
            notFound = 0;
            break;
        }
    }
    selected = row;
    if (Framework::MenuListTable* t = TableOf(itemList)) (void)t->SetCursor(row, true);
    const UnitListEntry* e = Entry(row);
    currentUnit = e != nullptr ? e->unit : nullptr;
}

void MenuUnitListParam::ShowUnit(const UNIT_PARAM* unit) {
    ScrollToUnit(unit);
    if (cursorWindow == nullptr) return;
    cursorDirty = 1;
    moveMs = 0;
}

bool MenuUnitListParam::MoveNext() {
    Framework::MenuListTable* t = TableOf(itemList);
    if (t == nullptr || entryCount < 2) return false;
    const int at = t->CurrentIndex();
    if (at < entryCount - 1)
        (void)t->SetCursor(at + 1, false);
    else if (wraps != 0)
        (void)t->SetCursor(0, false);
    cursorDirty = 1;
    moveMs = CursorMoveMs;
    return true;
}

bool MenuUnitListParam::MovePrev() {
    Framework::MenuListTable* t = TableOf(itemList);
    if (t == nullptr || entryCount < 2) return false;
    const int at = t->CurrentIndex();
    if (at > 0)
        (void)t->SetCursor(at - 1, false);
    else if (wraps != 0)
        (void)t->SetCursor(entryCount - 1, false);
    cursorDirty = 1;
    moveMs = CursorMoveMs;
    return true;
}

void MenuUnitListParam::SetNumbers(i32 a, i32 b, i32 c) {
    MENU_VALUE_REF first, second, third;
    first.Init(FindByPaneHash(drawObjects, Numbers[0]));
    first.SetNumber(a);
    MenuDrawObject* middle = FindByPaneHash(drawObjects, Numbers[1]);
    if (noUnit != 0) {
        SetShown(middle, false);
        SetShown(noUnitLabel, true);
    } else {
        SetShown(middle, true);
        SetShown(noUnitLabel, false);
        second.Init(middle);
        second.SetNumber(b);
    }
    third.Init(FindByPaneHash(drawObjects, Numbers[2]));
    third.SetNumber(c);
}

void MenuUnitListParam::SetEntryInfo(const UnitListEntry* entry, i32 c) {
    noUnit = entry != nullptr && (entry->flags & NoUnitFlag) != 0 ? 1 : 0;
    if (entry == nullptr || entry->unit == nullptr) {
        SetNumbers(1, -1, c);
        return;
    }
    SetNumbers(*reinterpret_cast<const u16*>(entry->unit), entry->number, c);
}

bool MenuUnitListParam::IsBusy() const {
    return hoverBusy != 0;
}

bool MenuUnitListParam::IsItemShown(int index) const {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    if (l == nullptr) return false;
    const ks::lyt::PaneBase* p = l->FindItemChild(static_cast<u32>(index), Set().itemButton);
    return p != nullptr && (p->getFlags() & ks::lyt::PaneBase::FlagVisible) != 0;
}

bool MenuUnitListParam::MoveCursorWindow(int durationMs) {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    const int at = CursorIndex();
    if (l == nullptr || cursorWindow == nullptr || at < 0) return false;
    MenuDrawObject* bed = FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(at), Set().itemButton));
    if (bed == nullptr || bed->IsDummy()) return false;
    const MenuDrawObject::Rect r = bed->GetPaneRect(true);
    const f32 x = cursorWindow->GetLayoutInstance() != nullptr ? r.x : r.x * 0.25f;
    if (durationMs <= 0)
        MenuWindow::SetScreenPosition(cursorWindow, static_cast<int>(x), cursorWindow->y);
    else
        MenuWindow::StartMove(cursorWindow->move, cursorWindow, static_cast<int>(x), cursorWindow->y, durationMs, 1);
    return true;
}

void MenuUnitListParam::SyncCursor() {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    const int at = CursorIndex();
    if (l == nullptr || at < 0) return;
    MenuDrawObject* bed = FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(at), Set().itemButton));
    if (bed == nullptr || bed->IsDummy()) return;
    const MenuDrawObject::Rect r = bed->GetPaneRect(true);
    const f32 x = r.x;
    if (std::fabs(x - cursorX) < 0.0001f) return;
    cursorX = x;
    // The marker stands under the cursor's item.
    if (marker != nullptr && !marker->IsDummy()) {
        SetShown(marker, true);
        const MenuDrawObject::Rect m = marker->GetPaneRect(true);
        marker->Move(false, x - m.x, 0.0f);
    }
    nn::diag::LogVerbose(1, "menu: unit list cursor on item %d (x %.0f)", at, static_cast<double>(x));
}

void MenuUnitListParam::NotifyListener() {
    const int at = CursorIndex();
    const UnitListEntry* e = Entry(at);
    if (at >= 0 && listener != nullptr && e != nullptr) listener->OnUnitListCursor(e->unit, at);
}

void MenuUnitListParam::OnItemDecide(int index) {
    if (type != TypeTurnOrder && index == CursorIndex()) return;
    if (inputEnabled == 0) return;
    Select(index, false);
    cursorDirty = 1;
    moveMs = CursorMoveMs;
    NotifyListener();
}

void MenuUnitListParam::DrawSprites(Ov::Graphics::CommandContext& context) {
    Framework::MenuListDrawObject* l = ListOf(itemList);
    if (l == nullptr || (flags & Flags::Open) == 0) return;
    const int items = l->GetItemCount();
    for (int i = 0; i < items && i < entryCount; ++i) {
        const ks::lyt::PaneBase* bed = l->FindItemChild(static_cast<u32>(i), Set().itemButton);
        PaneBox b;
        if (!IsItemShown(i) || !PaneBoxOf(bed, b)) continue;
        // The unit stands on the bed's lower edge, in the pass's quarter units.
        DrawListEntrySprite(entries[i], context, (b.x + b.w * 0.5f) * 0.25f, (b.y + b.h - SpriteFootLift) * 0.25f,
                            SpriteScale);
    }
}

void MenuUnitListParam::OnLateStep() {
    if (itemList == nullptr) return;
    if (cursorDirty != 0 && MoveCursorWindow(moveMs)) {
        SyncCursor();
        cursorDirty = 0;
    }
    if (hoverLock > 0) --hoverLock;
    hoverBusy = 0;
}

u64 MenuUnitListParam::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        onCreate();
        return 0;
    case Id::OpenStarted:
        if (msg.param1 != 0) ApplyOpen(static_cast<int>(msg.param1));
        return 0;
    case Id::Update:
        if (cursorWindow != nullptr) cursorWindow->alpha = 0;
        // The turn-order list's units walk in place in their own motions.
        if (type == TypeTurnOrder && (flags & Flags::Open) != 0 && entries != nullptr)
            for (int i = 0; i < entryCount; ++i)
                if (entries[i].unit != nullptr && entries[i].sprite.data != nullptr) entries[i].sprite.Step(1);
        return 0;
    case Id::Draw:
        OnLateStep();
        return 0;
    case Id::LateDrawPass:
        // After the layout: the beds stay under their units.
        if (msg.param3 != 0) DrawSprites(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        return 0;
    case Id::CloseStarted:
        if (cursorWindow != nullptr) {
            cursorWindow->SetActive(false);
            MenuWindow::SoftClose(cursorWindow, false);
        }
        Framework::RemoveInputWindow(this);
        return 0;
    case Id::Destroy:
        if (cursorWindow != nullptr && MenuWindow::DestroyTree(cursorWindow)) MenuWindow::Delete(cursorWindow);
        cursorWindow = nullptr;
        listener = nullptr;
        if (arrows != nullptr) Ov::Memory::Free(arrows);
        arrows = nullptr;
        Framework::RemoveInputWindow(this);
        return 0;
    default:
        return 0;
    }
}

// ---- The owner ----

MenuUnitList* MenuUnitList::CreateDefault() {
    MenuUnitList* w = Framework::NewMenuWindow<MenuUnitList>();
    if (w == nullptr) return nullptr;
    static_cast<Framework::MenuWindowWrap*>(w)->Open(0, nullptr);
    w->flags |= Flags::FromFactory;
    return w;
}

MenuUnitList::~MenuUnitList() {
    list = nullptr;
}

u64 MenuUnitList::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        list = MenuUnitListParam::Create();
        SetPriority(OwnerPriority);
        flags &= ~Flags::Enabled;
        if (MenuWindow* root = Layer0Root()) MenuWindow::AddChild(root, this);
        return 0;
    case Id::Destroy:
        if (list != nullptr && (list->stateFlags & Framework::MenuWindowState::Parked) == 0 &&
            MenuWindow::DestroyTree(list))
            MenuWindow::Delete(list);
        else if (list != nullptr && MenuWindow::DestroyTree(list))
            MenuWindow::Delete(list);
        list = nullptr;
        return 0;
    case Id::CloseStarted:
        if (list != nullptr) MenuWindow::SoftClose(list, false);
        return 0;
    default:
        return 0;
    }
}

void MenuUnitList::Open(int openType) {
    if (MenuWindow* root = Layer0Root()) MenuWindow::Open(root, this, nullptr);
    if (openType != 0) OpenList(openType);
}

void MenuUnitList::OpenList(int openType) {
    OpenParamWindow(openType);
}

void MenuUnitList::OpenParamWindow(int openType) {
    if (list == nullptr) return;
    Framework::MenuWindowArg arg;
    arg.head = Id::OpenStarted;
    arg.param1 = static_cast<u64>(openType);
    list->stateFlags &= ~Framework::MenuWindowState::Parked;
    MenuWindow* root = Layer0Root();
    // A list still open takes the new open as it stands.
    if (root == nullptr || !MenuWindow::Open(root, list, &arg)) list->ApplyOpen(openType);
}

void MenuUnitList::Close() {
    if (list != nullptr) MenuWindow::Hide(list, false);
}

bool MenuUnitList::IsBusy() const {
    return list != nullptr && (list->flags & Flags::Active) != 0 && list->IsBusy();
}

void MenuUnitList::SetEntries(UnitListEntry* entries, int count, bool refresh) {
    if (list == nullptr) return;
    list->entries = entries;
    list->entryCount = count;
    if (refresh) {
        for (int i = 0; i < count; ++i) {
            UnitListEntry& e = entries[i];
            if (e.unit != nullptr && (e.unit->HasStatusBit(0) || e.unit->HasStatusBit(2)))
                PrepareListEntrySprite(e);
            else
                e.Refresh(ListEntryMotion, 1);
            (void)RandomizeSpriteStart(e, spriteRandom);
        }
    }
    if (list->created != 0) list->InitList(count);
}

} // namespace Kivo::Application
