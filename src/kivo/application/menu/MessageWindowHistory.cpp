// Paging back through what a message has said: the modifier button with up and down, or the
// pointer's wheel and the two arrows. The history never goes past the furthest page read.
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"

namespace Kivo::Application {

namespace {
constexpr i32 PageTurnSound = 24;
}

void MessageWindow::SetBackArrowVisible(bool visible) {
    if (backArrow->IsVisible() != visible) backArrow->SetVisible(visible, true);
}

void MessageWindow::SetForwardArrowVisible(bool visible) {
    if (forwardArrow->IsVisible() != visible) forwardArrow->SetVisible(visible, true);
}

void MessageWindow::ShowHistoryPage(int newPage) {
    const bool changed = newPage != page;
    atLatest = 0;
    revealPos = RevealAll;
    listener.pageEnd = 1;
    page = static_cast<i8>(newPage);
    settleFrames = 2;
    if (changed) {
        StopVoice();
        voiceStarted = StartPageVoice(page) ? 1 : 0;
        if (g_messageWindowSound.playSe != nullptr) g_messageWindowSound.playSe(PageTurnSound);
    }
    ApplyPageStyle(page);
    RefreshText();
}

void MessageWindow::HistoryBack() {
    if (page > 0) ShowHistoryPage(page - 1);
}

void MessageWindow::HistoryForward() {
    if (page >= PageCount() - 1 || page >= furthestPage) return;
    ShowHistoryPage(page + 1);
    if (page == furthestPage) reviewing = 0;
}

void MessageWindow::ReturnToLatest() {
    if (recordCount == 0 || atLatest != 0) return;
    // Laying the record out again must not lose a choice already offered.
    const i8 cursor = choiceCursor;
    const i32 result = choiceResult;
    const u8 built = choicesBuilt;
    const i8 latest = furthestPage;
    ApplyMessage(&records);
    choiceCursor = cursor;
    choiceResult = result;
    choicesBuilt = built;
    revealPos = RevealAll;
    listener.pageEnd = 1;
    page = latest;
    ApplyPageStyle(page);
    settleFrames = 2;
    StopVoice();
    voiceStarted = StartPageVoice(page) ? 1 : 0;
    atLatest = 1;
    RefreshText();
}

void MessageWindow::HandlePadHistory(const Framework::MenuInputState& in) {
    if ((in.hold & Framework::MenuButton::Modifier) != 0) {
        if ((in.trigger & Framework::MenuButton::Up) != 0) HistoryBack();
        if ((in.trigger & Framework::MenuButton::Down) != 0) HistoryForward();
        reviewing = 1;
        return;
    }
    ReturnToLatest();
    reviewing = 0;
    SetBackArrowVisible(false);
    SetForwardArrowVisible(false);
}

void MessageWindow::HandlePointerHistory(const Framework::MenuInputState& in) {
    if (historyScroll != 0) return;
    if (in.pointer.wheel < 0) HistoryForward();
    if (in.pointer.wheel > 0) HistoryBack();
    if ((in.pointer.release & Framework::PointerButton::Left) != 0 && reviewing != 0) {
        if (hoverBack != 0)
            HistoryBack();
        else if (hoverForward != 0)
            HistoryForward();
        else
            reviewing = 0;
    }
}

bool MessageWindow::HistoryInput(const Framework::MenuInputState& in) {
    const i8 before = page;
    const bool pointer = in.source == Framework::InputSourcePointer;
    hoverBack = pointer && backArrow->IsTouchInside() ? 1 : 0;
    hoverForward = pointer && forwardArrow->IsTouchInside() ? 1 : 0;
    const bool hovered = hoverBack != 0 || hoverForward != 0;
    if (reviewing == 0 || !hovered) {
        // Nothing to look back on before a second page has been read.
        if (furthestPage == 0 || PageCount() < 2) return false;
        if (pointer) {
            if (in.pointer.moved != 0)
                reviewing = framePane->IsTouchInside() || hovered ? 1 : (forwardArrow->IsVisible() ? 1 : 0);
        } else if ((in.hold & Framework::MenuButton::Modifier) != 0) {
            reviewing = 1;
        }
    }
    if (pointer)
        HandlePointerHistory(in);
    else if (reviewing != 0)
        HandlePadHistory(in);
    SetBackArrowVisible(reviewing != 0 && page != 0);
    SetForwardArrowVisible(reviewing != 0 && page != furthestPage);
    return page != before;
}

} // namespace Kivo::Application
