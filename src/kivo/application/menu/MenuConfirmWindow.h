#pragma once
// The modal question box: a caption, a message of one or more pages and an optional list of up
// to 16 choices. It dims the screen behind it, optionally counts down and cancels itself, lets
// the player page back through a long message and ends with a result index its owner polls:
// open, wait for GetConfirmWindowState() == 9, read GetConfirmWindowCursor() (-1 cancelled),
// close.
#include "common/Types.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/TextObject.h"

namespace Kivo::Framework {
struct MenuInputState;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

inline constexpr int ConfirmMaxChoices = 16;

struct ConfirmParam {
    const void* argPtr[4] = {};
    i32 argInt[4] = {};
    const char* caption = nullptr;
    const char* message = nullptr;
    const void* extraData = nullptr;
    const char* labels[ConfirmMaxChoices] = {};
    u8 defaultCursor = 0;
    i16 x = 0, y = 0;
    i16 dx = 0, dy = 0;
    i16 listOffsetX = 0, listOffsetY = 0;
    i32 style = 0;
    i32 inputDelay = 6;
    i32 openAnimKind = 0;
    u8 dim = 1;
    u8 dimAlpha = 127;
    u8 cancelGivesMinusOne = 0;
    u8 listFlag = 0;
    u8 sound = 0;
    u8 noModalAtOpen = 0;
    u8 relativePosition = 0;
    u8 priority = 60;
    u8 cancelAllowed = 1;
    u8 cancelSelectsIndex = 0;
    u8 restoreMenuCursor = 0;
    u8 systemStyle = 0;
    u8 countDown = 0;
    u8 windowFlag = 0;
    u8 keepDimOnFirst = 0;
    i16 countDownLimit = 0;
};

// Reads the caption code 0x9A while the message is laid out: type = its argument - 1.
class MenuConfirmListener : public Platform::ITextDrawListener {
public:
    u32 OnTextEvent(int, Platform::TextEventContext*) override { return 0; }
    bool OnControlCode(u8 code, Platform::TextEventContext* context) override;
    int GetControlCodeWidth(u8, Platform::TextEventContext*) override { return 0; }
    bool IsSpecial() override { return false; }

    u32 type = 0xFFFFFFFFu;
};

class MenuConfirmWindow;

// The dialog's choices: cursor, cancel rule and the list's pending open animation.
struct ConfirmChoiceList {
    static constexpr i32 Waiting = 0xFFFF;

    // Pad and keyboard: up and down move the cursor, decide and cancel report to the owner
    // as list events (message 17: sub-id 2 cursor, 3 decide, 4 cancel; param2 the item).
    void TakeInput(const Framework::MenuInputState& input);
    void Cancel();

    i32 result = -1;
    i32 cursor = 0;
    i32 cancelIndex = 0;
    i32 count = 0;
    const char* const* labels = nullptr;
    u8 cancelGivesMinusOne = 0;
    u8 listReady = 0;
    const char* pendingAnim = nullptr;
    const char* openAnim = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuListTable* table = nullptr;
    Framework::MenuDrawObject* cursorObject = nullptr;
    MenuConfirmWindow* owner = nullptr;
    f32 baseX = 0, baseY = 0;
    u8 cancelAllowed = 1;
    u8 cancelSelectsIndex = 0;
    u8 keepMenuCursor = 1;
    u8 tapOutsideCancels = 0;
    u32 tableFlags = 0;
    i32 context = 0;
};

class MenuConfirmWindow : public Framework::MenuWindowWrap {
public:
    enum State : i32 {
        Opening = 0,
        Typing = 3,
        MorePages = 4,
        Choosing = 5,
        LastPage = 6,
        Chosen = 7,
        Finished = 9,
        Closing = 10,
        Closed = 12,
        Created = 13,
    };
    // Caption entries of the menu text.
    enum : i32 {
        CaptionStyle1 = 8271,
        CaptionQuestion = 8272,
        CaptionNotice = 8273,
    };

    MenuConfirmWindow();
    ~MenuConfirmWindow() override;
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The roles' draw objects by pane hash; the dummy where a pane is missing.
    void BindDrawObjects();
    // The layout's panes show the message page as far as it is revealed, the choice labels
    // and the cursor on its row.
    void ShowPanes();
    // Copies the record and applies it: style, caption, texts, arguments, height, flags.
    void ApplyParam(const ConfirmParam& record);
    void OpenChoiceList();
    Platform::TextObject* MessageText();
    i32 PageCount();
    i32 PageChars(i32 page);
    void ShowPage(i32 page);

