#include "kivo/application/menu/MenuCommand.h"

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/host/HostOptions.h"
#include "ks/util/LittleEndian.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::MenuWindowArg;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
namespace Button = Framework::MenuButton;

namespace {

constexpr const char* LayoutName = "mn_command";
constexpr const char* Source = "Framework/Menu/MenuWindow";
constexpr u8 CommandPriority = 80;
constexpr i32 SeHover = 101, SeBuzzer = 4, SeDecide = 2;
constexpr u32 ListDecideSound = 0x40;
constexpr u32 ListInputFlags = 0x3;
constexpr int HelpLineRow = 0, HelpLineExplanation = 2;
// List events of the list table.
constexpr u64 EventCursor = 2, EventDecide = 3, EventCancel = 4, EventPrevious = 18;

constexpr u32 TitlePlate = 0x2B3F81C9u, TitleName = 0x5C38B15Fu, TitleIcon = 0x483E80D4u, TitleRoot = 0xD137D16Eu,
              TitleSecond = 0x3224B088u;

void PlaySe(i32 id) {
    Framework::PlaySe(id, 0, false, 1.0f);
}

// The icon row of an item's command row (the row number itself without a command table).
u32 CommandIconRow(const Framework::ContextMenuInfo& record) {
    MenuCommandRow row;
    if (record.kind == Framework::ContextMenuInfo::KindCommand && GetMenuCommandRow(record.textId, row))
        return row.iconRow;
    return 0;
}

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0);
    return r != nullptr ? r->root : nullptr;
}

bool RowFadeFlagged(const Framework::ContextMenuInfo* row, bool titleFade) {
    if (row == nullptr) return false;
    const u32 bits = (row->stateFlags >> 23) & 0x3;
    return bits == 1 || (titleFade && (bits & 0x2) != 0);
}

} // namespace

} // namespace Kivo::Application

namespace Kivo::Application {

bool GetMenuCommandRow(i32 row, MenuCommandRow& out) {
    out = {};
    const MenuCommandTable& t = g_menuCommandTable;
    if (t.rows == nullptr || row < 0 || static_cast<u32>(row) >= t.count) return false;
    const u8* r = t.rows + static_cast<u64>(row) * t.stride;
    const auto word = [&](u32 at) -> u16 { return at + 2 <= t.stride ? ks::util::loadLE16(r + at) : 0; };
    out.nameTextId = word(0);
    out.iconRow = word(2);
    out.padSubLabel = word(4);
    out.pointerSubLabel = word(6);
    return true;
}

namespace {

// The rows of the sub-table at header word `word` that lie whole inside the file.
bool RowsOfSection(const u8* file, u64 size, u32 word, const u8*& rows, u32& count, u32& stride) {
    rows = nullptr;
    count = 0;
    stride = 0;
    if (file == nullptr || size < 4ull * (word + 1)) return false;
    const u32 offset = ks::util::loadLE32(file + 4ull * word);
    if (offset == 0) return false;
    const DataTable table = DataTable::At(file, size, offset);
    if (!table.present() || table.Stride() <= 0 || table.Row0Offset() < 0 || table.Count() <= 0) return false;
    const u64 room = static_cast<u64>(table.end() - table.base());
    const u64 first = static_cast<u64>(table.Row0Offset());
    if (first >= room) return false;
    const u64 fit = (room - first) / static_cast<u64>(table.Stride());
    const u64 stored = static_cast<u64>(table.Count());
    rows = table.base() + first;
    count = static_cast<u32>(stored < fit ? stored : fit);
    stride = static_cast<u32>(table.Stride());
    return count != 0;
}

} // namespace

void UseMenuCommandData(const u8* file, u64 size) {
    g_menuCommandTable = {};
    g_menuIconTable = {};
    const u8* rows = nullptr;
    u32 count = 0, stride = 0;
    if (RowsOfSection(file, size, MenuCommandTableWord, rows, count, stride))
        g_menuCommandTable = {rows, count, stride};
    if (RowsOfSection(file, size, MenuIconTableWord, rows, count, stride)) g_menuIconTable = {rows, count, stride};
    if (file == nullptr) return;
    if (g_menuCommandTable.rows == nullptr)
        nn::host::LogVerbose(0, "kivo: the menu data has no command table; command rows stay unnamed");
    if (g_menuIconTable.rows == nullptr)
        nn::host::LogVerbose(0, "kivo: the menu data has no icon table; command icons use their row numbers");
}

} // namespace Kivo::Application

