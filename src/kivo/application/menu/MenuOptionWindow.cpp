#include "kivo/application/menu/MenuOptionWindow.h"

#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSaveLoadProgressIcon.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
namespace Button = Framework::MenuButton;

MenuOptionWindow* g_menuOptionWindow = nullptr;

namespace {

// Option byte offsets of the fields the pages edit.
enum Field : i32 {
    Volume0 = 7, Volume1 = 8, Volume2 = 9, Volume3 = 10, VoiceTrack = 11, MessageMode = 12,
    Page1First = 13, Page1Last = 20, Page2Option0 = 21, Page2Option6 = 22, Page2Option1 = 23,
    Page2Option2 = 24, Page2Option3 = 25, PointerSpeed = 26, PointerCursorStyle = 27,
    DisplayMode = 28, DisplayIndex = 29, ResolutionByte = 30, BackgroundSound0 = 34,
    Volume4 = 40, Volume5 = 41, MasterLevel = 42, Page2Option4 = 43, Page3Spare1 = 49,
    Page2Option5 = 50, Page3Option6 = 51, Volume6 = 52, Page2Spare = 53,
};

constexpr OptionRow Slider(i32 id, i32 label, i32 field) {
    return OptionRow{id, label, OptionRow::Slider, {0, 0, 0}, field, 0, -1};
}
constexpr OptionRow Choice(i32 id, i32 label, i32 a, i32 b, i32 field, i32 c = 0) {
    return OptionRow{id, label, OptionRow::Choice, {a, b, c}, field, 0, -1};
}
constexpr OptionRow Confirm(i32 id, i32 label, i32 text, i32 action, i32 kind = OptionRow::Button) {
    return OptionRow{id, label, kind, {0, 0, 0}, -1, text, action};
}
constexpr OptionRow Plain(i32 id, i32 label) {
    return OptionRow{id, label, OptionRow::Button, {0, 0, 0}, -1, 0, -1};
}

constexpr OptionRow Page0[] = {
    Slider(0, 6166, Volume0),  Slider(1, 6167, Volume1),  Slider(2, 6168, Volume4),
    Slider(3, 6169, Volume2),  Slider(4, 6170, Volume5),  Slider(5, 6171, Volume3),
    Slider(6, 6342, Volume6),  Choice(7, 6172, 6173, 6174, VoiceTrack),
    Choice(8, 6175, 6177, 6176, MessageMode), Confirm(9, 6066, 2090, 9),
};
constexpr OptionRow Page1[] = {
    Choice(0, 6043, 6044, 6045, 13), Choice(1, 6050, 6051, 6052, 14), Choice(2, 6055, 6063, 6062, 15),
    Choice(3, 6178, 6180, 6179, 16), Choice(4, 6181, 6150, 6149, 17), Choice(5, 6053, 6059, 6058, 18),
    Choice(6, 6316, 6317, 6318, 20), Slider(7, 6268, MasterLevel),   Confirm(8, 6331, 2091, 8),
};
constexpr OptionRow Page2[] = {
    Choice(0, 6187, 6189, 6188, Page2Option0), Choice(1, 6190, 6192, 6191, Page2Option1),
    Choice(2, 6193, 6195, 6194, Page2Option2), Choice(3, 6196, 6198, 6197, Page2Option3),
    Choice(4, 6285, 6287, 6286, Page2Option4), Choice(5, 6336, 6338, 6337, Page2Option5),
    Choice(6, 6199, 6201, 6200, Page2Option6), Confirm(7, 6332, 2092, 7),
};
constexpr OptionRow Page3[] = {
    Plain(0, 6299),
    Confirm(1, 6308, 2084, 1, OptionRow::ResetButton),
    Plain(2, 6202),
    Confirm(3, 6242, 2085, 3, OptionRow::ResetButton),
    Slider(4, 6203, PointerSpeed),
    Choice(5, 6204, 6207, 6206, PointerCursorStyle, 6205),
    Choice(6, 6339, 6341, 6340, Page3Option6),
    Confirm(7, 6333, 2093, 7),
};
constexpr OptionRow Page6[] = {Confirm(0, 6240, 2079, 0), Plain(1, 6241)};

constexpr i32 ConfirmYesText = 6001, ConfirmNoText = 6002;
// A button row's plate names what it does: a reset, the key set-up, the name change.
constexpr i32 ResetButtonText = 6132, KeySetupButtonText = 6133, ChangeButtonText = 6134;
constexpr i32 BackButtonHelp = 6163;
// Pointer-shape rows of the menu data: while the window opens, over the list, while a key is
// captured.
constexpr i32 OpeningPointerRow = 5, ListPointerRow = 1, CapturePointerRow = 0;
constexpr u32 FastStep = Button::Modifier;
constexpr u32 PreviousTab = 0x40, NextTab = 0x80;
constexpr int SeCursor = 1, SeDecide = 2, SeCancel = 3, SeChange = 22, SeTab = 24;

void Se(int id) {
    (void)Framework::PlayMenuSe(id);
}

bool LanguageOfConsole(int& language) {
    language = GetLanguage();
    return true;
}

SYSTEM_OPTION_DATA DefaultOptions() {
    SYSTEM_OPTION_DATA d;
    int language = 0;
    (void)LanguageOfConsole(language);
    d.SetDefault(language, ConfirmAndBackExchanged());
    return d;
}

void CopyFields(SYSTEM_OPTION_DATA& to, const SYSTEM_OPTION_DATA& from, std::initializer_list<int> fields) {
    for (int f : fields)
        to.bytes[f] = from.bytes[f];
}




ks::lyt::SliderParam* SliderOf(ks::lyt::PaneBase* pane) {
    if (pane == nullptr || pane->getType() != static_cast<u32>(ks::lyt::PaneType::Slider)) return nullptr;
    return static_cast<ks::lyt::SliderPane*>(pane)->getSliderParam();
}

} // namespace

