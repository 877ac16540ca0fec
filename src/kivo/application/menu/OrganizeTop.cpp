#include "kivo/application/menu/OrganizeTop.h"

#include <algorithm>

#include "kivo/application/battle/BattleMenuRoot.h"

#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/OrganizeItemMenu.h"

#include "kivo/application/menu/MenuUnitList.h"

#include "kivo/application/menu/EntryMessage.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/OrganizeClassList.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/OrganizeUnitList.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

u8 OrganizeMode = 0;
UnitListEntry OrganizeUnitEntries[UnitListEntries] = {};
ClassListEntry OrganizeClassEntries[ClassRecords] = {};
UNIT_PARAM* OrganizeLastUnit = nullptr;
u32 MenuActiveMask = 0;
OrganizeTop* OrganizeTopInstance = nullptr;

namespace {

constexpr int OpenFadeFrames = 12;
constexpr u8 TopPriority = 91;

bool DetailFirst(u8 mode) {
    return mode == 3 || mode == 4 || (mode >= 5 && mode <= 7) || mode == 10;
}

bool ClassChangeAllowed() {
    return GetVariable(GameFlagWorkStore(), ClassChangeFlag) != 0;
}

} // namespace

void SetMenuActiveBit(int bit, bool on) {
    if (bit < 0 || bit >= 32) return;
    if (on)
        MenuActiveMask |= 1u << bit;
    else
        MenuActiveMask &= ~(1u << bit);
}

OrganizeModeInfo GetOrganizeModeInfo(u8 mode) {
    OrganizeModeInfo info{DetailFirst(mode), !DetailFirst(mode), 4001, 0};
    if (mode == 1) info.listHelpText = 4002;
    if (mode == 2) info.listHelpText = 4003;
    if (mode == 8) info.listHelpText = 4045;
    if (mode == 9) info.listHelpText = 4059;
    if (mode >= 5 && mode <= 7) info.systemButtonMode = 3;
    return info;
}

i32 UnitListHelpText(u8 listState) {
    switch (listState) {
    case 0:
        return GetOrganizeModeInfo(OrganizeMode).listHelpText;
    case 1:
        return 7003;
    case 2:
        return 7004;
    case 4:
        return 7005;
    case 5:
        return 7006;
    default:
        return 4001;
    }
}

void SetMenuHelpFor(int slot, const char* text, void* owner) {
    if (text == nullptr || text[0] == '\0') {
        MenuHelp::Release(owner);
        return;
    }
    MenuHelp::SetText(owner, static_cast<u32>(slot), text, 255, true);
}

void ShowUnitListHelp(OrganizeUnitList* list) {
    if (list == nullptr) return;
    const i32 id = UnitListHelpText(list->state);
    const char* text = GetMenuText(id, 1);
    nn::diag::LogVerbose(1, "kivo: organize: help %d \"%s\"", int(id), text);
    SetMenuHelpFor(0, text, list);
}

u32 GetFadeChannelTarget(int channel) {
    return Kivo::Graphics::GetScreenFadeTarget(channel);
}

u32 GetFadeChannelColour(int channel) {
    if (channel < 0 || channel >= Kivo::Graphics::ScreenFadeChannelCount) return 0;
    return Kivo::Graphics::g_screenFades.currentColour[channel];
}

int IsFadeSlotFinished(int slot) {
    if (slot < 0 || slot > 3) return 0;
    return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeSlotLayer(slot)) == 1 ? 1 : 0;
}

OrganizeTopFlow::Action OrganizeTopFlow::Begin(u8 mode) {
    if (DetailFirst(mode)) {
        state = Detail;
        return OpenDetail;
    }
    state = List;
    return OpenList;
}

OrganizeTopFlow::Action OrganizeTopFlow::OnListResult(u8 result, u8 mode) {
    if (state != List) return None;
    switch (result) {
    case 2:
        // The auction's list: the decided unit is the one put up, and the screen closes.
        if (mode == AuctionOrganizeMode) return Close;
        state = Detail;
        return OpenDetail;
    case 4:
        state = ClassList;
        return OpenClassList;
    case 3:
        if (mode == 9) {
            state = Detail;
            return SwitchToSortie;
        }
        return Close;
    default:
        return None;
    }
}