namespace Kivo::Framework {

void SetContextMenuInfoText(ContextMenuInfo& record, i32 textId) {
    using namespace Kivo::Application;
    if (textId < -999 || textId >= MenuTextIdLimit) {
        record.label = record.helpText = "";
        return;
    }
    if (!IsMenuTextTableLoaded(textId)) return;
    record.label = GetMenuText(textId, 0);
    record.helpText = GetMenuText(textId, 1);
}

void SetContextMenuInfoFromCommand(ContextMenuInfo& record, i32 commandRow) {
    using namespace Kivo::Application;
    MenuCommandRow row;
    if (!GetMenuCommandRow(commandRow, row)) return;
    SetContextMenuInfoText(record, row.nameTextId);
    record.textId = static_cast<i16>(commandRow);
    record.kind = ContextMenuInfo::KindCommand;
}

} // namespace Kivo::Framework

namespace Kivo::Application {

// The title box.

MenuMainCommandItem::MenuMainCommandItem() {
    plate = name = icon = root = secondText = &Framework::DummyDrawObject();
}

u64 MenuMainCommandItem::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        plate = FindByPaneHash(drawObjects, TitlePlate);
        name = FindByPaneHash(drawObjects, TitleName);
        icon = FindByPaneHash(drawObjects, TitleIcon);
        root = FindByPaneHash(drawObjects, TitleRoot);
        secondText = FindByPaneHash(drawObjects, TitleSecond);
        SetShown(root, true);
        flags &= ~Flags::CursorOwned;
        break;
    case Id::Update:
        if (!plate->IsDummy()) plate->w = 2.0f * name->w + name->x;
        break;
    default:
        break;
    }
    return 0;
}

void MenuMainCommandItem::PlayClose() {
    PlayPaneAnim(root, "TitleClose");
}

void MenuMainCommandItem::PlayOpen() {
    PlayPaneAnim(root, "TitleOpen");
    PlayPaneAnim(root, "TitleBGOpen");
}

void MenuMainCommandItem::PlayOpenNotOpened() {
    PlayPaneAnim(root, "TitleOpenNotOpened");
}

void MenuMainCommandItem::PlayCloseSlow() {
    PlayPaneAnim(root, "CommandCloseSlow");
}

void MenuMainCommandItem::FadeOutName() {
    PlayPaneAnim(root, "TextFadeOut");
}

void MenuMainCommandItem::SetRowOffset(i32 row, bool parent, f32 height) {
    shownRow = row;
    rowHeight = height;
    hasParent = parent ? 1 : 0;
}

f32 MenuMainCommandItem::RowOffsetValue() const {
    return static_cast<f32>(shownRow + (hasParent != 0 ? 1 : 0)) * rowHeight;
}

bool MenuMainCommandItem::IsTitleClosePlaying() {
    return IsPaneAnimPlaying(root, "TitleClose");
}

// The command menu.

MenuCommand::MenuCommand() {
    list = nameTemplate = secondTemplate = iconTemplate = &Framework::DummyDrawObject();
}

MenuCommand::~MenuCommand() {
    if (entries != nullptr) Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
}

u64 MenuCommand::Notify(u32 code) {
    if (ownerWindow == nullptr) return 0;
    return ownerWindow->Send(CommandEventMsg, code, reinterpret_cast<u64>(this), 0);
}

bool MenuCommand::PointerInput() const {
    return Framework::g_menuInputState.source == Framework::InputSourcePointer;
}

bool MenuCommand::HoldsFocus() const {
    const Framework::MenuModalStack& m = Framework::g_menuSystem.modal;
    if (m.count != 0) return m.top == this;
    return Framework::CurrentFocusStack().focus == this;
}

const char* MenuCommand::TakeOpenAnimName() {
    if (slowOpenRequest != 0 && (info.styleFlags & CommandStyle::SlowOpen) != 0) {
        slowOpenRequest = 0;
        return "CommandOpenSlow";
    }
    return "CommandOpen";
}