// Page model ---------------------------------------------------------------------

namespace OptionPage {

i32 ButtonText(int type, const OptionRow& row) {
    if (row.action >= 0) return ResetButtonText;
    return type == SettingSystem ? ChangeButtonText : KeySetupButtonText;
}

int BuildRows(int type, bool page2Unlocked, bool renameAvailable, OptionRow (&out)[MaxRows]) {
    const OptionRow* table = nullptr;
    int count = 0;
    switch (type) {
    case SettingSound: table = Page0, count = int(std::size(Page0)); break;
    case SettingMessage: table = Page1, count = int(std::size(Page1)); break;
    case SettingBattle:
        table = Page2;
        // Locked, the last two rows (the seventh option and the page's reset) stay away.
        count = page2Unlocked ? int(std::size(Page2)) : 6;
        break;
    case SettingControl: table = Page3, count = int(std::size(Page3)); break;
    case SettingSystem: table = Page6, count = renameAvailable ? 2 : 1; break;
    default: break;
    }
    for (int i = 0; i < count; ++i)
        out[i] = table[i];
    for (int i = count; i < MaxRows; ++i)
        out[i] = OptionRow{};
    return count;
}

u8 StepChoice(u8 value, bool threeValues, int direction) {
    const int highest = threeValues ? 2 : 1;
    int v = int(value) + (direction < 0 ? -1 : 1);
    if (v < 0) v = highest;
    if (v > highest) v = 0;
    return u8(v);
}

u8 StepSlider(u8 value, int direction, bool fast) {
    const int step = fast ? 10 : 1;
    int v = int(value) + (direction < 0 ? -step : step);
    return u8(v < 0 ? 0 : v > 100 ? 100 : v);
}

void Apply(int type, int row, const SYSTEM_OPTION_DATA& options) {
    const bool all = row < 0;
    switch (type) {
    case SettingSound:
        if (Framework::g_soundManager != nullptr)
            for (int category = 0; category < Framework::SoundBusCount; ++category)
                Framework::g_soundManager->SetBusUserVolume(
                    category, f32(options.bytes[Framework::SoundBusVolumeOption(category)]) / 100.0f, 0);
        return;
    case SettingMessage:
        // The master level follows the option byte through the manager's own apply.
        if ((all || row == 7) && Framework::g_soundManager != nullptr)
            Framework::g_soundManager->OnSystemOptionsChanged();
        return;
    case SettingControl:
        if ((all || row == 4) && g_systemSaveData != nullptr)
            if (Framework::InputDeviceManager* m = Framework::InputDeviceManager::GetInstance())
                m->OnSystemSaveDataChanged(*g_systemSaveData);
        if ((all || row == 6) && g_systemSaveData != nullptr) {
            if (Framework::g_menuMouseCursor != nullptr)
                Framework::g_menuMouseCursor->OnSystemSaveDataChanged(*g_systemSaveData);
            if (Framework::g_menuCursor != nullptr) Framework::g_menuCursor->OnSystemSaveDataChanged(*g_systemSaveData);
        }
        return;
    default:
        return;
    }
}

int ResolutionIndex(const Ov::Graphics::DisplaySize* sizes, int count, int width, int height) {
    for (int i = 0; i < count; ++i)
        if (sizes[i].width == width && sizes[i].height == height) return i;
    return count > 0 ? count - 1 : 0;
}

bool RunConfirmAction(int type, int action, SystemSaveData& data, const u8 (&openDisplay)[3]) {
    SYSTEM_OPTION_DATA& o = data.options;
    const SYSTEM_OPTION_DATA d = DefaultOptions();
    const bool swapped = ConfirmAndBackExchanged();
    if (type == SettingSound && action == 9) {
        CopyFields(o, d, {Volume0, Volume1, Volume2, Volume3, VoiceTrack, MessageMode, Volume4, Volume5, Volume6});
        Apply(SettingSound, -1, o);
    } else if (type == SettingMessage && action == 8) {
        CopyFields(o, d, {13, 14, 15, 16, 17, 18, 19, 20, MasterLevel});
        Apply(SettingMessage, -1, o);
    } else if (type == SettingBattle && action == 7) {
        CopyFields(o, d, {21, 22, 23, 24, 25, Page2Option4, Page2Option5, Page2Spare});
    } else if (type == SettingControl && action == 1) {
        const KEY_ASSIGN_DATA k = KEY_ASSIGN_DATA::Defaults(swapped);
        for (int i = 0; i < KEY_ASSIGN_DATA::PadMaskCount; ++i)
            o.keys.SetSystemButton(i, k.GetSystemButton(i));
        o.keys.Apply();
    } else if (type == SettingControl && action == 3) {
        for (int set = 0; set < 2; ++set)
            for (int a = 0; a < KEY_ASSIGN_DATA::ActionCount; ++a)
                o.keys.SetKey(set, a, KEY_ASSIGN_DATA::DefaultKeys[set][a]);
        o.keys.Apply();
    } else if (type == SettingControl && action == 7) {
        CopyFields(o, d, {PointerSpeed, PointerCursorStyle, Page3Spare1, Page3Option6});
        Apply(SettingControl, -1, o);
    } else if (type == SettingSystem && action == 0) {
        int language = 0;
        (void)LanguageOfConsole(language);
        o.SetDefault(language, swapped);
        o.bytes[DisplayMode] = openDisplay[0];
        o.bytes[DisplayIndex] = openDisplay[1];
        o.bytes[ResolutionByte] = openDisplay[2];
        Apply(SettingSound, -1, o);
        // The display settings again, the resolution index from the default window size.
        std::vector<Ov::Graphics::DisplaySize> list;
        if (Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance())
            list = g->GetResolutionList(o.bytes[DisplayIndex]);
        o.bytes[ResolutionByte] =
            u8(ResolutionIndex(list.data(), int(list.size()), o.windowWidth(), o.windowHeight()));
        data.ApplyDisplayOptions();
        Apply(SettingMessage, -1, o);
        Apply(SettingControl, -1, o);
    } else {
        return false;
    }
    return true;
}

} // namespace OptionPage

