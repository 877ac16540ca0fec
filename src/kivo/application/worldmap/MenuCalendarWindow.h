#pragma once
// The world map's calendar: the game date's month and day, the days passed and a days label
// worded by that count. The window builds its layout and places itself; the world-map manager
// fills its texts whenever the date changes.
#include "common/Types.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuCalendarWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 MaxShownDays = 99999;

    ~MenuCalendarWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The month name, the day, the third field (hidden in language 4), the days label and the
    // day count of `date`.
    void SetDate(const GAME_DATE& date);

    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* month = nullptr;
    Framework::MenuDrawObject* day = nullptr;
    Framework::MenuDrawObject* third = nullptr;
    Framework::MenuDrawObject* dayCount = nullptr;
    Framework::MenuDrawObject* daysLabel = nullptr;
    char monthText[64] = {};
    char dayText[64] = {};
};

// The one calendar, null until the manager makes it.
extern MenuCalendarWindow* g_menuCalendarWindow;
// A zero-filled window, constructed, created (layout 4 of fixed layout 1) and kept in the
// global; null without menu memory.
MenuCalendarWindow* CreateMenuCalendarWindow();
// The date order's pane set: 0 (month first) for text languages 0, 5, 6 and 7, else 1.
int CalendarPaneSet(int language);
// The days label's menu text for a day count.
u32 CalendarDaysLabel(u32 dayCount);

} // namespace Kivo::Application