void MenuCommand::RebuildList() {
    cursorAnimPlayed = 0;
    listFlags |= 0x20;
    list->h = rowHeight * static_cast<f32>(info.rowCount);
    ownerWindow = info.owner;
    if (entries != nullptr) Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
    if (info.rowCount != 0 && info.customRows == 0) {
        entries = static_cast<MenuCommandItemEntry*>(Ov::Memory::Allocate(sizeof(MenuCommandItemEntry) * info.rowCount,
                                                                          alignof(MenuCommandItemEntry),
                                                                          Ov::Memory::MS_MENU, Source, 1386));
    }
    for (u32 r = 0; r < info.rowCount; ++r) {
        if (entries == nullptr) break;
        MenuCommandItemEntry& e = entries[entryCount++];
        e = MenuCommandItemEntry{};
        e.info = info.rows != nullptr ? &info.rows[r] : nullptr;
        if (info.staggeredAnims != 0) {
            // Rows of a sub-menu start one step later: the title row sits above them.
            const i32 openRow = static_cast<i32>(r) + (parentMenu != nullptr ? 1 : 0);
            e.openDelay = openFrames + openRow * RowOpenStep;
            e.closeDelay = closeFrames + static_cast<i32>(r) * RowCloseStep;
        }
    }
    if (cursorRow >= static_cast<i16>(info.rowCount)) cursorRow = info.rowCount == 0 ? -1 : 0;
}

void MenuCommand::OpenWithParam(const MenuCommandOpenInfo& i, bool playSound) {
    info = i;
    Open(false, playSound);
}

void MenuCommand::Open(bool immediate, bool playSound) {
    flags |= Flags::Active;
    const bool inputWindow = (info.styleFlags & CommandStyle::InputWindow) != 0;
    if (live != 0 && inputWindow) return;
    if (playSound) Framework::PlaySeVolume(static_cast<i32>(openSound), 0, 1.0f);
    const bool shift = (info.styleFlags & CommandStyle::ShiftDown) != 0 ||
                       (parentMenu != nullptr && (parentMenu->info.styleFlags & CommandStyle::SubMenusShift) != 0);
    if (shift) y = static_cast<f32>(savedY) + rowHeight;
    if (inputWindow)
        Framework::AddInputWindow(this);
    else
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    closingByCancel = 0;
    listFlags = inputWindow ? (listFlags & ~ListInputFlags) : (listFlags | ListInputFlags);
    if (title != nullptr && title->active != 0) {
        title->PlayClose();
        titleClosePending = 1;
    }
    if (parentMenu != nullptr && parentMenu->subMenu != 0) parentMenu->UpdateTitle(false);
    RebuildList();
    SetShown(list, true);
    if (!immediate) PlayPaneAnim(list, TakeOpenAnimName());
    flags = (flags & ~Flags::AlwaysUpdated) | (info.alwaysUpdated != 0 ? Flags::AlwaysUpdated : 0);
    firstPlacement = 1;
    live = 1;
    cursorAnimPlayed = 0;
    stateFlags &= ~Framework::MenuWindowState::Parked;
    if (immediate)
        MenuWindow::OpenWithParam(Layer0Root(), this, nullptr);
    else
        MenuWindow::Open(Layer0Root(), this, nullptr);
    if (info.cursorAnimAtOpen != 0) {
        PlayCursorAnimOnce();
        cursorAnimPlayed = 0;
    }
}

// The row cursor pane's state 5 (stored) or 0 (cursor) plays with the layout's list panes;
// the menu keeps that it played once.
void MenuCommand::SetItemFromMenuData(i32 row, i32 commandRow) {
    if (row < 0 || row >= info.rowCount || info.rows == nullptr) return;
    Framework::ContextMenuInfo& record = info.rows[row];
    Framework::SetContextMenuInfoFromCommand(record, commandRow);
    if (static_cast<u32>(row) < sizeof iconTextures / sizeof iconTextures[0])
        iconTextures[row] = FindIconTextureId(GetIconPartsName(CommandIconRow(record)));
}