// Window -------------------------------------------------------------------------

MenuOptionWindow* MenuOptionWindow::Create() {
    if (g_menuOptionWindow != nullptr) return g_menuOptionWindow;
    auto* w = Framework::NewMenuWindow<MenuOptionWindow>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->MenuWindowWrap::Open(0, &create);
    // The sliders and the back buttons are layout panes: the layout sees the pointer.
    w->flags |= Flags::FromFactory | Flags::LayoutPointer;
    g_menuOptionWindow = w;
    return w;
}

void MenuOptionWindow::DestroyResident() {
    MenuOptionWindow* w = g_menuOptionWindow;
    if (w == nullptr) return;
    g_menuOptionWindow = nullptr;
    if (MenuSubCategory* bar = w->tabBar) {
        w->tabBar = nullptr;
        MenuWindow::Close(bar);
        MenuWindow::Destroy(bar);
    }
    MenuWindow::Close(w);
    MenuWindow::Destroy(w);
}

MenuOptionWindow::~MenuOptionWindow() {
    Framework::RemoveInputWindow(this);
    if (g_menuOptionWindow == this) g_menuOptionWindow = nullptr;
}

void MenuOptionWindow::Open(bool save, bool dim, int priorityValue) {
    saveOnClose = save ? 1 : 0;
    dimBackground = dim ? 1 : 0;
    // Each opening starts free of a paused game; the event pause locks it after opening.
    SetInputLock(false);
    MenuWindow::SetPriority(u8(priorityValue == 0 ? DefaultPriority : priorityValue));
    tab = 0;
    // The layout is built at the first opening: a start-up that never opens the window keeps
    // the layout resources and their textures as they were.
    if (drawObjects == nullptr && !LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(1, "options: no layout %s; the window has no panes", LayoutName);
    CreateTabBar();
    BindBackButtons();
    stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(root != nullptr ? root->root : nullptr, this, nullptr);
}

// The lock ties the window to a paused game: it, its tab bar and the bar's plates (and its
// confirm dialog) keep running and taking input while the game stands still (flag 0x8000).
void MenuOptionWindow::SetInputLock(bool lock) {
    inputLocked = lock ? 1 : 0;
    if (lock)
        flags |= Flags::AlwaysUpdated;
    else
        flags &= ~Flags::AlwaysUpdated;
    FollowUpdateFlag();
}

// The tab bar and its plates run on whenever the window does (over a paused game too), or
// they would stay as they were drawn last.
void MenuOptionWindow::FollowUpdateFlag() {
    if (tabBar == nullptr) return;
    const u32 always = flags & Flags::AlwaysUpdated;
    tabBar->flags = (tabBar->flags & ~Flags::AlwaysUpdated) | always;
    for (MenuNameWindow* plate : tabBar->plates)
        if (plate != nullptr) plate->flags = (plate->flags & ~Flags::AlwaysUpdated) | always;
}

ks::lyt::PaneBase* MenuOptionWindow::RowPane(int row, const char* name) const {
    char group[24];
    std::snprintf(group, sizeof group, "opt_row%d", row);
    ks::lyt::PaneBase* root = drawObjects != nullptr ? drawObjects->root : nullptr;
    return FindPaneByName(FindPaneByName(root, group), name);
}

void MenuOptionWindow::UpdateList(int type) {
    const bool changed = type != currentType;
    previousType = currentType;
    currentType = type;
    SystemSaveData* s = g_systemSaveData;
    const bool unlocked = saveOnClose != 0 ? s != nullptr && s->SystemFlag(OptionPage::Page2UnlockBit)
                                           : GetVariable(GameFlagWorkStore(), OptionPage::Page2UnlockVariable) != 0;
    rowCount = OptionPage::BuildRows(type, unlocked, renameAvailable != 0, rows);
    if (changed || cursor >= rowCount) cursor = 0;
    for (int i = 0; i < OptionPage::MaxRows; ++i) {
        char group[24];
        std::snprintf(group, sizeof group, "opt_row%d", i);
        ks::lyt::PaneBase* root = drawObjects != nullptr ? drawObjects->root : nullptr;
        SetPaneHidden(FindPaneByName(root, group), i >= rowCount);
        if (i >= rowCount) continue;
        const OptionRow& r = rows[i];
        SetPaneString(RowPane(i, "opt_row_label"), GetMenuTextEntry(r.label));
        const bool choice = r.kind == OptionRow::Choice, slider = r.kind == OptionRow::Slider;
        SetPaneHidden(RowPane(i, "opt_row_value"), !choice && !slider);
        SetPaneHidden(RowPane(i, "opt_row_arrows"), !choice);
        SetPaneHidden(RowPane(i, "opt_row_slider"), !slider);
        SetPaneHidden(RowPane(i, "opt_row_button"), choice || slider);
        SetPaneHidden(RowPane(i, "opt_row_button_label"), choice || slider);
        if (!choice && !slider) SetPaneString(RowPane(i, "opt_row_button_label"), GetMenuTextEntry(OptionPage::ButtonText(type, r)));
        const u8 value = r.field >= 0 && s != nullptr ? s->options.bytes[r.field] : 0;
        if (choice) {
            const i32 text = value == 1 ? r.valueText[1] : value == 2 ? r.valueText[2] : r.valueText[0];
            SetPaneString(RowPane(i, "opt_row_value"), GetMenuTextEntry(text));
        } else if (slider) {
            char number[8];
            std::snprintf(number, sizeof number, "%u", unsigned(value));
            SetPaneString(RowPane(i, "opt_row_value"), number);
            Framework::SliderPaneSetValue(RowPane(i, "opt_row_slider"), value);
        }
    }
    SetBackImage();
    ShowHelp();
}

void MenuOptionWindow::SetBackImage() {
    for (int i = 0; i < OptionPage::MaxRows; ++i)
        SetPaneHidden(RowPane(i, "opt_row_cursor"), !(i == cursor && i < rowCount));
}

// The two back buttons close the window (or the key configuration); the first names what it
// does while the pointer is over it.
void MenuOptionWindow::BindBackButtons() {
    if (backButtonsBound != 0 || drawObjects == nullptr) return;
    backButtonsBound = 1;
    static constexpr const char* Names[2] = {"opt_back", "opt_back_lower"};
    const auto back = [](unsigned long owner, unsigned long) { reinterpret_cast<MenuOptionWindow*>(owner)->BackAction(); };
    for (int i = 0; i < 2; ++i) {
        backButtons[i] = FindByPane(drawObjects, FindPaneByName(drawObjects->root, Names[i]));
        if (backButtons[i] != nullptr) backButtons[i]->SetDecideCallback(back, this, 0);
    }
    if (backButtons[0] != nullptr) {
        backButtons[0]->SetSelectCallback(
            [](unsigned long owner, unsigned long) { reinterpret_cast<MenuOptionWindow*>(owner)->OnBackButtonHover(); },
            this, 0);
    }
}

void MenuOptionWindow::OnBackButtonHover() {
    if (backHovered != 0 || closing != 0) return;
    backHovered = 1;
    const char* help = GetMenuText(BackButtonHelp, 1);
    MenuHelp::SetText(this, 0, help, 255, true);
    nn::diag::LogVerbose(1, "options: the back button's help \"%s\"", help != nullptr ? help : "");
}

// The pointer left the first back button: the cursor row's help again.
void MenuOptionWindow::FollowBackButtonHover() {
    if (backHovered == 0 || (backButtons[0] != nullptr && backButtons[0]->IsTouchInside())) return;
    backHovered = 0;
    ShowHelp();
}

void MenuOptionWindow::BackAction() {
    if (renameActive != 0 || pendingAction >= 0 || closing != 0 || finished != 0) return;
    if (keyConfigMode != 0) {
        Se(SeCancel);
        CloseKeyConfig();
        return;
    }
    nn::diag::LogVerbose(1, "options: the back button closes the window");
    StartClose();
}

// The tab bar takes the place and alignment of the layout's placeholder; it is made with the
// layout, at the first opening.
void MenuOptionWindow::CreateTabBar() {
    if (tabBar != nullptr) return;
    for (int t = 0; t < OptionPage::TabCount; ++t) {
        MenuSubCategoryItemWork& item = tabItems[t];
        MenuCommandRow row;
        (void)GetMenuCommandRow(OptionPage::TabRows[t], row);
        item.id = OptionPage::Tabs[t];
        item.ownerValue = row.iconRow;
        item.iconRow = row.iconRow;
        item.name = GetMenuTextEntry(row.nameTextId);
    }
    tabInfo.items = tabItems;
    tabInfo.count = OptionPage::TabCount;
    tabInfo.visible = OptionPage::TabCount;
    tabInfo.anchor = 0;
    tabInfo.openAnimation = 1;
    ks::lyt::PaneBase* place = FindPaneByName(drawObjects != nullptr ? drawObjects->root : nullptr, "opt_tab_bar");
    if (place != nullptr && place->getParam() != nullptr) {
        const ks::lyt::PaneParamData& d = place->getParam()->getData();
        tabInfo.x = u16(d.position[0] < 0 ? 0 : d.position[0]);
        tabInfo.y = u16(d.position[1] < 0 ? 0 : d.position[1]);
        tabInfo.anchor = u8(3 * int(d.originX) + int(d.originY));
    }
    tabBar = MenuSubCategory::Create(&tabInfo);
    if (tabBar == nullptr) return;
    tabBar->selectCallback = [this](MenuSubCategoryItemWork* item) { OnTabChosen(item); };
    RaiseTabBar();
}

// Lower numbers draw above: the bar and its plates go just above the window.
void MenuOptionWindow::RaiseTabBar() {
    if (tabBar == nullptr || priority < 3) return;
    tabBar->SetPriority(u8(priority - 1));
    for (MenuNameWindow* plate : tabBar->plates)
        if (plate != nullptr) plate->SetPriority(u8(priority - 2));
}

void MenuOptionWindow::OnTabChosen(const MenuSubCategoryItemWork* item) {
    if (item == nullptr || renameActive != 0 || pendingAction >= 0 || closing != 0) return;
    for (int t = 0; t < OptionPage::TabCount; ++t) {
        if (OptionPage::Tabs[t] != item->id) continue;
        if (keyConfigMode != 0 && t != tab) CloseKeyConfig();
        SelectTab(t);
        return;
    }
}

void MenuOptionWindow::ShowHelp() {
    if (cursor < 0 || cursor >= rowCount) return;
    const OptionRow& r = rows[cursor];
    i32 text = r.label;
    if (r.kind == OptionRow::Choice && g_systemSaveData != nullptr) {
        const u8 v = g_systemSaveData->options.bytes[r.field];
        text = v == 1 ? r.valueText[1] : v == 2 ? r.valueText[2] : r.valueText[0];
    }
    MenuHelp::SetText(this, 0, GetMenuText(text, 1), 255, true);
}

i32 GetSliderValue(ks::lyt::PaneBase* slider) {
    ks::lyt::SliderParam* p = SliderOf(slider);
    return p != nullptr ? p->getValue() : 0;
}

bool IsSliderDragging(ks::lyt::PaneBase* slider) {
    auto* pane = dynamic_cast<ks::lyt::SliderPane*>(slider);
    return pane != nullptr && pane->isDragging();
}

void MenuOptionWindow::MouseControl(bool pointerMode, int& changedRow) {
    changedRow = -1;
    SystemSaveData* s = g_systemSaveData;
    if (!pointerMode || s == nullptr) return;
    for (int i = 0; i < rowCount; ++i) {
        if (rows[i].kind != OptionRow::Slider) continue;
        ks::lyt::PaneBase* slider = RowPane(i, "opt_row_slider");
        if (SliderOf(slider) == nullptr) continue;
        const i32 v = GetSliderValue(slider);
        const bool dragging = IsSliderDragging(slider);
        if (v == s->options.bytes[rows[i].field] && !dragging) continue;
        // The knob's first pull moves the cursor with its sound.
        if (dragging && !sliderWasDragging && cursor != i) Se(SeCursor);
        sliderWasDragging = dragging ? 1 : 0;
        cursor = i;
        s->options.bytes[rows[i].field] = u8(v < 0 ? 0 : v > 100 ? 100 : v);
        OptionPage::Apply(currentType, rows[i].id, s->options);
        if (Framework::g_menuMouseCursor != nullptr)
            Framework::g_menuMouseCursor->RequestCategory(Framework::MouseCursorShape::Grab);
        changedRow = i;
        return;
    }
    sliderWasDragging = 0;
}

bool MenuOptionWindow::ChangeRow(int row, int direction, bool fast) {
    SystemSaveData* s = g_systemSaveData;
    if (s == nullptr || row < 0 || row >= rowCount || rows[row].field < 0) return false;
    u8& value = s->options.bytes[rows[row].field];
    const u8 before = value;
    if (rows[row].kind == OptionRow::Choice)
        value = OptionPage::StepChoice(value, rows[row].valueText[2] != 0, direction);
    else if (rows[row].kind == OptionRow::Slider)
        value = OptionPage::StepSlider(value, direction, fast);
    if (value == before) return false;
    Se(SeChange);
    UpdateList(currentType);
    OptionPage::Apply(currentType, rows[row].id, s->options);
    nn::diag::LogVerbose(1, "options: page %d row %d set to %u", currentType, rows[row].id, unsigned(value));
    return true;
}

// The shoulder buttons turn the tab bar, which stops at the first and the last tab here.
void MenuOptionWindow::StepTab(int direction) {
    const int next = tab + direction;
    if (next < 0 || next >= OptionPage::TabCount) return;
    if (tabBar == nullptr || tabBar->count != OptionPage::TabCount) {
        SelectTab(next);
        return;
    }
    if (!(direction < 0 ? tabBar->SelectPrev() : tabBar->SelectNext())) return;
    const int now = tabBar->CurrentIndex();
    SelectTab(now >= 0 ? now : next);
}

void MenuOptionWindow::SelectTab(int t) {
    if (t < 0 || t >= OptionPage::TabCount || t == tab) return;
    tab = t;
    Se(SeTab);
    requestedType = OptionPage::Tabs[t];
    UpdateList(requestedType);
    nn::diag::LogVerbose(1, "options: page %d shown with %d rows", currentType, rowCount);
}

void MenuOptionWindow::Decide(int row) {
    if (renameActive != 0 || row < 0 || row >= rowCount) return;
    const OptionRow& r = rows[row];
    if (r.kind != OptionRow::Button && r.kind != OptionRow::ResetButton) return;
    Se(SeDecide);
    if (r.action >= 0) {
        ConfirmParam p = DefaultConfirmDescription();
        p.message = GetMenuText(r.confirmText, 1);
        p.labels[0] = GetMenuText(ConfirmYesText, 0);
        p.labels[1] = GetMenuText(ConfirmNoText, 0);
        p.priority = u8(priority <= 59 ? priority - 1 : 60);
        p.windowFlag = inputLocked;
        OpenConfirmWindow(&p);
        pendingAction = r.action;
        confirmResult = -1;
        nn::diag::LogVerbose(1, "options: page %d row %d asks \"%s\"", currentType, r.id, p.message);
        return;
    }
    if (currentType == SettingControl && (r.id == OptionPage::PadConfigRow || r.id == OptionPage::KeyboardConfigRow)) {
        OpenKeyConfig(r.id == OptionPage::KeyboardConfigRow);
        return;
    }
    if (currentType == SettingSystem && r.id == OptionPage::RenameRow && renameAvailable != 0) {
        StartRename();
        return;
    }
    nn::diag::LogVerbose(1, "options: page %d row %d has no screen to open", currentType, r.id);
}

namespace {

constexpr int RenameFadeChannel = 2;
constexpr u32 RenameFadeFrames = 30;
constexpr int RenameBlockBit = 4, RenameBlockWord = 15;

void RenameFade(u32 colour) {
    Kivo::Graphics::SetScreenFade(RenameFadeChannel, {colour, RenameFadeFrames, Kivo::Graphics::ScreenFadeDefaultPriority});
}

bool RenameFadeDone() {
    return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
}

} // namespace

void MenuOptionWindow::StartRename() {
    renameActive = 1;
    renameStep = 1;
    if (tabBar != nullptr) tabBar->SetActive(false, false);
    RenameFade(0xFF000000u);
    nn::diag::LogVerbose(1, "options: the name change starts");
}

// One step of the name change a frame; each waits for its fade or for the name entry.
void MenuOptionWindow::StepRename() {
    SystemSaveData* s = g_systemSaveData;
    switch (renameStep) {
    case 1: {
        if (!RenameFadeDone()) return;
        ClearMenuBlockBit(RenameBlockBit, RenameBlockWord);
        std::memset(newName, 0, sizeof newName);
        MenuNameInput::OpenParam p;
        p.capacity = static_cast<i32>(sizeof newName);
        p.mode = MenuNameInput::PlayerName;
        p.cancelAllowed = 1;
        p.fadeScreen = 1;
        p.fadeFrames = RenameFadeFrames;
        p.waitForFade = 1;
        p.destination = newName;
        p.initialText = s != nullptr ? s->playerName : "";
        if (!MenuNameInput::Open(&p)) {
            // Without the name entry the change ends at once.
            renameStep = 2;
            return;
        }
        if (tabBar != nullptr) MenuWindow::SetEnable(tabBar, false);
        renameWasModal = (stateFlags & Framework::MenuWindowState::OnModalStack) != 0 ? 1 : 0;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        Framework::UpdatePopupWindowList(this, true);
        MenuSystemButton::SetHidden(true);
        renameStep = 2;
        return;
    }
    case 2: {
        if (!MenuNameInput::IsDone()) return;
        MenuSystemButton::SetHidden(false);
        Framework::UpdatePopupWindowList(this, false);
        SetMenuBlockBit(RenameBlockBit, RenameBlockWord);
        // Back on the modal stack only when it was there: a window left on it would hold the
        // input after its close.
        if (renameWasModal != 0) Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        if (!MenuNameInput::IsCancelled() && s != nullptr && newName[0] != 0 &&
            std::strncmp(newName, s->playerName, sizeof newName) != 0) {
            std::snprintf(s->nameRecord, sizeof s->nameRecord, "%s", newName);
            std::snprintf(s->playerName, sizeof s->playerName, "%s", s->nameRecord);
            s->language = static_cast<u8>(GetLanguage());
            s->SetSystemFlag(OptionPage::RenameBit, false);
            renameAvailable = 0;
            if (cursor >= OptionPage::RenameRow) cursor = 0;
            UpdateList(SettingSystem);
            s->dirty = 1;
            pendingSave = 1;
            nn::diag::LogVerbose(1, "options: the player is now named \"%s\"", s->playerName);
        } else {
            nn::diag::LogVerbose(1, "options: the player's name stays \"%s\"", s != nullptr ? s->playerName : "");
        }
        ShowHelp();
        RenameFade(0x00000000u);
        if (tabBar != nullptr) {
            MenuWindow::SetEnable(tabBar, true);
            tabBar->SetActive(true, false);
        }
        renameStep = 3;
        return;
    }
    default:
        if (!RenameFadeDone()) return;
        renameStep = 0;
        renameActive = 0;
        cursor = rowCount > 0 ? rowCount - 1 : 0;
        SetBackImage();
        return;
    }
}

void MenuOptionWindow::OpenKeyConfig(bool keyboard) {
    // A finished fade keeps its last value: the other one stops first.
    StopLayoutAnim("GrpSettingFadeIn", true);
    StartLayoutAnim("GrpSettingFadeOut", true);
    listFadingOut = HasAnim("GrpSettingFadeOut", true) ? 1 : 0;
    if (listFadingOut == 0) HideListAfterFade();
    keyConfigMode = keyboard ? 1 : 2;
    keyConfig.Bind(this);
    keyConfig.Open(keyboard);
}

void MenuOptionWindow::HideListAfterFade() {
    listFadingOut = 0;
    SetPaneHidden(FindPaneByName(drawObjects != nullptr ? drawObjects->root : nullptr, "opt_list"), true);
}

void MenuOptionWindow::CloseKeyConfig() {
    const bool keyboard = keyConfigMode == 1;
    StopLayoutAnim("GrpSettingFadeOut", true);
    listFadingOut = 0;
    if (keyConfig.active != 0) keyConfig.Close();
    SetPaneHidden(FindPaneByName(drawObjects != nullptr ? drawObjects->root : nullptr, "opt_list"), false);
    StartLayoutAnim("GrpSettingFadeIn", true);
    keyConfigMode = 0;
    cursor = keyboard ? OptionPage::KeyboardConfigRow : OptionPage::PadConfigRow;
    UpdateList(SettingControl);
}

void MenuOptionWindow::ServeConfirm() {
    const i32 state = GetConfirmWindowState();
    if (state == MenuConfirmWindow::Chosen && confirmResult < 0) confirmResult = i16(GetConfirmWindowCursor());
    if (state == MenuConfirmWindow::Finished) {
        if (confirmResult < 0) confirmResult = i16(GetConfirmWindowCursor());
        CloseConfirmWindow();
        return;
    }
    if (g_confirmWindows.main != nullptr && state != MenuConfirmWindow::Closed && state >= 0) return;
    const i32 action = pendingAction;
    pendingAction = -1;
    if (confirmResult == 0 && g_systemSaveData != nullptr &&
        OptionPage::RunConfirmAction(currentType, action, *g_systemSaveData, openDisplay))
        nn::diag::LogVerbose(1, "options: page %d action %d done", currentType, action);
    confirmResult = -1;
    UpdateList(currentType);
}

void MenuOptionWindow::OnOpen() {
    finished = 0;
    closing = 0;
    pendingSave = 0;
    renameStep = 0;
    renameActive = 0;
    keyConfigMode = 0;
    listFadingOut = 0;
    pendingAction = -1;
    SystemSaveData* s = g_systemSaveData;
    renameAvailable = saveOnClose != 0 && s != nullptr && s->SystemFlag(OptionPage::RenameBit) ? 1 : 0;
    if (s != nullptr) {
        openDisplay[0] = s->options.bytes[DisplayMode];
        openDisplay[1] = s->options.bytes[DisplayIndex];
        openDisplay[2] = s->options.bytes[ResolutionByte];
        snapshot = s->options;
    }
    tab = 0;
    cursor = 0;
    currentType = -1;
    UpdateList(SettingSound);
    (void)MenuFilter::Push(0, priority + 1u, dimBackground != 0 ? 120 : 0);
    Framework::AddInputWindow(this);
    Framework::UpdatePopupWindowList(this, false);
    if (tabBar != nullptr) {
        RaiseTabBar();
        tabBar->SetInitialIndexById(OptionPage::TabCount, OptionPage::Tabs[0]);
        tabBar->Open(tabInfo, false, false);
        tabBar->SetActive(true, false);
        nn::diag::LogVerbose(1, "options: tab bar opened with %d tabs on tab %d at (%d, %d)", tabBar->count,
                             tabBar->CurrentIndex(), int(tabBar->x), int(tabBar->y));
    }
    nn::diag::LogVerbose(1, "options: window opened on page 0 with %d rows%s", rowCount,
                         saveOnClose != 0 ? " (saved on close)" : "");
    LogSettings("opened with");
}

// One edited byte of each page and the first key, as the window found or left them.
void MenuOptionWindow::LogSettings(const char* when) const {
    const SystemSaveData* s = g_systemSaveData;
    if (s == nullptr) return;
    const u8* b = s->options.bytes;
    nn::diag::LogVerbose(1, "options: %s music %u, map directions %u, unit names %u, pointer speed %u, key of action 0 %u",
                         when, unsigned(b[Volume1]), unsigned(b[Page1First]), unsigned(b[Page2Option0]),
                         unsigned(b[PointerSpeed]), unsigned(s->options.keys.GetKey(0, 0)));
}

void MenuOptionWindow::StartClose() {
    if (closing != 0) return;
    closing = 1;
    Se(SeCancel);
    (void)MenuWindow::SoftClose(this, false); // resident: closed, kept for the next opening
}

void MenuOptionWindow::DetectChanges() {
    SystemSaveData* s = g_systemSaveData;
    if (s == nullptr) return;
    if (!s->options.Equals(snapshot) || !s->options.keys.Equals(snapshot.keys)) {
        if (saveOnClose != 0) {
            s->dirty = 1;
            pendingSave = 1;
        }
    }
    snapshot = s->options;
}

void MenuOptionWindow::OnUpdate() {
    FollowUpdateFlag();
    keyConfig.Step();
    if (listFadingOut != 0 && !HasAnim("GrpSettingFadeOut", true)) HideListAfterFade();
    if (transitionState() == Framework::MenuWindowAnim::Opening) RequestPointerShape(OpeningPointerRow, 0);
    if (pendingAction >= 0) {
        ServeConfirm();
        return;
    }
    if (renameActive != 0) {
        StepRename();
        return;
    }
    if (closing != 0 || finished != 0) return;
    if (keyConfigMode != 0) {
        // The key configuration closed itself: the list comes back.
        if (keyConfig.active == 0) {
            CloseKeyConfig();
        } else {
            keyConfig.PollKeyboard();
            RequestPointerShape(keyConfig.capturing != 0 ? CapturePointerRow : ListPointerRow, 0);
        }
        return;
    }
    FollowBackButtonHover();
    int changed = -1;
    MouseControl(Framework::GetInputSource() == Framework::InputSourcePointer, changed);
    if (changed >= 0) UpdateList(currentType);
    // A new window size lays the rows out again.
    if (Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance()) {
        const i32 w = g->GetScreenWidth(), h = g->GetScreenHeight();
        if ((w != screenWidth || h != screenHeight) && screenWidth != 0) UpdateList(currentType);
        screenWidth = w;
        screenHeight = h;
    }
    RequestPointerShape(ListPointerRow, 0);
}

void MenuOptionWindow::OnInputDeviceChanged(const WindowMsg& msg) {
    if (finished != 0) return;
    MenuWindowWrap::OnInputDeviceChanged(msg);
    if (renameActive != 0 || Framework::GetInputSource() == Framework::InputSourcePointer) return;
    UpdateList(currentType);
    ShowHelp();
}

void MenuOptionWindow::OnInput(const Framework::MenuInputState& in) {
    if (renameActive != 0 || pendingAction >= 0 || closing != 0 || finished != 0) return;
    const u32 pressed = in.trigger;
    const u32 repeated = in.trigger | in.repeat;
    if (keyConfigMode != 0) {
        if (keyConfig.capturing == 0 && (pressed & Button::Cancel) != 0) {
            Se(SeCancel);
            CloseKeyConfig();
        } else if (keyConfig.capturing == 0 && (pressed & (PreviousTab | NextTab)) != 0) {
            const int next = (pressed & PreviousTab) != 0 ? tab - 1 : tab + 1;
            if (next >= 0 && next < OptionPage::TabCount) {
                CloseKeyConfig();
                StepTab(next - tab);
            }
        } else {
            keyConfig.OnInput(in);
        }
        return;
    }
    if ((pressed & Button::Cancel) != 0) {
        StartClose();
        return;
    }
    if ((pressed & PreviousTab) != 0 && tab > 0) {
        StepTab(-1);
        return;
    }
    if ((pressed & NextTab) != 0 && tab + 1 < OptionPage::TabCount) {
        StepTab(+1);
        return;
    }
    if (rowCount == 0) return;
    if ((repeated & (Button::Up | Button::Down)) != 0) {
        const int next = (repeated & Button::Up) != 0 ? cursor - 1 : cursor + 1;
        cursor = next < 0 ? rowCount - 1 : next >= rowCount ? 0 : next;
        Se(SeCursor);
        SetBackImage();
        ShowHelp();
        return;
    }
    const OptionRow& r = rows[cursor];
    if (r.kind == OptionRow::Choice || r.kind == OptionRow::Slider) {
        const u32 keys = r.kind == OptionRow::Slider ? repeated : pressed;
        if ((keys & Button::Left) != 0) (void)ChangeRow(cursor, -1, (in.hold & FastStep) != 0);
        if ((keys & Button::Right) != 0) (void)ChangeRow(cursor, +1, (in.hold & FastStep) != 0);
        return;
    }
    if ((pressed & Button::Decide) != 0) Decide(cursor);
}

u64 MenuOptionWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        finished = 1;
        MenuWindow::SetPriority(DefaultPriority);
        keyConfig.Bind(this);
        break;
    case Id::OpenStarted:
        OnOpen();
        break;
    case Id::OpenFinished:
        ShowHelp();
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    case Id::CloseStarted:
        MenuFilter::Pop(0);
        MenuHelp::Release(this);
        Framework::RemoveInputWindow(this);
        Framework::UpdatePopupWindowList(this, true);
        break;
    case Id::CloseFinished:
        if (tabBar != nullptr) (void)MenuWindow::SoftClose(tabBar, false);
        backHovered = 0;
        finished = 1;
        DetectChanges();
        nn::diag::LogVerbose(1, "options: window closed%s", pendingSave != 0 ? "; the system data is to be saved" : "");
        LogSettings("closed with");
        break;
    default:
        break;
    }
    return 0;
}

