#include "kivo/application/menu/OrganizeUnitDetail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuUnitList.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeEquipSelectDialog.h"
#include "kivo/application/menu/OrganizeCharm.h"
#include "kivo/application/menu/OrganizeClassChange.h"
#include "kivo/application/menu/OrganizeItemMenu.h"
#include "kivo/application/menu/OrganizeStatusDisplayLists.h"
#include "kivo/application/menu/OrganizeStatusEquip.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeStatusParam.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitRules.h"
#include "koru/driver/SoundDriver.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/FormatText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeUnitDetail* OrganizeUnitDetailInstance = nullptr;

namespace {

constexpr const char* LayoutName = "mn_organize_unit_detail";
constexpr int WarningPart = 11, FacePart = 12, LocatorPart = 13;
constexpr u8 WarningPriority = 88, FacePriority = 87, LocatorPriority = 90, CommandPriority = 86;
constexpr i32 SeChangeUnit = 48;
constexpr i32 ItemUseNotice = 1013;
constexpr int CommandRowsShown = 8;
constexpr u32 HelpExplanationLine = 2;
constexpr f32 CommandRowHeight = 72;
constexpr u32 EntryFlagsKept = 0x10;
constexpr u32 PreviousUnitButton = 0x40, NextUnitButton = 0x80;
// The pointer's navigation rows: the plain mark, and the mark over a list's row.
constexpr i32 NavigationRowPlain = 10, NavigationRowList = 13;

bool PointerOver(Framework::MenuDrawObject* o) {
    if (o == nullptr || o->IsDummy()) return false;
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(false);
    return in.pointer.x >= r.x && in.pointer.y >= r.y && in.pointer.x < r.x + r.w && in.pointer.y < r.y + r.h;
}

using Row = UnitDetailCommandRow;
constexpr Row FullCommands[] = {{44, 1}, {45, 2}, {53, 3},  {46, 4}, {48, 6},  {49, 7},
                                {51, 8}, {47, 5}, {54, 11}, {52, 9}, {510, 15}};
constexpr Row DefaultCommands[] = {{87, 1}, {88, 2}, {93, 3}, {89, 4}, {90, 6}, {91, 7}, {510, 15}};
constexpr Row AdmitCommands[] = {{94, 12}, {87, 1}, {88, 2}, {93, 3}, {89, 4}, {90, 6}, {91, 7}};
constexpr Row ArmyCommands[] = {{95, 9}, {87, 1}, {88, 2}, {93, 3}, {89, 4}, {90, 6}, {91, 7}, {510, 15}};
constexpr Row ChooseCommands[] = {{97, 14}, {87, 1}, {88, 2}, {93, 3}, {89, 4}, {90, 6}, {91, 7}, {510, 15}};

struct CommandSet {
    const Row* rows;
    int count;
};

CommandSet CommandsOfMode(u8 mode) {
    switch (mode) {
    case 0:
    case 10:
        return {FullCommands, 11};
    case 5:
        return {AdmitCommands, 7};
    case 6:
    case 7:
        return {nullptr, 0};
    case 8:
        return {ChooseCommands, 8};
    case 9:
        return {ArmyCommands, 8};
    default:
        return {DefaultCommands, 7};
    }
}

Framework::MenuDrawObject* Find(Framework::MenuWindow* w, u32 hash) {
    return w->FindDrawObject(hash);
}

// Sub-layout `part` of the screen's layout, linked under the layer 0 root.
void Prepare(Framework::MenuWindowWrap* w, int part, u8 priority) {
    if (!w->LoadLayout(Framework::GetLayoutIdByName(LayoutName), part))
        nn::diag::LogVerbose(1, "kivo: unit detail: no part %d of %s", part, LayoutName);
    w->SetOpenAnimName("");
    w->SetCloseAnimName("");
    w->SetPriority(priority);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, w);
}

template <class T> T* MakeWindow() {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

// The name the army's lists show for the unit.
std::string UnitName(const UNIT_PARAM* unit) {
    return unit != nullptr ? UnitDisplayName(*unit) : std::string();
}

// Notices and questions go through the confirm window: a notice has the one answer "OK".
constexpr i32 ConfirmAnswered = 9, ConfirmClosed = 12;
constexpr i32 ReleaseQuestion = 2007, ReleaseChoice = 6006, ReleasedNotice = 1015, NoticeChoiceText = 6003;
constexpr i32 SeReleased = 41;
char g_noticeText[512];

// The confirm window reads as closed until its open has run: a window just asked counts as
// closed only once it has been seen open (or, should it never open, after a short wait).
u8 g_confirmSeen = 0;
u8 g_confirmWait = 0;
constexpr u8 ConfirmOpenWait = 30;
void ExpectConfirm() {
    g_confirmSeen = 0;
    g_confirmWait = 0;
}
bool ConfirmStillOpening(i32 state) {
    if (state != ConfirmClosed) g_confirmSeen = 1;
    if (g_confirmSeen != 0) return false;
    return ++g_confirmWait < ConfirmOpenWait;
}

const char* FormatWithName(i32 textId, const std::string& name) {
    Platform::FormatText(g_noticeText, sizeof g_noticeText, GetMenuText(textId), name.c_str());
    return g_noticeText;
}

void OpenNotice(const char* message) {
    ConfirmParam p = DefaultConfirmDescription();
    p.message = message;
    p.labels[0] = GetMenuText(NoticeChoiceText);
    p.cancelAllowed = 0;
    ExpectConfirm();
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(0, "kivo: unit detail: notice \"%s\"", message);
}

void OpenQuestion(const char* message) {
    ConfirmParam p = DefaultConfirmDescription();
    SetConfirmTexts(&p, message, 1, 60);
    ExpectConfirm();
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(0, "kivo: unit detail: question \"%s\"", message);
}

// A notice has closed once the confirm window is closed or gone; an answered one is closed here.
bool NoticeClosed() {
    if (g_confirmWindows.main == nullptr) return true;
    const i32 state = GetConfirmWindowState();
    if (ConfirmStillOpening(state)) return false;
    if (state == ConfirmAnswered) CloseConfirmWindow();
    return state == ConfirmClosed;
}

// A question's answer once the window has closed: its cursor (-1 cancelled); -2 while it runs.
i32 QuestionAnswer(i32& stored) {
    if (g_confirmWindows.main == nullptr) return stored;
    const i32 state = GetConfirmWindowState();
    if (ConfirmStillOpening(state)) return -2;
    if (state == ConfirmAnswered) {
        stored = GetConfirmWindowCursor();
        CloseConfirmWindow();
        return -2;
    }
    if (state != ConfirmClosed) return -2;
    nn::diag::LogVerbose(0, "kivo: unit detail: the question is answered %d", int(stored));
    return stored;
}

// The army's title text for a notice: the army's name record, or its default name.
std::string ArmyTitleText() {
    const ARMY_NAME_SHORT& n = g_army.firstName;
    if (n.text[0] != '\0') return std::string(n.text, strnlen(n.text, sizeof n.text));
    const char* fallback = GetDefaultUnitName(n.defaultNameId);
    return fallback != nullptr ? fallback : "";
}

} // namespace

void ShowHelpOrRelease(u32 value, const char* text, Framework::MenuWindow* owner) {
    if (text != nullptr)
        MenuHelp::SetText(owner, value, text, 255, false);
    else
        MenuHelp::Release(owner);
}

void OpenNoticeMessage(i32 id, const char* first, const char* second) {
    // Plain lines carry no argument slots and are shown as they stand.
    if (first == nullptr && second == nullptr) {
        OpenNotice(GetMenuText(id));
        return;
    }
    Platform::FormatText(g_noticeText, sizeof g_noticeText, GetMenuText(id), first != nullptr ? first : "",
                         second != nullptr ? second : "");
    OpenNotice(g_noticeText);
}

namespace {

// The question of three answers: the labels are the first, third and fourth of the choice texts.
constexpr i32 ThreeOptionTexts[3] = {6090, 6092, 6093};
void OpenThreeOptionConfirm(const char* message) {
    ConfirmParam p = DefaultConfirmDescription();
    SetConfirmTexts(&p, message, 1, 60);
    for (int i = 0; i < 3; ++i)
        p.labels[i] = GetMenuText(ThreeOptionTexts[i]);
    p.cancelGivesMinusOne = 1;
    ExpectConfirm();
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(0, "kivo: unit detail: question of three \"%s\"", message);
}

constexpr i32 SeAdmitted = 40;
constexpr i32 ChoiceQuestion = 2017, AdmitQuestion = 2016, AdmittedNotice = 1014, ArmyFullNotice = 1030,
              LeftNotice = 1016, ArmyChangedNotice = 1029;
constexpr int ArmyMemberLimit = 99;
constexpr int NameInputMode = 71;
constexpr i32 SePresentation = 59;
constexpr i32 PresentationWaitRow = 36, PresentationFadeRow = 37, PresentationConfirmRow = 38, PresentationEndRow6 = 39,
              PresentationEndRow7 = 40;
constexpr i32 PresentationHelp6 = 4060, PresentationHelp7 = 4061;

// The leader and units marked as unable to leave only answer with their line.
bool IsUnitLeaderLike(const UNIT_PARAM& unit) {
    constexpr u8 StaysFlag = 0x20;
    return (unit.flags & StaysFlag) != 0 || GetUnitId(unit) == 1;
}

} // namespace

int BuildUnitDetailCommands(u8 mode, bool releaseFlag, bool charmFlag,
                            UnitDetailCommandRow out[UnitDetailCommandCapacity]) {
    const CommandSet set = CommandsOfMode(mode);
    const bool keepsRelease = mode == 6 || mode == 7 || mode == 9 || releaseFlag;
    int n = 0;
    for (int i = 0; i < set.count && n < UnitDetailCommandCapacity; ++i) {
        const i32 c = set.rows[i].command;
        if (!keepsRelease && (c == UnitDetailCommand::ClassChange || c == UnitDetailCommand::Release)) continue;
        if (charmFlag && c == UnitDetailCommand::Charms) continue;
        out[n++] = set.rows[i];
    }
    return n;
}

i32 UnitDetailHelpText(i32 command, const UNIT_PARAM* unit, const char** argument) {
    if (argument != nullptr) *argument = nullptr;
    switch (command) {
    case UnitDetailCommand::ItemMenu:
        return 5080;
    case UnitDetailCommand::ClassChange:
        return unit != nullptr ? static_cast<i32>(CheckUnitUsable(unit)) : 0;
    case UnitDetailCommand::ItemUse: {
        if (unit == nullptr) return 0;
        const char* name = nullptr;
        const i32 text = static_cast<i32>(CheckAbility1147Action(unit, &name));
        if (argument != nullptr) *argument = name;
        return text;
    }
    case UnitDetailCommand::Charms:
        return 5114;
    default:
        return 0;
    }
}

