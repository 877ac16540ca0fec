#pragma once
// Name entry: the resident controller that asks for a name (the player's, the army's or a
// unit's), checks it and writes it where its caller asked, and the keyboard window it owns, on
// which the player types through the platform's text service. Callers fill an OpenParam, call
// Open and poll IsDone each frame; IsCancelled then tells whether a new name was written.
#include <functional>
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}
namespace ks::lyt {
class PaneBase;
}
namespace Ov::TextService {
class TextServiceManager;
}

namespace Kivo::Application {

// Candidate rows of eight: which cells a row shows and which candidate each holds. Rows are
// filled in order and the fill stops after the row that holds the last candidate.
struct NameCandidateRow {
    static constexpr int Cells = 8;
    i32 count = 0;
    i32 index[Cells] = {};
    u8 enabled[Cells] = {};
};
std::vector<NameCandidateRow> BuildNameCandidateRows(int candidateCount);
// The row and cell of a selected candidate.
inline int NameCandidateRowOf(int candidate) {
    return candidate / NameCandidateRow::Cells;
}
inline int NameCandidateCellOf(int candidate) {
    return candidate % NameCandidateRow::Cells;
}

// The length counter: "c/m" below a maximum of 10, else "cc/mm".
std::string NameCounterText(int count, int maximum);
// 8 characters for the text languages 0, 5, 6 and 7, 12 for the others.
int NameMaximumCharacters(int language);

class MenuNameInput final : public Framework::MenuWindowWrap {
public:
    class MenuNameInputWindow;

    struct OpenParam {
        i32 capacity = 0;
        i32 mode = 0;
        u8 cancelAllowed = 0;
        u8 fadeScreen = 0;
        char* destination = nullptr;
        const char* initialText = nullptr;
        u8 skipIntro = 0;
        u8 fadeFrames = 10;
        u8 waitForFade = 0;
        u8 closeOnFinish = 1;
    };

    enum Mode : i32 { PlayerName = 0, ArmyName = 1, UnitName = 2, NoMode = 3 };
    static constexpr u8 Priority = 71;
    static constexpr int FadeSlot = 2;
    static constexpr int ArmyBufferSize = 49;
    // Menu texts of the dialogs.
    static constexpr i32 RejectText = 1096, TooLongText = 5050, ReplacementText = 19066;
    // Rows of the menu constants that name the dialogs' texts.
    static constexpr i32 CancelQuestionRow = 32;

    // The resident controller (null without one).
    static MenuNameInput* Create();
    static bool Open(OpenParam* param);
    static bool IsDone();
    static bool IsCancelled();
    static void Close();
    static void Destroy();
    // The mode-1 destination.
    static char* ArmyNameBuffer();

    MenuNameInput();
    ~MenuNameInput() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void Setup(const OpenParam* param);
    void TryDecide();
    void OpenCancelQuestion(bool fromPanel);
    void ShowDefaultName();
    void ShowHelpPrompt(bool onlyWithPointer, bool onlyWhenHelpReady);
    void PlayCancelSe();
    void PlayErrorSe();
    void ShowTooLongWarning(Framework::MenuWindow* owner);
    const char* GetCurrentName();
    void Commit(bool accept);
    // The text-variable provider installed while the entry is open: 0 the mode's subject, 1 the
    // counter's maximum, 2 the name being entered.
    static const char* SubstituteTextVariable(u32 index);

    i32 partKind = 0;
    MenuNameInput* partOwner = nullptr;
    i32 mode = NoMode;
    char* destination = nullptr;
    const char* initialText = nullptr;
    std::u16string defaultName;
    u8 maximumCharacters = 12;
    MenuNameInputWindow* keyboardWindow = nullptr;
    u8 rejectNoticeOpen = 0;
    u8 confirmQuestionOpen = 0;
    u8 introMessageOpen = 0;
    u8 cancelQuestionOpen = 0;
    i32 inputCooldown = 0;
    u8 openedFromPanel = 0;
    u8 closed = 1;
    u8 done = 1;
    u8 cancelAllowed = 0;
    u8 fadeScreen = 0;
    u8 fadeFrames = 10;
    u8 cancelled = 0;
    u8 skipIntro = 0;
    u8 waitForFade = 0;
    u8 finished = 0;
    u8 closeOnFinish = 1;
    u8 restoring = 0;
    char promptText[512] = {};

private:
    void OnCreate();
    void OnOpen();
    void OnUpdate();
    void OnCloseStarted();
    void OnCloseFinished();
    void OpenDialog(u8& flag, const char* message, bool choices, i32 optionText);
    void ServeDialog();
    void PostFade(u8 alpha);
};

// The keyboard window's pop-up of commands. The name entry itself never opens it; once the menu
// framework does, a chosen entry runs the window's command dispatch with its index.
class NameinputContextMenu final : public Framework::MenuContextMenu {
public:
    // Closes as a context menu and hides at once; true when either did something.
    bool Close() override;
    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;

