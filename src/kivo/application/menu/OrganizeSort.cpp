#include "kivo/application/menu/OrganizeSort.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuEase.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeUnitList.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeSort* OrganizeSortInstance = nullptr;

namespace {

// Pane ids of part 1 of "mn_organize_dialogs".
constexpr u32 FinishId = 1425, ListId = 1430, RowBackId = 1432, MarkerId = 1433, RowTextId = 1434;
constexpr u32 RowChildIds[] = {RowBackId, MarkerId, RowTextId};
constexpr u8 DialogPriority = 60;
constexpr u8 SortInputMode = 60;
constexpr i32 HelpUnits = 7004, HelpOther = 7273;
constexpr i32 HelpLingerFrames = 16;
constexpr i32 SePick = 49, SeDrop = 50, SeCancel = 3, SeCursor = 6, SeHover = 101;
constexpr u8 DragPriority = 59;
constexpr u32 DragBackId = 1461, DragTextId = 1462;
constexpr i32 SlideFrames = 6;
constexpr i16 HeldShift = -10;
// Pointer-shape rows: a criterion carried, the pointer over one it can pick up, anywhere else.
constexpr i32 ShapeRowDragging = 7, ShapeRowOverList = 8, ShapeRowElsewhere = 9;
constexpr f32 DragScrollSeconds = 4.0f;

u32 IdHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

ORDER_LISTS& Orders() {
    return GetProgressRecord().work.orders;
}

} // namespace

void SortDialogModel::Reset(ORDER_LISTS& block) {
    int n = 0;
    const SortCriterion* table = GetSortCriteriaTable(kind, &n);
    const u8* order = GetSortCriteriaOrder(block, kind, nullptr);
    count = std::min(n, Capacity);
    heldIndex = pickOrigin = pickPosition = -1;
    state = Browsing;
    for (int i = 0; i < Capacity; ++i) {
        entries[i] = SortDialogEntry{};
        if (i < count && table != nullptr && order != nullptr && order[i] < n)
            entries[i].text = GetMenuText(table[order[i]].label);
    }
    cursor = std::clamp(cursor, 0, std::max(0, count - 1));
}

i32 SortDialogModel::Decide(ORDER_LISTS& block, int p, i32 now) {
    (void)now;
    if (p < 0 || p >= count) return 0;
    switch (state) {
    case Browsing:
        heldIndex = pickOrigin = pickPosition = p;
        state = Holding;
        entries[p].slideState = 2;
        entries[p].x = HeldShift;
        return SePick;
    case Holding:
        if (pickPosition != p) MoveHeld(p, now);
        if (pickOrigin >= 0 && p != pickOrigin) MoveSortCriterion(block, kind, pickOrigin, p);
        Reset(block);
        cursor = p;
        return SeDrop;
    default:
        return 0;
    }
}

i32 SortDialogModel::Cancel(ORDER_LISTS& block) {
    switch (state) {
    case Holding:
        Reset(block);
        return SeCancel;
    case Browsing:
        state = Finished;
        return SeCancel;
    default:
        return 0;
    }
}

void SortDialogModel::MoveHeld(int to, i32 now) {
    const int from = pickPosition;
    if (state != Holding || from < 0 || to < 0 || to >= count || to == from) return;
    const SortDialogEntry held = entries[from];
    const int step = to > from ? 1 : -1;
    // The passed entries take the held one's old places and slide in from where they stood.
    for (int i = from; i != to; i += step) {
        entries[i] = entries[i + step];
        SortDialogEntry& e = entries[i];
        e.slideState = 1;
        e.slideStart = now;
        e.slideOrigin = static_cast<i16>(e.y + (step > 0 ? rowHeight : -rowHeight));
        e.y = e.slideOrigin;
    }
    entries[to] = held;
    pickPosition = to;
    heldIndex = to;
    cursor = to;
}

void SortDialogModel::StepSlides(i32 now) {
    for (int i = 0; i < count; ++i) {
        SortDialogEntry& e = entries[i];
        if (e.slideState == 1) {
            const f32 rate = CalcEaseRate(1, SlideFrames, now - e.slideStart);
            e.y = static_cast<i16>(e.slideOrigin - static_cast<int>(rate * f32(e.slideOrigin)));
            if (rate >= 1.0f) e.slideState = 0;
        } else if (e.slideState == 0) {
            e.x = e.y = 0;
            e.visible = 1;
        }
    }
}