int UnitDetailContextSet(u8 mode) {
    switch (mode) {
    case 0:
    case 10:
        return 0;
    case 5:
        return 2;
    case 6:
    case 7:
        return 5;
    case 8:
        return 4;
    case 9:
        return 3;
    default:
        return 1;
    }
}

std::vector<u8> BuildContextExclusions(u8 mode, bool releaseFlag, bool charmFlag) {
    std::vector<u8> out;
    if (mode != 6 && mode != 7 && mode != 9 && !releaseFlag) {
        out.push_back(UnitDetailCommand::ClassChange);
        out.push_back(UnitDetailCommand::Release);
    }
    if (charmFlag) out.push_back(UnitDetailCommand::Charms);
    return out;
}

int CountOwnedCharms() {
    constexpr u32 FirstCharm = 604, LastCharm = 731, CharmCategory = 38, CategoryByte = 2;
    const DataTable abilities = g_battleDataManager.abilityTable();
    int n = 0;
    for (u32 row = FirstCharm; row <= LastCharm; ++row)
        if (g_army.stock.spellCount[row] != 0 && abilities.RowOrFirst(row).U8(CategoryByte) == CharmCategory) ++n;
    return n;
}

OrganizeUnitDetailContextMenu::Set OrganizeUnitDetailContextMenu::CommandSet(int set) {
    static const std::map<int, Set> table = {
        {0, {FullCommands, 11}}, {1, {DefaultCommands, 7}}, {2, {AdmitCommands, 7}},
        {3, {ArmyCommands, 8}},  {4, {ChooseCommands, 8}},  {5, {nullptr, 0}},
    };
    const auto it = table.find(set);
    return it != table.end() ? it->second : Set{nullptr, 0};
}

bool OrganizeUnitDetailContextMenu::OnSelect(u16 value) {
    if (!onSelect) return false;
    onSelect(static_cast<u8>(value & 0xFF));
    StartClose(false);
    return true;
}

void OrganizeUnitDetailContextMenu::OnCancel() {
    StartClose(false);
}

bool OrganizeUnitDetailContextMenu::OpenForContext(int set, const std::vector<u8>& removed, i32 x, i32 y) {
    const Set rows = CommandSet(set);
    itemCount = 0;
    for (int i = 0; i < rows.count && itemCount < UnitDetailCommandCapacity; ++i) {
        const i32 c = rows.rows[i].command;
        if (std::find(removed.begin(), removed.end(), static_cast<u8>(c)) != removed.end()) continue;
        Framework::ContextMenuInfo& item = items[itemCount++];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, rows.rows[i].menuRow);
        item.value = static_cast<u16>(c);
        item.enabled = 1;
    }
    if (itemCount == 0) {
        nn::diag::LogVerbose(0, "kivo: unit detail: no context menu for set %d", set);
        return false;
    }
    commandSet = static_cast<u8>(set);
    busy = 0;
    Popup(items, static_cast<i16>(itemCount), x, y);
    return true;
}

u8 UnitDetailBackResult(u8 mode) {
    switch (mode) {
    case 5:
    case 6:
    case 7:
        return 0;
    case 3:
    case 4:
    case 10:
        return OrganizeUnitDetail::FinishedChosen;
    case 9:
        return OrganizeUnitDetail::FinishedArmy;
    default:
        return OrganizeUnitDetail::FinishedList;
    }
}

void CopyUnitNameText(char* text, std::size_t capacity, const char* name) {
    if (text == nullptr || capacity == 0) return;
    std::size_t n = name != nullptr ? std::strlen(name) : 0;
    if (n > capacity - 1) {
        n = capacity - 1;
        // A character's continuation bytes are 10xxxxxx: go back to its first byte.
        while (n > 0 && (static_cast<u8>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n != 0) std::memcpy(text, name, n);
    std::memset(text + n, 0, capacity - n);
}

int CountCountedMembers() {
    return static_cast<int>(CountArmyUnits(g_army, true));
}

ARMY_UNIT_SLOT* FindRosterSlotOf(const UNIT_PARAM* unit) {
    if (unit == nullptr) return nullptr;
    for (u32 i = 0; i < ArmyRosterSlots; ++i)
        if (g_army.roster[i].inUse != 0 && &g_army.roster[i].param == unit) return &g_army.roster[i];
    return nullptr;
}

u64 OrganizeStatusFace::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    Prepare(this, FacePart, FacePriority);
    face = Find(this, FacePane);
    width = height = 128;
    unit = nullptr;
    return 0;
}

void OrganizeStatusFace::SetUnit(const UNIT_PARAM* shown) {
    unit = shown;
    if (face == nullptr || face->IsDummy()) return;
    // The face is the common picture of the unit's graphic row's face label.
    const GraphicRow row = shown != nullptr ? g_battleDataManager.GetGraphicRow(shown->graphicId) : GraphicRow{};
    char name[64] = {};
    if (row.faceName != nullptr) std::snprintf(name, sizeof name, "%s", row.faceName);
    const bool found = name[0] != '\0' && Framework::SelectTextureByName(face->pane, name);
    face->SetVisible(found, true);
    nn::diag::LogVerbose(1, "kivo: unit detail: the face %s \"%s\"", found ? "shows" : "has no picture", name);
}

u64 OrganizeWarning::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        Prepare(this, WarningPart, WarningPriority);
        for (int i = 0; i < 3; ++i) {
            images[i] = Find(this, ImagePanes[i]);
            // The sortie team's own warning keeps the layout's words.
            if (GetUnitListMode() != 6) (void)Framework::SelectTextureByName(images[i]->pane, "org_word_desertion!");
        }
        toggle = 0;
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

void OrganizeWarning::Step() {
    toggle ^= 1;
    if (toggle == 0) return;
    for (Framework::MenuDrawObject* image : images) {
        if (image == nullptr || image->IsDummy()) continue;
        const f32 x = image->GetLocalPosition().x;
        const f32 w = image->GetPaneRect(false).w;
        image->SetPositionXRaw(x + w > 0 ? x - 1 : x + 3 * w);
    }
}

void OrganizePopupWindowLocator::Prepare() {
    Kivo::Application::Prepare(this, LocatorPart, LocatorPriority);
    for (int i = 0; i < 7; ++i)
        locators[i] = Find(this, LocatorPanes[i]);
    flags &= ~Framework::MenuWindowFlags::Enabled;
}

OrganizeMenuCommand* OrganizeMenuCommand::Create(Framework::MenuWindow* owner) {
    auto* m = Framework::NewMenuWindow<OrganizeMenuCommand>();
    if (m == nullptr) return nullptr;
    m->ownerWindow = owner;
    const Framework::MenuWindowArg create{Framework::WindowMsgId::Create, 0, 0};
    m->MenuWindowWrap::Open(0, &create);
    // Its rows are layout buttons that take pointer decides: the layout must see the pointer.
    m->flags |= Framework::MenuWindowFlags::FromFactory | Framework::MenuWindowFlags::LayoutPointer;
    return m;
}

void OrganizeMenuCommand::FocusJumpOut() {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
}

void OrganizeMenuCommand::FocusJumpIn(const FocusJumpInfo&, UNIT_PARAM*) {
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    UpdateCursorHighlight();
}

bool OrganizeMenuCommand::CanFocusJump() const {
    return live != 0;
}

void OrganizeUnitDetail::OnFocusJump(const FocusJumpInfo& target, const FocusJumpRequest& request) {
    if (request.participant != 0) {
        if (target.participant == 0) FocusBackToCommand(true);
        return;
    }
    state = 2;
    nn::diag::LogVerbose(1, "kivo: unit detail: the focus leaves the commands for list %d", int(target.participant));
}

bool OrganizeUnitDetail::DialogOpen() const {
    return (equipSelect != nullptr && !equipSelect->IsClosed()) || (charm != nullptr && charm->opened == 1) ||
           (classChange != nullptr && classChange->opened == 1) || OrganizeItemMenu::IsOpen();
}

void OrganizeUnitDetail::CloseDialogsFor(i32) {}

bool OrganizeUnitDetail::SelectUnitForAction(UNIT_PARAM* unit, bool showMessage, bool special) {
    if (unit == nullptr || (unit->flags & 0x20) == 0 || IsFlag1181Set()) return false;
    targetUnit = unit;
    if (showMessage) {
        const std::string name = UnitName(unit);
        ShowMessageAtLocator(static_cast<i32>(GetUnitSelectTextId(unit, special)), name.c_str());
    }
    if (mediator != nullptr) mediator->RefreshItemInfo();
    phase = WaitingTakeOver;
    return true;
}

void OrganizeUnitDetail::ShowMessageAtLocator(i32 id, const char* name) {
    if (id < 0) id = static_cast<i32>(GetUnitSelectTextId(targetUnit, false));
    // The notice stands where the screen's first locator is.
    const ConfirmParam standard = DefaultConfirmDescription();
    i16 x = standard.x, y = standard.y;
    if (locator != nullptr && locator->locators[0] != nullptr && !locator->locators[0]->IsDummy()) {
        const Framework::MenuVec2 at = locator->locators[0]->GetLocalPosition();
        x = static_cast<i16>(at.x);
        y = static_cast<i16>(at.y);
    }
    OpenUnitNotice(id, name, x, y, 9, true);
}

bool OpenUnitNotice(i32 id, const char* name, i16 x, i16 y, i32, bool) {
    // One notice at a time.
    if (g_confirmWindows.main != nullptr && GetConfirmWindowState() != ConfirmClosed) return false;
    const char* text = FormatWithName(id, name != nullptr ? name : "");
    ConfirmParam p = DefaultConfirmDescription();
    p.message = text;
    p.labels[0] = GetMenuText(NoticeChoiceText);
    p.cancelAllowed = 0;
    p.x = x;
    p.y = y;
    ExpectConfirm();
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(0, "kivo: unit detail: notice at locator 0 \"%s\"", text);
    return true;
}

void OrganizeUnitDetail::OnSelectHelpOpen() {
    warningHeldByHelp = 0;
    if (warning != nullptr && (warning->flags & Framework::MenuWindowFlags::Active) != 0) {
        warningHeldByHelp = 1;
        warning->flags &= ~Framework::MenuWindowFlags::Active;
    }
}

void OrganizeUnitDetail::OnSelectHelpClose() {
    if (warningHeldByHelp != 0 && warning != nullptr) warning->flags |= Framework::MenuWindowFlags::Active;
    warningHeldByHelp = 0;
    redrawCountdown = 1;
}

void OrganizeUnitDetail::SetListeners(bool on) {
    if (mediator == nullptr || (listenersSet != 0) == on) return;
    listenersSet = on ? 1 : 0;
    MenuSelectHelp* help = MenuSelectHelp::Current();
    if (on) {
        MenuSystemButton::AddOwner(mediator.get());
        if (help != nullptr) help->AddListener(mediator.get());
    } else {
        MenuSystemButton::RemoveOwner(mediator.get());
        if (help != nullptr) help->RemoveListener(mediator.get());
    }
}

void OrganizeUnitDetail::FocusBackToCommand(bool highlight) {
    if (command == nullptr) return;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), command);
    if (highlight) command->UpdateCursorHighlight();
}

