#include "kivo/application/worldmap/MenuCalendarWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TextScan.h"

namespace Kivo::Application {

MenuCalendarWindow* g_menuCalendarWindow = nullptr;

namespace {

constexpr int CommonWindowLayout = 1, CalendarVariant = 4;
constexpr u32 FramePane = 0xEE1CB326u, DayCountPane = 0xF88F8CB3u, DaysLabelPane = 0xAD093C0Du,
              CaptionPane = 0xDA0E0C9Bu;
// Month, day and third field of each date order.
constexpr u32 DatePanes[2][3] = {{0x98480556u, 0xEF4F35C0u, 0x8F88BC25u}, {0x6186DD09u, 0x1681ED9Fu, 0x88E5783Cu}};
constexpr u32 MonthNames = 0x1FA1, MonthSuffix = 0x1FA0, CaptionText = 0x204B;
constexpr u32 DaysText = 0x205A, NoDaysText = 0x20D3, OneDayText = 0x20D4;

const char* Text(u32 id) {
    return Kivo::Platform::SkipTextHeader(GetMenuText(static_cast<i32>(id), 0));
}

} // namespace

int CalendarPaneSet(int language) {
    return language == 0 || language == 5 || language == 6 || language == 7 ? 0 : 1;
}

u32 CalendarDaysLabel(u32 dayCount) {
    return dayCount == 1 ? OneDayText : dayCount == 0 ? NoDaysText : DaysText;
}

MenuCalendarWindow::~MenuCalendarWindow() {
    if (g_menuCalendarWindow == this) g_menuCalendarWindow = nullptr;
}

u64 MenuCalendarWindow::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        (void)LoadLayout(CommonWindowLayout, CalendarVariant);
        frame = FindDrawObject(FramePane);
        const int set = CalendarPaneSet(GetLanguage());
        for (u32 hash : DatePanes[1 - set]) FindDrawObject(hash)->SetVisible(false, true);
        month = FindDrawObject(DatePanes[set][0]);
        day = FindDrawObject(DatePanes[set][1]);
        third = FindDrawObject(DatePanes[set][2]);
        dayCount = FindDrawObject(DayCountPane);
        Framework::SetDrawObjectText(FindDrawObject(CaptionPane), Text(CaptionText));
        daysLabel = FindDrawObject(DaysLabelPane);
        Framework::SetDrawObjectText(daysLabel, Text(DaysText));
        daysLabel->SetVisible(true, true);
        dayCount->SetVisible(true, true);
        flags &= ~Framework::MenuWindowFlags::CursorOwned;
        flags |= Framework::MenuWindowFlags::StopWhenClosed;
        Framework::MenuWindow::SetInputEnable(this, false);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
    } else if (msg.id == Framework::WindowMsgId::OpenStarted) {
        Framework::MenuWindow::SetScreenPosition(this, static_cast<i16>(msg.param1), static_cast<i16>(msg.param2));
    }
    return 0;
}

void MenuCalendarWindow::SetDate(const GAME_DATE& date) {
    std::snprintf(monthText, sizeof monthText, "%s%s", Text(MonthNames + date.month), Text(MonthSuffix));
    Framework::SetDrawObjectText(month, monthText);
    std::snprintf(dayText, sizeof dayText, "%d", date.GetDayNumber());
    Framework::SetDrawObjectText(day, dayText);
    if (third != nullptr) third->SetVisible(GetLanguage() != 4, true);
    Framework::SetDrawObjectText(daysLabel, Text(CalendarDaysLabel(date.dayCount)));
    char count[16];
    std::snprintf(count, sizeof count, "%u", std::min(date.dayCount, MaxShownDays));
    Framework::SetDrawObjectText(dayCount, count);
}

MenuCalendarWindow* CreateMenuCalendarWindow() {
    void* block = Framework::AllocateMenuWindow(sizeof(MenuCalendarWindow), 8);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(MenuCalendarWindow));
    auto* w = new (block) MenuCalendarWindow();
    g_menuCalendarWindow = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

} // namespace Kivo::Application
