#include "kivo/application/menu/OrganizeNumInput.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeNumInput* OrganizeNumInputInstance = nullptr;

namespace {

// Pane ids of part 2 of "mn_organize_dialogs".
constexpr u32 DigitListId = 1410, CellId = 1412, CursorId = 1413, UpId = 1414, DownId = 1415, DigitId = 1416;
constexpr u32 OkId = 1406, BackId = 1408, CancelId = 1417;
constexpr i32 SePointerSelect = 101;
constexpr u8 DialogPriority = 60;
constexpr i32 SeDecide = 2, SeCancel = 3, SeCursor = 6;
// The menu buttons that jump to the maximum and the minimum.
constexpr u32 ToMaximumButton = 0x100, ToMinimumButton = 0x200;

u32 IdHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

bool Contains(const Framework::MenuDrawObject* o, f32 x, f32 y) {
    if (o == nullptr || o->IsDummy()) return false;
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(false);
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

} // namespace

int NumberInputDigits(i32 maximum) {
    char text[16];
    return std::max(1, std::snprintf(text, sizeof text, "%d", int(maximum)));
}

i32 NumberInputStep(int digits, int cursor) {
    const int exponent = cursor < 0 ? 0 : digits - 1 - cursor;
    i32 step = 1;
    for (int i = 0; i < exponent; ++i)
        step *= 10;
    return step;
}

i32 ApplyNumberInputEvent(NumberInputValue& v, u64 code, int digits, int cursor) {
    if (v.state == 1) return 0;
    i32 sound = 0;
    switch (code) {
    case OrganizeNumInput::Confirm:
        v.state = 1;
        break;
    case OrganizeNumInput::Cancel:
        v.value = -1;
        v.state = 1;
        break;
    case OrganizeNumInput::Up:
        if (v.value < v.maximum) sound = 1;
        v.value = std::min(v.value + NumberInputStep(digits, cursor), v.maximum);
        break;
    case OrganizeNumInput::Down:
        if (v.value > v.minimum) sound = 1;
        v.value = std::max(v.value - NumberInputStep(digits, cursor), v.minimum);
        break;
    case OrganizeNumInput::ToMaximum:
        if (v.value != v.maximum) sound = 24;
        v.value = v.maximum;
        break;
    case OrganizeNumInput::ToMinimum:
        if (v.value != v.minimum) sound = 24;
        v.value = v.minimum;
        break;
    default:
        break;
    }
    return sound;
}

OrganizeNumInput::~OrganizeNumInput() {
    if (modal != 0) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    digitList = nullptr;
    if (OrganizeNumInputInstance == this) OrganizeNumInputInstance = nullptr;
}

Framework::MenuDrawObject* OrganizeNumInput::Child(int column, u32 id) const {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(digitList);
    if (l == nullptr || column < 0) return &Framework::DummyDrawObject();
    return FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(column), IdHash(id)));
}

void OrganizeNumInput::OnCreate(i32 value) {
    input = NumberInputValue{};
    input.value = std::clamp(value, input.minimum, input.maximum);
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s (part %d); the number input shows nothing", LayoutName, LayoutPart);
    digitList = FindByPaneHash(drawObjects, IdHash(DigitListId));
    okButton = FindByPaneHash(drawObjects, IdHash(OkId));
    backButton = FindByPaneHash(drawObjects, IdHash(BackId));
    cancelButton = FindByPaneHash(drawObjects, IdHash(CancelId));
    hoveredButton = 0;
    digits = NumberInputDigits(input.maximum);
    cursor = digits - 1; // the ones digit
    if (auto* l = dynamic_cast<Framework::MenuListDrawObject*>(digitList)) {
        l->SetVisibleItemCount(static_cast<u32>(digits), 1);
        if (l->table != nullptr) {
            l->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
            if (l->table->listWindow != nullptr) {
                Framework::MenuWindow::SetInputEnable(l->table->listWindow, false);
                Framework::MenuWindow::SetEnable(l->table->listWindow, true);
            }
        }
    }
    SetPriority(DialogPriority);
    SetOpenAnimName("");
    SetCloseAnimName("");
    Refresh();
}

void OrganizeNumInput::Refresh() {
    for (int i = 0; i < digits; ++i) {
        const i32 place = NumberInputStep(digits, i);
        const bool leading = i < digits - 1 && input.value < place;
        char text[4];
        std::snprintf(text, sizeof text, "%d", input.value < 0 ? 0 : int(input.value / place % 10));
        Framework::SetDrawObjectText(Child(i, DigitId), leading ? " " : text);
        const bool here = i == cursor && input.state == 0;
        SetShown(Child(i, CursorId), here);
        SetShown(Child(i, UpId), here && input.value < input.maximum);
        SetShown(Child(i, DownId), here && input.value > input.minimum);
    }
}

void OrganizeNumInput::OnEvent(u64 code) {
    const i32 before = input.value;
    const i32 sound = ApplyNumberInputEvent(input, code, digits, cursor);
    if (sound != 0) Framework::PlayMenuSe(sound);
    if (code == Confirm) Framework::PlayMenuSe(SeDecide);
    if (code == Cancel) Framework::PlayMenuSe(SeCancel);
    if (input.value != before || code == Confirm || code == Cancel)
        nn::diag::LogVerbose(0, "kivo: organize: the number input %s %d", input.state == 1 ? "ends with" : "shows",
                             int(input.value));
    Refresh();
}