OrganizeUnitDetail::~OrganizeUnitDetail() {
    ReleaseAll();
}

void OrganizeUnitDetail::CopyEntries(const UnitListEntry* from, u32 count) {
    // The list holds 105 units at most; a larger count reads no further.
    entryCount = static_cast<u8>(std::min<u32>(count, UnitDetailEntryCapacity));
    std::fill(std::begin(entries), std::end(entries), UnitListEntry{});
    for (u32 i = 0; from != nullptr && i < entryCount; ++i) {
        UnitListEntry& e = entries[i];
        e.unit = from[i].unit;
        e.index = from[i].index;
        e.rosterSlot = from[i].rosterSlot;
        e.flags = static_cast<u16>(from[i].flags & EntryFlagsKept);
        e.battleSlot = from[i].battleSlot;
        e.spareHalf = from[i].spareHalf;
        e.mark = from[i].mark;
        e.number = 0;
    }
}

UNIT_PARAM* OrganizeUnitDetail::CurrentUnit() const {
    if (cursor < 0 || cursor >= entryCount) return nullptr;
    return entries[cursor].unit;
}

void OrganizeUnitDetail::CreateCommandWindow() {
    const FlagStore flags = GameFlagWorkStore();
    commandCount = BuildUnitDetailCommands(mode, GetVariable(flags, UnitDetailReleaseFlag) != 0,
                                           GetVariable(flags, UnitDetailCharmFlag) != 0, commandRows);
    for (int i = 0; i < commandCount; ++i) {
        Framework::ContextMenuInfo& item = commandItems[i];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, commandRows[i].menuRow);
        MenuCommandRow r;
        if (GetMenuCommandRow(commandRows[i].menuRow, r)) item.SetIconName(GetIconPartsName(r.iconRow));
        item.value = static_cast<u16>(commandRows[i].command);
        item.enabled = 1;
    }
    if (command == nullptr) command = OrganizeMenuCommand::Create(this);
    if (command == nullptr) return;
    command->jumps = &focusJump;
    focusJump.participants[0] = command;
    focusJump.observer = this;
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, command);
    command->SetPriority(CommandPriority);
}

void PreviousUnitCallback(int code) {
    if (OrganizeUnitDetailInstance != nullptr) {
        OrganizeUnitDetailInstance->SelectPreviousUnit(code);
    }
}

void NextUnitCallback(int code) {
    if (OrganizeUnitDetailInstance != nullptr) {
        OrganizeUnitDetailInstance->SelectNextUnit(code);
    }
}

void OrganizeUnitDetail::CreateSubWindows() {
    CreateCommandWindow();
    locator = MakeWindow<OrganizePopupWindowLocator>();
    if (locator != nullptr) locator->Prepare();
    buffCardList = CreateBuffCardList(mediator.get(), &focusJump);
    armsSkillList = CreateArmsSkillList(mediator.get(), &focusJump);
    conditionList = CreateConditionList(mediator.get(), &focusJump);
    for (int i = 0; i < 3; ++i) {
        OrganizeStatusListBase* list = DisplayList(i);
        if (list == nullptr) continue;
        list->previousUnit = &PreviousUnitCallback;
        list->nextUnit = &NextUnitCallback;
        focusJump.participants[list->panelNumber] = dynamic_cast<IOrganizeFocusJump*>(list);
        ShowOrganizeWindow(list, false);
    }
    // The equipment lists in the screen's order: arms, items, magic, skills, finishers.
    for (EquipKind k : {EquipKind::Arms, EquipKind::Item, EquipKind::Magic, EquipKind::Skill, EquipKind::Finisher}) {
        OrganizeStatusEquipBase* list = CreateEquipStatusList(k, mediator.get(), &focusJump);
        equipLists[static_cast<int>(k)] = list;
        if (list == nullptr) {
            continue;
        }
        list->previousUnit = &PreviousUnitCallback;
        list->nextUnit = &NextUnitCallback;
        focusJump.participants[list->panelNumber] = list;
        ShowOrganizeWindow(list, false);
    }
    variousInfo = MakeWindow<OrganizeStatusVariousInfo>();
    ShowOrganizeWindow(variousInfo, false);
    paramPanel = MakeWindow<OrganizeStatusParam>();
    ShowOrganizeWindow(paramPanel, false);
    ShowOrganizeWindow(variousInfo, false);
    warning = MakeWindow<OrganizeWarning>();
    // The ticker steps on its own updates.
    if (warning != nullptr) warning->flags |= Framework::MenuWindowFlags::UpdateEachFrame;
    faceWindow = MakeWindow<OrganizeStatusFace>();
    for (Framework::MenuWindow* w :
         {static_cast<Framework::MenuWindow*>(warning), static_cast<Framework::MenuWindow*>(faceWindow)})
        ShowOrganizeWindow(w, false);
    highlightFilter = MakeWindow<OrganizeHighlightFilter>();
    if (highlightFilter != nullptr) {
        highlightFilter->Setup();
    }
    charm = MakeWindow<OrganizeCharm>();
    if (charm != nullptr) {
        charm->mediator = mediator.get();
        charm->paramPanel = paramPanel;
        charm->infoPanel = variousInfo;
    }
    classChange = MakeWindow<OrganizeClassChange>();
    if (classChange != nullptr) {
        classChange->mediator = mediator.get();
        classChange->variousInfo = variousInfo;
    }
    // Made once for the screen and kept hidden until a slot is decided.
    equipSelect = MakeWindow<OrganizeEquipSelectDialog>();
    if (equipSelect != nullptr) {
        equipSelect->mediator = mediator.get();
    }
}

OrganizeStatusListBase* OrganizeUnitDetail::DisplayList(int i) const {
    switch (i) {
    case 0:
        return buffCardList;
    case 1:
        return armsSkillList;
    case 2:
        return conditionList;
    default:
        return nullptr;
    }
}

OrganizeStatusListBase* OrganizeUnitDetail::StatusList(int panel) const {
    if (panel < 1 || panel >= FocusJumpParticipants) {
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        OrganizeStatusListBase* list = DisplayList(i);
        if (list != nullptr && list->panelNumber == panel) return list;
    }
    for (OrganizeStatusEquipBase* list : equipLists) {
        if (list != nullptr && list->panelNumber == panel) {
            return list;
        }
    }
    return nullptr;
}

void OrganizeUnitDetail::FocusIntoList(int panel, UNIT_PARAM* unit) {
    OrganizeStatusListBase* list = StatusList(panel);
    if (list == nullptr) {
        return;
    }
    if (command != nullptr) {
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
    }
    list->FocusJumpIn(FocusJumpInfo{panel, -1}, unit);
}

void OrganizeUnitDetail::CloseListHighlights() {
    for (int panel = 1; panel < FocusJumpParticipants; ++panel) {
        OrganizeStatusListBase* list = StatusList(panel);
        if (list != nullptr && !list->HighlightAtEnd()) {
            list->HideHighlightFrame(false);
        }
    }
}

void OrganizeUnitDetail::ResyncListHighlights() {
    // The pad's list in focus keeps its frame and plate; the pointer keeps the list under it.
    const bool pointer = Framework::GetInputSource() == Framework::InputSourcePointer;
    int kept = 0;
    for (OrganizeStatusEquipBase* list : equipLists) {
        if (list == nullptr) continue;
        const bool keeps = pointer ? list->HitTestItems() : list->active != 0;
        kept += keeps ? 1 : 0;
        if (keeps && !pointer) {
            list->ShowHighlightFrame();
            list->UpdateNamePlate();
        } else if (!keeps) {
            list->HideHighlightFrame(false);
            list->ClosePopupAtCursor(false);
        }
    }
    nn::diag::LogVerbose(1, "kivo: unit detail: the lists follow the cursor again (%d keep their frame)", kept);
}

void OrganizeUnitDetail::CloseListPopups() {
    for (int panel = 1; panel < FocusJumpParticipants; ++panel) {
        if (OrganizeStatusListBase* list = StatusList(panel)) {
            list->ClosePopupAtCursor(false);
        }
    }
}

void OrganizeUnitDetail::OnCreate(const CreateParam* param) {
    mediator = std::make_unique<OrganizeUnitDetailMenuMediator>(this);
    helpShown = 0;
    mode = GetUnitListMode();
    CopyEntries(param != nullptr ? param->entries : nullptr, param != nullptr ? param->count : 0);
    phase = Created;
    state = 1;
    stateDetail = -1;
    CreateSubWindows();
    SetOpenAnimName("");
    SetCloseAnimName("");
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, this);
}

