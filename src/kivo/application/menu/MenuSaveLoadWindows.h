#pragma once
// The small save/load windows without a slot list: the start-up system load (a fresh system
// save when there is none), the system save with retry, and continue (the newest save, or the
// suspend save which is deleted once loaded); with the error notice they share. Each is driven
// by its update message and shows only the shared confirm dialog and the progress icon.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class SaveLoadManager;
}

namespace Kivo::Application {

struct MenuSaveLoadContinueManager;
struct MenuSaveLoadAutoManager;
struct MenuSaveLoadSuspendManager;

// The steps every save/load window takes with the request record and the confirm dialog.
namespace SaveLoadSteps {
Framework::SaveLoadManager* Request();
bool HasOperation();
// Over: none left (it completed) or it failed.
bool OperationOver();
void ClearOperation();
// The platform save IO still lists the slots.
bool ListingBusy();
// A message (count-down 60) and a yes/no question with menu text `textId`; a cancel of the
// question only moves its cursor to the text's default choice.
void OpenNotice(const char* text);
void OpenQuestion(int textId);
// The same question where a cancel ends it with -1.
void OpenCancellableQuestion(int textId);
// The confirm dialog's answer once shown: closed, or decided (it is then asked to close).
bool NoticeClosed();
} // namespace SaveLoadSteps

// While on, the game loop hands any failed save/load operation to the program-wide error
// reporter; a window that takes its own operation's result turns it off before starting and on
// again after. It is the error manager's `enabled` byte (on without an error manager).
void SetSaveLoadErrorReporting(bool on);
bool SaveLoadErrorReporting();
// Set when the start-up found no system save: the title runs its first-start branch.
inline u8 g_firstStartRequested = 0;

// A save made by a program newer than this one is refused.
inline constexpr u32 NewestLoadableVersion = 0x81000102;

// The notice text of a failure: none below code 2; code 3 (an empty or unreadable slot) text
// 1086 in the plain form; otherwise the detail value ("%llu") inserted into text 1099/1100
// (plain) or 1097/1098 (the retry form), the first of each pair for a non-zero variant.
const char* GetSaveLoadErrorText(i32 code, u64 value, i32 textVariant, bool retryForm);

struct SaveLoadErrorDisplay {
    enum : i32 { Idle = 0, Open = 1, Waiting = 2, Shown = 3, Asking = 4, Answered = 5 };
    void Set(i32 code, u64 value, i32 textVariant, u8 versionError);
    void Set(i32 code, u64 value, i32 textVariant) { Set(code, value, textVariant, versionError); }
    // The notice: phase 3 once the player closed it.
    void Update();
    // The notice, then the retry question: phase 5 with `versionError` holding the answer
    // (0 retry).
    void UpdateWithRetry();

    i32 phase = Idle;
    i32 code = 0;
    u64 value = 0;
    i32 textVariant = 0;
    u8 versionError = 0;
};

// A window driven by its steps alone (the system load and save, the auto-save): the open starts
// them in state 1, each update takes one.
class SaveLoadStepWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    i32 state = 0;

protected:
    virtual void Step() = 0;
};

class SystemWindow : public SaveLoadStepWindow {
public:
    u8 finished = 0;
};

class SystemLoadWindow final : public SystemWindow {
public:
    SaveLoadErrorDisplay error;
    i32 code = 0;
    u64 value = 0;
    i32 retryAnswer = 0;
    bool noticeRequested = false;

private:
    void Step() override;
    void ErrorBranch();
};

class SystemSaveWindow final : public SystemWindow {
public:
    SaveLoadErrorDisplay error;
    i32 code = 0;
    u64 value = 0;

private:
    void Step() override;
};

class ContinueWindow final : public Framework::MenuWindowWrap {
public:
    enum : i32 { Done = 9 };
    u64 Procedure(const Framework::WindowMsg& msg) override;
    i32 state = 0;
    SaveLoadErrorDisplay error;
    i32 slot = -1;
    u8 loaded = 0;
    u8 reportErrors = 1;
    u8 suspendMode = 0;
    u8 noticeShown = 0;

private:
    void Step();
};

// The auto-save: with `withGame` the running game into slot 0 with the capture's thumbnail,
// else only the system save; failures are left to the program-wide reporter. Done in state 4.
class AutoSaveWindow final : public SaveLoadStepWindow {
public:
    enum : i32 { Done = 4 };
    // A window ended by its layer leaves no pointer behind in its manager.
    ~AutoSaveWindow() override;
    u8 withGame = 0;
    MenuSaveLoadAutoManager* owner = nullptr;

private:
    void Step() override;
};

// The suspend save of the world-map and battle system menus: asks, writes the running game
// into slot 101 with a thumbnail, fades out and (after a battle) returns to the title. Done in
// state 11 (`cancelled` when the player declined).
class SuspendSaveWindow final : public Framework::MenuWindowWrap {
public:
    enum : i32 { Done = 11 };
    // Frames the battle's music takes to stop before the title comes back.
    static constexpr i32 ExitWaitFrames = 120;
    ~SuspendSaveWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    u32 savedBlockWord = 0;
    i32 answer = -1;
    i32 state = 0;
    i32 exitWait = 0;
    u8 cancelled = 0;
    u8 mapMode = 0;
    u8 returnToTitle = 0;
    u8 released = 0; // the system button let go once the screen is black
    u8 saved = 0;    // the result byte: 1 once the suspend save was written
    MenuSaveLoadSuspendManager* owner = nullptr;

private:
    void Step();
    void StartExit();
};

void OpenSuspendSaveWindow(MenuSaveLoadSuspendManager* manager, bool mapMode);
void DestroySuspendSaveWindow(MenuSaveLoadSuspendManager* manager);

// The battle menu's suspend save, held in the game's suspend manager. While a window is held
// the battle's menus are blocked (bit 2 of block words 0 and 2).
void OpenSuspendSaveWindow();
void OpenSuspendSaveWindowInto(MenuSaveLoadSuspendManager* holder, bool mapMode);
// 2 while the held window runs; once it is done its result & 1 (1 saved), and it is closed.
// An empty holder counts as done without a save (0).
int PollSuspendSaveWindow();
bool IsSuspendSaveDone(const MenuSaveLoadSuspendManager* holder);
u8 GetSuspendSaveResult(const MenuSaveLoadSuspendManager* holder);
void CloseSuspendSaveWindow(MenuSaveLoadSuspendManager* holder);

void OpenAutoSaveWindow(MenuSaveLoadAutoManager* manager, bool withGame);
void DestroyAutoSaveWindow(MenuSaveLoadAutoManager* manager);

// The newest save among the slots whose header was read and taken (the earlier slot on a tie;
// damaged data never); -1 none.
int NewestSavedSlot();

void OpenContinueWindow(MenuSaveLoadContinueManager* manager, bool reportErrors, bool suspendMode);
void DestroyContinueWindow(MenuSaveLoadContinueManager* manager);

} // namespace Kivo::Application
