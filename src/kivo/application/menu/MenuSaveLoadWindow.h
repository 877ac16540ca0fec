#pragma once
// The full-screen save/load window: the slot list in save, load or transfer mode, the question
// for the chosen slot, the operation and its outcome, deleting slots and switching the list
// order. The save/load manager creates, polls and ends it; a small background window behind it
// shows the game screen tinted.
#include <span>

#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
class MenuDrawObject;
class MenuListDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {
struct SystemSaveData;
}

namespace Kivo::Application::MenuSaveLoad {

class MenuSaveLoadThumbnail;

// Pane hashes of "mn_save_load" the window itself uses.
namespace SaveLoadPane {
inline constexpr u32 List = 0x6DD28E9Bu;
inline constexpr u32 CloseButton = 0xE301B3ECu;
inline constexpr u32 SortButton = 0x9DB0CF51u;
inline constexpr u32 TintSource = 0xAB2DE132u;
inline constexpr u32 DeleteGuide = 0xD8819D45u;
} // namespace SaveLoadPane

// Confirm and message texts of the window.
namespace SaveLoadText {
inline constexpr int AskLoad = 2070, AskOverwrite = 2071, AskTransfer = 2082;
inline constexpr int AskDelete = 2088, AskDeleteAgain = 2089;
inline constexpr int Loaded = 1088, Transferred = 1104, NoFreeSlot = 1103;
inline constexpr int CaptionSave = 1089, CaptionLoad = 1090, CaptionTransfer = 4071;
} // namespace SaveLoadText

class MenuSaveLoadWindow final : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
public:
    enum State : i32 {
        WaitOperation = 1,
        Idle = 2,
        Question = 3,
        Answer = 4,
        Message = 5,
        Run = 6,
        Result = 7,
        Finished = 8,
        SuccessMessage = 9,
        ErrorMessage = 10,
        WaitListing = 11,
        FadeIn = 12,
        BuildList = 13,
        FillList = 14,
        Redraw = 17,
        Delete = 18,
        Closing = 19,
        Closed = 20,
        SortMenu = 21,
    };

    // The game screen behind the window, drawn with the tint.
    class MenuSaveLoadBackground final : public Framework::MenuWindowWrap {
    public:
        u64 Procedure(const Framework::WindowMsg& msg) override;
        f32 tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    MenuSaveLoadWindow();
    ~MenuSaveLoadWindow() override;
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The system button and the window's close request cancel only at idle.
    void OnSystemButtonDecide() override { CancelAtIdle(); }
    void RequestClose() { CancelAtIdle(); }

    // The leave step both leave entry points run first, once per window.
    void FinishClose(bool destroy);
    // The two ways out: hidden with its fade (closing, then closed once the fade is over), or
    // closed and destroyed at once, its two sub-windows first.
    void Hide();
    void CloseAndDestroy();
    // Pad mode hides the row delete buttons and shows the delete guide; pointer mode the
    // reverse (transfer shows neither).
    void SetPointerMode(bool on);
    // The global request flags kept aside while the window was shown are raised again.
    void RestoreRequestFlags();
    // The list cursor on `slot`'s entry (the first entry when it is not listed), the list
    // scrolled so that it is the second row shown when the rows do not fit.
    void MoveCursorToSlot(int slot);
    // Row `index`'s panes from its entry and slot record; the row is marked drawn.
    void DrawRow(int index);
    // Rows drawn but without their picture get it: the capture for the row just saved, the
    // slot's decoded thumbnail otherwise (the image hidden while there is none).
    void PlaceRowImages();
    // Every row to be drawn afresh and the row buttons' callbacks installed.
    void ResetRows();

    // Open parameters, written by the manager.
    i32 mode = 0; // 0 load, 1 save
    u8 transfer = 0;
    u8 altSave = 0;
    u8 blackAfterClose = 0;
    u8 fromTitle = 0;
    i32 openValue = 0;
    MenuSaveLoadThumbnail* thumbnail = nullptr;
    // The row just saved shows the capture through this holder.
    MenuDynamicTexture savedImage;