OrganizeTopFlow::Action OrganizeTopFlow::OnDetailResult(u8 result, u8 unitCount) {
    if (state != Detail) return None;
    switch (result) {
    case 3:
        if (unitCount == 0) return Close;
        state = List;
        return OpenList;
    case 4:
        return Close;
    case 5:
        state = List;
        return SwitchToArmy;
    case 6:
        return ReopenDetail;
    default:
        return None;
    }
}

OrganizeTopFlow::Action OrganizeTopFlow::OnClassListResult(u8 result) {
    if (state != ClassList) return None;
    if (result == 4) {
        state = List;
        return OpenList;
    }
    return result == 3 ? Close : None;
}

void OrganizeTopFlow::BeginTeardown() {
    state = Teardown;
    teardownDelay = TeardownUpdates;
}

bool OrganizeTopFlow::StepTeardown(u8 classFaceState) {
    if (state != Teardown) return state == Gone;
    if (teardownDelay > 0) --teardownDelay;
    if (teardownDelay > 0 || classFaceState == MenuClassFaceLoading) return false;
    state = Gone;
    return true;
}

UnitListEntry* FindOrganizeEntry(UnitListEntry* entries, unsigned count, const UNIT_PARAM* unit) {
    if (entries == nullptr || count == 0) return nullptr;
    for (unsigned i = 0; unit != nullptr && i < count; ++i)
        if (entries[i].unit == unit) return &entries[i];
    return &entries[0];
}

UNIT_PARAM* OrganizeNeighbourOf(const UnitListEntry* entries, unsigned count, const UNIT_PARAM* unit) {
    if (entries == nullptr || unit == nullptr) return nullptr;
    for (unsigned i = 0; i < count && entries[i].unit != nullptr; ++i) {
        if (entries[i].unit != unit) continue;
        if (i + 1 < count && entries[i + 1].unit != nullptr) return entries[i + 1].unit;
        return i > 0 ? entries[i - 1].unit : nullptr;
    }
    return nullptr;
}

void DismissOrganizeTopUnit(UNIT_PARAM* unit) {
    OrganizeTop* top = OrganizeTopInstance;
    if (unit == nullptr) return;
    // A unit presented on its own leaves the army even with no top to rebuild.
    UNIT_PARAM* neighbour = top != nullptr ? OrganizeNeighbourOf(top->unitEntries, top->unitCount, unit) : nullptr;
    const u8 mode = GetUnitListMode();
    if (mode != 6) {
        int slot = -1;
        for (u32 i = 0; i < ArmyRosterSlots; ++i)
            if (g_army.roster[i].inUse != 0 && &g_army.roster[i].param == unit) slot = int(i);
        if (slot >= 0) {
            (void)StripUnit(unit);
            (void)ClearUnitSlot(g_army, slot);
        }
    }
    (void)RemoveSortieRecord(unit);
    if (top == nullptr) return;
    UnitListEntry* list = top->unitEntries != nullptr ? top->unitEntries : OrganizeUnitEntries;
    const bool sortie = mode == 6 || mode == 7 || mode == 9;
    if (mode == 9) list = OrganizeUnitEntries;
    top->unitEntries = list;
    top->unitCount = static_cast<u8>(sortie ? BuildSortieUnitList(list) : BuildArmyUnitList(list));
    top->currentEntry = FindOrganizeEntry(list, top->unitCount, neighbour);
}

