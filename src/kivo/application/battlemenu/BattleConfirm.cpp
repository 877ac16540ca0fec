#include "kivo/application/battlemenu/BattleConfirm.h"

#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"

namespace Kivo::Application {

namespace {

void ClearPending(BattleConfirmState& s) {
    s.pendingA = s.pendingB = s.pendingC = 0;
    s.answer = 0;
}

// The dialog's state once a question is pending: the answer is taken when it is given (the
// dialog asked to close); true once the dialog is gone.
bool DialogGone() {
    switch (GetConfirmWindowState()) {
    case MenuConfirmWindow::Finished:
        g_battleConfirm.answer = GetConfirmWindowCursor();
        CloseConfirmWindow();
        return false;
    case MenuConfirmWindow::Closed:
        return true;
    default:
        return false;
    }
}

} // namespace

void ResetBattleConfirm(const BattleConfirmReset* record) {
    BattleConfirmState& s = g_battleConfirm;
    const BattleConfirmReset r = record != nullptr ? *record : BattleConfirmReset{};
    s.value = r.value;
    if (r.forceClear != 0 || ReadGameFlag1972(GameFlagWorkStore()) == 0) ClearPending(s);
}

void ResetBattleConfirmAndHud() {
    ClearPending(g_battleConfirm);
    CloseSElementMenu();
    CloseWeatherWindow();
    CloseElementMenu();
}

void OpenBattleConfirmB(int textId, int priority) {
    OpenConfirmWindowDefault(textId, priority);
    g_battleConfirm.pendingB = 1;
}

int PollBattleConfirmB() {
    BattleConfirmState& s = g_battleConfirm;
    if (s.pendingB != 1 || !DialogGone()) return 3;
    if (s.answer != 0) return 1;
    MenuHelp::Release(nullptr);
    return 0;
}

int PollBattleConfirmA() {
    BattleConfirmState& s = g_battleConfirm;
    if (s.pendingA != 1 || !DialogGone()) return 0;
    if (s.answer != 0) return 1;
    if (g_battleConfirmRequestA != nullptr) g_battleConfirmRequestA(1);
    MenuHelp::Release(nullptr);
    s.pendingA = 0;
    return 0;
}

} // namespace Kivo::Application
