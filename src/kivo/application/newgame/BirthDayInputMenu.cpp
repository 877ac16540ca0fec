#include "kivo/application/newgame/BirthDayInputMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/newgame/ChrMakeListener.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Btn = Framework::MenuButton;

namespace {

constexpr const char* LayoutName = "mn_birthday";

struct RowButton {
    u32 hash;
    i8 row;
};

// One layout variant per language group.
struct Variant {
    u32 group;
    u32 monthNamePane; // 0: the month is shown as a number
    u8 monthFirst;
    i8 firstRow;
    RowButton buttons[3];
};

constexpr Variant Variants[BirthDayInputMenu::Groups] = {
    {0x876D76E8u, 0, 1, 1, {{0xEEFB0B0Bu, 1}, {0x1E839F7Fu, 2}, {0xF08DFE53u, 3}}},
    {0x1E642752u, 0x1414E381u, 1, 1, {{0x1E642752u, 1}, {0x1E839F7Fu, 2}, {0xF08DFE53u, 3}}},
    {0x8EDB3AC3u, 0x709F9EA8u, 0, 0, {{0x0943260Cu, 0}, {0xEEFB0B0Bu, 1}, {0x8EDB3AC3u, 3}}},
    {0xE996CF12u, 0x77F25AB1u, 0, 0, {{0x0943260Cu, 0}, {0xEEFB0B0Bu, 1}, {0x531DA465u, 3}}},
};
constexpr u32 WordPanes[BirthDayInputMenu::Groups] = {0xC531E0E5u, 0x84ABFE10u, 0xF7078267u, 0xEE1CB326u};

int VariantOf(int language) {
    switch (language) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

u32 WordPaneOf(int language) {
    switch (language) {
    case 1:
    case 2:
        return WordPanes[1];
    case 4:
        return WordPanes[2];
    case 3:
        return WordPanes[3];
    default:
        return WordPanes[0];
    }
}

void SetNumber(MenuDrawObject* o, i32 v) {
    if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(o)) n->SetValue(v);
}

ks::lyt::PaneBase* ItemChild(MenuDrawObject* list, u32 item, u32 hash) {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(list);
    return l != nullptr ? l->FindItemChild(item, hash) : nullptr;
}

} // namespace

BirthDayInputMenu*& BirthDayInputMenu::Global() {
    static BirthDayInputMenu* global = nullptr;
    return global;
}

BirthDayInputMenu::~BirthDayInputMenu() {
    if (Global() == this) Global() = nullptr;
}

BirthDayInputMenu* BirthDayInputMenu::CreateGlobal(u64 flag) {
    if (Global() == nullptr) Global() = Create(flag);
    return Global();
}

BirthDayInputMenu* BirthDayInputMenu::Create(u64 flag) {
    auto* w = Framework::NewMenuWindow<BirthDayInputMenu>();
    if (w == nullptr) return nullptr;
    w->birthday.Reset();
    const Framework::MenuWindowArg create{Id::Create, flag, 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void BirthDayInputMenu::DestroyGlobal() {
    if (Global() != nullptr) MenuWindow::StartClose(Global());
    Global() = nullptr;
}

GAME_DATE BirthDayInputMenu::ToGameDate(int m, int d) {
    u32 days = static_cast<u32>(std::max(d - 1, 0));
    for (int i = 1; i < m && i <= 12; ++i)
        days += static_cast<u32>(GetMonthLength(i));
    GAME_DATE date;
    date.Reset();
    AddDaysToDate(&date, days);
    return date;
}

int BirthDayInputMenu::MonthLength() const {
    return GetMonthLength(month);
}

u64 BirthDayInputMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Setup();
        break;
    case Id::Update:
        if (state == Opened) {
            // A delay the layout leaves out (0) ends on the first frame.
            if (wordPending != 0 && (wordDelay <= 0 || --wordDelay == 0)) {
                wordPending = 0;
                if (listener != nullptr) listener->OnBirthdayMenuOpen();
            }
            if (menuPending != 0 && (menuDelay <= 0 || --menuDelay == 0)) {
                menuPending = 0;
                SetPaneInput(FindDrawObject(OpenPane), true);
                StartLayoutAnim("MenuOpen", true);
                inputEnabled = 1;
            }
        } else if (state == Confirmed && IsNewGameFadeDone()) {
            done = 1;
            state = Closed;
            MenuWindow::SoftClose(this, false);
        }
        break;
    case Id::OpenStarted:
        SetNewGameFadeNow(0xFFFFFFFFu);
        StartNewGameFade(0x00FFFFFFu, static_cast<u32>(PaneAnimFrames(RootObject(this), "FadeFrame")));
        done = 0;
        RefreshDisplay();
        RefreshArrows();
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        SetPaneInput(FindDrawObject(OpenPane), false);
        inputEnabled = 0;
        armed = 1;
        wordPending = menuPending = 1;
        state = Opened;
        break;
    case Id::CloseStarted:
        Close();
        break;
    case Id::CloseFinished:
        Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), this, false);
        break;
    case Id::Input:
        HandleInput(WindowInput(this));
        break;
    default:
        break;
    }
    return 0;
}