void OrganizeTop::AdmitUnit(UNIT_PARAM* unit, bool keepOut, const char* name) {
    if (unit == nullptr) return;
    OrganizeTop* top = OrganizeTopInstance;
    UNIT_PARAM* neighbour = top != nullptr ? OrganizeNeighbourOf(top->unitEntries, top->unitCount, unit) : nullptr;
    bool member = false;
    for (u32 i = 0; i < ArmyRosterSlots; ++i)
        member = member || (g_army.roster[i].inUse != 0 && &g_army.roster[i].param == unit);
    if (!keepOut && !member) {
        STORED_NAME given{};
        if (name != nullptr) {
            CopyUnitNameText(given.text, sizeof given.text, name);
            given.defaultNameId = unit->nameId;
        }
        const ARMY_UNIT_SLOT* added =
            AddMember(g_army, *unit, name != nullptr ? &given : nullptr, AddMemberTakeEquipment);
        nn::diag::LogVerbose(0, "kivo: organize: unit %u %s the army%s%s", unsigned(unit->unitId),
                             added != nullptr ? "joins" : "finds no room in", name != nullptr ? " as " : "",
                             name != nullptr ? given.text : "");
    }
    (void)RemoveSortieRecord(unit);
    if (top == nullptr) return;
    UnitListEntry* list = top->unitEntries != nullptr ? top->unitEntries : OrganizeUnitEntries;
    top->unitEntries = list;
    top->unitCount = static_cast<u8>(BuildSortieUnitList(list));
    top->currentEntry = FindOrganizeEntry(list, top->unitCount, neighbour);
    if (OrganizeUnitDetailInstance != nullptr) OrganizeUnitDetailInstance->SetEntries(list, top->unitCount);
}

OrganizeTop::~OrganizeTop() {
    if (flow.state != OrganizeTopFlow::Gone) Finish();
    // Windows not dropped by a close belong to the window tree, which deletes them with the rest.
    foundation = listBg = classBg = detailBg = nullptr;
    if (OrganizeUnitDetailInstance != nullptr && unitListParam != nullptr &&
        OrganizeUnitDetailInstance->unitList == unitListParam)
        OrganizeUnitDetailInstance->unitList = nullptr; // the strip may be gone with the tree already
    unitListParam = nullptr;
    SetMenuActiveBit(0, false);
    if (OrganizeTopInstance == this) OrganizeTopInstance = nullptr;
}

void OrganizeTop::OpenList() {
    // The cursor starts on the top's current unit.
    const int row = currentEntry != nullptr && unitEntries != nullptr ? int(currentEntry - unitEntries) : -1;
    OrganizeUnitList* list =
        OpenOrganizeUnitListWindow(unitEntries, unitCount, OrganizeMode,
                                   OrganizeMode == 0 || OrganizeMode == 10 ? ClassChangeAllowed() : false, row);
    nn::diag::LogVerbose(1, "kivo: organize: the unit list opens with %u units in mode %u", unsigned(unitCount),
                         unsigned(OrganizeMode));
    ShowUnitListHelp(list);
    OrganizeFade::Show(0);
    OrganizeFade::Create();
    if (list != nullptr)
        for (u32 i = 0; i < unitCount; ++i)
            nn::diag::LogVerbose(1, "kivo: organize: row %u: number %u, roster slot %d", unsigned(i),
                                 unsigned(unitEntries[i].number), int(unitEntries[i].rosterSlot));
}

void OrganizeTop::OpenDetail(bool fromTop) {
    const int index = currentEntry != nullptr && unitEntries != nullptr ? int(currentEntry - unitEntries) : -1;
    nn::diag::LogVerbose(1, "kivo: organize: the unit detail of row %d opens (flag %d)", index, fromTop ? 1 : 0);
    // Without memory for the screen the visit ends as a back to the list.
    if (OpenOrganizeUnitDetail(unitEntries, unitCount, fromTop) == nullptr) detailResult = 3;
}

void OrganizeTop::Run(OrganizeTopFlow::Action action) {
    if (action != OrganizeTopFlow::None && action != OrganizeTopFlow::Close) ShowBackground(flow.state);
    switch (action) {
    case OrganizeTopFlow::OpenList:
        OpenList();
        break;
    case OrganizeTopFlow::OpenDetail:
    case OrganizeTopFlow::ReopenDetail:
        OpenDetail(true);
        break;
    case OrganizeTopFlow::OpenClassList:
        OpenClassList();
        break;
    case OrganizeTopFlow::SwitchToSortie:
        MenuSystemButton::OpenFor(3, nullptr);
        OrganizeMode = 5;
        SetUnitListMode(5);
        unitCount = static_cast<u8>(BuildSortieUnitList(OrganizeUnitEntries));
        unitEntries = currentEntry = OrganizeUnitEntries;
        OpenDetail(false);
        break;
    case OrganizeTopFlow::SwitchToArmy:
        OrganizeMode = 9;
        MenuSystemButton::OpenFor(0, nullptr);
        SetUnitListMode(9);
        unitCount = static_cast<u8>(BuildArmyUnitList(OrganizeUnitEntries));
        unitEntries = currentEntry = OrganizeUnitEntries;
        OpenList();
        break;
    case OrganizeTopFlow::Close:
        CloseTop();
        break;
    default:
        break;
    }
}