u64 OrganizeSortItemDragDrop::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    if (!LoadLayout(Framework::GetLayoutIdByName(OrganizeSort::LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s (part %d); the dragged criterion shows nothing",
                             OrganizeSort::LayoutName, LayoutPart);
    back = FindByPaneHash(drawObjects, IdHash(DragBackId));
    text = FindByPaneHash(drawObjects, IdHash(DragTextId));
    backY = back->GetLocalPosition().y;
    textY = text->GetLocalPosition().y;
    SetPriority(DragPriority);
    SetOpenAnimName("");
    SetCloseAnimName("");
    SetInputAccept(false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, this);
    return 0;
}

void OrganizeSortItemDragDrop::Place(const char* label, f32 y) {
    Framework::SetDrawObjectText(text, label);
    if (!back->IsDummy()) back->SetPosition(back->GetLocalPosition().x, backY + y);
    if (!text->IsDummy()) text->SetPosition(text->GetLocalPosition().x, textY + y);
    Framework::MenuWindow::SetEnable(this, true);
}

void OrganizeSortItemDragDrop::Conceal() {
    Framework::MenuWindow::SetEnable(this, false);
}

OrganizeSort::~OrganizeSort() {
    if (modal != 0) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    MenuSystemButton::RemoveOwner(this);
    if (dragWindow != nullptr) {
        dragWindow->SetInputAccept(false);
        (void)Framework::MenuWindow::Close(dragWindow);
        dragWindow = nullptr;
    }
    listObject = finishButton = nullptr;
    if (OrganizeSortInstance == this) OrganizeSortInstance = nullptr;
}

Framework::MenuDrawObject* OrganizeSort::RowChild(int row, u32 id) const {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject);
    if (l == nullptr || row < 0) return &Framework::DummyDrawObject();
    return FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(row), IdHash(id)));
}

void OrganizeSort::LogOrder(const char* when) const {
    int n = 0;
    const u8* order = GetSortCriteriaOrder(Orders(), model.kind, &n);
    char text[64] = "";
    int at = 0;
    for (int i = 0; order != nullptr && i < n && at < int(sizeof text) - 4; ++i)
        at += std::snprintf(text + at, sizeof text - size_t(at), i == 0 ? "%u" : " %u", unsigned(order[i]));
    nn::diag::LogVerbose(0, "kivo: organize: the sort order of kind %d %s: %s (first \"%s\")", model.kind, when, text,
                         model.count > 0 ? model.entries[0].text : "");
}

void OrganizeSort::OnCreate(int kind) {
    SetCurrentSortKind(kind);
    model = SortDialogModel{};
    model.kind = kind;
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s (part %d); the sort dialog shows nothing", LayoutName, LayoutPart);
    // The caption keeps its layout's text: the menu data's text 8013 labels a battle command.
    listObject = FindByPaneHash(drawObjects, IdHash(ListId));
    finishButton = FindByPaneHash(drawObjects, IdHash(FinishId));
    model.Reset(Orders());
    if (auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject)) {
        l->SetVisibleItemCount(1, static_cast<u32>(model.count));
        if (l->table != nullptr) l->table->SetItemCount(model.count);
        // This window feeds the table the pad.
        if (l->table != nullptr) {
            l->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor |
                                 Framework::ListFlag::CancelSound);
            if (l->table->listWindow != nullptr) {
                Framework::MenuWindow::SetInputEnable(l->table->listWindow, false);
                Framework::MenuWindow::SetEnable(l->table->listWindow, true);
            }
        }
    }
    for (size_t k = 0; k < std::size(RowChildIds); ++k) {
        const Framework::MenuDrawObject* o = RowChild(0, RowChildIds[k]);
        const Framework::MenuVec2 at = o != nullptr ? o->GetLocalPosition() : Framework::MenuVec2{};
        homeX[k] = at.x;
        homeY[k] = at.y;
    }
    SetPriority(DialogPriority);
    SetOpenAnimName("");
    SetCloseAnimName("");
    helpCountdown = 2;
    LogOrder("opens");
    Refresh();
}