    u8 flag = 0;
    std::function<void(u8)> onChosen;
};

class MenuNameInput::MenuNameInputWindow final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_input2";
    static constexpr u8 Priority = 71;
    static constexpr int MaxServiceCharacters = 64;
    enum State : i32 { Idle = 0, Entry = 1, Commands = 2, Finished = 3 };
    enum Command : i32 { StartEntry = 0, Restore = 1, CancelName = 2, DecideName = 3, EndEntry = 4 };
    // Panes by name hash.
    static constexpr u32 FramePane = 0x4F5344CDu, SubjectPane = 0xB236D073u, CounterPane = 0x2B3F81C9u;
    static constexpr u32 NameAreaPane = 0x5470607Cu, NamePane = 0xB55B146Au, CaretPane = 0x2C5245D0u;
    static constexpr u32 SelectionPane = 0x531DA465u, UnderlinePane = 0xC407A467u;
    static constexpr u32 KeyboardPanelPane = 0xE47FE16Du, KeyboardImagePane = 0x1A3B4506u;
    static constexpr u32 CandidatePanelPane = 0x878ACEC5u, CandidateListPane = 0xF08DFE53u;
    static constexpr u32 AnchorPane = 0x0D1C4458u, KeyboardReferencePane = 0xAC40252Bu;
    static constexpr u32 MeasurePane = 0x54B8B9F6u, FurtherNamesPane = 0xFA091435u;

    explicit MenuNameInputWindow(MenuNameInput* owner);
    ~MenuNameInputWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void SetState(int state);
    void StartInput();
    void StopInput(bool keepState);
    void SetNameUtf8(const char* text);
    void SetNameUtf16(const char16_t* text);
    // Replaces undrawable characters, cuts to the maximum and the name panes' widths; true when
    // characters were cut. `count` receives the kept length.
    bool Validate(std::u32string& text, int* count);
    void MeasureText(const std::u32string& text, f32 rect[4]);
    // Decodes strictly, replaces undrawable characters and encodes back.
    void NormalizeNameText(const std::string& text, std::string& out);
    int DispatchCommand(int command);
    u64 OnCommandEvent(u64 code);
    // The pointer's back action: during typing the keyboard goes (or the entry ends), outside
    // it the cancel question opens when a cancel is allowed. Only while a text service exists
    // that does not take the input itself.
    void OnPointerInput(const Framework::MenuInputState& input);
    void FillCandidates(const std::vector<std::string>& candidates, int selected);

    MenuNameInput* owner;
    i32 windowState = Idle;
    Framework::MenuDrawObject* frame;
    Framework::MenuDrawObject* subject;
    Framework::MenuDrawObject* counter;
    Framework::MenuDrawObject* nameArea;
    Framework::MenuDrawObject* name;
    Framework::MenuDrawObject* selectionBar;
    Framework::MenuDrawObject* underline;
    Framework::MenuDrawObject* caret;
    Framework::MenuDrawObject* candidatePanel;
    Framework::MenuDrawObject* candidateList;
    Framework::MenuDrawObject* keyboardPanel;
    Framework::MenuDrawObject* keyboardImage;
    Framework::MenuDrawObject* measure;
    Framework::MenuDrawObject* furtherNames;
    f32 underlineOffset = 0;
    Framework::ContextMenuInfo commandRows[4];
    u16 commandCount = 0;
    MenuCommandOpenInfo commandInfo;
    MenuCommand* commandPanel = nullptr;
    NameinputContextMenu* contextMenu = nullptr;
    u8 cursorAnnounced = 0;
    u8 commandsFrozen = 0;
    i8 currentCount = 0;
    i8 maximumCharacters = 12;
    i8 lastCutLength = 0;
    char counterText[6] = {};
    i32 caretPosition = 0;
    std::string validatedName;
    std::string shownText;
    i32 selectedCandidate = 0;
    i32 selectedRow = 0;
    u8 candidatesHiddenPending = 0;
    u8 textEntryActive = 0;
    u8 startPending = 0;
    u8 entryPhase = 0;
    u8 systemButtonWasHidden = 0;
    u8 closing = 0;
    u8 allGlyphsAvailable = 1;
    u8 savedMenuByte = 0;
    struct Cell {
        f32 left = 0, top = 0, width = 0, height = 0;
    };
    std::vector<Cell> cells;
    std::vector<NameCandidateRow> candidateRows;

private:
    void OnOpen();
    void OnUpdate();
    void OnTextUpdate(Ov::TextService::TextServiceManager& service);
    void EndOfEntry(bool keepState);
    void UpdateCounter();
    void ShowName();
    void PlaceCaret();
    void BuildCommands();
    // Glyph replacement in the name pane's font; true when some character was replaced.
    bool ReplaceMissingGlyphs(std::u32string& text, Framework::MenuDrawObject* pane) const;
    // The characters of `text` that fit `limit` pixels (no limit at 0) in `pane`, recording the
    // cells.
    int Fit(const std::u32string& text, Framework::MenuDrawObject* pane, f32 limit, bool keepCells);
    u8 sawEditing = 0;
    f32 caretLeft = 0;
    u8 caretPlaced = 0;
};

extern MenuNameInput* g_menuNameInput;

} // namespace Kivo::Application
