#include "kivo/application/menu/LayoutHelpersSample.h"

#include "kivo/application/core/PlatformRequest.h"
#include "kivo/application/menu/LayoutHelpers.h"
#include "kivo/application/menu/MenuUnitCursor.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ScrollPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 FadeInTag = 1;        // "MenuFadeIn" of the menu's group
constexpr f32 FadeInEndFrame = 12;  // twice the animation's own length: a slower fade
constexpr u32 BroadcastTag = 0x7001; // a message no window of the sample handles
constexpr u32 PlatformArgument = 5;

Framework::MenuContextMenu* g_menu = nullptr;
MenuUnitCursor* g_cursor = nullptr;
constexpr int RowCount = 16; // more than the menu shows: its list scrolls
Framework::ContextMenuInfo g_rows[RowCount];
int g_step = 0;
int g_loggedReserve = -1;

ks::lyt::RootPane* RootOf(Framework::MenuWindow* w) {
    ks::lyt::Instance* instance = w != nullptr ? w->GetLayoutInstance() : nullptr;
    return instance != nullptr ? instance->getRootPane() : nullptr;
}

Framework::MenuListDrawObject* ListOf(Framework::MenuContextMenu* m) {
    return m != nullptr ? dynamic_cast<Framework::MenuListDrawObject*>(m->listObject) : nullptr;
}

void LogButtons(Framework::MenuListDrawObject* list) {
    auto* pane = list != nullptr ? dynamic_cast<ks::lyt::ListPane*>(list->pane) : nullptr;
    if (pane == nullptr) return;
    char states[16] = {};
    for (int i = 0; i < 4; ++i) {
        auto* b = dynamic_cast<ks::lyt::ButtonPane*>(list->FindItemChild(u32(i), Framework::ContextMenuPane::RowButton));
        states[i] = b != nullptr ? static_cast<char>('0' + b->getButtonState()) : '-';
    }
    nn::diag::LogVerbose(0, "kivo: menu sample: row button states %s", states);
}

} // namespace

void OpenLayoutHelpersSample() {
    static const char* const labels[4] = {"Status", "Equip", "Abilities", "Formation"};
    for (int i = 0; i < RowCount; ++i) {
        g_rows[i].Clear();
        g_rows[i].label = labels[i % 4];
        g_rows[i].value = static_cast<u16>(1 + i);
        g_rows[i].enabled = 1;
    }
    g_menu = Framework::CreateContextMenuWindow(0, nullptr);
    if (g_menu == nullptr) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no context menu for the list helpers");
        return;
    }
    // The pointer reaches the menu's layout, as it does a screen's.
    g_menu->flags |= Framework::MenuWindowFlags::LayoutPointer;
    // A cancel closes the menu and its cursor: the tracked entry lets go of the cursor's frame.
    g_menu->onClosed = [] {
        if (g_menu != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_menu);
        g_trackedPanePosition.enabled = false;
        for (TrackedPanePosition::Entry& e : g_trackedPanePosition.entries)
            e.pane = nullptr;
        g_menu = nullptr;
        g_cursor = nullptr;
        nn::diag::LogVerbose(0, "kivo: menu sample: the list helpers' menu closed");
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, g_menu);
    g_menu->Popup(g_rows, RowCount, 600, 100);
    // The unit cursor stands under the menu, as a unit list keeps it.
    g_cursor = CreateMenuUnitCursorOfType1(-3);
    if (g_cursor != nullptr) Framework::MenuWindow::AddChild(g_menu, g_cursor);
    nn::diag::LogVerbose(0, "kivo: menu sample: unit cursor %s, priority %d, flag 0x400 %s",
                         g_cursor != nullptr && g_cursor->GetLayoutInstance() != nullptr ? "on mn_wt_list_cursor"
                                                                                         : "without a layout",
                         g_cursor != nullptr ? int(g_cursor->priority) : -1,
                         g_cursor != nullptr && (g_cursor->flags & Framework::MenuWindowFlags::CursorOwned) != 0
                             ? "set"
                             : "clear");
    for (int page : {3, 4, 9}) {
        const DetailPageEntry* e = GetDetailPageEntry(page);
        nn::diag::LogVerbose(0, "kivo: menu sample: detail page %d selects status list %d", page,
                             e != nullptr ? e->statusListId : -1);
    }
    // The fade's one track animates parameter 0.
    const PaneParamDesc* d = GetPaneParamDesc(0);
    nn::diag::LogVerbose(0, "kivo: menu sample: the fade animates \"%s\" (group %d, kind bit %d)", d->name,
                         int(d->controller), int(d->kindBit));
    // The cursor's frame follows the world's origin through the battle view.
    TrackedPanePosition& t = g_trackedPanePosition;
    t = TrackedPanePosition{};
    t.originX = 600.0f;
    t.originY = 300.0f;
    t.scale = 1.0f;
    if (ks::lyt::RootPane* root = RootOf(g_cursor)) {
        const ks::lyt::PaneBase::FoundPane frame = root->findChildPaneByName("wt_list_cursor_frame");
        Framework::MenuDrawObject* o =
            frame.found && frame.pane->getParam() != nullptr ? g_cursor->FindDrawObject(frame.pane->getParam()->hashId)
                                                             : nullptr;
        if (o != nullptr && !o->IsDummy()) t.entries[0].pane = o;
    }
    t.enabled = true;
    RequestPlatformRequest(PlatformArgument);
    g_step = 0;
}

