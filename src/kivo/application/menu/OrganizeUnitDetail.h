#pragma once
// The unit detail screen of the organize menu: one unit of a unit list, its command window on
// the left, its face and the warning ticker. It is resident: made once, opened for each visit
// over a copy of the list it came from, and its phase tells the opener how the visit ended.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/OrganizeUnitDetailFocusJump.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuCommand;
class MenuUnitList;
class OrganizeStatusListBase;
class OrganizeStatusEquipBase;
class OrganizeStatusBuffCardList;
class OrganizeStatusArmsSkillList;
class OrganizeStatusCondition;
class OrganizeCharm;
class OrganizeClassChange;
class OrganizeHighlightFilter;
class OrganizeEquipSelectDialog;
class OrganizeStatusParam;
class OrganizeStatusVariousInfo;
struct UNIT_PARAM;
struct ARMY_UNIT_SLOT;

namespace UnitDetailCommand {
enum : i32 {
    Condition = 1,
    Arms = 2,
    Items = 3,
    Magic = 4,
    ItemMenu = 5,
    Skills = 6,
    Finishers = 7,
    ClassChange = 8,
    Release = 9,
    ItemUse = 10,
    Charms = 11,
    Admit = 12,
    AdmitOther = 13,
    Choose = 14,
    Leave = 15,
};
} // namespace UnitDetailCommand

struct UnitDetailCommandRow {
    i32 menuRow = 0; // the menu data's command row: the name and help
    i32 command = 0;
};
inline constexpr int UnitDetailCommandCapacity = 11;
inline constexpr u32 UnitDetailEntryCapacity = 105;
// The game flags that take commands away: the class change and release while the first is clear
// (outside list modes 6, 7 and 9), the charms while the second is set.
inline constexpr int UnitDetailReleaseFlag = 1935, UnitDetailCharmFlag = 2186;

// The commands of list mode `mode` in display order, less the removed ones; the count.
int BuildUnitDetailCommands(u8 mode, bool releaseFlag, bool charmFlag,
                            UnitDetailCommandRow out[UnitDetailCommandCapacity]);
// The help a command the unit may not use shows: the item bag 5080, the class change the
// reason it cannot change (5079 or 5074), the item use the reason it may not (with the item's
// name in `argument` where the text takes one), the charms 5114; 0 for the others.
i32 UnitDetailHelpText(i32 command, const UNIT_PARAM* unit, const char** argument = nullptr);
// The command set of the context menu that list mode `mode` shows (5: none).
int UnitDetailContextSet(u8 mode);
// The result that leaving by cancel gives in list mode `mode`; 0 where leaving is refused.
u8 UnitDetailBackResult(u8 mode);

// The commands the context menu and the command window leave out in the present game state:
// the class change and release outside list modes 6, 7 and 9 while the release flag is clear,
// the charms while the charm flag is set. Ascending.
std::vector<u8> BuildContextExclusions(u8 mode, bool releaseFlag, bool charmFlag);
// The charms the army holds: the abilities 1604-1731 of category 38 with a copy in stock.
int CountOwnedCharms();

// The screen's context menu: one of six command sets, less the removed commands. A choice goes
// to the on-select function and closes the menu; without one the menu stays open.
class OrganizeUnitDetailContextMenu : public Framework::MenuContextMenu {
public:
    struct Set {
        const UnitDetailCommandRow* rows;
        int count;
    };
    // Set `set` of the table; null rows for a set the table does not hold.
    static Set CommandSet(int set);

    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void Hook1() override {}
    void Hook2() override {}
    // Pops set `set` up at (x, y) less `removed`; false (nothing opens) for a set missing from
    // the table or one left empty.
    bool OpenForContext(int set, const std::vector<u8>& removed, i32 x, i32 y);

    u8 commandSet = 0;
    std::function<void(u8)> onSelect;
    u8 busy = 0;
    Framework::ContextMenuInfo items[UnitDetailCommandCapacity];
    int itemCount = 0;
};

// The unit's face, a 128 x 128 quad.
class OrganizeStatusFace : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FacePane = 0x482447B8u;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetUnit(const UNIT_PARAM* shown);

    Framework::MenuDrawObject* face = nullptr;
    f32 width = 128, height = 128;
    const UNIT_PARAM* unit = nullptr;
};