    // Outcome, read by the manager.
    u8 finished = 0;
    u8 cancelled = 0;
    i32 state = 0;
    i32 subStep = 0;

    SaveSlotList list;
    i32 cursorIndex = -1;
    i32 cursorTop = -1;
    i32 cursorSlotAfterSort = -1;
    i32 contextMenuChoice = -1;
    i32 savedRequestFlags = -1;
    i32 savedButtonMode = 4;
    u32 savedBlockWord = 0;
    i32 captionText = -1;
    i32 touchDebounce = 0;
    // The shared menu cursor's rectangle when the window was made; given back before each
    // question and when the window is done.
    f32 savedCursorRect[4] = {};
    SaveLoadErrorDisplay errorDisplay;
    MenuSaveLoadBackground* background = nullptr;
    Framework::MenuContextMenu* contextMenu = nullptr;
    u8 contextMenuClosed = 0;
    u8 reopenedSystemButton = 0;
    u8 shown = 0;
    u8 listReady = 0;
    u8 leaving = 0;
    u8 captionPending = 0;
    u8 pointerMode = 0xFF;
    u8 blocking = 0;
    // The window's priority is on the input-mode stack from its opening to its destruction.
    u8 inputModePushed = 0;
    void ReleaseInputMode();

private:
    void OnCreate();
    void OnOpenStart();
    void OnInput();
    void OnListEvent(u64 event, i32 item);
    void Step();
    // The states' steps that take more than a line.
    void StepBuildList();
    void StepFillList();
    void StepQuestion();
    void StepAnswer();
    void StepRun();
    void StepResult();
    void StepSuccessMessage();
    void StepSortMenu();
    void StepClosing();
    // Fade sub-steps of states 12 and 19; true once the fade back has finished.
    bool StepFade(bool closing);
    void SetState(i32 next);
    void CancelAtIdle();
    void ChooseEntry(i32 index, i32 next);
    void StartOperation();
    void FailToStart(const char* what, int slot);
    void TakeLoadResult();
    void StepDelete();
    void OpenSortMenu();
    void PrepareResort();
    void FinishResort();
    // Row texts and thumbnails around the visible rows; every frame while the list is ready.
    void UpdateDisplaySlots();
    Framework::MenuListDrawObject* ListObject() const;
    // The list's item count and the layout's first `rows` rows shown.
    void ShowListRows(i32 rows);
    void ShowCaption();
    const SaveListEntry* CursorEntry() const;
    void SaveRequestFlags();

    Framework::MenuDrawObject* listObject = nullptr;
    Framework::MenuDrawObject* sortButton = nullptr;
    Framework::MenuDrawObject* deleteGuide = nullptr;
};

// The save/load window's two leave entry points: hide it with its fade (state 19, then 20) or
// destroy it at once.
void CloseSaveLoadWindow(MenuSaveLoadWindow* window);
void DestroySaveLoadWindow(MenuSaveLoadWindow* window);

// One voice group of the greeting after a load; both flags are bits of the system flags.
struct VoiceGroupEntry {
    u8 unused = 0;
    u8 prefer = 0;
    u8 fallback = 0;
    u8 group = 0;
    u16 availableFlag = 0;
    u16 heardFlag = 0;
};
inline constexpr int VoiceCandidateCapacity = 64;
// Picks the greeting among the available voice groups not yet heard (the preferred one when
// none has been heard; the default once all were, starting the round again), plays it through
// `play` and marks it heard. Answers the table index taken, -1 none.
int PlayVoiceAfterLoad(std::span<const VoiceGroupEntry> table, SystemSaveData& system, u32 randomState,
                       void (*play)(int group));
// The voice-group table of the sound manager's first parameter file (its second table, 8-byte
// rows); empty before the file has loaded. Rows that do not lie inside the file are left out.
std::span<const VoiceGroupEntry> SoundVoiceGroups();

} // namespace Kivo::Application::MenuSaveLoad