void OrganizeSort::Refresh() {
    for (int i = 0; i < model.count; ++i) {
        const SortDialogEntry& e = model.entries[i];
        Framework::SetDrawObjectText(RowChild(i, RowTextId), e.text);
        SetShown(RowChild(i, RowTextId), e.visible != 0);
        SetShown(RowChild(i, MarkerId), i == model.cursor && model.state != SortDialogModel::Finished);
        for (size_t k = 0; k < std::size(RowChildIds); ++k) {
            Framework::MenuDrawObject* o = RowChild(i, RowChildIds[k]);
            if (o != nullptr && !o->IsDummy()) o->SetPosition(homeX[k] + e.x, homeY[k] + e.y);
        }
    }
}

i32 OrganizeSort::ShapeRowNow() const {
    if (touchDrag != 0) return ShapeRowDragging;
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    if (in != nullptr && in->source == Framework::InputSourcePointer && model.state == SortDialogModel::Browsing &&
        RowAt(in->pointer.x, in->pointer.y) >= 0)
        return ShapeRowOverList;
    return ShapeRowElsewhere;
}

void OrganizeSort::MoveCursor(int delta) {
    if (model.state == SortDialogModel::Finished) return;
    const int next = std::clamp(model.cursor + delta, 0, std::max(0, model.count - 1));
    if (next == model.cursor) return;
    Framework::PlayMenuSe(SeCursor);
    if (model.state == SortDialogModel::Holding)
        model.MoveHeld(next, static_cast<i32>(Framework::g_menuSystem.currentFrame));
    else
        model.cursor = next;
}

int OrganizeSort::RowAt(f32 x, f32 y) const {
    if (listObject == nullptr || listObject->IsDummy() || model.count == 0) return -1;
    const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return -1;
    return std::min(static_cast<int>((y - r.y) / f32(model.rowHeight)), model.count - 1);
}

void OrganizeSort::DropPointerDrag(bool cancelled) {
    const int at = model.cursor;
    if (model.pickPosition >= 0) model.entries[model.pickPosition].visible = 1;
    if (!cancelled && model.state == SortDialogModel::Holding) {
        const i32 se = model.Decide(Orders(), at, static_cast<i32>(Framework::g_menuSystem.currentFrame));
        if (se != 0) Framework::PlayMenuSe(se);
        char what[64];
        std::snprintf(what, sizeof what, "after a pointer drop on position %d", at);
        LogOrder(what);
    } else if (model.state == SortDialogModel::Holding) {
        (void)model.Cancel(Orders());
    }
    if (dragWindow != nullptr) dragWindow->Conceal();
    if (auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject); l != nullptr && l->table != nullptr)
        l->table->SetItemOffsets(0, 0);
    touchDrag = 0;
    scrollState = 0;
}