void StepLayoutHelpersSample() {
    if (g_menu == nullptr) return;
    ++g_step;
    ks::lyt::RootPane* root = RootOf(g_menu);
    const ks::lyt::PaneBase::FoundPane group = root != nullptr ? root->findChildPaneByName("command_menu")
                                                               : ks::lyt::PaneBase::FoundPane{};
    if (group.found && g_step <= 12) {
        const f32 p = SetParamAnimTime(*group.pane, FadeInTag, static_cast<f32>(g_step), FadeInEndFrame);
        nn::diag::LogVerbose(0, "kivo: menu sample: fade-in at time %d of %d: progress %.3f", g_step,
                             int(FadeInEndFrame), p);
    }
    Framework::MenuListDrawObject* list = ListOf(g_menu);
    // The scroll bar shows and hides by its reserve animations as the pointer comes near.
    auto* listPane = list != nullptr ? dynamic_cast<ks::lyt::ListPane*>(list->pane) : nullptr;
    if (ks::lyt::ScrollPane* bar = listPane != nullptr ? listPane->getScrollPane(0) : nullptr;
        bar != nullptr && bar->reserveState != g_loggedReserve) {
        g_loggedReserve = bar->reserveState;
        nn::diag::LogVerbose(0, "kivo: menu sample: scroll bar reserve state %d at step %d", g_loggedReserve, g_step);
    }
    if (g_step == 14 || g_step == 24) {
        const int row = g_step == 14 ? 2 : 0;
        SelectListButton(list, Framework::ContextMenuPane::RowButton, row);
        nn::diag::LogVerbose(0, "kivo: menu sample: row %d's button selected", row);
        LogButtons(list);
    }
    if (g_step == 16) {
        const TrackedPanePosition::Entry& e = g_trackedPanePosition.entries[0];
        nn::diag::LogVerbose(0, "kivo: menu sample: tracked entry at %.1f,%.1f%s", e.x, e.y,
                             e.pane != nullptr ? " with the cursor's frame" : "");
    }
    if (g_step == 18) {
        auto* pane = list != nullptr ? dynamic_cast<ks::lyt::ListPane*>(list->pane) : nullptr;
        ks::lyt::ScrollPane* bar = pane != nullptr ? pane->getScrollPane(0) : nullptr;
        // The bar moved off its home, as a scrolled list leaves it.
        if (bar != nullptr) bar->axis.jumpTo(bar->axis.origin - 64.0f);
        const int moved = ClearListScrolls(pane);
        nn::diag::LogVerbose(0, "kivo: menu sample: list scrolls cleared: %d moved home%s", moved,
                             bar != nullptr && bar->axis.currentPosition == bar->axis.origin ? ", the bar at home"
                                                                                            : "");
        // The rows past the first twelve take no press; the bar's wheel follows the list.
        Framework::ListPaneSetItemButtonsEnabledFrom(pane, Framework::ContextMenuPane::RowButton, 12, false);
        Framework::ListPaneSetScrollBarFlag(pane, true);
        Framework::ListPaneLinkScrollBars(pane, pane);
        int enabled = 0;
        for (int i = 0; i < RowCount; ++i)
            if (ks::lyt::PaneBase* b = list->FindItemChild(u32(i), Framework::ContextMenuPane::RowButton);
                b != nullptr && (b->getFlags() & ks::lyt::PaneBase::FlagButtonEnabled) != 0)
                ++enabled;
        nn::diag::LogVerbose(0, "kivo: menu sample: %d of %d row buttons take presses, the bar's wheel %s", enabled,
                             RowCount, bar != nullptr && bar->wheelFocus == pane ? "follows the list" : "is free");
        BroadcastChildValue(g_menu, BroadcastTag, 1.5f);
        BroadcastChildValue(g_menu, BroadcastTag, i32(7));
        nn::diag::LogVerbose(0, "kivo: menu sample: broadcast to %d child windows", int(g_menu->childCount));
    }
}

void EndLayoutHelpersSample() {
    g_trackedPanePosition.enabled = false;
    for (TrackedPanePosition::Entry& e : g_trackedPanePosition.entries)
        e.pane = nullptr;
    if (g_menu != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_menu);
    g_menu = nullptr;
    g_cursor = nullptr;
    g_loggedReserve = -1;
}

} // namespace Kivo::Application
