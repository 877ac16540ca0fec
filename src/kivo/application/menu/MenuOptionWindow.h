#pragma once
// The options window: a tab per settings page and a ten-row list per page whose rows edit the
// option bytes of the system save data, reset them, open the key configuration or change the
// player's name. One resident instance serves the title, the advertise pages and the event
// pause; whoever opens it polls UpdatePendingSystemSave until the window is done.
#include "common/Types.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuKeyConfig.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/framework/MenuWindow.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
}

namespace Ov::Graphics {
struct DisplaySize;
}

namespace Kivo::Application {

enum SETTING_TYPE : i32 {
    SettingSound = 0,
    SettingMessage = 1,
    SettingBattle = 2,
    SettingControl = 3,
    SettingDisplay = 4,
    SettingBackgroundSound = 5,
    SettingSystem = 6,
};

struct OptionRow {
    enum Kind : i32 { Choice = 0, Button = 1, ResetButton = 2, Slider = 3 };
    i32 id = 0;
    i32 label = 0;
    i32 kind = Button;
    i32 valueText[3] = {};
    // Option byte offset the row edits (-1 for buttons).
    i32 field = -1;
    // Buttons: the confirm message and the action its first choice runs (-1 none).
    i32 confirmText = 0;
    i32 action = -1;
};

namespace OptionPage {
// The menu text on a button row's plate: its action ("Reset" for a row with a confirmed action,
// "Change" for the system page's rename, "Set up keys" for the key configuration).
i32 ButtonText(int type, const OptionRow& row);
inline constexpr int TabCount = 5;
inline constexpr int MaxRows = 10;
inline constexpr SETTING_TYPE Tabs[TabCount] = {SettingSound, SettingMessage, SettingBattle, SettingControl,
                                                 SettingSystem};
inline constexpr i32 TabRows[TabCount] = {498, 499, 500, 501, 504};
// Page 3's buttons that open the key configuration, and page 6's rename row.
inline constexpr int PadConfigRow = 0, KeyboardConfigRow = 2, RenameRow = 1;
inline constexpr int Page2UnlockBit = 101, RenameBit = 102;
inline constexpr int Page2UnlockVariable = 2179;

// The rows a page shows: page 2 without its last two rows unless unlocked, page 6's rename
// row only while a rename is available. Returns the count (0 for a page no tab offers).
int BuildRows(int type, bool page2Unlocked, bool renameAvailable, OptionRow (&out)[MaxRows]);
// Left (-1) or right (+1) on a choice of two or three values, wrapping at both ends.
u8 StepChoice(u8 value, bool threeValues, int direction);
// A slider step of 1, or 10 with the fast-step bit, clamped to 0..100.
u8 StepSlider(u8 value, int direction, bool fast);
// The immediate effect of a change of row `row` (-1: all rows) of page `type`.
void Apply(int type, int row, const SYSTEM_OPTION_DATA& options);
// The first choice of a confirm action on page `type`: the page's fields back to the defaults
// (reset all keeps the display bytes of `openDisplay`). True when the action was known.
bool RunConfirmAction(int type, int action, SystemSaveData& data, const u8 (&openDisplay)[3]);
// The index of (width, height) in the list, or the last index when it is absent.
int ResolutionIndex(const Ov::Graphics::DisplaySize* sizes, int count, int width, int height);
} // namespace OptionPage

class MenuOptionWindow final : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutResource = 12;
    static constexpr const char* LayoutName = "mn_option";
    static constexpr u8 DefaultPriority = 75;

    static MenuOptionWindow* Create();
    // The resident instance closed and gone.
    static void DestroyResident();
    ~MenuOptionWindow() override;

    void Open(bool saveOnClose, bool dimBackground, int priority);
    void SetInputLock(bool lock);
    void UpdateList(int type);
    void SetBackImage();
    void MouseControl(bool pointerMode, int& changedRow);
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Outside the name change, a pad or keyboard lays the page out again with its help.
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;

    // The change detection of a completed close: differences from the snapshot mark the
    // system data dirty and schedule its save (only with saveOnClose); the snapshot follows.
    void DetectChanges();
    // A choice or slider row changed by the pad (direction -1 or +1).
    bool ChangeRow(int row, int direction, bool fast);
    void SelectTab(int tab);
    void StepTab(int direction);
    // A tab chosen on the tab bar by the pointer.
    void OnTabChosen(const MenuSubCategoryItemWork* item);
    void OpenKeyConfig(bool keyboard);
    // The player's name changed through the name entry (page 6's rename row).
    void StartRename();
    void StepRename();
    void CloseKeyConfig();
    void HideListAfterFade();
    // The back flag's and the back buttons' action: the key configuration closes, or the window.
    void BackAction();
    void OnBackButtonHover();

    u8 finished = 1;
    u8 saveOnClose = 0;
    u8 dimBackground = 0;
    u8 closing = 0;
    u8 pendingSave = 0;
    u8 renameStep = 0;
    u8 renameActive = 0;
    u8 renameWasModal = 0;
    i32 previousType = SettingSound;
    i32 currentType = SettingSound;
    i32 requestedType = SettingSound;
    i32 keyConfigMode = 0;
    // The list fades out under the opening key configuration and is hidden once it has.
    u8 listFadingOut = 0;
    i32 pendingAction = -1;
    i16 confirmResult = -1;
    u8 openDisplay[3] = {}; // displayMode, displayIndex, resolutionIndex at the opening
    u8 renameAvailable = 0;
    char newName[64] = {};
    SYSTEM_OPTION_DATA snapshot;
    MenuKeyConfig keyConfig;
    OptionRow rows[OptionPage::MaxRows];
    i32 rowCount = 0;
    i32 cursor = 0;
    i32 tab = 0;
    u8 inputLocked = 0;
    u8 sliderWasDragging = 0;
    u8 backButtonsBound = 0;
    u8 backHovered = 0;
    Framework::MenuDrawObject* backButtons[2] = {};
    i32 screenWidth = 0, screenHeight = 0;
    MenuSubCategory* tabBar = nullptr;
    MenuSubCategoryItemWork tabItems[OptionPage::TabCount];
    SubCategoryOpenInfo tabInfo;

private:
    void OnOpen();
    void OnUpdate();
    void OnInput(const Framework::MenuInputState& input);
    void StartClose();
    void Decide(int row);
    void ServeConfirm();
    void ShowHelp();
    void LogSettings(const char* when) const;
    void CreateTabBar();
    void BindBackButtons();
    void FollowBackButtonHover();
    void RaiseTabBar();
    void FollowUpdateFlag();
    ks::lyt::PaneBase* RowPane(int row, const char* name) const;
};

extern MenuOptionWindow* g_menuOptionWindow;

// A slider pane's value, and whether its knob is being dragged.
i32 GetSliderValue(ks::lyt::PaneBase* slider);
bool IsSliderDragging(ks::lyt::PaneBase* slider);

// Opens the resident options window (nothing without it): the menu cursor hidden, the window
// opened with the three values and the start-at-row-6 request cleared.
void ShowOptionWindow(bool saveOnClose, bool dimBackground, int priority);
// Per frame by the opener: 1 once the window has finished and its system save (if any) has
// been started; 0 before, and while another save/load operation runs.
int UpdatePendingSystemSave();
// The platform's focus callback: out of focus, the categories whose background-sound bytes are
// 0 are muted; back in focus nothing is.
void SetApplicationFocus(bool inFocus);

} // namespace Kivo::Application
