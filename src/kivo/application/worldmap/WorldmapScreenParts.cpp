// The world-map manager's screen parts around the map: the status, the calendar, the scroll
// bars over the camera's range, the map menus, the drag mode and the fade of the parts under
// the pointer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/MenuCalendarWindow.h"
#include "kivo/application/worldmap/MenuZoomSlider.h"
#include "kivo/application/worldmap/WorldmapCameraObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapMenu.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"

namespace Kivo::Application {

namespace WB = WorldmapBytes;

namespace {

constexpr int WorldLayout = 14;
constexpr u32 StatusIconPane = 0x6DD28E9Bu, StatusTextPane = 0x1DB87A14u, StatusFramePane = 0x5E00A4AFu,
              StatusNumberPane = 0xC709F515u, FadeAreaPane = 0xECC31EFBu, FadePartPane = 0x02CD7FD7u,
              CalendarAnchorPane = 0x1AD5BE0Du, FundsAreaPane = 0x83DCEFB7u, ScrollVPane = 0x6C36C62Du, ScrollHPane = 0x1C5C32A2u;
constexpr u32 LabelPanes[3] = {0xF3B61B38u, 0x3EC72D4Au, 0xB00EC583u};
constexpr u32 LabelTexts[3] = {8276, 8322, 8323};
constexpr int StatusShownVariable = 1176, StatusNumberVariable = 2178;
constexpr u32 StatusRollWord = 48;
constexpr int DayCounter = 14;

bool Overlaps(const Framework::MenuDrawObject::Rect& a, const Framework::MenuDrawObject::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Moves an alpha towards its goal by at most `step`.
u8 AlphaToward(u8 from, u8 to, int step) {
    const int d = std::clamp(static_cast<int>(to) - static_cast<int>(from), -step, step);
    return static_cast<u8>(from + d);
}

} // namespace

Framework::MenuScrollDrawObject* WorldmapManager::ScrollBar(int which) const {
    return static_cast<Framework::MenuScrollDrawObject*>(screen.scroll[which]);
}

void WorldmapManager::LayoutSetup() {
    (void)LoadLayout(WorldLayout, 0);
    if (guide == nullptr) guide = CreateMenuCommand(nullptr, this);
    if (funds == nullptr) {
        const Framework::MenuDrawObject::Rect r = FindDrawObject(FundsAreaPane)->GetPaneRect(false);
        const MenuWarFundRect rect{r.x / 4.0f, r.y / 4.0f, r.w / 4.0f, r.h / 4.0f};
        funds = CreateMenuWarFund(0, &rect, nullptr);
    }
    if (g_menuCalendarWindow == nullptr) (void)CreateMenuCalendarWindow();
    screen.statusIcon = FindDrawObject(StatusIconPane);
    screen.statusText = FindDrawObject(StatusTextPane);
    screen.statusFrame = FindDrawObject(StatusFramePane);
    screen.statusNumber = FindDrawObject(StatusNumberPane);
    screen.fadeArea = FindDrawObject(FadeAreaPane);
    screen.fadePart = FindDrawObject(FadePartPane);
    screen.calendarAnchor = FindDrawObject(CalendarAnchorPane);
    screen.scroll[0] = FindDrawObject(ScrollVPane);
    screen.scroll[1] = FindDrawObject(ScrollHPane);
    for (int i = 0; i < 3; ++i)
        Framework::SetDrawObjectText(FindDrawObject(LabelPanes[i]), GetMenuText(static_cast<i32>(LabelTexts[i])));
    screen.statusIcon->SetVisible(false, true);
    StatusNumber();
    for (int i = 0; i < 2; ++i) {
        if (ScrollBar(i)->GetScrollPane() == nullptr) continue;
        ScrollBar(i)->SetScrollFlag(0);
        ScrollBar(i)->SetScrollLineStep(0.0f);
    }
}

void WorldmapManager::StatusRefresh() {
    const FlagStore store = g_gameFlagWork.flags.View();
    screen.statusIcon->SetVisible(GetVariable(store, StatusShownVariable) != 0, true);
}

void WorldmapManager::StatusNumber() {
    const FlagStore store = g_gameFlagWork.flags.View();
    screen.statusFrame->SetVisible(true, true);
    char text[16];
    std::snprintf(text, sizeof text, "%d", GetVariable(store, StatusNumberVariable));
    Framework::SetDrawObjectText(screen.statusNumber, text);
    // Without the icon the frame takes its place.
    if (GetVariable(store, StatusShownVariable) == 0 && screen.statusIcon->pane != nullptr)
        screen.statusFrame->Move(false, 0.0f,
                                 static_cast<f32>(screen.statusIcon->GetPositionY() - screen.statusFrame->GetPositionY()));
}

int WorldmapStatusStep(u32& seed, const DataTable& odds, int season) {
    seed = seed * 214013u + 2531011u;
    const int c = static_cast<int>((seed >> 16) & 0x7FFF) % 100;
    static constexpr int Rows[3] = {2, 1, 3};
    const int row = season >= 1 && season <= 3 ? Rows[season - 1] : 0;
    const DataRow r = odds.Row(row);
    const int d0 = r.valid() ? r.U8(0) : 0, d1 = r.valid() ? r.U8(1) : 0;
    if (c < d0) return -1;
    return c < 100 - d1 ? 1 : 0;
}

void WorldmapManager::StatusRoll() {
    const GAME_DATE date = GetProgressDate();
    // The season is the grade of the date's month byte; the last two months have none.
    static_assert(offsetof(GAME_DATE, month) == 6);
    const int season = GradeOfRecordByte(reinterpret_cast<const u8*>(&date));
    const int r = WorldmapStatusStep(randomSeed, g_battleDataManager.Table(StatusRollWord), season);
    u8& level = StoryField::WorkBytes()[WB::StatusLevel];
    level = static_cast<u8>(std::clamp(static_cast<int>(level) + r, 1, 5));
    nn::diag::LogVerbose(1, "kivo: world map: status roll in season %d (month %u): level %u", season, date.month + 1u,
                         static_cast<unsigned>(level));
}

void WorldmapManager::DayPasses(bool advance) {
    if (advance) {
        if (WB::Byte(WB::Chapter) != 9) {
            GAME_DATE date = GetProgressDate();
            AddDaysToDate(&date, 1);
            SetProgressDate(date);
            CalendarTexts();
            nn::diag::LogVerbose(1, "kivo: world map: a day passes (day %u, month %u, day count %u)",
                                 date.GetDayNumber(), date.month + 1u, date.dayCount);
        }
        StepPeriodCounter(DayCounter, 1);
        nn::diag::LogVerbose(1, "kivo: world map: period counter %d at %u", DayCounter, GetPeriodCounter(DayCounter));
    }
    StatusRoll();
}

void WorldmapManager::FundsRefresh() {
    if (funds == nullptr) return;
    funds->stateFlags &= static_cast<u8>(~0x2u);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        (void)Framework::MenuWindow::Open(root->root, funds, nullptr);
    funds->SetMoney(g_army.money);
}

void WorldmapManager::CalendarOpen() {
    MenuCalendarWindow* c = g_menuCalendarWindow;
    if (c == nullptr) return;
    const i32 x = screen.calendarAnchor->GetPositionX() / 4 * 4, y = screen.calendarAnchor->GetPositionY() / 4 * 4;
    c->stateFlags &= static_cast<u8>(~0x2u);
    const Framework::MenuWindowArg arg{0, static_cast<u64>(static_cast<u16>(x)), static_cast<u64>(static_cast<u16>(y))};
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        (void)Framework::MenuWindow::Open(root->root, c, &arg);
    CalendarTexts();
}

void WorldmapManager::CalendarTexts() {
    if (g_menuCalendarWindow != nullptr) g_menuCalendarWindow->SetDate(GetProgressDate());
}

void WorldmapManager::ScrollViews(f32 outer[4], f32 inner[4]) const {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    std::fill(outer, outer + 4, 0.0f);
    std::fill(inner, inner + 4, 0.0f);
    if (m == nullptr) return;
    (void)m->GetLimits(0, outer);
    (void)m->GetLimits(1, inner);
}

void WorldmapManager::ScrollBarsOpen() {
    if (scrollBarsShown == 1 || scrollBarsShown == 3 || dragMode != 0) return;
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (overview != 0 && m != nullptr && m->camera != nullptr && m->camera->moving != 0 &&
        g_worldmapRememberedZoom == 1.0f)
        return;
    for (int i = 0; i < 2; ++i) screen.scroll[i]->SetVisible(true, true);
    (void)PlayLayoutAnim("ScrollerOpen", true);
    scrollBarsShown = 1;
}

void WorldmapManager::ScrollBarsSetup() {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr || m->camera == nullptr) return;
    m->camera->Update();
    f32 outer[4], inner[4];
    ScrollViews(outer, inner);
    ScrollBar(0)->SetScrollContentExtent((outer[3] - outer[2]) + (inner[3] - inner[2]));
    ScrollBar(0)->SetScrollViewExtent(outer[3] - outer[2]);
    ScrollBar(1)->SetScrollContentExtent((outer[1] - outer[0]) + (inner[1] - inner[0]));
    ScrollBar(1)->SetScrollViewExtent(outer[1] - outer[0]);
    for (int i = 0; i < 2; ++i) {
        ScrollBar(i)->SetScrollLineStep(0.0f);
        screen.scroll[i]->SetVisible(true, true);
    }
    scrollBarsShown = 1;
    ScrollPositions(m->camera->target);
}

void WorldmapScrollPositions(const f32 outer[4], const f32 inner[4], const f32 p[4], f32 out[2]) {
    const f32 w = inner[1] - inner[0], d = inner[3] - inner[2];
    out[0] = ((outer[1] - outer[0]) + w) * (w != 0.0f ? (p[0] - inner[0]) / w : 0.0f);
    out[1] = ((outer[3] - outer[2]) + d) * (d != 0.0f ? (p[2] - inner[2]) / d : 0.0f);
}

void WorldmapManager::ScrollPositions(const f32 p[4]) {
    f32 outer[4], inner[4], pos[2];
    ScrollViews(outer, inner);
    WorldmapScrollPositions(outer, inner, p, pos);
    // Vertical bar first, as the positions are stored.
    const f32 wanted[2] = {pos[1], pos[0]};
    for (int i = 0; i < 2; ++i) {
        if (ScrollBar(i)->GetScrollDistance() != wanted[i]) ScrollBar(i)->ScrollTo(wanted[i]);
        scrollPosition[i] = wanted[i];
        scrollRange[i] = std::round(ScrollBar(i)->GetScrollDistance() * 100.0f) / 100.0f;
    }
}

bool WorldmapManager::IsScrollBarDragged() const {
    return ScrollBar(0)->IsDragged() || ScrollBar(1)->IsDragged();
}

void WorldmapManager::ScrollSync() {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (exitCode != 1 || scrollBarsShown != 1 || m == nullptr || m->camera == nullptr) return;
    WorldmapCameraObject& cam = *m->camera;
    f32 outer[4], inner[4];
    ScrollViews(outer, inner);
    if (cam.moving != 0) {
        const f32 f = overview != 0 ? 1.0f : cam.minimapScale;
        ScrollBar(0)->SetScrollViewExtent((outer[3] - outer[2]) * f);
        ScrollBar(1)->SetScrollViewExtent((outer[1] - outer[0]) * f);
    }
    const u8 a = overview != 0 ? static_cast<u8>((1.0f - std::clamp(cam.zoomRatio, 0.0f, 1.0f)) * 255.0f) : 255;
    for (int i = 0; i < 2; ++i) {
        screen.scroll[i]->SetAlpha(a);
        ScrollBar(i)->SetButtonEnable(a != 0);
    }
    if (!ScrollBar(0)->IsScrolling() && !ScrollBar(1)->IsScrolling()) {
        scrollMoved = 0;
        ScrollPositions(cam.target);
        return;
    }
    const f32 v = ScrollBar(0)->GetScrollDistance(), h = ScrollBar(1)->GetScrollDistance();
    const f32 rv = std::round(v * 100.0f) / 100.0f, rh = std::round(h * 100.0f) / 100.0f;
    if (!IsScrollBarDragged())
        scrollMoved = 0;
    else if (rv != scrollRange[0] || rh != scrollRange[1])
        scrollMoved = 1;
    scrollPosition[0] = v;
    scrollPosition[1] = h;
    scrollRange[0] = rv;
    scrollRange[1] = rh;
    const f32 sx = (outer[1] - outer[0]) + (inner[1] - inner[0]), sz = (outer[3] - outer[2]) + (inner[3] - inner[2]);
    cam.target[0] = inner[0] + (inner[1] - inner[0]) * (sx != 0.0f ? h / sx : 0.0f);
    cam.target[1] = 0.0f;
    cam.target[2] = inner[2] + (inner[3] - inner[2]) * (sz != 0.0f ? v / sz : 0.0f);
    cam.target[3] = 1.0f;
    cam.ApplyTarget();
    cam.moving = 0;
}

void WorldmapManager::HideScrollBars() {
    for (int i = 0; i < 2; ++i)
        if (screen.scroll[i] != nullptr) screen.scroll[i]->SetVisible(false, true);
}

void WorldmapManager::MapMenuOpen() {
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    if (root == nullptr) return;
    if (overview != 0) {
        if (g_worldmapMenu == nullptr) (void)CreateWorldmapMenu(false);
        WorldmapMenu* w = g_worldmapMenu;
        if (w == nullptr) return;
        w->stateFlags &= static_cast<u8>(~0x2u);
        const Framework::MenuWindowArg arg{0, 0, exitCode};
        (void)Framework::MenuWindow::Open(root->root, w, &arg);
    } else {
        if (g_minimapMenu == nullptr) (void)CreateWorldmapMenu(true);
        WorldmapMenu* w = g_minimapMenu;
        if (w == nullptr) return;
        w->stateFlags &= static_cast<u8>(~0x2u);
        const Framework::MenuWindowArg arg{0, exitCode, 0};
        (void)Framework::MenuWindow::Open(root->root, w, &arg);
    }
}

void WorldmapManager::CloseSideWindows() {
    MenuHelp::Release(nullptr);
    CloseGuidePanel(true);
    StartCloseAnimation(funds);
    if (g_menuCalendarWindow != nullptr) (void)Framework::MenuWindow::SoftClose(g_menuCalendarWindow, false);
    if (g_worldmapMenu != nullptr) {
        Framework::MenuWindow::StartClose(g_worldmapMenu);
        g_worldmapMenu = nullptr;
    }
    if (g_minimapMenu != nullptr) Framework::MenuWindow::StartClose(g_minimapMenu);
}

void WorldmapManager::DestroySideWindows() {
    if (guide != nullptr) {
        Framework::MenuWindow::Destroy(guide);
        guide = nullptr;
    }
    if (g_menuCalendarWindow != nullptr) {
        Framework::MenuWindow::Destroy(g_menuCalendarWindow);
        g_menuCalendarWindow = nullptr;
    }
    if (funds != nullptr) {
        Framework::MenuWindow::StartClose(funds);
        funds = nullptr;
    }
    if (g_menuZoomSlider != nullptr) {
        Framework::MenuWindow::StartClose(g_menuZoomSlider);
        g_menuZoomSlider = nullptr;
    }
}

void WorldmapManager::SetDragMode(bool on) {
    if ((dragMode != 0) == on) return;
    MenuSystemButton* button = MenuSystemButton::Get();
    if (!on) {
        dragMode = 0;
        OpenGuidePanel(false);
        if (g_worldmapCursor != nullptr) {
            g_worldmapCursor->pointerSubState = 0;
            g_worldmapCursor->UpdateCursorGuide();
        }
        for (int i = 0; i < 2; ++i) ScrollBar(i)->SetButtonEnable(true);
        if (button != nullptr) button->systemFlags |= MenuSystemButton::FlagUsable;
        ReleasePointerCapture();
    } else {
        CloseGuidePanel(false);
        for (int i = 0; i < 2; ++i) ScrollBar(i)->SetButtonEnable(false);
        if (button != nullptr) button->systemFlags &= ~MenuSystemButton::FlagUsable;
        // The map holds the pointer, not a pane: menus under it leave the pointer's shape alone.
        StartPointerCapture(0);
        dragMode = 1;
    }
    nn::diag::LogVerbose(0, "kivo: world map: drag mode %s", on ? "on" : "off");
}

void WorldmapManager::PointerUiFade(const Framework::MenuDrawObject::Rect& r) {
    bool apart = true, overStatus = false, overGuide = false;
    if (WorldmapPointerInput()) {
        apart = !Overlaps(r, screen.fadeArea->GetPaneRect(false));
        overStatus = (screen.statusFrame->IsVisible() && Overlaps(r, screen.statusFrame->GetPaneRect(false))) ||
                     (screen.statusIcon->IsVisible() && Overlaps(r, screen.statusIcon->GetPaneRect(false)));
        if (guide != nullptr && guide->live != 0) {
            overGuide = Overlaps(r, GuideRect());
        }
    }
    auto step = [](u8& c, bool up) { c = static_cast<u8>(std::clamp(static_cast<int>(c) + (up ? 1 : -1), 0, 4)); };
    step(fadeCounters[0], !apart);
    step(fadeCounters[1], overStatus);
    step(fadeCounters[2], overGuide);
    const u8 sideGoal = fadeCounters[0] == 0 ? 255 : fadeCounters[0] == 4 ? 0 : fadeAlpha[0];
    fadeAlpha[0] = AlphaToward(fadeAlpha[0], sideGoal, 63);
    if (funds != nullptr) funds->alpha = fadeAlpha[0];
    if (g_menuCalendarWindow != nullptr) g_menuCalendarWindow->alpha = fadeAlpha[0];
    const u8 statusGoal = fadeCounters[1] == 0 ? 255 : fadeCounters[1] == 4 ? 0 : fadeAlpha[1];
    fadeAlpha[1] = AlphaToward(fadeAlpha[1], statusGoal, 63);
    screen.fadePart->SetAlpha(fadeAlpha[1]);
    const u8 guideGoal = fadeCounters[2] == 0 ? 255 : fadeCounters[2] == 4 ? 64 : fadeAlpha[2];
    fadeAlpha[2] = AlphaToward(fadeAlpha[2], guideGoal, 47);
    if (guide != nullptr) guide->alpha = fadeAlpha[2];
}

} // namespace Kivo::Application