void OrganizeUnitDetail::RefreshForUnit(UNIT_PARAM* unit) {
    if (unit != nullptr) {
        // The class change needs a unit that may change; the charms a charm in stock.
        const bool mayChange = CheckUnitUsable(unit) == 0;
        const bool charms = CountOwnedCharms() != 0;
        bool changed = false;
        for (int i = 0; i < commandCount; ++i) {
            const i32 c = commandRows[i].command;
            if (c != UnitDetailCommand::ClassChange && c != UnitDetailCommand::Charms) continue;
            const u8 enabled = (c == UnitDetailCommand::ClassChange ? mayChange : charms) ? 1 : 0;
            changed = changed || commandItems[i].enabled != enabled;
            commandItems[i].enabled = enabled;
        }
        if (changed && command != nullptr && command->live != 0) command->RebuildList();
    }
    if (unit != lastShownUnit) {
        MarkShownArtsKnown();
        lastShownUnit = unit;
    }
    focusJump.SetUnit(unit);
    if (faceWindow != nullptr) faceWindow->SetUnit(unit);
    if (paramPanel != nullptr && unit != nullptr) {
        // Both blocks hold the unit: nothing differs until a change is looked at.
        paramPanel->showChanges = 0;
        paramPanel->FillBlock(*unit, 1);
        paramPanel->SetUnit(unit, 0);
    }
    // The organize top's entry of the unit (its first when the unit is not listed) carries the
    // sprite and the buff cards.
    UnitListEntry* topEntry = OrganizeTopInstance != nullptr ? FindOrganizeEntry(OrganizeTopInstance->unitEntries,
                                                                                 OrganizeTopInstance->unitCount, unit)
                                                             : nullptr;
    if (variousInfo != nullptr) {
        const bool listed = cursor >= 0 && cursor < entryCount && entries[cursor].unit == unit;
        variousInfo->SetUnit(unit, topEntry != nullptr ? topEntry : (listed ? &entries[cursor] : nullptr),
                             listed ? cursor + 1 : 0);
    }
    if (buffCardList != nullptr) {
        const bool listed = cursor >= 0 && cursor < entryCount && entries[cursor].unit == unit;
        buffCardList->SetCards(topEntry != nullptr ? topEntry : (listed ? &entries[cursor] : nullptr));
    }
    if (armsSkillList != nullptr) armsSkillList->Refresh(unit);
    if (conditionList != nullptr) conditionList->SetUnit(unit);
    for (OrganizeStatusEquipBase* list : equipLists) {
        if (list != nullptr) {
            list->SetUnit(unit);
        }
    }
    redrawCountdown = 10;
    const int roster =
        cursor >= 0 && cursor < entryCount && entries[cursor].unit == unit ? entries[cursor].rosterSlot : -1;
    nn::diag::LogVerbose(1, "kivo: unit detail: shows \"%s\" (roster slot %d, entry %d of %u)", UnitName(unit).c_str(),
                         roster, int(cursor), unsigned(entryCount));
}

void OrganizeUnitDetail::Reopen(bool withDeployConfirm) {
    UNIT_PARAM* unit = CurrentUnit();
    if (mode == 6 || mode == 7) {
        // One unit, modal, over the scene of its leaving.
        state = 1;
        stateDetail = UnitDetailCommand::Release;
        StartPresentationEffect();
        ShowOrganizeWindow(faceWindow, true);
        if (warning != nullptr) warning->flags |= 0x2000;
        ShowOrganizeWindow(warning, true);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        SetMenuHelpFor(0, GetMenuText(mode == 6 ? PresentationHelp6 : PresentationHelp7, 1), this);
        presentationState = 0;
        presentationCounter = 0;
        skipRequested = 0;
        returnCode = 1;
        currentTab = UnitDetailCommand::Release;
        RefreshForUnit(unit);
        AttachUnitList(unit);
        phase = Presenting;
        nn::diag::LogVerbose(0, "kivo: unit detail: opens in list mode %u for the presentation of \"%s\"",
                             unsigned(mode), UnitName(unit).c_str());
        return;
    }
    RefreshForUnit(unit);
    ShowOrganizeWindow(faceWindow, true);
    ShowOrganizeWindow(warning, true);
    ShowOrganizeWindow(paramPanel, true);
    ShowOrganizeWindow(variousInfo, true);
    for (OrganizeStatusEquipBase* list : equipLists)
        ShowOrganizeWindow(list, true);
    for (int i = 0; i < 3; ++i)
        ShowOrganizeWindow(DisplayList(i), true);
    currentTab = mode == 5 ? UnitDetailCommand::Admit : 1;
    AttachUnitList(unit);
    // The sortie group's unit is announced first; its commands open once the notice has closed.
    if (mode == 5 && withDeployConfirm) {
        OpenNoticeMessage(ArmyChangedNotice, UnitName(unit).c_str(), nullptr);
        phase = WaitingNotice;
        return;
    }
    RestoreTabList(false);
    MenuSystemButton::SetHidden(true);
    if (command == nullptr || commandCount == 0) return;
    state = 1;
    stateDetail = mode == 5 ? UnitDetailCommand::Admit : 1;
    nn::diag::LogVerbose(1, "kivo: unit detail: opens in list mode %u with %d commands, the first %d", unsigned(mode),
                         commandCount, commandRows[0].command);
}

void OrganizeUnitDetail::RestoreTabList(bool quiet) {
    if (command == nullptr || commandCount == 0) return;
    // In list mode 5 a command window that holds the release is made again without it.
    if (mode == 5) {
        bool holdsRelease = false;
        for (int i = 0; i < commandCount; ++i)
            holdsRelease = holdsRelease || commandRows[i].command == UnitDetailCommand::Release;
        if (holdsRelease) CreateCommandWindow();
    }
    constexpr u32 ListInputBits = 0x3;
    if (command->table != nullptr) command->table->flags |= ListInputBits;
    // The lists take the pointer again with the commands.
    command->flags |= Framework::MenuWindowFlags::AcceptsInput;
    for (OrganizeStatusEquipBase* list : equipLists)
        if (list != nullptr) list->flags |= Framework::MenuWindowFlags::AcceptsInput;
    if (command->live == 0) {
        MenuCommandOpenInfo info;
        info.styleFlags = MenuCommand::DefaultStyle;
        info.owner = this;
        info.rows = commandItems;
        info.rowCount = static_cast<u16>(commandCount);
        // The command layout shows eight rows; more scroll.
        info.displayedRows = static_cast<u16>(commandCount);
        // Every command shows: past eight rows the list starts higher, so the last stays above
        // the help line.
        if (command->list != nullptr && !command->list->IsDummy()) {
            if (commandListY < 0) {
                commandListY = command->list->GetLocalPosition().y;
                commandTableY = command->table != nullptr && command->table->listWindow != nullptr
                                    ? command->table->listWindow->y
                                    : 0;
            }
            const f32 lift = static_cast<f32>(std::max(0, commandCount - CommandRowsShown)) * CommandRowHeight;
            command->list->SetPositionYRaw(commandListY - lift);
            // The cursor follows the list table's window.
            if (command->table != nullptr && command->table->listWindow != nullptr)
                command->table->listWindow->y = commandTableY - lift;
        }
        command->OpenWithParam(info, false);
    } else {
        // The rows may have changed since the window last opened.
        command->info.rows = commandItems;
        command->info.rowCount = static_cast<u16>(commandCount);
        command->Open(quiet, false);
    }
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), command);
    command->UpdateCursorHighlight();
    returnCode = 1;
}

void OrganizeUnitDetail::AttachUnitList(UNIT_PARAM* unit) {
    OrganizeTop* top = OrganizeTopInstance;
    unitList = mode != 5 && top != nullptr ? top->unitListParam : nullptr;
    if (unitList == nullptr || unitList->list == nullptr) return;
    MenuUnitListParam* strip = unitList->list;
    strip->listener = mediator.get();
    // The presentation shows its one unit.
    const int count = mode == 6 || mode == 7 ? std::min<int>(1, entryCount) : entryCount;
    unitList->SetEntries(entries, count, true);
    unitList->OpenParamWindow(mode == 2 || mode == 3 ? MenuUnitListParam::TypeSortieGroup
                                                     : MenuUnitListParam::TypeArmy);
    strip->ShowUnit(unit);
    nn::diag::LogVerbose(1, "kivo: unit detail: the unit strip shows %d units in type %u, the cursor on item %d%s",
                         count, unsigned(strip->type), int(strip->selected),
                         strip->notFound != 0 ? " (not found)" : "");
}

void OrganizeUnitDetail::SetListsPointerInputForEquip(int kind, bool on) {
    if (kind < 0 || kind > 4) return;
    // The arms dialog covers the other equipment lists; the others' dialogs cover the arms.
    int changed = 0;
    for (int k = 0; k < 5; ++k) {
        OrganizeStatusEquipBase* list = equipLists[k];
        if (list == nullptr || (kind == 0 ? k == 0 : k != 0)) continue;
        if (on) {
            list->flags |= Framework::MenuWindowFlags::AcceptsInput;
        } else {
            list->flags &= ~Framework::MenuWindowFlags::AcceptsInput;
            list->ResetLayoutPointerInput();
        }
        ++changed;
    }
    nn::diag::LogVerbose(1, "kivo: unit detail: %d lists beside the dialog of kind %d %s the pointer", changed, kind,
                         on ? "take" : "lose");
}

void OrganizeUnitDetail::MarkShownArtsKnown() {
    UNIT_PARAM* unit = lastShownUnit;
    lastShownUnit = nullptr;
    // A unit that has left the army has no roster record to mark.
    if (unit == nullptr || MarkUnitArtsKnown(unit) == nullptr) return;
    int arts = 0;
    for (const i16 art : unit->heldArts)
        arts += art > 0 ? 1 : 0;
    nn::diag::LogVerbose(1, "kivo: organize: the arts of \"%s\" are known (%d held)", UnitName(unit).c_str(), arts);
}

void OrganizeUnitDetail::DetachUnitList() {
    if (unitList != nullptr && unitList->list != nullptr) {
        if (unitList->list->listener == mediator.get()) unitList->list->listener = nullptr;
        unitList->SetEntries(nullptr, 0, false);
    }
    unitList = nullptr;
}

void OrganizeUnitDetail::OpenContextMenuAt(i32 x, i32 y) {
    if (contextMenu != nullptr) return;
    auto* menu = Framework::NewMenuWindow<OrganizeUnitDetailContextMenu>();
    if (menu == nullptr) return;
    menu->Open(0, nullptr);
    // Its rows are layout buttons: the layout has to see the pointer for a click to choose one.
    menu->flags |= Framework::MenuWindowFlags::FromFactory | Framework::MenuWindowFlags::LayoutPointer;
    // The choice acts once the menu has gone, so a question it opens stays in front.
    menu->onSelect = [this](u8 id) { pendingContextChoice = static_cast<i16>(id); };
    menu->onClosed = [this] {
        if (contextMenu != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, contextMenu);
        contextMenu = nullptr;
        const i16 id = pendingContextChoice;
        pendingContextChoice = -1;
        if (id >= 0) OnContextMenuSelect(static_cast<u8>(id));
    };
    const FlagStore flags = GameFlagWorkStore();
    const std::vector<u8> removed = BuildContextExclusions(mode, GetVariable(flags, UnitDetailReleaseFlag) != 0,
                                                           GetVariable(flags, UnitDetailCharmFlag) != 0);
    contextMenu = menu;
    Framework::PushModalWindow(Framework::g_menuSystem.modal, menu);
    if (!menu->OpenForContext(UnitDetailContextSet(mode), removed, x, y)) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
        (void)Framework::MenuWindow::Close(menu);
        contextMenu = nullptr;
        return;
    }
    nn::diag::LogVerbose(0, "kivo: unit detail: the context menu opens with set %d, %d commands", int(menu->commandSet),
                         menu->itemCount);
}