// The ticker that warns the unit may leave: three images that scroll left a pixel every second
// frame and come back three widths to the right.
class OrganizeWarning : public Framework::MenuWindowWrap {
public:
    static constexpr u32 ImagePanes[3] = {0x12A18AC3u, 0x65A6BA55u, 0xFCAFEBEFu};
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Step();

    Framework::MenuDrawObject* images[3] = {};
    u8 toggle = 0;
};

// The screen's positions of its pop-up windows: locator 0 places its messages.
class OrganizePopupWindowLocator : public Framework::MenuWindowWrap {
public:
    static constexpr u32 LocatorPanes[7] = {0xCE3D934Bu, 0x505906E8u, 0x90B6F66Au, 0x7EB89746u,
                                            0xFE4D4F90u, 0x10432EBCu, 0xF7FB03BBu};
    u64 Procedure(const Framework::WindowMsg&) override { return 0; }
    void Prepare();
    Framework::MenuDrawObject* locators[7] = {};
};

// The screen's command window: the first participant of its focus jumps. Its cursor leaves to
// the right into the arms list.
class OrganizeMenuCommand : public MenuCommand, public IOrganizeFocusJump {
public:
    void FocusJumpOut() override;
    void FocusJumpIn(const FocusJumpInfo& target, UNIT_PARAM* unit) override;
    bool CanFocusJump() const override;
    // The factory of the landed command window, for this class.
    static OrganizeMenuCommand* Create(Framework::MenuWindow* owner);

    IFocusJumpMediator* jumps = nullptr;
};

class OrganizeUnitDetail : public Framework::MenuWindowWrap, public IFocusJumpObserver {
public:
    enum Phase : i8 {
        Created = 0,
        Running = 1,
        FinishedList = 3,
        FinishedChosen = 4,
        FinishedArmy = 5,
        FinishedReleased = 6,
        WaitingNotice = 7,
        Presenting = 8,
        WaitingTakeOver = 9,
    };
    struct CreateParam {
        const UnitListEntry* entries = nullptr;
        u32 count = 0;
    };