void OrganizeNumInput::MoveCursor(int delta) {
    const int next = std::clamp(cursor + delta, 0, digits - 1);
    if (next == cursor) return;
    cursor = next;
    Framework::PlayMenuSe(SeCursor);
    Refresh();
}

void OrganizeNumInput::TakePointer(const Framework::MenuInputState& in) {
    const f32 px = in.pointer.x, py = in.pointer.y;
    const bool click = (in.pointer.trigger & Framework::PointerButton::Left) != 0;
    // The OK and back buttons answer the pointer's arrival with the select sound.
    const int over = Contains(okButton, px, py)       ? 1
                     : Contains(backButton, px, py)   ? 2
                     : Contains(cancelButton, px, py) ? 3
                                                      : 0;
    if (over != hoveredButton) {
        hoveredButton = static_cast<u8>(over);
        if (over == 1 || over == 2) Framework::PlayMenuSe(SePointerSelect);
    }
    if (click && over != 0) {
        nn::diag::LogVerbose(0, "kivo: organize: the number input's %s button is clicked",
                             over == 1   ? "OK"
                             : over == 2 ? "back"
                                         : "cancel");
        OnEvent(over == 1 ? Confirm : Cancel);
        return;
    }
    // The cursor column's arrows step the number by its place value.
    if (click && Contains(Child(cursor, UpId), px, py)) {
        if (input.value < input.maximum) OnEvent(Up);
        return;
    }
    if (click && Contains(Child(cursor, DownId), px, py)) {
        if (input.value > input.minimum) OnEvent(Down);
        return;
    }
    // The column under the pointer becomes the cursor's.
    for (int i = 0; i < digits; ++i) {
        if (!Contains(Child(i, CellId), px, py)) continue;
        if (i == cursor) break;
        Framework::PlayMenuSe(SePointerSelect);
        cursor = i;
        nn::diag::LogVerbose(0, "kivo: organize: the number input's cursor goes to digit %d (the pointer)", i);
        Refresh();
        break;
    }
}

void OrganizeNumInput::TakeInput() {
    if (input.state == 1) return;
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    const u32 pressed = in.trigger | in.repeat;
    const bool pointer = in.source == Framework::InputSourcePointer;
    if (pointer && (in.pointer.trigger & Framework::PointerButton::Right) != 0) {
        OnEvent(Cancel);
    } else if (pointer) {
        TakePointer(in);
    } else if ((in.trigger & Framework::MenuButton::Cancel) != 0)
        OnEvent(Cancel);
    else if ((in.trigger & Framework::MenuButton::Decide) != 0)
        OnEvent(Confirm);
    else if ((pressed & Framework::MenuButton::Up) != 0)
        OnEvent(Up);
    else if ((pressed & Framework::MenuButton::Down) != 0)
        OnEvent(Down);
    else if ((in.trigger & ToMaximumButton) != 0)
        OnEvent(ToMaximum);
    else if ((in.trigger & ToMinimumButton) != 0)
        OnEvent(ToMinimum);
    else if ((in.trigger & Framework::MenuButton::Left) != 0)
        MoveCursor(-1);
    else if ((in.trigger & Framework::MenuButton::Right) != 0)
        MoveCursor(1);
}

u64 OrganizeNumInput::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate(static_cast<i32>(static_cast<i64>(msg.param1)));
        break;
    case Framework::WindowMsgId::Input:
        TakeInput();
        break;
    default:
        break;
    }
    return 0;
}

OrganizeNumInput* OpenOrganizeNumInput(i32 value) {
    OrganizeNumInput* w = OrganizeNumInputInstance;
    if (w == nullptr) {
        w = Framework::NewMenuWindow<OrganizeNumInput>();
        if (w == nullptr) return nullptr;
        OrganizeNumInputInstance = w;
        const Framework::MenuWindowArg arg{1, static_cast<u64>(static_cast<i64>(value)), 0};
        w->Open(0, &arg);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, w);
    } else {
        w->input = NumberInputValue{};
        w->input.value = std::clamp(value, w->input.minimum, w->input.maximum);
        w->cursor = w->digits - 1;
        w->Refresh();
    }
    Framework::MenuWindow::SetEnable(w, true);
    w->SetActive(true);
    Framework::MenuWindow::SetInputEnable(w, true);
    if (w->modal == 0) {
        // Dims what lies behind and takes the input while it is open.
        (void)MenuFilter::Push(0, DialogPriority + 1u, 0);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, w);
        w->modal = 1;
    }
    nn::diag::LogVerbose(0, "kivo: organize: the number input opens with %d (%d to %d, %d digits)", int(w->input.value),
                         int(w->input.minimum), int(w->input.maximum), w->digits);
    return w;
}

void CloseOrganizeNumInput() {
    OrganizeNumInput* w = OrganizeNumInputInstance;
    if (w == nullptr) return;
    OrganizeNumInputInstance = nullptr;
    if (w->modal != 0) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
        MenuFilter::Pop(0);
        w->modal = 0;
    }
    w->SetInputAccept(false);
    (void)Framework::MenuWindow::Close(w);
}

} // namespace Kivo::Application