void BirthDayInputMenu::Setup() {
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(1, "menu: no layout %s; the birthday input has no panes", LayoutName);
    done = 0;
    inputEnabled = 0;
    state = Created;
    BindPanes();
    stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::OpenWithParam(root != nullptr ? root->root : nullptr, this, nullptr);
}

void BirthDayInputMenu::BindPanes() {
    const int language = GetLanguage();
    const Variant& v = Variants[VariantOf(language)];
    monthFirst = v.monthFirst;
    firstRow = v.firstRow;
    for (const Variant& other : Variants)
        FindDrawObject(other.group)->SetVisible(false, true);
    MenuDrawObject* group = FindDrawObject(v.group);
    group->SetVisible(true, true);
    const u32 monthPane = monthFirst != 0 ? FirstNumberPane : SecondNumberPane;
    const u32 dayPane = monthFirst != 0 ? SecondNumberPane : FirstNumberPane;
    monthValue = FindInGroup(this, group, monthPane);
    dayValue = FindInGroup(this, group, dayPane);
    monthName = nullptr;
    if (v.monthNamePane != 0) {
        monthName = FindInGroup(this, group, v.monthNamePane);
        monthValue->SetVisible(false, false);
    }
    for (const RowButton& b : v.buttons) {
        MenuDrawObject* o = FindInGroup(this, group, b.hash);
        if (o->pane == nullptr) continue;
        const int r = b.row;
        o->pane->onSelectCallback = {[this, r](unsigned long, unsigned long) { SelectRow(r); }, {0, 0}};
        o->pane->setResponseEnable(true);
    }
    monthArrows = FindDrawObject(MonthArrowList);
    dayArrows = FindDrawObject(DayArrowList);
    for (u32 pane : WordPanes)
        FindDrawObject(pane)->SetVisible(false, true);
    wordImage = FindDrawObject(WordPaneOf(language));
    wordImage->SetVisible(true, true);
    gameDayValue = FindDrawObject(GameDayPane);
    for (MenuDrawObject* list : {monthArrows, dayArrows})
        if (auto* l = dynamic_cast<Framework::MenuListDrawObject*>(list); l != nullptr && l->table != nullptr)
            if (MenuWindow* lw = l->table->listWindow; lw != nullptr) MenuWindow::SetEnable(lw, true);
    okButton = FindDrawObject(OkButton);
    if (okButton->pane != nullptr) {
        okButton->pane->onDecideCallback = {[this](unsigned long, unsigned long) { Decide(); }, {0, 0}};
        okButton->pane->onSelectCallback = {[](unsigned long, unsigned long) { PlayNewGameSe(101); }, {0, 0}};
        okButton->pane->setResponseEnable(true);
    }
    row = 1;
    month = 1;
    day = 1;
    birthday = ToGameDate(1, 1);
    wordDelay = PaneAnimFrames(RootObject(this), "DelayWordOpen");
    const bool firstDelay = language == 0 || language == 5 || language == 6;
    menuDelay = PaneAnimFrames(RootObject(this), firstDelay ? "DelayMenuOpen" : "DelayMenuOpen2");
}

void BirthDayInputMenu::Decide() {
    if (state != Opened) return;
    inputEnabled = 0;
    PlayNewGameSe(2);
    if (listener != nullptr) listener->OnBirthdayDecide();
    if (okButton != nullptr && okButton->pane != nullptr) okButton->pane->setButtonEnable(false);
    const u32 start = Kivo::Graphics::GetScreenFadeStart(NewGameFadeChannel);
    StartNewGameFade(start | 0xFF000000u, static_cast<u32>(PaneAnimFrames(RootObject(this), "FadeFrame")));
    state = Confirmed;
}

void BirthDayInputMenu::Step(int r, bool up, bool wrap) {
    if (r < 0 || r > 3) return;
    const int delta = (r == 0 || r == 2) ? 10 : 1;
    if (IsMonthRow(r)) {
        int m = month + (up ? delta : -delta);
        if (wrap) {
            if (m > 12) m = 1;
            if (m < 1) m = 12;
        } else {
            m = std::clamp(m, 1, 12);
        }
        month = m;
        // The day belongs to the month as it is now.
        day = std::clamp(day, 1, std::max(MonthLength(), 1));
        return;
    }
    const int length = std::max(MonthLength(), 1);
    int d = day + (up ? delta : -delta);
    if (wrap) {
        if (d > length) d = 1;
        if (d < 1) d = length;
    } else {
        d = std::clamp(d, 1, length);
    }
    day = d;
}

void BirthDayInputMenu::Jump(int r, bool up) {
    if (IsMonthRow(r)) {
        if (up)
            month = month == 12 ? 1 : 12;
        else
            month = month == 1 ? 12 : 1;
        day = std::clamp(day, 1, std::max(MonthLength(), 1));
        return;
    }
    const int length = MonthLength();
    if (up)
        day = day == length ? 1 : length;
    else
        day = day == 1 ? length : 1;
}