void OrganizeUnitDetail::OnContextMenuSelect(u8 id) {
    nn::diag::LogVerbose(0, "kivo: unit detail: the context menu chooses %u", unsigned(id));
    CloseDialogsFor(0);
    if (id == UnitDetailCommand::Choose) {
        if (mediator != nullptr) mediator->ChooseCurrentUnit();
        return;
    }
    OnCommandDecide(id);
}

void OrganizeUnitDetail::OnOpen() {
    SetListeners(true);
    phase = Running;
    finishing = 0;
    OrganizeFade::Show(0);
    // The open completes with the fade-in: the screen then takes every frame's input.
    awaitingFade = 1;
    Reopen(true);
}

void OrganizeUnitDetail::CloseSubWindows() {
    ShowOrganizeWindow(faceWindow, false);
    ShowOrganizeWindow(paramPanel, false);
    ShowOrganizeWindow(variousInfo, false);
    ShowOrganizeWindow(warning, false);
    for (int panel = 1; panel < FocusJumpParticipants; ++panel) {
        OrganizeStatusListBase* list = StatusList(panel);
        if (list == nullptr) continue;
        if (list->active != 0) list->FocusJumpOut();
        ShowOrganizeWindow(list, false);
    }
    if (highlightFilter != nullptr) Framework::MenuWindow::SetEnable(highlightFilter, false);
    if (equipSelect != nullptr && !equipSelect->IsClosed()) equipSelect->Close(true, false);
    if (charm != nullptr && charm->opened == 1) {
        charm->opened = 2;
        ShowOrganizeWindow(charm, false);
    }
    if (classChange != nullptr && classChange->opened == 1) {
        classChange->opened = 0;
        ShowOrganizeWindow(classChange, false);
    }
    if (command != nullptr) {
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
        if (command->live != 0) command->CloseCommand(-1, true, true);
    }
    // The strip goes with the screen; the organize top keeps it for the next visit.
    if (unitList != nullptr) unitList->Close();
}

void OrganizeUnitDetail::OnClose() {
    awaitingFade = 0;
    Framework::RemoveInputWindow(this);
    inputList = 0;
    SetListeners(false);
    MarkShownArtsKnown();
    CloseSubWindows();
}

void OrganizeUnitDetail::ReleaseAll() {
    DetachUnitList();
    SetListeners(false);
    CloseSubWindows();
    // The sub-windows belong to the window tree, which deletes them with the rest.
    faceWindow = nullptr;
    paramPanel = nullptr;
    variousInfo = nullptr;
    warning = nullptr;
    locator = nullptr;
    for (OrganizeStatusEquipBase*& list : equipLists)
        list = nullptr;
    buffCardList = nullptr;
    armsSkillList = nullptr;
    conditionList = nullptr;
    if (charm != nullptr) {
        charm->mediator = nullptr;
        charm->paramPanel = nullptr;
        charm->infoPanel = nullptr;
    }
    charm = nullptr;
    if (classChange != nullptr) {
        classChange->mediator = nullptr;
        classChange->variousInfo = nullptr;
    }
    classChange = nullptr;
    highlightFilter = nullptr;
    if (equipSelect != nullptr) equipSelect->mediator = nullptr;
    equipSelect = nullptr;
    if (contextMenu != nullptr) {
        contextMenu->onSelect = nullptr;
        contextMenu->onClosed = nullptr;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, contextMenu);
        contextMenu = nullptr;
    }
    if (command != nullptr) command->ForgetRows();
    command = nullptr;
    for (IOrganizeFocusJump*& p : focusJump.participants)
        p = nullptr;
    if (OrganizeUnitDetailInstance == this) OrganizeUnitDetailInstance = nullptr;
}

void OrganizeUnitDetail::Finish(i32 result, bool fade, bool notify) {
    if (fade && result != phase) OrganizeFade::Hide(0);
    flags &= ~Framework::MenuWindowFlags::AcceptsInput;
    state = -1;
    phase = static_cast<i8>(result);
    if (notify && command != nullptr) finishing = 1;
    nn::diag::LogVerbose(1, "kivo: unit detail: finishes with %d", int(result));
}

bool OrganizeUnitDetail::Back(bool notify) {
    helpShown = 0;
    const u8 result = UnitDetailBackResult(mode);
    if (result == 0) return true;
    if (result == FinishedChosen) OrganizeLastUnit = CurrentUnit();
    Finish(result, true, notify);
    return true;
}

bool OrganizeUnitDetail::CanGoBack() const {
    if (mode >= 5 && mode <= 7) return false;
    // A cancel over a list's row is the list's; an open dialog closes first.
    if (mode == 0 || mode == 10)
        for (OrganizeStatusEquipBase* list : equipLists)
            if (list != nullptr && (list->flags & Framework::MenuWindowFlags::AcceptsInput) != 0 &&
                Framework::GetInputSource() == Framework::InputSourcePointer && list->HitTestItems())
                return false;
    return !DialogOpen();
}

void OrganizeUnitDetail::NoteCancelTaken() {
    cancelTaken = 1;
    cancelTakenFrame = Framework::g_menuSystem.currentFrame;
}

void OrganizeUnitDetail::OnInput() {
    // The presentation only looks for its skip (in the update); the name entry keeps the input.
    if (phase != Running || flowState != 0) return;
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    if (in == nullptr) return;
    const bool pointer = in->source == Framework::InputSourcePointer;
    touchInput = pointer ? 1 : 0;
    const bool taken = cancelTaken != 0 && cancelTakenFrame == Framework::g_menuSystem.currentFrame;
    cancelTaken = 0;
    if ((in->trigger & Framework::MenuButton::Cancel) == 0 || finishing != 0) return;
    if (taken) {
        nn::diag::LogVerbose(0, "kivo: unit detail: the cancel was taken before the screen saw it");
        return;
    }
    if (CanGoBack()) {
        nn::diag::LogVerbose(0, "kivo: unit detail: the screen's own cancel goes back");
        (void)Back(true);
        return;
    }
    // A pointer cancel beside the open item menu closes it.
    if (pointer && OrganizeItemMenu::IsOpen() &&
        !OrganizeItemMenu::Instance()->HitTest(false, in->pointer.x, in->pointer.y)) {
        Framework::PlayMenuSe(3);
        nn::diag::LogVerbose(0, "kivo: unit detail: a cancel beside the item menu closes it");
        OrganizeItemMenu::Instance()->Close();
    }
}

