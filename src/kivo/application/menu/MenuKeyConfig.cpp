#include "kivo/application/menu/MenuKeyConfig.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/input/InputManager.h"

#include <cstdio>
#include <cstring>

namespace Kivo::Application {

namespace Button = Framework::MenuButton;

namespace KeyConfig {

Outcome AssignKey(KEY_ASSIGN_DATA& keys, int row, int set, u32 key) {
    Outcome out;
    if (row < 0 || row >= KeyboardRows || key == 0) return out;
    const int a = Rows[row].action;
    int foundRow = -1, foundSet = -1;
    for (int r = 0; r < KeyboardRows && foundRow < 0; ++r)
        for (int s = 0; s < 2; ++s)
            if (keys.GetKey(s, Rows[r].action) == key) {
                foundRow = r;
                foundSet = s;
                break;
            }
    if (foundRow < 0) {
        keys.SetKey(set, a, key);
        out.kind = Outcome::Assigned;
        return out;
    }
    if (foundRow == row && foundSet == 0) {
        out.kind = Outcome::Assigned; // already this action's first key
        return out;
    }
    const u32 held = keys.GetKey(set, a);
    if (held == 0 && foundSet == 0) {
        // The other action would lose its first key.
        out.warning = WarningPrimaryEmpty;
        return out;
    }
    keys.SetKey(set, a, key);
    keys.SetKey(foundSet, Rows[foundRow].action, held);
    out.kind = Outcome::Assigned;
    out.swapRowA = row;
    out.markA = set == 0 ? 1 : 0;
    out.swapRowB = foundRow;
    out.markB = foundSet == 0 ? 1 : 0;
    return out;
}

u32 PressedButton(u32 triggers) {
    static constexpr u32 Order[] = {0x200, 0x400, 0x100, 0x800, 0x40, 0x80, 0x4000, 0x8000, 0x10000, 0x20000, 0x2, 0x1};
    for (u32 b : Order)
        if ((triggers & b) != 0) return b;
    return 0;
}

Outcome AssignButton(KEY_ASSIGN_DATA& keys, int row, u32 triggers) {
    Outcome out;
    if (row < 0 || row >= PadRows) return out;
    const u32 button = PressedButton(triggers);
    if (button == 0 || button == PadDecide) {
        out.warning = WarningNoButton;
        return out;
    }
    out.kind = Outcome::Cancelled;
    if (button == PadCancel) return out;
    const int action = Rows[KeyboardRows + row].action;
    int holder = -1;
    for (int r = 0; r < PadRows && holder < 0; ++r)
        if (keys.GetSystemButton(Rows[KeyboardRows + r].action) == button) holder = r;
    if (holder == row) return out;
    if (holder >= 0) {
        keys.SetSystemButton(Rows[KeyboardRows + holder].action, keys.GetSystemButton(action));
        out.swapRowA = row;
        out.swapRowB = holder;
    }
    keys.SetSystemButton(action, button);
    return out;
}

Outcome DeleteKey(KEY_ASSIGN_DATA& keys, int row, int set) {
    Outcome out;
    out.kind = Outcome::Cancelled;
    if (set == 0) {
        out.warning = WarningPrimaryDelete;
        return out;
    }
    if (row >= 0 && row < KeyboardRows) keys.SetKey(1, Rows[row].action, 0);
    return out;
}

const char* KeyLegend(u32 code) {
    static char text[8];
    if (code == 0) return "-";
    if (code >= 1 && code <= 26) {
        std::snprintf(text, sizeof text, "%c", char('A' + code - 1));
        return text;
    }
    if (code >= 27 && code <= 36) {
        std::snprintf(text, sizeof text, "%c", char('0' + code - 27));
        return text;
    }
    if (code >= 87 && code <= 96) {
        std::snprintf(text, sizeof text, "Num %u", unsigned(code - 87));
        return text;
    }
    if (code >= 37 && code <= 60) {
        std::snprintf(text, sizeof text, "F%u", unsigned(code - 36));
        return text;
    }
    switch (code) {
    case 62: return "LShift";
    case 63: return "RShift";
    case 64: return "LCtrl";
    case 65: return "RCtrl";
    case 73: return "Back";
    case 76: return "Del";
    case 77: return "Down";
    case 80: return "Esc";
    case 83: return "Left";
    case 107: return "Right";
    case 111: return "Space";
    case 112: return "Tab";
    case 113: return "Up";
    case 124: return "Enter";
    default: break;
    }
    std::snprintf(text, sizeof text, "#%u", unsigned(code));
    return text;
}

} // namespace KeyConfig

namespace {

constexpr int SeColumn = 1, SeCapture = 2, SeCancelled = 3;




KEY_ASSIGN_DATA* Keys() {
    return g_systemSaveData != nullptr ? &g_systemSaveData->options.keys : nullptr;
}

// The glyphs and the menu input follow every change.
void ApplyKeys() {
    KEY_ASSIGN_DATA* k = Keys();
    if (k == nullptr) return;
    k->Apply();
    if (Framework::InputDeviceManager* m = Framework::InputDeviceManager::GetInstance())
        m->OnSystemSaveDataChanged(*g_systemSaveData);
}

} // namespace

void MenuKeyConfig::Open(bool keyboard) {
    keyboardMode = keyboard ? 1 : 0;
    ks::lyt::PaneBase* root = owner != nullptr && owner->drawObjects != nullptr ? owner->drawObjects->root : nullptr;
    SetPaneHidden(FindPaneByName(root, "opt_keys"), false);
    if (owner != nullptr) owner->StartLayoutAnim("GrpConfigFadeIn", true);
    SetPaneString(FindPaneByName(root, "opt_keys_title"), GetMenuTextEntry(keyboard ? KeyConfig::KeyboardTitle : KeyConfig::PadTitle));
    SetPaneHidden(FindPaneByName(root, "opt_keys_header"), !keyboard);
    cursor = 0;
    top = 0;
    ButtonsControl(1, true);
    swapRowA = swapRowB = -1;
    swapMarkA = swapMarkB = 1;
    firstColumn = 1;
    capturing = 0;
    UpdateList();
    ShowRowHelp();
    active = 1;
    nn::diag::LogVerbose(1, "key configuration: %s mode with %d rows", keyboard ? "keyboard" : "controller", RowCount());
}

void MenuKeyConfig::Close() {
    if (capturing != 0) EndCapture(false);
    ks::lyt::PaneBase* root = owner != nullptr && owner->drawObjects != nullptr ? owner->drawObjects->root : nullptr;
    if (owner != nullptr) owner->StartLayoutAnim("GrpConfigFadeOut", true);
    SetPaneHidden(FindPaneByName(root, "opt_keys"), true);
    ButtonsControl(0, false);
    active = 0;
    ApplyKeys();
    nn::diag::LogVerbose(1, "key configuration: closed");
}

void MenuKeyConfig::ButtonsControl(int action, bool) {
    // The rows have no pointer buttons of their own here: both actions leave plain rows.
    (void)action;
}

void MenuKeyConfig::SetBackImage() {
    ks::lyt::PaneBase* root = owner != nullptr && owner->drawObjects != nullptr ? owner->drawObjects->root : nullptr;
    for (int i = 0; i < VisibleRows; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "opt_key%d", i);
        ks::lyt::PaneBase* slot = FindPaneByName(root, name);
        const int row = top + i;
        SetPaneHidden(FindPaneByName(slot, "opt_key_cursor"), row != cursor);
        SetPaneHidden(FindPaneByName(slot, "opt_key_cell0_lit"), !(row == cursor && firstColumn != 0));
        SetPaneHidden(FindPaneByName(slot, "opt_key_cell1_lit"), !(row == cursor && firstColumn == 0 && keyboardMode != 0));
        SetPaneHidden(FindPaneByName(slot, "opt_key_capture"), !(row == cursor && capturing != 0));
    }
}