namespace {

ClassListEntry* TopCurrentClass() {
    return OrganizeTopInstance != nullptr ? OrganizeTopInstance->currentClass : nullptr;
}

void SetTopCurrentClass(ClassListEntry* entry) {
    if (OrganizeTopInstance != nullptr) OrganizeTopInstance->currentClass = entry;
}

} // namespace

void OrganizeTop::OpenClassList() {
    if (classEntries == nullptr) {
        classEntries = currentClass = OrganizeClassEntries;
        classCount = static_cast<u8>(BuildClassListEntries(OrganizeClassEntries));
    }
    const ClassListOpenRecord record{classEntries, classCount, TopCurrentClass, SetTopCurrentClass, 0};
    if (OpenOrganizeClassListWindow(record) == nullptr) {
        flow.state = OrganizeTopFlow::List;
        OpenList();
    }
}

void OrganizeTop::ShowBackground(u8 screen) {
    ShowOrganizeWindow(listBg, screen == OrganizeTopFlow::List);
    ShowOrganizeWindow(foundation, screen == OrganizeTopFlow::List);
    ShowOrganizeWindow(classBg, screen == OrganizeTopFlow::ClassList);
    ShowOrganizeWindow(detailBg, screen == OrganizeTopFlow::Detail);
}

void OrganizeTop::DropWindows() {
    CloseOrganizeUnionName(true, true);
    OrganizeItemMenu::Destroy();
    OrganizeItemInfo::Destroy();
    for (Framework::MenuWindow** w : {&foundation, &listBg, &classBg, &detailBg}) {
        DropOrganizeWindow(*w);
        *w = nullptr;
    }
    if (unitListParam != nullptr) {
        // The detail screen outlives the top: it must not keep the strip.
        if (OrganizeUnitDetailInstance != nullptr && OrganizeUnitDetailInstance->unitList == unitListParam)
            OrganizeUnitDetailInstance->DetachUnitList();
        DropOrganizeWindow(unitListParam);
        unitListParam = nullptr;
    }
}

// Every way out: the close start and end as a hide runs them, then the teardown wait.
void OrganizeTop::CloseTop() {
    (void)Procedure(Framework::WindowMsg{Framework::WindowMsgId::CloseStarted, 0, 0, 0});
    (void)Procedure(Framework::WindowMsg{Framework::WindowMsgId::CloseFinished, 0, 0, 0});
}

void OrganizeTop::Finish() {
    MenuDataManager::ReleaseClassFace();
    OrganizeFade::CloseNow();
    flow.state = OrganizeTopFlow::Gone;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::RemoveFromWindowStack(Framework::g_menuSystem.modal, this, false);
    Framework::MenuWindow::SetEnable(this, false);
    flags |= Framework::MenuWindowFlags::ClosedForGood;
    if ((flags & Framework::MenuWindowFlags::Open) == 0) Framework::MenuWindow::RemoveClosedChildren(this);
}