void OrganizeUnitDetail::OnCommandDecide(i32 id) {
    CloseDialogsFor(id);
    state = stateDetail = static_cast<i16>(id);
    CloseListHighlights();
    CloseListPopups();
    UNIT_PARAM* unit = CurrentUnit();
    nn::diag::LogVerbose(1, "kivo: unit detail: command %d for \"%s\"", int(id), UnitName(unit).c_str());
    // A touch decide of a list's command only marks the list.
    OrganizeHighlightFilter::Entry filter;
    if (touchInput != 0 && highlightFilter != nullptr && GetHighlightFilterEntry(id, &filter)) {
        highlightFilter->Show(filter);
        return;
    }
    // Each list command's panel: arms 1, items 2, magic 3, skills 4, finishers 5.
    static constexpr int ListOfCommand[8] = {0, 6, 1, 2, 3, 0, 4, 5};
    if (id >= 1 && id <= 7 && ListOfCommand[id] != 0 && unit != nullptr) FocusIntoList(ListOfCommand[id], unit);
    if (id == UnitDetailCommand::Charms && unit != nullptr && charm != nullptr && CountOwnedCharms() != 0) {
        if (command != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
        charm->Open(unit);
    }
    if (id == UnitDetailCommand::ClassChange && unit != nullptr && classChange != nullptr &&
        CheckUnitUsable(unit) == 0) {
        if (command != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
        classChange->Open(unit);
    }
    if ((id == UnitDetailCommand::ItemMenu || id == UnitDetailCommand::ItemUse) && unit != nullptr) {
        // Item use (after its notice) opens the menu in its own mode, which changes no saved order.
        if (command != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
        OrganizeItemMenu::Open(unit, id, mediator.get());
    }
    if (id == UnitDetailCommand::Leave) (void)Back(false);
    if (id == UnitDetailCommand::Release && unit != nullptr) StartUnitConfirm(unit);
    if ((id == UnitDetailCommand::Admit || id == UnitDetailCommand::AdmitOther) && unit != nullptr)
        StartUnitChoice(unit);
}

void OrganizeUnitDetail::SetEntries(const UnitListEntry* from, u32 count) {
    UNIT_PARAM* shown = OrganizeTopInstance != nullptr && OrganizeTopInstance->currentEntry != nullptr
                            ? OrganizeTopInstance->currentEntry->unit
                            : nullptr;
    MarkShownArtsKnown();
    CopyEntries(from, count);
    cursor = 0;
    for (u8 i = 0; i < entryCount; ++i)
        if (entries[i].unit == shown) cursor = i;
    RefreshForUnit(CurrentUnit());
    // The strip holds the new copy, its cursor on the unit shown.
    if (unitList != nullptr) AttachUnitList(CurrentUnit());
}

void OrganizeUnitDetail::StartUnitConfirm(UNIT_PARAM* unit) {
    targetUnit = unit;
    flowResult = 0;
    storedCursor = -1;
    state = UnitDetailCommand::Release;
    if (command != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
    const std::string name = UnitName(unit);
    if (IsUnitLeaderLike(*unit) || mode == 6 || mode == 7) {
        OpenNoticeMessage(static_cast<i32>(GetUnitSelectTextId(unit, false)), nullptr, nullptr);
        flowState = mode == 6 || mode == 7 ? 5 : 3;
        return;
    }
    OpenQuestion(FormatWithName(ReleaseQuestion, name));
    flowState = 1;
}

bool OrganizeUnitDetail::UpdateUnitConfirm() {
    const std::string name = UnitName(targetUnit);
    switch (flowState) {
    case 1: {
        const i32 answer = QuestionAnswer(storedCursor);
        if (answer == -2) return false;
        if (answer != 0) break;
        OpenNoticeMessage(static_cast<i32>(GetUnitSelectTextId(targetUnit, false)), nullptr, nullptr);
        flowState = 2;
        return false;
    }
    case 2:
        if (!NoticeClosed()) return false;
        storedCursor = -1;
        OpenQuestion(FormatWithName(ReleaseChoice, name));
        flowState = 4;
        return false;
    case 3:
        if (!NoticeClosed()) return false;
        break;
    case 5:
        if (!NoticeClosed()) return false;
        if (mode == 6) break;
        Framework::PlayMenuSe(SeReleased);
        OpenNoticeMessage(LeftNotice, name.c_str(), ArmyTitleText().c_str());
        flowState = 9;
        return false;
    case 7:
        if (!NoticeClosed()) return false;
        countdown = 4;
        flowState = 8;
        return false;
    case 8:
        if (--countdown > 0) return false;
        flowResult = 2;
        OrganizeTop::AdmitUnit(targetUnit, false);
        countdown = 32;
        flowState = 13;
        return false;
    case 13:
        if (--countdown > 0) return false;
        break;
    case 4: {
        const i32 answer = QuestionAnswer(storedCursor);
        if (answer == -2) return false;
        if (answer != 0) break;
        Framework::PlayMenuSe(SeReleased);
        OpenNoticeMessage(ReleasedNotice, name.c_str(), nullptr);
        flowState = 9;
        return false;
    }
    case 9:
        if (!NoticeClosed()) return false;
        // The presentation lets the unit go itself once its scene has ended.
        if (mode == 6 || mode == 7) break;
        nn::diag::LogVerbose(0, "kivo: unit detail: \"%s\" leaves the army", name.c_str());
        if (mode == 9) {
            // The unit chosen to make room leaves; the unit presented takes its place.
            UNIT_PARAM* admitted = CurrentUnit();
            DismissOrganizeTopUnit(targetUnit);
            targetUnit = admitted;
            Framework::PlayMenuSe(SeAdmitted);
            OpenNoticeMessage(AdmittedNotice, UnitName(admitted).c_str(), ArmyTitleText().c_str());
            flowState = 7;
            return false;
        }
        DismissOrganizeTopUnit(targetUnit);
        if (OrganizeTop* top = OrganizeTopInstance; top != nullptr) SetEntries(top->unitEntries, top->unitCount);
        break;
    default:
        break;
    }
    flowState = 0;
    targetUnit = nullptr;
    return true;
}

void OrganizeUnitDetail::StartUnitChoice(UNIT_PARAM* unit) {
    targetUnit = unit;
    flowResult = 0;
    storedCursor = -1;
    if (command != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), command);
    const std::string name = UnitName(unit);
    if (state == UnitDetailCommand::AdmitOther) {
        OpenQuestion(FormatWithName(AdmitQuestion, name));
        flowState = 10;
        return;
    }
    // A unit that may take a name of its own is offered the rename as a third answer.
    // Its character row: the unit id, in the second block for flag 0x40.
    const u16 row = GetUnitId(*unit);
    if (g_battleDataManager.UnitRow(row).U8(21) != 0)
        OpenThreeOptionConfirm(FormatWithName(ChoiceQuestion, name));
    else
        OpenQuestion(FormatWithName(ChoiceQuestion, name));
    flowState = 11;
}

bool OrganizeUnitDetail::UpdateUnitChoice() {
    // A unit renamed on the way is named by its new name before it joins.
    const std::string name = renamedUnit != nullptr && renamedUnit == targetUnit ? nameBuffer : UnitName(targetUnit);
    switch (flowState) {
    case 10: {
        const i32 answer = QuestionAnswer(storedCursor);
        if (answer == -2) return false;
        if (answer != 0) {
            state = UnitDetailCommand::Admit;
            break;
        }
        OpenNoticeMessage(static_cast<i32>(GetUnitSelectTextId(targetUnit, false)), nullptr, nullptr);
        flowState = 2;
        return false;
    }
    case 11: {
        const i32 answer = QuestionAnswer(storedCursor);
        if (answer == -2) return false;
        if (answer == 2) {
            OrganizeFade::Hide(0);
            renameState = 0;
            Framework::RemoveInputWindow(this);
            flowState = 14;
            nn::diag::LogVerbose(0, "kivo: unit detail: \"%s\" is renamed", name.c_str());
            return false;
        }
        if (answer == 1) {
            if (IsUnitLeaderLike(*targetUnit)) {
                OpenNoticeMessage(static_cast<i32>(GetUnitSelectTextId(targetUnit, false)), nullptr, nullptr);
                flowState = 12;
                return false;
            }
            state = stateDetail = UnitDetailCommand::AdmitOther;
            storedCursor = -1;
            OpenQuestion(FormatWithName(AdmitQuestion, name));
            flowState = 10;
            return false;
        }
        if (answer != 0) break;
        if (CountCountedMembers() > ArmyMemberLimit) {
            OpenNoticeMessage(ArmyFullNotice, nullptr, nullptr);
            flowState = 6;
            return false;
        }
        Framework::PlayMenuSe(SeAdmitted);
        OpenNoticeMessage(AdmittedNotice, name.c_str(), ArmyTitleText().c_str());
        flowState = 7;
        return false;
    }
    case 2:
        if (!NoticeClosed()) return false;
        Framework::PlayMenuSe(SeReleased);
        OpenNoticeMessage(ReleasedNotice, name.c_str(), nullptr);
        flowState = 7;
        return false;
    case 6:
        if (!NoticeClosed()) return false;
        flowResult = 1;
        break;
    case 7:
        if (!NoticeClosed()) return false;
        countdown = 4;
        flowState = 8;
        return false;
    case 8:
        if (--countdown > 0) return false;
        if (state == UnitDetailCommand::AdmitOther) {
            // Left out: the unit goes back to its group.
            OrganizeTop::AdmitUnit(targetUnit, true);
            flowResult = 3;
            state = UnitDetailCommand::Admit;
        } else {
            flowResult = 2;
            OrganizeTop::AdmitUnit(targetUnit, false, renamedUnit == targetUnit ? nameBuffer : nullptr);
            renamedUnit = nullptr;
        }
        countdown = 32;
        flowState = 13;
        return false;
    case 12:
        if (!NoticeClosed()) return false;
        break;
    case 13:
        if (--countdown > 0) return false;
        break;
    case 14:
        UpdateRenameFlow();
        return false;
    default:
        break;
    }
    flowState = 0;
    targetUnit = nullptr;
    return true;
}

void OrganizeUnitDetail::UpdateRenameFlow() {
    // Each step but the entry itself waits for the fade.
    if (renameState != 1 && !OrganizeFade::IsFinished()) return;
    ARMY_UNIT_SLOT* slot = FindRosterSlotOf(targetUnit);
    switch (renameState) {
    case 0:
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        if (command != nullptr) command->flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        OrganizeFade::Show(0);
        std::memset(nameBuffer, 0, sizeof nameBuffer);
        {
            const STORED_NAME data = slot != nullptr ? slot->name : GetUnitNameData(*targetUnit);
            CopyUnitNameText(nameBuffer, sizeof nameBuffer,
                             std::string(data.text, strnlen(data.text, sizeof data.text)).c_str());
        }
        // The unit keeps a name text of its own from now on, so the shown name does not change.
        if (slot != nullptr) {
            CopyUnitNameText(slot->name.text, sizeof slot->name.text, nameBuffer);
            slot->name.languageTag = 0;
        }
        InputModeStack::Push(NameInputMode);
        renameCancelled = 0;
        {
            // The entry types over the buffer it starts from.
            MenuNameInput::OpenParam entry;
            entry.capacity = static_cast<i32>(sizeof nameBuffer);
            entry.mode = MenuNameInput::UnitName;
            entry.cancelAllowed = 1;
            entry.destination = nameBuffer;
            entry.initialText = nameBuffer;
            const bool opened = MenuNameInput::Open(&entry);
            nn::diag::LogVerbose(0, "kivo: unit detail: the name entry %s for \"%s\"", opened ? "opens" : "is missing",
                                 nameBuffer);
        }
        renameState = 1;
        break;
    case 1: {
        if (!MenuNameInput::IsDone()) return;
        renameCancelled = MenuNameInput::IsCancelled() || nameBuffer[0] == 0 ? 1 : 0;
        // A cancelled entry may have left its typing in the buffer: the unit's name stands.
        if (renameCancelled != 0 && slot != nullptr)
            CopyUnitNameText(nameBuffer, sizeof nameBuffer, slot->name.text);
        OrganizeFade::Hide(0);
        if (renameCancelled == 0 && slot != nullptr) {
            CopyUnitNameText(slot->name.text, sizeof slot->name.text, nameBuffer);
            slot->name.languageTag = 0;
        }
        // A unit from outside the army keeps its new name until it joins.
        if (renameCancelled == 0) renamedUnit = targetUnit;
        nn::diag::LogVerbose(0, "kivo: unit detail: the name entry %s \"%s\"",
                             renameCancelled ? "is cancelled, keeps" : "gives",
                             slot != nullptr ? slot->name.text : nameBuffer);
        renameState = 2;
        break;
    }
    case 2:
        OrganizeFade::Show(0);
        MenuNameInput::Close();
        flags |= Framework::MenuWindowFlags::AcceptsInput;
        if (command != nullptr) command->flags |= Framework::MenuWindowFlags::AcceptsInput;
        renameState = 3;
        break;
    default:
        InputModeStack::Pop();
        Framework::AddInputWindow(this);
        storedCursor = -1;
        OpenQuestion(FormatWithName(ChoiceQuestion, renamedUnit == targetUnit ? nameBuffer : UnitName(targetUnit)));
        flowState = 11;
        break;
    }
}

void OrganizeUnitDetail::EndFlow() {
    if (entryCount == 0) {
        Finish(FinishedList, true, true);
        return;
    }
    if (flowResult == 1) {
        Finish(FinishedArmy, true, true);
        return;
    }
    state = 1;
    if (command != nullptr) {
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), command);
        command->UpdateCursorHighlight();
    }
    if (flowResult == 2 || flowResult == 3) {
        OpenNoticeMessage(ArmyChangedNotice, UnitName(CurrentUnit()).c_str(), nullptr);
        phase = WaitingNotice;
    }
}

void OrganizeUnitDetail::StartPresentationEffect() {
    presentationSound = Framework::PlayMenuSe(SePresentation);
    effectCounter = 0;
    ResetBgPictureFx();
    SetBgPictureFxAngle(0);
    SetBgPictureFxZoom(3);
    SetBgPictureFxColor(224, 0, 0);
    SetBgPictureFxTargetColor(224, 0, 0);
    SetBgPictureFxColorFrames(128, 1, 1);
    SetBgPictureFxBrightness(1, 200, 0, 224, 255);
    SetBgPictureFxShake(1, 0, 0, 1.0f);
    g_bgPictureFx.level1Frames = 60;
    g_bgPictureFx.level2Frames = 40;
    StartBgPictureFx();
    nn::diag::LogVerbose(0, "kivo: unit detail: the presentation starts (sound 59, play id %d)",
                         int(presentationSound));
}

void OrganizeUnitDetail::UpdatePresentationEffect() {
    if (presentationState < 0 || presentationState > 2) return;
    const u16 before = effectCounter++;
    if (before < (mode == 6 ? 128 : 96)) return;
    if (presentationState == 1) {
        presentationState = 3;
        presentationCounter = 0;
        nn::diag::LogVerbose(0, "kivo: unit detail: presentation state 3");
    } else {
        StartPresentationEffect();
    }
}

void OrganizeUnitDetail::UpdatePresentation() {
    switch (presentationState) {
    case 0:
        if (!OrganizeFade::IsFinished()) skipRequested = 0;
        if (++presentationCounter < static_cast<i32>(MenuDataManager::Constant(PresentationWaitRow)) &&
            skipRequested == 0)
            return;
        presentationState = 2;
        sonk::StopById(&presentationSound, MenuDataManager::Constant(PresentationFadeRow));
        nn::diag::LogVerbose(0, "kivo: unit detail: presentation state 2 after %d frames%s", int(presentationCounter),
                             skipRequested != 0 ? " (skipped)" : "");
        return;
    case 2:
        // The sound's stop has to complete before the scene goes on.
        if (presentationSound >= 0) {
            if (auto* sound = Framework::FindPlayingSound(presentationSound);
                sound != nullptr && sound->State() == KORU::Quil::Engine::Sd::Driver::SoundStateStarted)
                return;
        }
        presentationState = 1;
        presentationCounter = 0;
        nn::diag::LogVerbose(0, "kivo: unit detail: presentation state 1: the sound has stopped");
        return;
    case 3:
        if (++presentationCounter < static_cast<i32>(MenuDataManager::Constant(PresentationConfirmRow))) return;
        state = UnitDetailCommand::Release;
        StartUnitConfirm(CurrentUnit());
        presentationState = 4;
        return;
    case 4:
        if (!UpdateUnitConfirm()) return;
        presentationCounter =
            static_cast<i32>(MenuDataManager::Constant(mode == 6 ? PresentationEndRow6 : PresentationEndRow7));
        presentationState = 5;
        nn::diag::LogVerbose(0, "kivo: unit detail: presentation state 5");
        return;
    case 5:
        if (--presentationCounter > 0) return;
        OrganizeFade::Hide(0);
        presentationState = 6;
        return;
    case 6: {
        if (!OrganizeFade::IsFinished()) return;
        UNIT_PARAM* unit = CurrentUnit();
        nn::diag::LogVerbose(0, "kivo: unit detail: the presentation of \"%s\" ends", UnitName(unit).c_str());
        DismissOrganizeTopUnit(unit);
        if (OrganizeTop* top = OrganizeTopInstance; top != nullptr) {
            CopyEntries(top->unitEntries, top->unitCount);
        } else {
            // Without the top the unit shown leaves this screen's own list.
            for (u8 i = static_cast<u8>(cursor); i + 1 < entryCount; ++i)
                entries[i] = entries[i + 1];
            if (entryCount > 0) --entryCount;
        }
        if (entryCount > 0) {
            cursor = 0;
            OrganizeFade::Show(0);
            presentationState = 0;
            Reopen(true);
            return;
        }
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        state = -1;
        phase = FinishedList;
        presentationState = -1;
        nn::diag::LogVerbose(1, "kivo: unit detail: finishes with %d", int(FinishedList));
        return;
    }
    default:
        return;
    }
}

void OrganizeUnitDetail::ChangeUnit(i16 to) {
    if (to < 0 || to >= entryCount || entries[to].unit == nullptr) return;
    MarkShownArtsKnown();
    cursor = to;
    // The strip's cursor goes with the unit shown.
    if (unitList != nullptr && unitList->list != nullptr) unitList->list->ShowUnit(entries[to].unit);
    if (mediator == nullptr) mediator = std::make_unique<OrganizeUnitDetailMenuMediator>(this);
    mediator->ChangeUnit(entries[to].unit);
}

void OrganizeUnitDetail::SelectPreviousUnit(i32 code) {
    if (entryCount == 0 || (cursor == 0 && code != 10)) return;
    // The list refuses with fewer than two entries and wraps from the first only when it may.
    if (entryCount < 2) return;
    if (cursor > 0)
        ChangeUnit(static_cast<i16>(cursor - 1));
    else
        ChangeUnit(listWraps != 0 ? static_cast<i16>(entryCount - 1) : cursor);
}

void OrganizeUnitDetail::SelectNextUnit(i32 code) {
    if (entryCount == 0 || (cursor == entryCount - 1 && code != 11)) return;
    if (entryCount < 2) return;
    if (cursor + 1 < entryCount)
        ChangeUnit(static_cast<i16>(cursor + 1));
    else
        ChangeUnit(listWraps != 0 ? static_cast<i16>(0) : cursor);
}

u64 OrganizeUnitDetail::OnCommandEvent(u32 code) {
    if (phase != Running || flowState != 0) return 0;
    switch (code) {
    case CommandCode::CursorMoving:
        helpShown = 0;
        return 0;
    case CommandCode::Decide: {
        const int row = command != nullptr ? command->cursorRow : -1;
        if (row < 0 || row >= commandCount) return DecideRefuse;
        helpShown = 0;
        touchInput = Framework::g_menuInputState.source == Framework::InputSourcePointer ? 1 : 0;
        const i32 id = commandRows[row].command;
        if (id == UnitDetailCommand::Choose) {
            if (mediator != nullptr) mediator->ChooseCurrentUnit();
            OrganizeFade::Hide(0);
            return DecideKeep;
        }
        if (id == UnitDetailCommand::ItemUse) {
            // The item menu of item use opens once its notice has closed.
            state = static_cast<i16>(id);
            OpenNoticeMessage(ItemUseNotice, nullptr, nullptr);
            phase = WaitingNotice;
            return DecideSelectKeep;
        }
        OnCommandDecide(id);
        return DecideSelectKeep;
    }
    case CommandCode::Cancel:
        if (finishing == 0) (void)Back(true);
        return 1;
    case CommandCode::DisabledDecide: {
        // A command the unit may not use tells why.
        const int row = command != nullptr ? command->cursorRow : -1;
        if (row < 0 || row >= commandCount) return 0;
        const char* argument = nullptr;
        const i32 text = UnitDetailHelpText(commandRows[row].command, CurrentUnit(), &argument);
        if (text == 0) return 0;
        const char* shown = GetMenuText(text);
        if (argument != nullptr) {
            Platform::FormatText(g_noticeText, sizeof g_noticeText, shown, argument);
            shown = g_noticeText;
        }
        ShowHelpOrRelease(HelpExplanationLine, shown, command);
        helpShown = 1;
        nn::diag::LogVerbose(0, "kivo: unit detail: command %d is not for \"%s\": help %d",
                             int(commandRows[row].command), UnitName(CurrentUnit()).c_str(), int(text));
        return 0;
    }
    case CommandCode::Button13:
    case CommandCode::Button13Alt:
        SelectPreviousUnit(code == CommandCode::Button13 ? 8 : 10);
        return 0;
    case CommandCode::Button14:
    case CommandCode::Button14Alt:
        SelectNextUnit(code == CommandCode::Button14 ? 9 : 11);
        return 0;
    default:
        return 0;
    }
}

void OrganizeUnitDetail::OnInputDeviceChanged(const Framework::WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    const bool pointer = Framework::GetInputSource() == Framework::InputSourcePointer;
    const i32 now = pointer ? 2 : 0;
    if (now == noticedInputMode) return;
    noticedInputMode = now;
    if (phase != Running) return;
    (pointer ? deviceToPointer : deviceToPad) = 1;
    if (DialogOpen()) {
        if (pointer) {
            inputList = 1;
        } else {
            inputList = 0;
            // The select help takes the focus back itself as it closes.
            MenuSelectHelp* help = MenuSelectHelp::Current();
            if (help == nullptr || (help->flags & Framework::MenuWindowFlags::Active) == 0)
                RestoreFocusAfterDeviceChange();
            else
                restoreFocus = 1;
        }
        nn::diag::LogVerbose(0, "kivo: unit detail: the %s takes over over a dialog", pointer ? "pointer" : "pad");
        return;
    }
    // The command window takes the focus only while no window of the screen's is in front of it.
    Framework::MenuModalStack& modal = Framework::g_menuSystem.modal;
    Framework::MenuWindow* subWindows[10] = {command};
    int n = 1;
    for (OrganizeStatusEquipBase* list : equipLists)
        subWindows[n++] = list;
    subWindows[n++] = equipSelect;
    // The class change, charms and item menu are not made: the set is never whole.
    constexpr int Dialogs = 4, DialogsMade = 1;
    bool takes = false;
    if (modal.count != 0) {
        takes = std::find(subWindows, subWindows + n, modal.top) == subWindows + n;
    } else {
        const Framework::MenuFocusStack& focus = Framework::CurrentFocusStack();
        bool whole = DialogsMade == Dialogs;
        for (int i = 0; i < n; ++i)
            whole = whole && subWindows[i] != nullptr && subWindows[i] != focus.focus;
        takes = whole;
    }
    constexpr u32 MoveButtons = 0x3Eu;
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    takes = takes && command != nullptr && in != nullptr && (in->trigger & MoveButtons) != 0;
    if (takes) {
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), command);
        command->flags |= Framework::MenuWindowFlags::AcceptsInput;
    }
    nn::diag::LogVerbose(0, "kivo: unit detail: the %s takes over%s", pointer ? "pointer" : "pad",
                         takes ? "; the commands take the focus" : "");
}