void MenuKeyConfig::UpdateList() {
    ks::lyt::PaneBase* root = owner != nullptr && owner->drawObjects != nullptr ? owner->drawObjects->root : nullptr;
    const KEY_ASSIGN_DATA* keys = Keys();
    for (int i = 0; i < VisibleRows; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "opt_key%d", i);
        ks::lyt::PaneBase* slot = FindPaneByName(root, name);
        const int row = top + i;
        SetPaneHidden(slot, row >= RowCount());
        if (row >= RowCount() || keys == nullptr) continue;
        const KeyConfig::Row& r = RowAt(row);
        SetPaneString(FindPaneByName(slot, "opt_key_name"), GetMenuTextEntry(r.text));
        const bool swapped = row == swapRowA || row == swapRowB;
        const u8 mark = row == swapRowA ? swapMarkA : swapMarkB;
        if (keyboardMode != 0) {
            SetPaneString(FindPaneByName(slot, "opt_key_cell0"), KeyConfig::KeyLegend(keys->GetKey(0, r.action)));
            SetPaneString(FindPaneByName(slot, "opt_key_cell1"), KeyConfig::KeyLegend(keys->GetKey(1, r.action)));
            SetPaneHidden(FindPaneByName(slot, "opt_key_mark0"), !(swapped && mark != 0));
            SetPaneHidden(FindPaneByName(slot, "opt_key_mark1"), !(swapped && mark == 0));
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "0x%X", unsigned(keys->GetSystemButton(r.action)));
            SetPaneString(FindPaneByName(slot, "opt_key_cell0"), keys->GetSystemButton(r.action) != 0 ? text : "-");
            SetPaneString(FindPaneByName(slot, "opt_key_cell1"), " ");
            SetPaneHidden(FindPaneByName(slot, "opt_key_mark0"), !swapped);
            SetPaneHidden(FindPaneByName(slot, "opt_key_mark1"), true);
        }
    }
    SetBackImage();
}

