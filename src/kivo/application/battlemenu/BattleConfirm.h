#pragma once
// The battle menus' questions: which of the three is waiting for the resident confirm dialog,
// the answer it gave and the value of the last reset. A question is opened, polled each frame
// while pending (the poll takes the answer and closes the dialog) and reported once the dialog
// is gone.
#include "common/Types.h"

namespace Kivo::Application {

struct BattleConfirmState {
    u8 pendingA = 0; // the action menu's question 2021
    u8 pendingB = 0; // the sub panels' questions
    u8 pendingC = 0; // the question 2073 the action menu or the menu root asks
    i32 answer = 0;  // the dialog's chosen row (0 the first choice, -1 cancelled)
    u64 value = 0;
};
inline BattleConfirmState g_battleConfirm;

struct BattleConfirmReset {
    i32 forceClear = 0;
    u64 value = 0;
};

// The value is taken; the flags and the answer are cleared unless game flag 1972 is set and
// the record does not force it. Every context-menu and command-panel pop-up resets with {0, 0}.
void ResetBattleConfirm(const BattleConfirmReset* record);
// The flags and the answer cleared and the strongest-element, weather and element windows
// closed: a context menu or command panel starts closing.
void ResetBattleConfirmAndHud();

void OpenBattleConfirmB(int textId, int priority);
// 3 while the question of B waits (also in the frame its answer is taken); once the dialog is
// gone 1 for a decline and 0 for a yes (the menu help owner is then let go).
int PollBattleConfirmB();
// 0 while the question of A waits or when none is pending; once the dialog is gone 1 for a
// decline, or for a yes the battle's request A is run, the help owner let go, A cleared, 0.
int PollBattleConfirmA();

// What a yes to the question of A asks of the battle (argument 1); set by the battle flow.
inline void (*g_battleConfirmRequestA)(int argument) = nullptr;

} // namespace Kivo::Application