void OrganizeTop::Step() {
    OrganizeUnitList* list = OrganizeUnitListInstance;
    // The screens change over only once the cover has finished moving.
    const bool changing = flow.state >= OrganizeTopFlow::List && flow.state <= OrganizeTopFlow::ClassList;
    if (changing && !OrganizeFade::IsFinished()) return;
    switch (flow.state) {
    case OrganizeTopFlow::EntryMessage:
        if (PollEntryMessage(g_entryMessage, 0)) {
            if (foundation != nullptr) Framework::MenuWindow::SetInputEnable(foundation, true);
            nn::diag::LogVerbose(0, "kivo: organize: the entry message is over");
            flow.state = OrganizeTopFlow::List;
        }
        break;
    case OrganizeTopFlow::List:
        if (list == nullptr) break;
        if (list->result == OrganizeUnitList::ResultChosen || list->result == OrganizeUnitList::ResultLeave) {
            const int row = list->cursorIndex;
            currentEntry =
                row >= 0 && row < unitCount ? &unitEntries[row] : FindOrganizeEntry(unitEntries, unitCount, nullptr);
        }
        if (list->result == OrganizeUnitList::ResultLeave) {
            OrganizeLastUnit = OrganizeMode == 8 || currentEntry == nullptr ? nullptr : currentEntry->unit;
        }
        if (list->result == OrganizeUnitList::ResultChosen && OrganizeMode == AuctionOrganizeMode) {
            OrganizeLastUnit = currentEntry != nullptr ? currentEntry->unit : nullptr;
            nn::diag::LogVerbose(0, "kivo: organize: unit %u is chosen for the auction",
                                 OrganizeLastUnit != nullptr ? unsigned(OrganizeLastUnit->unitId) : 0u);
        }
        if (list->result > OrganizeUnitList::ResultActive) {
            const u8 r = list->result;
            list->result = OrganizeUnitList::ResultNone;
            // Covered by the fade: the next screen comes up without the list under it.
            list->Hide();
            Run(flow.OnListResult(r, OrganizeMode));
        }
        break;
    case OrganizeTopFlow::ClassList:
        if (OrganizeClassList* classList = OrganizeClassListInstance;
            classList != nullptr && classList->result > OrganizeClassList::ResultOpen) {
            const u8 r = classList->result;
            nn::diag::LogVerbose(0, "kivo: organize: the class list ends with %u", unsigned(r));
            CloseOrganizeClassList();
            Run(flow.OnClassListResult(r));
        }
        break;
    case OrganizeTopFlow::Detail:
        if (detailResult == 0) detailResult = TakeOrganizeUnitDetailResult();
        if (detailResult != 0) {
            const u8 r = detailResult;
            detailResult = 0;
            Run(flow.OnDetailResult(r, unitCount));
        }
        break;
    case OrganizeTopFlow::Teardown:
        if (flow.StepTeardown(MenuDataManager::ClassFaceState())) {
            nn::diag::LogVerbose(1, "kivo: organize: the top is torn down (last unit %s)",
                                 OrganizeLastUnit != nullptr ? "kept" : "none");
            Finish();
        }
        break;
    default:
        break;
    }
}

u64 OrganizeTop::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        if (OrganizeMode == 0 && ClassChangeAllowed()) MenuDataManager::ReadClassFace();
        unitEntries = currentEntry = reinterpret_cast<UnitListEntry*>(static_cast<uintptr_t>(msg.param1));
        unitCount = static_cast<u8>(msg.param2);
        if (!DetailFirst(OrganizeMode)) {
            classEntries = currentClass = OrganizeClassEntries;
            classCount = static_cast<u8>(BuildClassListEntries(OrganizeClassEntries));
        }
        unitListParam = MenuUnitList::CreateDefault();
        OrganizeItemInfo::Create(0); // resident while the top lives; the screens show their entries in it
        foundation = CreateOrganizeFoundation();
        listBg = CreateOrganizeBG(OrganizeBG::List);
        classBg = CreateOrganizeBG(OrganizeBG::ClassList);
        detailBg = CreateOrganizeBG(OrganizeBG::Detail);
        SetPriority(TopPriority);
        flow.state = OrganizeTopFlow::Created;
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        break;
    }
    case Framework::WindowMsgId::OpenStarted:
        MenuSystemButton::OpenFor(GetOrganizeModeInfo(OrganizeMode).systemButtonMode, nullptr);
        // The screen comes in from black, over whatever the scene before left on the upper layer.
        StartScreenFade(1, 0, 1);
        StartScreenFade(0, OpenFadeFrames, 1);
        StartScreenFade(0, OpenFadeFrames, 0);
        if (unitListParam != nullptr) unitListParam->Open(0);
        Run(flow.Begin(OrganizeMode));
        // A message left for the army is told first; the list waits under it.
        if (OrganizeMode == 0 && ShowEntryMessage(g_entryMessage, 0)) {
            flow.state = OrganizeTopFlow::EntryMessage;
            if (foundation != nullptr) Framework::MenuWindow::SetInputEnable(foundation, false);
        }
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    case Framework::WindowMsgId::CloseStarted:
        MenuBlockFlags[15] |= 1u << 4;
        StartScreenFade(1, 0, 1);
        DropWindows();
        break;
    case Framework::WindowMsgId::OpenFinished:
        MenuBlockFlags[15] &= ~(1u << 4);
        break;
    case Framework::WindowMsgId::CloseFinished:
        if (OrganizeUnitListInstance != nullptr) MenuHelp::Release(OrganizeUnitListInstance);
        MenuSystemButton::Close(nullptr, false);
        flow.BeginTeardown();
        nn::diag::LogVerbose(1, "kivo: organize: the top closes; the teardown waits %d updates",
                             int(OrganizeTopFlow::TeardownUpdates));
        break;
    default:
        break;
    }
    return 0;
}