    ~OrganizeUnitDetail() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Takes `count` entries of `from` (at most 105), seven fields of each.
    void CopyEntries(const UnitListEntry* from, u32 count);
    void CreateSubWindows();
    void CreateCommandWindow();
    void Finish(i32 result, bool fade, bool notify);
    bool Back(bool notify);
    bool CanGoBack() const;
    // Message 13: the screen's own cancel goes back, unless a window of the screen has acted on
    // the same input first (the framework gives the focus the input before the input windows).
    void OnInput();
    // A list's or the item menu's cancel gave the commands the focus back in this frame's input.
    void NoteCancelTaken();
    void OnCommandDecide(i32 command);
    // Codes 8 and 9 stop at the ends of the list; 10 and 11 leave the wrap to the list.
    void SelectPreviousUnit(i32 code);
    void SelectNextUnit(i32 code);
    // The screen over `unit`: the face, and the commands the unit may use.
    void RefreshForUnit(UNIT_PARAM* unit);
    // A visit starts: the first command takes the cursor.
    void Reopen(bool withDeployConfirm);
    // The command window in front again with no row selected (without its opening when quiet).
    void RestoreTabList(bool quiet);
    // The strip of units under the screen: bound to the screen's entries, opened in the
    // sortie type in list modes 2 and 3 (else the army type), its cursor on `unit`.
    void AttachUnitList(UNIT_PARAM* unit);
    // The lists the equipment dialog of `kind` covers take the pointer or lose it.
    void SetListsPointerInputForEquip(int kind, bool on);
    // The weapon arts of the unit last shown become known to the army; the field is cleared.
    void MarkShownArtsKnown();
    // The organize top's strip is going: the screen forgets it.
    void DetachUnitList();
    // The pad or the pointer took over: the focus follows.
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    void RestoreFocusAfterDeviceChange();
    // The pointer's navigation mark over a dialog (`areaDialog`: the class change or charms),
    // the pointer `inside` it and over a list row (`onList`).
    void UpdateNavigationHint(bool areaDialog, bool inside, bool onList);
    // The pointer-mode step of the navigation mark, from the dialog open and the lists.
    void UpdatePointerNavigation();
    void ReleaseAll();
    // The context menu over the screen at (x, y), with the commands of the mode.
    void OpenContextMenuAt(i32 x, i32 y);
    void OnContextMenuSelect(u8 id);
    // The unit the screen shows: the list's current entry.
    UNIT_PARAM* CurrentUnit() const;
    // The release flow of command 9: two questions, then the unit leaves the army. True from
    // UpdateUnitConfirm once the flow has ended.
    void StartUnitConfirm(UNIT_PARAM* unit);
    bool UpdateUnitConfirm();
    void OnFocusJump(const FocusJumpInfo& target, const FocusJumpRequest& request) override;
    // The status list of panel number 1-8; null for one not made.
    OrganizeStatusListBase* StatusList(int panel) const;
    // A command's list takes the focus for the unit, its cursor where it was.
    void FocusIntoList(int panel, UNIT_PARAM* unit);
    // Every list's highlight frame plays its closing; every list's name plate closes.
    void CloseListHighlights();
    void CloseListPopups();
    // The list holding the cursor shows its frame and plate again; the others hide theirs.
    void ResyncListHighlights();
    // Any of the screen's dialogs (equipment select, class change, charms, item menu) open.
    bool DialogOpen() const;
    // Closes every dialog but the one `command` opens.
    void CloseDialogsFor(i32 command);
    // Takes over a unit that may not be edited: it says its line at locator 0 and the screen
    // waits for it (phase 9). False, changing nothing, for a unit that may be edited.
    bool SelectUnitForAction(UNIT_PARAM* unit, bool showMessage, bool special);
    // The text `id` (below 0: the target unit's line) with `name` at locator 0.
    void ShowMessageAtLocator(i32 id, const char* name);
    // The select help is over the screen: the warning stops taking input until it closes.
    void OnSelectHelpOpen();
    void OnSelectHelpClose();
    // The mediator hears the system button and the select help while the screen is open.
    void SetListeners(bool on);
    // The command window takes the focus back, its cursor highlighted.
    void FocusBackToCommand(bool highlight);
    // The screen's copy of the list follows the organize top's (after a unit has left it).
    void SetEntries(const UnitListEntry* from, u32 count);
    // The choice flow of commands 12 and 13: admit the unit, rename it, or leave it out. True
    // from UpdateUnitChoice once the flow has ended.
    void StartUnitChoice(UNIT_PARAM* unit);
    bool UpdateUnitChoice();
    // The renaming steps of the choice flow (flow 14); back to the choice when done.
    void UpdateRenameFlow();
    // The timed presentation of list modes 6 and 7: a sound over the background picture's
    // effect, then the release flow of the unit shown.
    void StartPresentationEffect();
    void UpdatePresentationEffect();
    void UpdatePresentation();
    // The end of a flow: finish, or the focus back to the commands (with notice 1029 after the
    // army changed).
    void EndFlow();