void BirthDayInputMenu::ToMax(int r) {
    if (IsMonthRow(r)) {
        month = 12;
        day = std::clamp(day, 1, std::max(MonthLength(), 1));
    } else {
        day = MonthLength();
    }
}

void BirthDayInputMenu::SelectRow(int r) {
    if (inputEnabled == 0 || done != 0 || r == row) return;
    row = static_cast<i8>(r);
    armed = 1;
    RefreshDisplay();
    RefreshArrows();
}

void BirthDayInputMenu::HandleInput(const Framework::MenuInputState& input) {
    if (inputEnabled == 0 || input.source == Framework::InputSourcePointer || done != 0) return;
    const bool fast = (input.hold & Btn::Modifier) != 0;
    const int beforeMonth = month, beforeDay = day;
    if ((input.trigger & Btn::Decide) != 0) {
        Decide();
        return;
    }
    if ((input.trigger & Btn::Up) != 0) {
        fast ? Jump(row, true) : Step(row, true, true);
    } else if ((input.trigger & Btn::Down) != 0) {
        fast ? Jump(row, false) : Step(row, false, true);
    } else if ((input.repeat & Btn::Up) != 0) {
        fast ? ToMax(row) : Step(row, true, false);
    } else if ((input.repeat & Btn::Down) != 0) {
        if (fast) {
            Field(row) = 1;
        } else {
            Step(row, false, false);
        }
    } else if ((input.repeat & Btn::Left) != 0) {
        if (row > firstRow) {
            int r = row - 1;
            if (monthFirst == 0 && r == 2) r = 1;
            row = static_cast<i8>(r);
            PlayNewGameSe(1);
            RefreshArrows();
        }
    } else if ((input.repeat & Btn::Right) != 0) {
        if (row <= 2) {
            int r = row + 1;
            if (monthFirst == 0 && r == 2) r = 3;
            row = static_cast<i8>(r);
            PlayNewGameSe(1);
            RefreshArrows();
        }
    }
    if (month != beforeMonth || day != beforeDay) {
        PlayNewGameSe(fast ? 24 : 1);
        RefreshDisplay();
    }
}

void BirthDayInputMenu::OnArrowPress(int list, int item, bool up) {
    if (armed == 0) return;
    const int r = item + (list == 1 ? 2 : 0);
    if (inputEnabled != 0) {
        const int beforeMonth = month, beforeDay = day;
        Step(r, up, true);
        if (month != beforeMonth || day != beforeDay) PlayNewGameSe(1);
        RefreshDisplay();
    }
    const int value = Field(r);
    const int max = IsMonthRow(r) ? 12 : MonthLength();
    armed = up ? (value < max ? 1 : 0) : (value > 1 ? 1 : 0);
}

void BirthDayInputMenu::RefreshDisplay() {
    if (monthName != nullptr)
        Framework::SetDrawObjectText(monthName, GetMenuText(MonthNameText + std::clamp(month, 1, 12) - 1));
    SetNumber(monthValue, month);
    SetNumber(dayValue, day);
    birthday = ToGameDate(month, day);
    char name[32];
    std::snprintf(name, sizeof name, "cm_word00_1_%04d_00", birthday.month);
    SetImageTexture(wordImage, name);
    SetNumber(gameDayValue, birthday.day + 1);
}

void BirthDayInputMenu::RefreshArrows() {
    MenuDrawObject* lists[2] = {monthArrows, dayArrows};
    for (int l = 0; l < 2; ++l)
        for (int item = 0; item < 2; ++item) {
            const bool current = row == item + 2 * l;
            for (int dir = 0; dir < 2; ++dir) {
                const bool up = dir == 0;
                ks::lyt::PaneBase* p = ItemChild(lists[l], static_cast<u32>(item), up ? ArrowUp[l] : ArrowDown[l]);
                if (p == nullptr) continue;
                p->setResponseEnable(current);
                p->onDecideCallback = {[this](unsigned long, unsigned long) { armed = 1; }, {0, 0}};
                p->onPushCallback = {[this, l, item, up](unsigned long, unsigned long) { OnArrowPress(l, item, up); },
                                     {0, 0}};
                p->onSelectCallback = {[this](unsigned long, unsigned long) {
                                           if (inputEnabled != 0) PlayNewGameSe(101);
                                       },
                                       {0, 0}};
            }
        }
}

void BirthDayInputMenu::Close() {
    StoreBirthday(birthday);
    const i32 textId = UnionNameText + birthday.month;
    const char* text = FindMenuTextEntry(textId).first != nullptr ? GetMenuText(textId) : nullptr;
    SetUnionNameRecord(g_army, text, static_cast<u16>(textId),
                       text != nullptr ? static_cast<u8>(GetLanguage() + 1) : static_cast<u8>(0));
}

} // namespace Kivo::Application::Title