OrganizeTop* OpenOrganizeList(u8 mode) {
    if (OrganizeTopInstance != nullptr) return nullptr;
    OrganizeMode = mode;
    PrepareOrganize(OrganizeMode);
    SetUnitListMode(OrganizeMode);
    u32 count = 0;
    if (OrganizeMode == AuctionOrganizeMode) {
        // Every record of the candidate list, in roster order.
        for (u32 i = 0; i < UnitMarkerList::Capacity && count < UnitListEntries; ++i) {
            if (BuildUnitListEntry(&OrganizeUnitEntries[count], &g_unitMarkerList.entries[i], count) == 1) ++count;
        }
        std::stable_sort(OrganizeUnitEntries, OrganizeUnitEntries + count,
                         [](const UnitListEntry& a, const UnitListEntry& b) { return a.rosterSlot < b.rosterSlot; });
    } else if (OrganizeMode == 2 || OrganizeMode == 3 || (OrganizeMode >= 5 && OrganizeMode <= 7)) {
        count = BuildSortieUnitList(OrganizeUnitEntries);
    } else {
        count = BuildArmyUnitList(OrganizeUnitEntries);
    }
    return OpenOrganizeTop(OrganizeUnitEntries, count);
}

OrganizeTop* OpenOrganizeForSortie(u8 kind, UnitListEntry* entries, unsigned count) {
    if (OrganizeTopInstance != nullptr || entries == nullptr) return nullptr;
    OrganizeMode = kind;
    PrepareOrganize(OrganizeMode);
    SetUnitListMode(OrganizeMode);
    return OpenOrganizeTop(entries, count);
}

bool IsOrganizeClosed() {
    return OrganizeTopInstance == nullptr;
}

OrganizeTop* OpenOrganizeTop(UnitListEntry* entries, unsigned count) {
    SetMenuActiveBit(0, true);
    OrganizeTop* top = OrganizeTopInstance;
    if (top != nullptr) return top;
    top = Framework::NewMenuWindow<OrganizeTop>();
    if (top == nullptr) return nullptr;
    OrganizeTopInstance = top;
    if (count > UnitListEntries) count = UnitListEntries;
    const Framework::MenuWindowArg arg{1, static_cast<u64>(reinterpret_cast<uintptr_t>(entries)), count};
    top->Open(0, &arg);
    top->flags |= Framework::MenuWindowFlags::FromFactory;
    if (OrganizeLastUnit != nullptr) top->currentEntry = FindOrganizeEntry(entries, count, OrganizeLastUnit);
    nn::diag::LogVerbose(1, "kivo: organize: the top opens in mode %u over %u units", unsigned(OrganizeMode), count);
    (void)top->Procedure(Framework::WindowMsg{Framework::WindowMsgId::OpenStarted, 0, 0, 0});
    return top;
}

} // namespace Kivo::Application