    UnitListEntry entries[UnitDetailEntryCapacity] = {};
    u8 entryCount = 0;
    i16 cursor = 0; // the entry shown
    u8 listWraps = 1;
    u8 mode = 0;
    i16 state = 1;
    i16 stateDetail = -1;
    i8 phase = Created;
    u8 finishing = 0;
    u8 helpShown = 0;
    u8 touchInput = 0;
    UNIT_PARAM* lastShownUnit = nullptr;
    UNIT_PARAM* targetUnit = nullptr;
    i8 flowState = 0;
    i8 flowResult = 0;
    i8 countdown = 0;
    i32 storedCursor = -1;
    OrganizeMenuCommand* command = nullptr;
    OrganizeUnitDetailFocusJumpMediator focusJump;
    std::unique_ptr<OrganizeUnitDetailMenuMediator> mediator;
    u8 warningHeldByHelp = 0;
    u8 listenersSet = 0;
    Framework::ContextMenuInfo commandItems[UnitDetailCommandCapacity];
    UnitDetailCommandRow commandRows[UnitDetailCommandCapacity];
    int commandCount = 0;
    f32 commandListY = -1; // the command list's place in its layout, and its table's
    f32 commandTableY = 0;
    OrganizeStatusFace* faceWindow = nullptr;
    OrganizeWarning* warning = nullptr;
    OrganizePopupWindowLocator* locator = nullptr;
    OrganizeUnitDetailContextMenu* contextMenu = nullptr;
    // The equipment lists by kind (arms, items, skills, magic, finishers), null until made.
    OrganizeStatusEquipBase* equipLists[5] = {};
    // The lists that only show: buff cards, arms skills, conditions.
    OrganizeStatusBuffCardList* buffCardList = nullptr;
    OrganizeStatusArmsSkillList* armsSkillList = nullptr;
    OrganizeStatusCondition* conditionList = nullptr;
    OrganizeCharm* charm = nullptr;
    OrganizeClassChange* classChange = nullptr;
    // The three as status lists (null until made).
    OrganizeStatusListBase* DisplayList(int i) const;
    OrganizeHighlightFilter* highlightFilter = nullptr;
    OrganizeEquipSelectDialog* equipSelect = nullptr;
    OrganizeStatusParam* paramPanel = nullptr;
    OrganizeStatusVariousInfo* variousInfo = nullptr;
    i16 pendingContextChoice = -1;
    i32 presentationState = 0;
    i32 presentationCounter = 0;
    u16 effectCounter = 0;
    i32 presentationSound = -1;
    u8 skipRequested = 0;
    i32 renameState = 0;
    u8 renameCancelled = 0;
    char nameBuffer[61] = {};
    UNIT_PARAM* renamedUnit = nullptr; // the unit the name buffer names
    MenuUnitList* unitList = nullptr;  // the organize top's strip; none in list mode 5
    u8 returnCode = 0;                 // 1 after a reopen or a restored command window
    i16 currentTab = 1;                // the command whose window is shown
    u8 restoreFocus = 0;
    u8 deviceToPad = 0, deviceToPointer = 0;
    u8 cancelTaken = 0;
    // Set by the open until the organize fade-in has ended.
    u8 awaitingFade = 0;
    u32 cancelTakenFrame = 0;
    u8 inputList = 0; // the screen takes its input as a menu input window
    i32 noticedInputMode = -1;
    i32 navigationRow = -1;   // the last mark asked for
    i16 redrawCountdown = -1; // updates until the lists' frames follow the cursor again

private:
    void OnCreate(const CreateParam* param);
    void OnOpen();
    void OnClose();
    void Step();
    void TakeInput();
    u64 OnCommandEvent(u32 code);
    void ChangeUnit(i16 to);
    void CloseSubWindows();
};

extern OrganizeUnitDetail* OrganizeUnitDetailInstance;

// Opens the detail screen (made on first use) over `count` entries of `entries` in the current
// unit list mode; null without memory.
OrganizeUnitDetail* OpenOrganizeUnitDetail(const UnitListEntry* entries, u32 count, bool withDeployConfirm);
// A finished visit goes on: phase 1 and the screen starts again.
void ResumeOrganizeUnitDetail();
// The result (3-6) of a finished visit, once, and the screen closes; 0 while it runs or without
// a screen.
u8 TakeOrganizeUnitDetailResult();

// Help text `text` on line `value` for `owner`; without a text the help line is let go.
void ShowHelpOrRelease(u32 value, const char* text, Framework::MenuWindow* owner);
// A notice of menu text `id` with its two arguments (none: the text as it stands) in the
// confirm window, its one answer "OK".
void OpenNoticeMessage(i32 id, const char* first, const char* second);
// Text `id` with the unit's `name` as a notice at (x, y); false, opening nothing, while another
// notice is up. The kind and flag of the notice window are kept for its own form.
bool OpenUnitNotice(i32 id, const char* name, i16 x, i16 y, i32 kind, bool flag);

// Copies `name` into a name text of `capacity` bytes, cut at a character boundary so that the
// text stays whole and ends inside its room.
void CopyUnitNameText(char* text, std::size_t capacity, const char* name);
// The army's members that count against its size: used slots whose unit lacks flag 0x20 or has
// flag 0x40.
int CountCountedMembers();
// The roster record of `unit`, or null (a slot above 104 has none).
ARMY_UNIT_SLOT* FindRosterSlotOf(const UNIT_PARAM* unit);

} // namespace Kivo::Application
