#pragma once
// The organize top: the owner window of the organize screen. It draws nothing itself; it opens
// the unit list, the unit detail or the class list by the organize mode, follows their result
// bytes, and after its close waits a few updates (and for the class faces to be read) before it
// goes.
#include "common/Types.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/graphics/ScreenFade.h"

namespace Kivo::Application {

extern u8 OrganizeMode;
// The mode of the shop auction's list: a decided unit is the one put up (OrganizeLastUnit).
inline constexpr u8 AuctionOrganizeMode = 8;
extern UnitListEntry OrganizeUnitEntries[UnitListEntries];
extern ClassListEntry OrganizeClassEntries[ClassRecords];
// The unit current when the unit list was last left; selects the entry on the next opening.
extern UNIT_PARAM* OrganizeLastUnit;
// One bit per full-screen menu open: bit 0 the organize top, bit 1 the sortie screen.
extern u32 MenuActiveMask;
void SetMenuActiveBit(int bit, bool on);

struct OrganizeModeInfo {
    bool detailFirst;     // the unit detail is the first screen
    bool buildsClassList; // the class entries are built at the top's creation
    i32 listHelpText;     // the unit list's help text in its browse state
    u8 systemButtonMode;
};
OrganizeModeInfo GetOrganizeModeInfo(u8 mode);
// The help text of the unit list in `listState` (browse: by the organize mode).
i32 UnitListHelpText(u8 listState);

class OrganizeUnitList;
class MenuUnitList;
// The second text of the list's help text for its state in help line 0 of the help window; with
// no text the help is released when the list holds it.
void ShowUnitListHelp(OrganizeUnitList* list);
void SetMenuHelpFor(int slot, const char* text, void* owner);

// The slot fades (kivo/graphics/ScreenFade.h), which event scripts use too.
using Kivo::Graphics::RequestScreenTint;
using Kivo::Graphics::StartScreenFade;
u32 GetFadeChannelTarget(int channel);
u32 GetFadeChannelColour(int channel);
// 1 once the channel of fade slot `slot` has finished its fade.
int IsFadeSlotFinished(int slot);

// The top's screen walk, apart from its windows: each answer names what the top opens next.
struct OrganizeTopFlow {
    enum Action : u8 { None, OpenList, OpenDetail, OpenClassList, Close, SwitchToSortie, SwitchToArmy, ReopenDetail };
    enum State : u8 { Created = 0, EntryMessage = 1, List = 2, Detail = 3, ClassList = 4, Teardown = 5, Gone = 6 };
    static constexpr i8 TeardownUpdates = 4;

    u8 state = Created;
    i8 teardownDelay = 0;

    // The first screen of `mode`.
    Action Begin(u8 mode);
    // The child's result byte; other values are ignored. `unitCount` is the list the top holds.
    Action OnListResult(u8 result, u8 mode);
    Action OnDetailResult(u8 result, u8 unitCount);
    Action OnClassListResult(u8 result);
    void BeginTeardown();
    // One update of the teardown; true once it is over (the class faces neither loading).
    bool StepTeardown(u8 classFaceState);
};

class OrganizeTop : public Framework::MenuWindowWrap {
public:
    ~OrganizeTop() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    OrganizeTopFlow flow;
    UnitListEntry* currentEntry = nullptr;
    UnitListEntry* unitEntries = nullptr;
    ClassListEntry* currentClass = nullptr;
    ClassListEntry* classEntries = nullptr;
    u8 unitCount = 0;
    u8 classCount = 0;
    // The unit detail's result once its visit has ended.
    u8 detailResult = 0;
    // The backgrounds of the list, the class list and the detail, and the list's frame.
    Framework::MenuWindow* listBg = nullptr;
    Framework::MenuWindow* classBg = nullptr;
    Framework::MenuWindow* detailBg = nullptr;
    Framework::MenuWindow* foundation = nullptr;
    // The strip of unit sprites the unit detail pages through; its list opens with the detail.
    MenuUnitList* unitListParam = nullptr;

    // A sortie-group unit's stay ends from the unit detail: unless kept out it joins the army
    // (when not a member already); its sortie record goes and the list is rebuilt around its
    // neighbour and handed to the detail. A unit renamed on the way joins with `name`.
    static void AdmitUnit(UNIT_PARAM* unit, bool keepOut, const char* name = nullptr);
private:
    void Run(OrganizeTopFlow::Action action);
    void OpenList();
    void OpenDetail(bool fromTop);
    void OpenClassList();
    // The background of `screen` (a flow state) shown and the others hidden; the frame with the list.
    void ShowBackground(u8 screen);
    void DropWindows();
    void CloseTop();
    void Finish();
    void Step();
};

extern OrganizeTop* OrganizeTopInstance;

// The top over `entries` (count of them) in `OrganizeMode`; the entry of `OrganizeLastUnit`
// becomes current (the first when none holds it).
OrganizeTop* OpenOrganizeTop(UnitListEntry* entries, unsigned count);
// The organize screens over the whole army list in `mode` (mode 0 prepares the organize state
// first), as the world map opens them; null when no top opens.
OrganizeTop* OpenOrganizeList(u8 mode);
// The sortie screen's visit: the organize screens over the sortie screen's own unit list, in
// list kind 10 (one unit in focus) or 0.
OrganizeTop* OpenOrganizeForSortie(u8 kind, UnitListEntry* entries, unsigned count);
// True once no organize top is open.
bool IsOrganizeClosed();
// The unit selected once `unit` leaves the list: the one after it, or the one before it for the
// last entry; null when `unit` is not listed or is the only entry.
UNIT_PARAM* OrganizeNeighbourOf(const UnitListEntry* entries, unsigned count, const UNIT_PARAM* unit);
// A unit dismissed from the organize screen: outside list mode 6 it leaves the army (its
// equipment back to the stock, its roster slot cleared); in every mode its sortie record goes.
// The top's list is rebuilt and its neighbour becomes current.
void DismissOrganizeTopUnit(UNIT_PARAM* unit);
// The entry of `entries` holding `unit`, else the first; null for an empty list.
UnitListEntry* FindOrganizeEntry(UnitListEntry* entries, unsigned count, const UNIT_PARAM* unit);

} // namespace Kivo::Application