void MenuCommand::PlayStoredAnimOnce() {
    cursorAnimPlayed = 1;
}

void MenuCommand::PlayCursorAnimOnce() {
    cursorAnimPlayed = 1;
}

void MenuCommand::MoveCursorTo(i32 row) {
    Notify(CommandCode::CursorMoving);
    if (row < 0) {
        PlayStoredAnimOnce();
        cursorAnimPlayed = 0;
        MenuHelp::Release(nullptr);
        return;
    }
    if (firstPlacement != 0) {
        firstPlacement = 0;
        cursorAnimPlayed = 0;
        if (textFade != 0) PlayPaneAnim(list, "TextFadeOut");
    } else if (row != cursorRow) {
        cursorAnimPlayed = 0;
    }
    cursorRow = static_cast<i16>(row);
    // The row's help in help line 0.
    if ((info.styleFlags & CommandStyle::NoHelp) == 0 && info.rows != nullptr && row < info.rowCount &&
        info.rows[row].helpText != nullptr)
        MenuHelp::SetText(this, HelpLineRow, info.rows[row].helpText, 255, false);
}

void MenuCommand::SetCursor() {
    cursorAnimPlayed = 0;
    MoveCursorTo(cursorRow);
}

void MenuCommand::SetCursorIndex(i32 row, bool decide, bool immediate) {
    MoveCursorTo(row);
    DecideOrClose(decide, immediate);
}

void MenuCommand::DecideOrClose(bool decide, bool immediate) {
    if (decide)
        ListEvent(EventDecide, static_cast<u64>(cursorRow));
    else
        CloseCommand(cursorRow, false, immediate);
}

void MenuCommand::NotifyCursor() {
    ListEvent(EventCancel, static_cast<u64>(static_cast<i64>(cursorRow)));
}

u32 MenuCommand::TryDecide(i32 row) {
    const Framework::ContextMenuInfo* r =
        info.customRows == 0 && entries != nullptr && row >= 0 && static_cast<u32>(row) < entryCount ? entries[row].info
                                                                                                     : nullptr;
    if (r != nullptr && r->enabled == 0) {
        if (PointerInput()) PlaySe(SeBuzzer);
        Notify(CommandCode::DisabledDecide);
        if (r->disabledTextId != -1)
            MenuHelp::SetText(this, HelpLineExplanation, GetMenuText(r->disabledTextId, 1), 255, false);
        return DecideRefuse;
    }
    const u64 answer = ownerWindow != nullptr ? Notify(CommandCode::Decide) : static_cast<u64>(DecideClose);
    if (answer == DecideRefuse) {
        if (PointerInput()) PlaySe(SeBuzzer);
        return DecideRefuse;
    }
    if (PointerInput() && (listFlags & ListDecideSound) != 0) PlaySe(SeDecide);
    PlayStoredAnimOnce();
    if (answer == DecideSelectKeep || answer == DecideKeep) return static_cast<u32>(answer);
    CloseCommand(row, false, false);
    return DecideClose;
}

void MenuCommand::DecideItem(i32 row) {
    const u32 answer = TryDecide(row);
    if (answer == DecideSelectKeep) {
        cursorRow = static_cast<i16>(row);
    } else if (answer == DecideClose) {
        cursorAnimPlayed = 0; // the cursor highlight is refreshed with the next placement
    }
}

u32 MenuCommand::Cancel() {
    if ((info.styleFlags & CommandStyle::InputWindow) != 0) return 1;
    closingByCancel = 1;
    if (Notify(CommandCode::Cancel) != 0) {
        PlayStoredAnimOnce();
        return 1;
    }
    CloseCommand(cursorRow, closingByCancel != 0, false);
    if (parentMenu != nullptr) {
        parentMenu->live = 0;
        parentMenu->Open(false, false);
    }
    return 0;
}