void OrganizeSort::TakePointer(const Framework::MenuInputState& in) {
    const f32 px = in.pointer.x, py = in.pointer.y;
    const int hover = RowAt(px, py);
    const i32 now = static_cast<i32>(Framework::g_menuSystem.currentFrame);
    if (touchDrag == 0) {
        if ((in.pointer.trigger & Framework::PointerButton::Right) != 0) {
            // The pointer's cancel finishes the dialog, or lets a held criterion go.
            const i32 se = model.Cancel(Orders());
            if (se != 0) Framework::PlayMenuSe(se);
            LogOrder(model.state == SortDialogModel::Finished ? "is final" : "is kept (the hold was cancelled)");
            return;
        }
        if ((in.pointer.trigger & Framework::PointerButton::Left) != 0 && model.state == SortDialogModel::Browsing &&
            finishButton != nullptr && !finishButton->IsDummy()) {
            const Framework::MenuDrawObject::Rect b = finishButton->GetPaneRect(false);
            if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) {
                // The finish button ends the dialog as a cancel does.
                const i32 se = model.Cancel(Orders());
                if (se != 0) Framework::PlayMenuSe(se);
                LogOrder("is final (the finish button)");
                return;
            }
        }
        if ((in.pointer.trigger & Framework::PointerButton::Left) != 0 && hover >= 0 &&
            model.state == SortDialogModel::Browsing) {
            touchDrag = 1;
            scrollState = 0;
            repeatTimer = 0;
            model.cursor = hover;
            const i32 se = model.Decide(Orders(), hover, now);
            if (se != 0) Framework::PlayMenuSe(se);
            model.entries[hover].visible = 0; // the drag window carries its text
            if (dragWindow == nullptr) {
                dragWindow = Framework::NewMenuWindow<OrganizeSortItemDragDrop>();
                if (dragWindow != nullptr) {
                    const Framework::MenuWindowArg arg{1, 0, 0};
                    dragWindow->Open(0, &arg);
                    dragWindow->flags |= Framework::MenuWindowFlags::FromFactory;
                }
            }
            const f32 top = listObject->GetPaneRect(false).y + f32(hover * model.rowHeight);
            grabOffset = top - py;
            if (dragWindow != nullptr) dragWindow->Place(model.entries[hover].text, top);
            nn::diag::LogVerbose(0, "kivo: organize: sort criterion \"%s\" picked up by the pointer at position %d",
                                 model.entries[hover].text, hover);
            return;
        }
        // Moved over a row at rest, the pointer takes the cursor there.
        if (in.pointer.moved != 0 && hover >= 0 && hover != model.cursor && model.entries[hover].slideState != 1) {
            model.cursor = hover;
            Framework::PlayMenuSe(SeHover);
        }
        return;
    }
    if ((in.pointer.hold & Framework::PointerButton::Left) == 0 ||
        (in.pointer.release & Framework::PointerButton::Left) != 0) {
        DropPointerDrag(false);
        return;
    }
    const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
    const f32 lowest = r.y + r.h - f32(model.rowHeight);
    f32 y = std::clamp(py + grabOffset, r.y, lowest);
    const bool above = py < r.y && model.cursor > 0;
    const bool below = py >= r.y + r.h && model.cursor < model.count - 1;
    if (px < r.x || px >= r.x + r.w) {
        // Beside the list the carried row keeps to the cursor's row.
        y = r.y + f32(model.cursor * model.rowHeight);
        scrollState = 3;
        repeatTimer = 0;
    } else if (above || below) {
        // Held past an end, the criterion moves a place at once, then after 30 updates and
        // every 10 after that.
        if (StepRepeatTimer(&repeatTimer, RepeatStep, RepeatLimit, RepeatBack)) {
            Framework::MenuListTable::SetScrollDuration(listObject, 0, DragScrollSeconds);
            model.MoveHeld(model.cursor + (above ? -1 : 1), now);
            nn::diag::LogVerbose(0, "kivo: organize: the held criterion is carried %s to position %d",
                                 above ? "up" : "down", model.cursor);
        }
        scrollState = above ? 1 : 2;
    } else {
        scrollState = 0;
        repeatTimer = 0;
        if (hover >= 0 && hover != model.pickPosition && model.entries[hover].slideState != 1)
            model.MoveHeld(hover, now);
    }
    if (dragWindow != nullptr) dragWindow->Place(model.entries[model.pickPosition].text, y);
}

void OrganizeSort::TakeInput() {
    if (model.state == SortDialogModel::Finished) return;
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    const u32 pressed = in.trigger | in.repeat;
    const bool pointer = in.source == Framework::InputSourcePointer;
    if (touchDrag != 0 && !pointer) {
        // Another device took over: the dragged criterion goes back unstored.
        Framework::PlayMenuSe(SeCancel);
        DropPointerDrag(true);
    }
    if (pointer && touchDrag == 0 && model.state == SortDialogModel::Holding) {
        // A criterion held by the pad goes back when the pointer takes over.
        Framework::PlayMenuSe(SeCancel);
        (void)model.Cancel(Orders());
    }
    if (pointer) {
        TakePointer(in);
        Refresh();
        return;
    }
    if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
        const bool holding = model.state == SortDialogModel::Holding;
        const i32 se = model.Cancel(Orders());
        if (se != 0) Framework::PlayMenuSe(se);
        if (holding) LogOrder("is kept (the hold was cancelled)");
        if (model.state == SortDialogModel::Finished) LogOrder("is final");
    } else if ((in.trigger & Framework::MenuButton::Decide) != 0) {
        const bool holding = model.state == SortDialogModel::Holding;
        const int at = model.cursor;
        const i32 se = model.Decide(Orders(), at, static_cast<i32>(Framework::g_menuSystem.currentFrame));
        if (se != 0) Framework::PlayMenuSe(se);
        if (holding) {
            char what[48];
            std::snprintf(what, sizeof what, "after a drop on position %d", at);
            LogOrder(what);
        } else if (model.state == SortDialogModel::Holding) {
            nn::diag::LogVerbose(0, "kivo: organize: sort criterion \"%s\" picked up at position %d",
                                 model.entries[at].text, at);
        }
    } else if ((pressed & Framework::MenuButton::Up) != 0) {
        MoveCursor(-1);
    } else if ((pressed & Framework::MenuButton::Down) != 0) {
        MoveCursor(1);
    }
    Refresh();
}