void OrganizeUnitDetail::RestoreFocusAfterDeviceChange() {
    // The dialog in front takes the focus from the list it was opened over.
    Framework::MenuWindow* dialog = equipSelect != nullptr && !equipSelect->IsClosed() ? equipSelect : nullptr;
    // The item menu gives the pad back to its command window, or else its list.
    if (dialog == nullptr && OrganizeItemMenu::IsOpen()) dialog = OrganizeItemMenu::Instance()->PadFocusWindow();
    Framework::MenuFocusStack& focus = Framework::CurrentFocusStack();
    OrganizeStatusEquipBase* focused = nullptr;
    for (OrganizeStatusEquipBase* list : equipLists) {
        if (list == nullptr) continue;
        if (list == focus.focus && focused == nullptr)
            focused = list;
        else
            Framework::PopMenuFocus(focus, list);
    }
    if (dialog != nullptr) Framework::PushMenuFocus(focus, dialog);
    if (focused != nullptr) focused->LeaveList(false);
}

void OrganizeUnitDetail::UpdateNavigationHint(bool areaDialog, bool inside, bool onList) {
    Framework::MenuWindow* focused = Framework::CurrentFocusStack().focus;
    const bool commandActive = command != nullptr && (focused == command || PointerOver(command->list));
    const bool stripHasPointer =
        unitList != nullptr && unitList->list != nullptr && PointerOver(unitList->list->itemList);
    const bool stripReports = stripHasPointer && unitList->list->IsBusy();
    i32 row = -1;
    if (!(!areaDialog && inside) && !(!inside && (onList || stripHasPointer || commandActive)))
        row = NavigationRowPlain;
    else if (onList || commandActive || (stripHasPointer && !stripReports))
        row = onList ? NavigationRowList : NavigationRowPlain;
    if (row < 0) return;
    RequestPointerShape(row, 0);
    if (row != navigationRow) nn::diag::LogVerbose(0, "kivo: unit detail: the pointer navigation row %d", int(row));
    navigationRow = row;
}