void MenuCommand::CloseCommand(i32 row, bool byCancel, bool immediate) {
    live = 0;
    if (byCancel && (info.styleFlags & (CommandStyle::SlowOpen | CommandStyle::SubMenusShift)) != 0 &&
        listSoundFlag != 0)
        Framework::PlaySeVolume(static_cast<i32>(closeSound), 0, 1.0f);
    if (immediate)
        SetShown(list, false);
    else
        PlayPaneAnim(list, "CommandClose");
    if (!byCancel && (info.styleFlags & CommandStyle::CloseKeepsSelection) == 0) {
        if (row >= 0) cursorRow = static_cast<i16>(row);
        UpdateTitle(true);
    }
    Framework::RemoveInputWindow(this);
    flags &= ~Flags::Active;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    MenuWindow::SoftClose(this, false);
}

void MenuCommand::UpdateTitle(bool forceOpen) {
    if (title == nullptr) {
        title = Framework::NewMenuWindow<MenuMainCommandItem>();
        if (title == nullptr) return;
        title->Open(0, nullptr);
        title->flags |= Flags::FromFactory;
        title->MenuWindow::SetPriority(priority);
        MenuWindow::Open(Layer0Root(), title, nullptr);
    }
    title->flags = (title->flags & ~Flags::AlwaysUpdated) | (info.alwaysUpdated != 0 ? Flags::AlwaysUpdated : 0);
    if (parentMenu != nullptr) {
        if (parentMenu->title != nullptr) {
            parentMenu->title->active = 0;
            parentMenu->title->shown = 0;
        }
        subMenu = 1;
    }
    title->active = 1;
    title->shown = 1;
    const Framework::ContextMenuInfo* row =
        info.rows != nullptr && cursorRow >= 0 && cursorRow < info.rowCount ? &info.rows[cursorRow] : nullptr;
    if (RowFadeFlagged(row, titleFade != 0)) title->FadeOutName();
    title->SetRowOffset(cursorRow, parentMenu != nullptr, rowHeight);
    const bool open = (linkedMenu != nullptr && linkedMenu->live != 0) || live != 0 || subMenu != 0 || forceOpen;
    if (open) {
        titleClosePending = 0;
        title->PlayOpen();
    } else {
        title->PlayOpenNotOpened();
    }
    if (parentMenu != nullptr) parentMenu->y = static_cast<f32>(parentMenu->savedY) + rowHeight;
}

void MenuCommand::FinishTitleClose() {
    if (title != nullptr) {
        title->active = 0;
        title->shown = 0;
    }
    titleClosePending = 0;
}

void MenuCommand::OnItemDecide(u16 row) {
    if (live == 0 || callbacksEnabled == 0 || titleClosePending != 0) return;
    cursorRow = static_cast<i16>(row);
    ListEvent(EventDecide, row);
}

void MenuCommand::OnItemSelect(u16 row) {
    if (live == 0 || callbacksEnabled == 0 || (info.styleFlags & CommandStyle::IgnoreSelect) != 0) return;
    if (PointerInput()) PlaySe(SeHover);
    if (firstPlacement != 0) cursorRow = static_cast<i16>(row);
    MoveCursorTo(row);
    Notify(CommandCode::HoverMoved);
}

void MenuCommand::OnListLeave() {
    if (live == 0 || callbacksEnabled == 0) return;
    if (PointerInput()) {
        Notify(CommandCode::CursorMoving);
        PlayStoredAnimOnce();
        cursorAnimPlayed = 0;
        MenuHelp::Release(nullptr);
    }
    Notify(CommandCode::PointerLeft);
}

void MenuCommand::ListEvent(u64 event, u64 param) {
    switch (event) {
    case EventDecide:
        DecideItem(static_cast<i32>(static_cast<i64>(param)));
        break;
    case EventCancel:
        Cancel();
        break;
    case 5:
        Notify(param == 0 ? CommandCode::Button5 : CommandCode::Button5Alt);
        break;
    case 6:
        Notify(param == 0 ? CommandCode::Button6 : CommandCode::Button6Alt);
        break;
    case 13:
        Notify(param == 0 ? CommandCode::Button13 : CommandCode::Button13Alt);
        break;
    case 14:
        Notify(param == 0 ? CommandCode::Button14 : CommandCode::Button14Alt);
        break;
    case EventCursor:
        MoveCursorTo(static_cast<i32>(param));
        break;
    case EventPrevious:
        MoveCursorTo(cursorRow);
        break;
    default:
        break;
    }
}