u64 OrganizeSort::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate(static_cast<int>(msg.param1));
        break;
    case Framework::WindowMsgId::Update:
        if (helpCountdown > 0) {
            --helpCountdown;
            SetMenuHelpFor(0, GetMenuText(model.kind <= 1 ? HelpUnits : HelpOther, 1), this);
        }
        if (const i32 row = ShapeRowNow(); row != shapeRow) {
            shapeRow = row;
            RequestPointerShape(row, 0);
            if (const Framework::MenuMouseCursor* cursor = Framework::g_menuMouseCursor)
                nn::diag::LogVerbose(0, "kivo: organize: the sort dialog asks for pointer-shape row %d (shape %d)", row,
                                     cursor->requestedShape);
        } else {
            RequestPointerShape(row, 0);
        }
        model.StepSlides(static_cast<i32>(Framework::g_menuSystem.currentFrame));
        Refresh();
        break;
    case Framework::WindowMsgId::Input:
        TakeInput();
        break;
    default:
        break;
    }
    return 0;
}

OrganizeSort* OpenPopupWindow7(int kind) {
    InputModeStack::Push(SortInputMode);
    OrganizeSort* w = OrganizeSortInstance;
    if (w == nullptr) {
        w = Framework::NewMenuWindow<OrganizeSort>();
        if (w == nullptr) {
            InputModeStack::Pop();
            return nullptr;
        }
        OrganizeSortInstance = w;
        const Framework::MenuWindowArg arg{1, static_cast<u64>(kind), 0};
        w->Open(0, &arg);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, w);
    }
    Framework::MenuWindow::SetEnable(w, true);
    w->SetActive(true);
    Framework::MenuWindow::SetInputEnable(w, true);
    if (w->modal == 0) {
        // Dims what lies behind and takes the input while it is open.
        (void)MenuFilter::Push(0, DialogPriority + 1u, 0);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, w);
        MenuSystemButton::AddOwner(w);
        // The system buttons stay over the dialog while it is open.
        MenuSystemButton::PushPriority(DialogPriority);
        w->modal = 1;
    }
    return w;
}

void ClosePopupWindow7(int flag) {
    OrganizeSort* w = OrganizeSortInstance;
    OrganizeSortInstance = nullptr;
    if (w == nullptr) return;
    InputModeStack::Pop();
    if (w->modal != 0) {
        if ((flag & 1) != 0) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
        MenuFilter::Pop(0);
        MenuSystemButton::RemoveOwner(w);
        MenuSystemButton::ResetPriority();
        w->modal = (flag & 1) != 0 ? 0 : 1;
    }
    // The dialog's help line goes a little after the dialog unless the owner writes its own.
    MenuHelp::SetReleaseCountdown(HelpLingerFrames);
    w->SetInputAccept(false);
    (void)Framework::MenuWindow::Close(w);
}

OrganizeSortParamContextMenu::~OrganizeSortParamContextMenu() {
    selectCallback = nullptr;
}

bool OrganizeSortParamContextMenu::Close() {
    const bool closed = Framework::MenuContextMenu::Close();
    const bool hidden = Framework::MenuWindow::Hide(this, true) != 0;
    return closed || hidden;
}

bool OrganizeSortParamContextMenu::OnSelect(u16 id) {
    if (selectCallback) selectCallback(id);
    if (closeThreshold < 2) return false;
    StartClose(false);
    return true;
}

void OrganizeSortParamContextMenu::Dismiss() {
    SetActive(false);
    Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), this, false);
    StopLayoutAnim("MenuFadeOut", true);
}

OrganizeSortParamContextMenu* CreateOrganizeSortParamContextMenu(u64 owner, const Framework::MenuWindowArg* arg) {
    auto* menu = Framework::NewMenuWindow<OrganizeSortParamContextMenu>();
    if (menu == nullptr) return nullptr;
    menu->Open(owner, arg);
    menu->flags |= Framework::MenuWindowFlags::FromFactory;
    return menu;
}

} // namespace Kivo::Application