void MenuKeyConfig::ShowRowHelp() {
    if (cursor < 0 || cursor >= RowCount()) return;
    MenuHelp::SetText(owner, 0, GetMenuText(RowAt(cursor).text, 1), 255, false);
}

void MenuKeyConfig::Warn(i32 text) {
    MenuHelp::SetText(owner, 0, GetMenuText(text, 0), 255, true);
    nn::diag::LogVerbose(1, "key configuration: warning %d", text);
}

void MenuKeyConfig::StartCapture() {
    (void)Framework::PlayMenuSe(SeCapture);
    capturing = 1;
    if (keyboardMode != 0) Framework::g_menuInputHistory.keyboardMappingOff = 1;
    swapRowA = swapRowB = -1;
    swapMarkA = swapMarkB = 1;
    UpdateList();
    nn::diag::LogVerbose(1, "key configuration: row %d column %d waits for a %s", cursor, firstColumn != 0 ? 0 : 1,
                         keyboardMode != 0 ? "key" : "button");
}

void MenuKeyConfig::EndCapture(bool assigned) {
    capturing = 0;
    // The key just assigned is still down: it becomes menu input again once it is let go, so it
    // does not act at once as the action it now belongs to.
    releaseWait = keyboardMode;
    Step();
    UpdateList();
    (void)Framework::PlayMenuSe(assigned ? SeCapture : SeCancelled);
    ApplyKeys();
}

void MenuKeyConfig::Take(const KeyConfig::Outcome& o) {
    if (o.warning != 0) Warn(o.warning);
    if (o.kind == KeyConfig::Outcome::Waiting) return;
    swapRowA = o.swapRowA;
    swapRowB = o.swapRowB;
    swapMarkA = o.markA;
    swapMarkB = o.markB;
    if (o.swapRowA >= 0)
        nn::diag::LogVerbose(1, "key configuration: rows %d and %d exchanged", o.swapRowA, o.swapRowB);
    const KEY_ASSIGN_DATA* k = Keys();
    if (k != nullptr && keyboardMode != 0)
        nn::diag::LogVerbose(1, "key configuration: action %d keys %u %u", RowAt(cursor).action,
                             unsigned(k->GetKey(0, RowAt(cursor).action)), unsigned(k->GetKey(1, RowAt(cursor).action)));
    EndCapture(o.kind == KeyConfig::Outcome::Assigned);
}