// Pad and keyboard stand in for the list table's own input: up and down move the cursor,
// decide and cancel become its events.
void MenuCommand::TakeInput(const Framework::MenuInputState& in) {
    if (live == 0 || info.rowCount == 0) {
        if (in.decideKind == Framework::DecideCancel) ListEvent(EventCancel, static_cast<u64>(-1));
        return;
    }
    const u32 pressed = in.trigger | in.repeat;
    const i32 count = info.rowCount;
    i32 row = cursorRow < 0 ? 0 : cursorRow;
    if ((pressed & Button::Up) != 0) row = row <= 0 ? count - 1 : row - 1;
    if ((pressed & Button::Down) != 0) row = row >= count - 1 ? 0 : row + 1;
    if (row != cursorRow) ListEvent(EventCursor, static_cast<u64>(row));
    if (in.source == Framework::InputSourcePointer) return;
    if (in.decideKind == Framework::DecideDecide)
        ListEvent(EventDecide, static_cast<u64>(cursorRow));
    else if (in.decideKind == Framework::DecideCancel)
        ListEvent(EventCancel, static_cast<u64>(cursorRow));
}

u64 MenuCommand::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        if (Framework::GetLayoutIdByName(LayoutName) < 0)
            nn::host::LogVerbose(2, "menu: no layout %s; the command menu runs without its panes", LayoutName);
        list = FindByPaneHash(drawObjects, ListHash);
        nameTemplate = FindByPaneHash(drawObjects, NameTemplateHash);
        secondTemplate = FindByPaneHash(drawObjects, SecondTemplateHash);
        iconTemplate = FindByPaneHash(drawObjects, IconTemplateHash);
        listFlags &= ~ListInputFlags;
        if (const auto* given = reinterpret_cast<const MenuCommandOpenInfo*>(msg.param1)) {
            info = *given;
            RebuildList();
        }
        MenuWindow::SetPriority(CommandPriority);
        savedX = static_cast<i16>(x);
        savedY = static_cast<i16>(y);
        break;
    }
    case Id::Destroy:
        if (title != nullptr) {
            MenuMainCommandItem* t = title;
            title = nullptr;
            MenuWindow::Destroy(t);
        }
        Framework::RemoveInputWindow(this);
        break;
    case Id::Update:
        if (title != nullptr) {
            title->alpha = alpha;
            title->colorLevel = colorLevel;
        }
        if (firstPlacement != 0 && !IsPaneAnimPlaying(list, "CommandOpen")) {
            firstPlacement = 0;
            if (textFade != 0) PlayPaneAnim(list, "TextFadeOut");
        }
        if (titleClosePending != 0 && (title == nullptr || !title->IsTitleClosePlaying())) FinishTitleClose();
        break;
    case Id::OpenStarted:
        lastInputMode = static_cast<i16>(Framework::g_menuInputState.source);
        break;
    case Id::CloseStarted:
        if (title != nullptr && title->active != 0)
            title->PlayCloseSlow();
        else
            PlayPaneAnim(list, "CommandCloseSlow");
        break;
    case Id::Input:
        if (!IsPaneAnimPlaying(list, "CommandOpen")) TakeInput(*Framework::GetMenuGlobalState());
        lastInputMode = static_cast<i16>(Framework::g_menuInputState.source);
        break;
    case Id::ListEvent:
        ListEvent(msg.param1, msg.param2);
        break;
    case Id::InputDeviceChanged:
        cursorAnimPlayed = 0;
        break;
    default:
        break;
    }
    return 0;
}

MenuCommand* CreateMenuCommand(const MenuCommandOpenInfo* info) {
    MenuCommand* m = Framework::NewMenuWindow<MenuCommand>();
    if (m == nullptr) return nullptr;
    const MenuWindowArg create{Id::Create, reinterpret_cast<u64>(info), 0};
    m->MenuWindowWrap::Open(0, &create);
    m->flags |= Flags::FromFactory;
    return m;
}

void CloseCommand(MenuCommand* menu, i32 row, bool byCancel, bool immediate) {
    if (menu != nullptr) menu->CloseCommand(row, byCancel, immediate);
}

} // namespace Kivo::Application