    ConfirmParam param;
    i32 state = Created;
    const char* openAnimName = "WindowOpen";
    const char* closeAnimName = "WindowClose";
    i32 result = -1;
    i32 revealClock = 0;
    // What the panes were last given.
    i32 paneGlyphs = -2, panePage = -1, paneCursor = -1, paneChoices = -1;
    i32 inputDelay = 0;
    i32 revealSpeed = 0;
    i32 page = -1;
    i32 furthestPage = -1;
    i32 menuLayer = 0;
    u8 reviewing = 0;
    u8 listActive = 0;
    u8 busy = 0;
    u8 opening = 0;
    u8 noChoices = 0;
    u8 closing = 0;
    u8 drawHookMode = 0;
    // The screen filter level this dialog pushed and has not popped yet.
    u8 dimHeld = 0;
    i32 captionEntry = CaptionNotice;

    Framework::MenuDrawObject* frame;
    Framework::MenuDrawObject* marker0[3];
    Framework::MenuDrawObject* marker1[2];
    Framework::MenuDrawObject* messagePane[2];
    Framework::MenuDrawObject* captionPane[2];
    Framework::MenuDrawObject* choiceAnchor;
    Framework::MenuDrawObject* anchorPane;
    Framework::MenuDrawObject* backArrow;
    Framework::MenuDrawObject* forwardArrow;
    Framework::MenuDrawObject* countDownFrame;
    Framework::MenuDrawObject* countDownNumber;
    Framework::MenuDrawObject* secondPane;

    f32 savedCursorRect[4] = {};
    ConfirmChoiceList* choiceList = nullptr;
    char* reflowBuffer = nullptr;
    i32 openAnimKind = 0;
    i32 arrowTapped = 0;
    u8 backArrowTimer = 0;
    u8 forwardArrowTimer = 0;
    i32 soundCounter = 0;
    u8 soundEnabled = 0;

private:
    void OnOpen();
    void OnUpdate();
    void OnInput();
    void OnClose();
    void TypingSound();
    void ReleaseChoiceList();
    void StepReview(const Framework::MenuInputState& in);

    // Where the message is laid out while the window's layout has no message pane.
    Framework::MenuTextDrawObject ownMessage;
};

// The shared menu cursor's rectangle (nothing without the cursor), kept by windows that move
// the cursor away while they are shown.
void ReadMenuCursorRect(f32 (&rect)[4]);
void WriteMenuCursorRect(const f32 (&rect)[4]);

void OpenConfirmWindow(const ConfirmParam* record);
void OpenConfirmMessage(int textId, const void* first, const void* second, const void* third, const ConfirmParam* base);
// Rows of the confirm label table naming the yes and no labels of a question.
inline constexpr i32 ConfirmYesLabelRow = 35, ConfirmNoLabelRow = 36;
// The text of a question's first (0) or second (1) answer, as the label table names it.
const char* GetConfirmAnswerLabel(int which);
// The record the resident dialog starts from: input delay 6, dimming at alpha 127, priority
// 60, pointer cancel allowed and running the list's cancel.
ConfirmParam DefaultConfirmDescription();
// A question: the message, the yes and no labels, the default choice and the priority; cancel
// gives -1, the list takes flag 0x80000 and the dialog plays its sounds.
void SetConfirmTexts(ConfirmParam* record, const char* message, u8 option, int priority);
// SetConfirmTexts with menu text entry `textId` and its default-cursor byte.
void FillConfirmDescription(ConfirmParam* record, int textId, int priority);
// Opens the resident dialog with the default record filled for `textId` at `priority`.
void OpenConfirmWindowDefault(int textId, int priority);
u8 GetConfirmTextOption(int textId);
void CloseConfirmWindow();
i32 GetConfirmWindowState();
i32 GetConfirmWindowCursor();
i32 GetConfirmWindowCursorSaved();
// True while the resident dialog is still up; once it is answered (or cancelled) its cursor goes
// to `answer` and it starts closing.
bool ConfirmWindowPending(i32& answer);
void DestroyConfirmWindow();
void OpenSaveLoadConfirmWindow(const ConfirmParam* record);
void CloseSaveLoadConfirmWindow();
void DestroySaveLoadConfirmWindow();

struct ConfirmWindows {
    MenuConfirmWindow* main = nullptr;
    u8 open = 0;
    MenuConfirmWindow* saveLoad = nullptr;
    i32 savedCursor = -1;
};
inline ConfirmWindows g_confirmWindows;

} // namespace Kivo::Application