void MenuKeyConfig::DeleteKey() {
    if (capturing == 0 || keyboardMode == 0 || Keys() == nullptr) return;
    Take(KeyConfig::DeleteKey(*Keys(), cursor, firstColumn != 0 ? 0 : 1));
}

void MenuKeyConfig::Step() {
    if (releaseWait == 0 || Framework::g_inputDevices.keyboard.anyHeld != 0) return;
    releaseWait = 0;
    if (capturing == 0) Framework::g_menuInputHistory.keyboardMappingOff = 0;
}

u32 KeyConfig::CapturedKey(const u8 (&pressed)[256], bool forbidden, i32* warning) {
    *warning = 0;
    if (forbidden) {
        *warning = WarningForbidden;
        return 0;
    }
    for (u32 code = 1; code < 256; ++code) {
        if (pressed[code] != 0) return code;
    }
    return 0;
}

namespace {

// The platform keyboard's Alt+Enter: the display switch, never a key to assign.
bool PlatformKeyboardForbidsCapture() {
    const Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    const Ov::Input::Keyboard* keyboard =
        view != nullptr && view->inputManager ? view->inputManager->GetKeyboard() : nullptr;
    return keyboard != nullptr && keyboard->IsAltEnterPressed();
}

} // namespace

void MenuKeyConfig::PollKeyboard() {
    if (active == 0 || capturing == 0 || keyboardMode == 0 || Keys() == nullptr) return;
    i32 warning = 0;
    const u32 code = KeyConfig::CapturedKey(Framework::g_inputDevices.keyboard.pressed,
                                            PlatformKeyboardForbidsCapture(), &warning);
    // The warning shows once for each hold of the forbidden keys.
    const u8 forbidden = warning != 0 ? 1 : 0;
    if (forbidden != 0 && forbiddenShown == 0) Warn(warning);
    forbiddenShown = forbidden;
    if (forbidden != 0) return;
    if (code != 0) Take(KeyConfig::AssignKey(*Keys(), cursor, firstColumn != 0 ? 0 : 1, code));
}

void MenuKeyConfig::OnListEvent(int event) {
    switch (event) {
    case 2:
        if (cursor < top) top = cursor;
        if (cursor >= top + VisibleRows) top = cursor - VisibleRows + 1;
        UpdateList();
        ShowRowHelp();
        return;
    case 3:
        StartCapture();
        return;
    case 4:
        Close();
        return;
    case 5:
    case 6: {
        const u8 first = event == 5 ? 1 : 0;
        if (keyboardMode == 0 && first == 0) return;
        if (first != firstColumn) (void)Framework::PlayMenuSe(SeColumn);
        firstColumn = first;
        SetBackImage();
        return;
    }
    default:
        return;
    }
}

void MenuKeyConfig::OnInput(const Framework::MenuInputState& in) {
    if (active == 0) return;
    if (capturing != 0) {
        if (in.source > Framework::InputSourceKeyboard) return;
        if (keyboardMode != 0) {
            if ((in.trigger & Button::Decide) != 0) DeleteKey();
            else if ((in.trigger & Button::Cancel) != 0) EndCapture(false);
            return;
        }
        const u32 triggers = Framework::g_inputDevices.softPad.trigger;
        if (triggers != 0 && Keys() != nullptr) Take(KeyConfig::AssignButton(*Keys(), cursor, triggers));
        return;
    }
    const u32 repeated = in.trigger | in.repeat;
    if ((repeated & (Button::Up | Button::Down)) != 0) {
        const int n = RowCount();
        cursor = (repeated & Button::Up) != 0 ? (cursor + n - 1) % n : (cursor + 1) % n;
        (void)Framework::PlayMenuSe(1);
        OnListEvent(2);
    } else if ((in.trigger & Button::Left) != 0) {
        OnListEvent(5);
    } else if ((in.trigger & Button::Right) != 0) {
        OnListEvent(6);
    } else if ((in.trigger & Button::Decide) != 0) {
        OnListEvent(3);
    }
}

} // namespace Kivo::Application