// Entry points --------------------------------------------------------------------

void ShowOptionWindow(bool saveOnClose, bool dimBackground, int priority) {
    MenuOptionWindow* w = g_menuOptionWindow;
    if (w == nullptr) return;
    Framework::HideMenuCursor();
    w->Open(saveOnClose, dimBackground, priority);
    MenuWindow::SetEnable(w, true);
}

int UpdatePendingSystemSave() {
    MenuOptionWindow* w = g_menuOptionWindow;
    if (w == nullptr || w->finished == 0) return 0;
    if (w->pendingSave != 0) {
        // A failed operation nobody has cleared is not running: the new save takes its place.
        if (SaveLoadSteps::HasOperation() && !Framework::SaveLoadManager::HasError(SaveLoadSteps::Request())) {
            nn::diag::LogVerbose(2, "options: the system save waits for the running operation");
            return 0;
        }
        w->pendingSave = 0;
        if (SaveLoad::saveSystemData(false)) {
            MenuSaveLoad::MenuSaveLoadProgressIcon::Show();
            nn::diag::LogVerbose(1, "options: the system save is started");
        }
    }
    return 1;
}

void SetApplicationFocus(bool inFocus) {
    Framework::SoundManager* m = Framework::g_soundManager;
    SystemSaveData* s = g_systemSaveData;
    if (m == nullptr || s == nullptr || g_menuOptionWindow == nullptr) return;
    const u8* bg = s->options.bytes + BackgroundSound0;
    // Categories 0, 1 and 3 follow bytes 34, 35 and 37; 2, 4 and 5 share byte 36.
    const bool muted[Framework::SoundBusCount] = {!inFocus && bg[0] == 0, !inFocus && bg[1] == 0,
                                                  !inFocus && bg[2] == 0, !inFocus && bg[3] == 0,
                                                  !inFocus && bg[2] == 0, !inFocus && bg[2] == 0, false};
    for (int c = 0; c < Framework::SoundBusCount; ++c)
        m->busMute[c] = muted[c] ? 1 : 0;
    m->OnSystemOptionsChanged();
}

} // namespace Kivo::Application