void OrganizeUnitDetail::UpdatePointerNavigation() {
    if (Framework::GetInputSource() != Framework::InputSourcePointer) return;
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    bool onList = false;
    for (OrganizeStatusEquipBase* list : equipLists)
        onList = onList || (list != nullptr && (list->flags & Framework::MenuWindowFlags::AcceptsInput) != 0 &&
                            list->HitTestItems());
    if (equipSelect != nullptr && !equipSelect->IsClosed()) {
        UpdateNavigationHint(false, equipSelect->HitTest(true, in.pointer.x, in.pointer.y), onList);
        return;
    }
    if (DialogOpen()) return;
    i32 row = -1;
    if ((mode == 0 || mode == 10) && onList) {
        row = NavigationRowList;
    } else {
        const bool stripReports = unitList != nullptr && unitList->list != nullptr &&
                                  PointerOver(unitList->list->itemList) && unitList->list->IsBusy();
        if (!(mode >= 5 && mode <= 7) && !stripReports) row = NavigationRowPlain;
    }
    if (row < 0) return;
    RequestPointerShape(row, 0);
    if (row != navigationRow) nn::diag::LogVerbose(0, "kivo: unit detail: the pointer navigation row %d", int(row));
    navigationRow = row;
}

void OrganizeUnitDetail::Step() {
    if (awaitingFade != 0 && OrganizeFade::IsFinished()) {
        awaitingFade = 0;
        Send(Framework::WindowMsgId::OpenFinished, 0);
    }
    if (OrganizeUnitDetailInstance == this && OrganizeFade::IsFinished()) {
        if (phase == WaitingTakeOver) {
            if (NoticeClosed()) {
                if (mediator != nullptr) mediator->RefreshItemInfo();
                phase = Running;
            }
            return;
        }
        if (phase == WaitingNotice) {
            if (NoticeClosed()) {
                phase = Running;
                if (mode == 5 && command != nullptr) Reopen(false);
                if (state == UnitDetailCommand::ItemUse) OnCommandDecide(UnitDetailCommand::ItemUse);
            }
            return;
        }
        if (phase == Presenting) {
            // A press skips the wait of the scene's first state.
            if (const Framework::MenuInputState* in = Framework::GetMenuInputState();
                in != nullptr && ((in->trigger | in->pointer.trigger) & 0x1u) != 0)
                skipRequested = 1;
            UpdatePresentation();
            if (mode == 6 || mode == 7) UpdatePresentationEffect();
            return;
        }
    }
    if (mode == 6 || mode == 7) UpdatePresentationEffect();
    if (phase == Running && (state == UnitDetailCommand::Admit || state == UnitDetailCommand::AdmitOther)) {
        if (targetUnit != nullptr && flowState != 0 && !UpdateUnitChoice()) return;
        if (flowState == 0) EndFlow();
        return;
    }
    if (phase == Running && state == UnitDetailCommand::Release && flowState != 0) {
        if (!UpdateUnitConfirm()) return;
        if (entryCount == 0) {
            Finish(FinishedList, true, true);
        } else if (flowResult == 2) {
            flags &= ~Framework::MenuWindowFlags::AcceptsInput;
            state = -1;
            phase = FinishedReleased;
        } else if (command != nullptr) {
            state = 1;
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), command);
            command->UpdateCursorHighlight();
        }
        return;
    }
    // A while after a unit refresh the lists show again which of them holds the cursor.
    if (redrawCountdown > 0 && --redrawCountdown == 0) {
        ResyncListHighlights();
        if (mediator != nullptr) mediator->RefreshItemInfo();
        redrawCountdown = -1;
    }
    if (restoreFocus != 0) {
        RestoreFocusAfterDeviceChange();
        restoreFocus = 0;
    }
    if (phase == Running && !DialogOpen() && command != nullptr && command->live != 0) {
        if (deviceToPad != 0) {
            // The pad's cursor starts on the command of the list that holds the focus.
            for (OrganizeStatusEquipBase* list : equipLists) {
                if (list == nullptr || list->active == 0 || list->panelInfo == nullptr) continue;
                for (int i = 0; i < commandCount; ++i)
                    if (commandRows[i].command == list->panelInfo->command && command->table != nullptr)
                        (void)command->table->SetCursor(i, true);
                break;
            }
        } else if (deviceToPointer != 0) {
            bool overList = false;
            for (OrganizeStatusEquipBase* list : equipLists)
                overList =
                    overList || (list != nullptr && (list->flags & Framework::MenuWindowFlags::AcceptsInput) != 0 &&
                                 list->HitTestItems());
            if (!overList) command->UpdateCursorHighlight();
        }
    }
    if (phase == Running && deviceToPointer != 0 && deviceToPad == 0) {
        // Dialog or not: away from every list's rows the help line is let go once it is idle.
        bool overList = false;
        for (OrganizeStatusEquipBase* list : equipLists)
            overList = overList || (list != nullptr && (list->flags & Framework::MenuWindowFlags::AcceptsInput) != 0 &&
                                    list->HitTestItems());
        if (!overList && Framework::ReleaseMenuFocusOwner(nullptr))
            nn::diag::LogVerbose(0, "kivo: unit detail: the pointer lets the help line go");
    }
    if (phase == Running) UpdatePointerNavigation();
    deviceToPad = deviceToPointer = 0;
    // The shoulder buttons switch units while the command window holds the cursor; they stop at
    // the ends of the list.
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    if (phase != Running || in == nullptr || command == nullptr || command->live == 0) return;
    if (contextMenu != nullptr) return;
    // While a list holds the focus it takes the pad itself.
    if (Framework::CurrentFocusStack().focus != command) return;
    if (in->source == Framework::InputSourcePointer && (in->pointer.trigger & Framework::PointerButton::Right) != 0) {
        if (mediator != nullptr)
            mediator->OpenContextMenuAt(static_cast<i32>(in->pointer.x), static_cast<i32>(in->pointer.y));
        return;
    }
    // Right leaves the commands for the lists beside them.
    if ((in->trigger & Framework::MenuButton::Right) != 0 && in->source != Framework::InputSourcePointer)
        focusJump.RequestJump(FocusJumpRequest{0, 0, FocusJumpDirection::Right});
    if ((in->trigger & PreviousUnitButton) != 0) SelectPreviousUnit(8);
    if ((in->trigger & NextUnitButton) != 0) SelectNextUnit(9);
}

u64 OrganizeUnitDetail::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate(reinterpret_cast<const CreateParam*>(static_cast<uintptr_t>(msg.param1)));
        break;
    case Framework::WindowMsgId::Destroy:
        ReleaseAll();
        break;
    case Framework::WindowMsgId::OpenStarted:
        OnOpen();
        break;
    case Framework::WindowMsgId::CloseStarted:
        OnClose();
        break;
    case Framework::WindowMsgId::OpenFinished:
        Framework::AddInputWindow(this);
        inputList = 1;
        nn::diag::LogVerbose(1, "kivo: unit detail: the screen takes the input beside its windows");
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    case Framework::WindowMsgId::Input:
        OnInput();
        break;
    case CommandEventMsg:
        return OnCommandEvent(static_cast<u32>(msg.param1));
    default:
        break;
    }
    return 0;
}

OrganizeUnitDetail* OpenOrganizeUnitDetail(const UnitListEntry* entries, u32 count, bool withDeployConfirm) {
    OrganizeUnitDetail* w = OrganizeUnitDetailInstance;
    const OrganizeUnitDetail::CreateParam param{entries, count};
    if (w == nullptr) {
        w = Framework::NewMenuWindow<OrganizeUnitDetail>();
        if (w == nullptr) return nullptr;
        OrganizeUnitDetailInstance = w;
        const Framework::MenuWindowArg arg{1, reinterpret_cast<uintptr_t>(&param), 0};
        w->Open(0, &arg);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
    } else {
        w->mode = GetUnitListMode();
        w->CopyEntries(entries, count);
        if (w->command != nullptr) w->CreateCommandWindow();
    }
    // The top's current entry is the unit shown.
    w->cursor = 0;
    if (OrganizeTop* top = OrganizeTopInstance; top != nullptr && top->currentEntry != nullptr)
        for (u8 i = 0; i < w->entryCount; ++i)
            if (w->entries[i].unit == top->currentEntry->unit) w->cursor = i;
    (void)withDeployConfirm;
    Framework::MenuWindow::SetEnable(w, true);
    w->SetActive(true);
    Framework::MenuWindow::SetInputEnable(w, true);
    w->Send(Framework::WindowMsgId::OpenStarted, 0);
    return w;
}

void ResumeOrganizeUnitDetail() {
    OrganizeUnitDetail* w = OrganizeUnitDetailInstance;
    if (w == nullptr) return;
    w->phase = OrganizeUnitDetail::Running;
    w->Reopen(true);
}

u8 TakeOrganizeUnitDetailResult() {
    OrganizeUnitDetail* w = OrganizeUnitDetailInstance;
    if (w == nullptr || w->phase < OrganizeUnitDetail::FinishedList || w->phase > OrganizeUnitDetail::FinishedReleased)
        return 0;
    const u8 result = static_cast<u8>(w->phase);
    w->phase = OrganizeUnitDetail::Created;
    w->Send(Framework::WindowMsgId::CloseStarted, 0);
    w->SetActive(false);
    Framework::MenuWindow::SetEnable(w, false);
    return result;
}

} // namespace Kivo::Application
