#include "kivo/application/menu/MenuCommand.h"

#include <algorithm>

#include <cstring>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::MenuWindowArg;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
namespace ListFlag = Framework::ListFlag;

namespace {

constexpr const char* LayoutName = "mn_command";
// The layout's variants: the menu with its rows, and the title box.
constexpr int MenuVariant = 0, TitleVariant = 1;
constexpr const char* Source = "Framework/Menu/MenuWindow";
constexpr u8 CommandPriority = 80;
constexpr i32 SeHover = 101, SeBuzzer = 4, SeDecide = 2;
constexpr u32 ListInputFlags = ListFlag::HandlesInput | ListFlag::DrivesMenuCursor;
constexpr u32 ListItemCountSet = 0x20;
constexpr int HelpLineRow = 0, HelpLineExplanation = 2;
constexpr u8 IconAlphaGreyed = 160;
// List events of the list table.
constexpr u64 EventDecide = 3, EventCancel = 4, EventPrevious = 18;
// States of a row's cursor pane: at rest, and the stored (decided) look.
constexpr u8 CursorRest = 0, CursorStored = 5;
constexpr u8 ButtonSelected = 3;

constexpr u32 TitlePlate = 0x2B3F81C9u, TitleName = 0x5C38B15Fu, TitleIcon = 0x483E80D4u, TitleRoot = 0xD137D16Eu,
              TitleSecond = 0x3224B088u;

void PlaySe(i32 id) {
    Framework::PlayMenuSe(id, 1.0f);
}

// The command row of an item (false for other items or a row outside the table).
bool CommandRowOf(const Framework::ContextMenuInfo& record, MenuCommandRow& row) {
    return record.kind == Framework::ContextMenuInfo::KindCommand && GetMenuCommandRow(record.textId, row);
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

bool RowDisabled(const Framework::ContextMenuInfo& r) {
    return r.enabled == 0 || (r.stateFlags & 0x1) != 0;
}

bool RowGreyed(const Framework::ContextMenuInfo& r) {
    return r.enabled == 0 || (r.stateFlags & 0x3) != 0;
}

// The second text of a command row for the input device: the pointer's own when it has one.
u16 SecondTextId(const MenuCommandRow& row, bool pointer) {
    return pointer && row.pointerSubLabel != 0 ? row.pointerSubLabel : row.padSubLabel;
}

void SetImageTexture(MenuDrawObject* o, i32 textureId) {
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(o)) image->SetTextureId(textureId);
}

ks::lyt::ButtonPane* AsButton(ks::lyt::PaneBase* p) {
    return dynamic_cast<ks::lyt::ButtonPane*>(p);
}

void SelectButton(ks::lyt::PaneBase* p) {
    if (ks::lyt::ButtonPane* b = AsButton(p)) {
        b->selectLatched = 1;
        if (b->getButtonState() != ButtonSelected) b->moveToState(ButtonSelected, true);
    }
}

void ResetStateTree(MenuDrawObject* o) {
    if (o != nullptr && o->pane != nullptr) ks::lyt::UpdateSelectedStateTree(o->pane->animState);
}

void SetPaneInput(MenuDrawObject* o, bool on) {
    if (o != nullptr && o->pane != nullptr) o->pane->setResponseEnable(on);
}

ks::lyt::PaneAnimation* FindAnimation(MenuDrawObject* o, const char* name) {
    if (o == nullptr || o->pane == nullptr || o->pane->getParam() == nullptr || name == nullptr) return nullptr;
    for (ks::lyt::PaneAnimation* a = o->pane->getParam()->getAnimations(); a != nullptr; a = a->next)
        if (std::strncmp(a->getName(), name, sizeof a->header) == 0) return a;
    return nullptr;
}

ks::lyt::AnimationTrack* FindTrack(ks::lyt::PaneAnimation* a, u32 target) {
    for (ks::lyt::AnimationTrack* t = a != nullptr ? a->firstTrack : nullptr; t != nullptr; t = t->next)
        if (t->target == target && t->keys != nullptr) return t;
    return nullptr;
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
        nn::diag::LogVerbose(0, "kivo: the menu data has no command table; command rows stay unnamed");
    if (g_menuIconTable.rows == nullptr)
        nn::diag::LogVerbose(0, "kivo: the menu data has no icon table; command icons use their row numbers");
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

namespace Kivo::Framework {

bool SetAnimKeyValue(MenuDrawObject* object, const char* animation, u32 target, u32 key, f32 value) {
    using namespace Kivo::Application;
    ks::lyt::AnimationTrack* t = FindTrack(FindAnimation(object, animation), target);
    if (t == nullptr || key >= t->keyCount) return false;
    ks::util::storeLEF32(t->keys + 16ull * key + 8, value);
    return true;
}

bool SetAnimLastKeyValue(MenuDrawObject* object, const char* animation, u32 target, f32 value) {
    using namespace Kivo::Application;
    ks::lyt::AnimationTrack* t = FindTrack(FindAnimation(object, animation), target);
    return t != nullptr && t->keyCount != 0 && SetAnimKeyValue(object, animation, target, t->keyCount - 1, value);
}

i32 GetLayoutAnimFrames(MenuDrawObject* object, const char* animation) {
    const ks::lyt::PaneAnimation* a = Kivo::Application::FindAnimation(object, animation);
    return a != nullptr ? static_cast<i32>(a->length) : 0;
}

} // namespace Kivo::Framework

namespace Kivo::Application {

// The title box.

MenuMainCommandItem::~MenuMainCommandItem() {
    if (owner != nullptr && owner->title == this) owner->title = nullptr;
}

MenuMainCommandItem::MenuMainCommandItem() {
    plate = name = icon = root = secondText = &Framework::DummyDrawObject();
}

u64 MenuMainCommandItem::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), TitleVariant))
            nn::diag::LogVerbose(2, "menu: no layout %s; the command title box runs without its panes", LayoutName);
        plate = FindByPaneHash(drawObjects, TitlePlate);
        name = FindByPaneHash(drawObjects, TitleName);
        icon = FindByPaneHash(drawObjects, TitleIcon);
        root = FindByPaneHash(drawObjects, TitleRoot);
        secondText = FindByPaneHash(drawObjects, TitleSecond);
        SetShown(root, true);
        SetPaneInput(root, false);
        flags &= ~Flags::CursorOwned;
        break;
    case Id::Update:
        if (!plate->IsDummy()) plate->SetWidth(2.0f * Framework::GetDrawObjectTextWidth(name) + name->x);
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
    ResetStateTree(plate);
    PlayPaneAnim(root, "TextFadeOut");
}

void MenuMainCommandItem::SetRowOffset(i32 row, bool parent, f32 height) {
    shownRow = row;
    rowHeight = height;
    hasParent = parent ? 1 : 0;
    const f32 v = RowOffsetValue();
    Framework::SetAnimKeyValue(root, "TitleOpen", SlideTrack, 0, v);
    Framework::SetAnimKeyValue(root, "TitleOpen", SlideTrack, 1, v);
    Framework::SetAnimKeyValue(root, "TitleClose", SlideTrack, 2, v);
    Framework::SetAnimLastKeyValue(root, "TitleClose", SlideTrack, v);
}

f32 MenuMainCommandItem::RowOffsetValue() const {
    return static_cast<f32>(shownRow + (hasParent != 0 ? 1 : 0)) * rowHeight;
}

bool MenuMainCommandItem::IsTitleClosePlaying() {
    return IsPaneAnimPlaying(root, "TitleClose");
}

void MenuMainCommandItem::Activate(bool on) {
    active = on ? 1 : 0;
    MenuWindow::SetActive(on);
    SetPaneInput(root, on);
    if (!on && root->pane != nullptr) {
        if (ks::lyt::ButtonPane* b = AsButton(root->pane)) b->cancelHovered();
        root->pane->hovered = 0;
    }
}

void MenuMainCommandItem::Show(bool on) {
    shown = on ? 1 : 0;
    if (drawObjects != nullptr) drawObjects->SetEnabled(on);
}

// The command menu.

MenuCommand::MenuCommand() {
    list = nameTemplate = secondTemplate = iconTemplate = rowButton = &Framework::DummyDrawObject();
    info.styleFlags = DefaultStyle;
}

MenuCommand::~MenuCommand() {
    if (entries != nullptr) Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
}

void MenuCommand::ForgetRows() {
    info.rows = nullptr;
    info.rowCount = 0;
    info.displayedRows = 0;
    if (entries != nullptr) Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
}

void MenuCommand::DropGoneOwner() {
    // A command menu hangs under a menu root, not under its owner, so the owner can be gone
    // first, and with it the row table it lent: neither is touched again.
    if (ownerWindow == nullptr || Framework::MenuWindow::IsLive(ownerWindow)) return;
    ownerWindow = nullptr;
    ForgetRows();
}

u64 MenuCommand::Notify(u32 code) {
    DropGoneOwner();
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

u32 MenuCommand::TableFlags() const {
    return table != nullptr ? table->flags : 0;
}

ks::lyt::PaneBase* MenuCommand::RowPane(i32 row, u32 hash) const {
    if (listObject == nullptr || row < 0) return nullptr;
    return listObject->FindItemChild(static_cast<u32>(row), hash);
}

MenuDrawObject* MenuCommand::RowObject(i32 row, u32 hash) const {
    ks::lyt::PaneBase* p = RowPane(row, hash);
    if (p != nullptr && drawObjects != nullptr)
        for (u32 i = 0; i < drawObjects->count; ++i)
            if (drawObjects->objects[i] != nullptr && drawObjects->objects[i]->pane == p)
                return drawObjects->objects[i];
    return &Framework::DummyDrawObject();
}

const char* MenuCommand::TakeOpenAnimName() {
    if (slowOpenRequest != 0 && (info.styleFlags & CommandStyle::SlowOpen) != 0) {
        slowOpenRequest = 0;
        return "CommandOpenSlow";
    }
    return "CommandOpen";
}

void MenuCommand::BindLayout() {
    list = FindByPaneHash(drawObjects, ListHash);
    nameTemplate = FindByPaneHash(drawObjects, NameTemplateHash);
    secondTemplate = FindByPaneHash(drawObjects, SecondTemplateHash);
    iconTemplate = FindByPaneHash(drawObjects, IconTemplateHash);
    rowButton = FindByPaneHash(drawObjects, rowButtonHash);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (listObject != nullptr && listObject->table != nullptr) table = listObject->table;
    if (table == nullptr) {
        // Without the layout's list the menu keeps a one-column list of its own.
        Framework::ListTableParams p;
        p.owner = this;
        p.columns = 1;
        p.cellWidth = 1;
        p.cellHeight = 1;
        table = Framework::MenuListTable::Create(p);
        if (table != nullptr) MenuWindow::AddChild(this, table->listWindow);
    }
    if (table != nullptr) {
        table->owner = this;
        table->flags &= ~ListInputFlags;
        table->cursorOffsetX = static_cast<i16>(iconTemplate->w);
        table->cursorOffsetY = static_cast<i16>(-(nameTemplate->h / 2.0f));
    }
    // A row is as large as a cell of the list pane's grid.
    if (const auto* grid = dynamic_cast<const ks::lyt::ListPane*>(list->pane);
        grid != nullptr && grid->getItemCount() != 0) {
        rowWidth = grid->getCellWidth();
        rowHeight = grid->getCellHeight();
        if (table != nullptr) {
            table->itemWidth = static_cast<u16>(rowWidth);
            table->itemHeight = static_cast<u16>(rowHeight);
        }
    }
    openFrames = Framework::GetLayoutAnimFrames(rowButton, "CommandOpen");
    closeFrames = Framework::GetLayoutAnimFrames(rowButton, "CommandClose");
    buttonOpenFrames = Framework::GetLayoutAnimFrames(rowButton, "Open");
}

i32 MenuCommand::RowOpenShift(i32 row) const {
    return (row + (parentMenu != nullptr ? 1 : 0)) * RowOpenStep;
}

i32 MenuCommand::RowCloseShift(i32 row) const {
    return row * RowCloseStep;
}

// Each row's button plays the animation the list started, its start moved later by the row's
// shift: the rows open and close one after another.
void MenuCommand::ShiftRowAnims(const char* name, bool open) {
    if (info.staggeredAnims == 0) return;
    for (i32 r = 0; r < info.rowCount; ++r) {
        ks::lyt::PaneBase* p = RowPane(r, rowButtonHash);
        if (p == nullptr) continue;
        const i32 shift = open ? RowOpenShift(r) : RowCloseShift(r);
        ks::lyt::startPaneAnim(p->animState, name, -1, 0, -static_cast<f32>(shift), 1.0f);
    }
}

MenuCommandItemEntry MenuCommand::BuildItemEntry(i32 row) {
    MenuCommandItemEntry e;
    if (info.rows == nullptr || row < 0 || row >= info.rowCount) return e;
    Framework::ContextMenuInfo& r = info.rows[row];
    e.info = &r;
    // Custom rows are drawn by their owner's fill routine.
    if (info.customRows != 0) {
        BuildItemList(this, {iconTemplate, nameTemplate, secondTemplate}, row);
        return e;
    }
    MenuCommandRow command;
    const bool hasCommand = CommandRowOf(r, command);
    SetImageTexture(iconTemplate, FindIconTextureId(GetIconPartsName(hasCommand ? command.iconRow : 0)));
    iconTemplate->SetAlpha(RowGreyed(r) ? IconAlphaGreyed : 255);
    Framework::SetDrawObjectText(nameTemplate, r.label);
    const u16 second = hasCommand ? SecondTextId(command, PointerInput()) : 0;
    const char* secondText = second != 0 ? GetMenuText(second, 0) : "";
    SetShown(secondTemplate, second != 0);
    Framework::SetDrawObjectText(secondTemplate, secondText);
    // The row's own panes take the templates' look.
    Framework::CopyDrawObjectFromTemplate(iconTemplate, RowObject(row, IconTemplateHash), nullptr);
    Framework::CopyDrawObjectFromTemplate(nameTemplate, RowObject(row, NameTemplateHash), r.label);
    Framework::CopyDrawObjectFromTemplate(secondTemplate, RowObject(row, SecondTemplateHash), secondText);
    return e;
}

void MenuCommand::RebuildList() {
    if (table != nullptr) table->ClearScroll();
    cursorAnimPlayed = 0;
    const i32 count = info.rowCount;
    if (table != nullptr) {
        if (table->itemHeight == 0 && rowHeight >= 1.0f) table->itemHeight = static_cast<u16>(rowHeight);
        table->SetItemCount(count);
        table->flags |= ListItemCountSet;
        if (info.displayedRows != 0 && table->listWindow != nullptr)
            table->listWindow->height = static_cast<f32>(info.displayedRows) * static_cast<f32>(table->itemHeight);
    }
    // Rows past the count are hidden and take no input.
    if (auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane)) {
        for (u32 i = 0; i < grid->getItemCount(); ++i) {
            ks::lyt::PaneBase* item = grid->getItem(i);
            if (item == nullptr) continue;
            const u32 f = item->getFlags();
            item->setFlags(i32(i) < count ? (f | ks::lyt::PaneBase::FlagVisible) : (f & ~ks::lyt::PaneBase::FlagVisible));
            item->setResponseEnable(i32(i) < count);
        }
        // The grid shrinks to the rows: the items past them leave the list's display.
        const u16 shown = static_cast<u16>(std::clamp<i32>(count, 0, 0xFFFF));
        if (grid->getRows() != shown) grid->setColRow(std::max<u16>(grid->getColumns(), 1), shown);
    }
    list->SetHeight(rowHeight * static_cast<f32>(count));
    ownerWindow = info.owner;
    if (!PointerInput() && table != nullptr) cursorRow = static_cast<i16>(count == 0 ? -1 : table->CurrentIndex());
    if (cursorRow >= count) cursorRow = static_cast<i16>(count == 0 ? -1 : 0);
    if (entries != nullptr) Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
    if (count != 0 && info.customRows == 0) {
        entries = static_cast<MenuCommandItemEntry*>(Ov::Memory::Allocate(
            sizeof(MenuCommandItemEntry) * count, alignof(MenuCommandItemEntry), Ov::Memory::MS_MENU, Source, 1386));
    }
    for (i32 r = 0; r < count; ++r) {
        const MenuCommandItemEntry e = BuildItemEntry(r);
        if (entries != nullptr) entries[entryCount++] = e;
        if (ks::lyt::ButtonPane* b = AsButton(RowPane(r, rowButtonHash))) {
            b->selectLatched = 0;
            b->hoverForced = 0;
            b->moveToState(0, true);
        }
    }
    InstallRowCallbacks();
}

void MenuCommand::InstallRowCallbacks() {
    for (i32 r = 0; r < info.rowCount; ++r) {
        ks::lyt::PaneBase* p = RowPane(r, rowButtonHash);
        if (p == nullptr) continue;
        const auto row = static_cast<unsigned long>(r);
        const auto self = reinterpret_cast<unsigned long>(this);
        p->onDecideCallback = {[this](unsigned long, unsigned long i) { OnItemDecide(static_cast<u16>(i)); },
                               {self, row}};
        // The pointer on a row both moves the cursor there and runs the row's hover look.
        p->onSelectCallback = {[this](unsigned long, unsigned long i) {
                                   OnItemSelect(static_cast<u16>(i));
                                   OnItemHover(static_cast<u16>(i));
                               },
                               {self, row}};
        p->setResponseEnable(true);
    }
    if (list->pane != nullptr)
        list->pane->onLeaveCallback = {[this](unsigned long, unsigned long) { OnListLeave(); },
                                       {reinterpret_cast<unsigned long>(this), 0}};
}

void MenuCommand::OpenWithParam(const MenuCommandOpenInfo& i, bool playSound) {
    info = i;
    Open(false, playSound);
}

void MenuCommand::Open(bool immediate, bool playSound) {
    flags |= Flags::Active;
    if (table != nullptr) table->ClearScroll();
    const bool inputWindow = (info.styleFlags & CommandStyle::InputWindow) != 0;
    if (live != 0 && inputWindow) return;
    if (playSound) PlaySe(static_cast<i32>(openSound));
    const bool shift = (info.styleFlags & CommandStyle::ShiftDown) != 0 ||
                       (parentMenu != nullptr && (parentMenu->info.styleFlags & CommandStyle::SubMenusShift) != 0);
    if (shift) {
        y = static_cast<f32>(savedY) + rowHeight;
        PlaceLayoutRoot(x, y); // the layout goes where the window goes
    }
    if (inputWindow)
        Framework::AddInputWindow(this);
    else
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    closingByCancel = 0;
    if (table != nullptr)
        table->flags = inputWindow ? (table->flags & ~ListInputFlags) : (table->flags | ListInputFlags);
    if (title != nullptr && title->active != 0) {
        title->PlayClose();
        titleClosePending = 1;
    }
    if (parentMenu != nullptr && parentMenu->subMenu != 0) parentMenu->UpdateTitle(false);
    RebuildList();
    SetShown(list, true);
    ResetStateTree(list);
    SetPaneInput(list, true);
    // A close took the list's button state (CloseCommand below): opened again, its rows must
    // take the pointer again, or a click on them falls through to what lies under the menu.
    if (list != nullptr && list->pane != nullptr)
        list->pane->setFlags(list->pane->getFlags() | ks::lyt::PaneBase::FlagButtonEnabled);
    if (!immediate) {
        const char* anim = TakeOpenAnimName();
        PlayPaneAnim(list, anim);
        ShiftRowAnims(anim, true);
    }
    flags = (flags & ~Flags::AlwaysUpdated) | (info.alwaysUpdated != 0 ? Flags::AlwaysUpdated : 0);
    if (live == 0 && titleClosePending != 0 && title != nullptr) {
        SelectButton(RowPane(title->shownRow, rowButtonHash));
        ResetStateTree(list);
    }
    UpdateCursorHighlight();
    firstPlacement = 1;
    live = 1;
    cursorAnimPlayed = 0;
    if (table != nullptr) cursorRow = static_cast<i16>(table->CurrentIndex());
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

void MenuCommand::SetItemFromMenuData(i32 row, i32 commandRow) {
    if (row < 0 || row >= info.rowCount || info.rows == nullptr) return;
    Framework::ContextMenuInfo& record = info.rows[row];
    Framework::SetContextMenuInfoFromCommand(record, commandRow);
    MenuCommandRow command;
    const bool hasCommand = CommandRowOf(record, command);
    MenuDrawObject* group = RowObject(row, RowCursorHash);
    if (!hasCommand) {
        SetPaneInput(group, false);
        return;
    }
    const i32 texture = FindIconTextureId(GetIconPartsName(command.iconRow));
    if (texture != -1) SetImageTexture(RowObject(row, IconTemplateHash), texture);
    Framework::SetDrawObjectText(nameTemplate, record.label);
    Framework::SetDrawObjectText(RowObject(row, NameTemplateHash), record.label);
    const u16 second = SecondTextId(command, PointerInput());
    const char* secondText = second != 0 ? GetMenuText(second, 0) : "";
    SetShown(RowObject(row, SecondTemplateHash), second != 0);
    Framework::SetDrawObjectText(secondTemplate, secondText);
    Framework::SetDrawObjectText(RowObject(row, SecondTemplateHash), secondText);
    group->SetWidth(2.0f * Framework::GetDrawObjectTextWidth(nameTemplate) + nameTemplate->x);
    SetPaneInput(group, true);
}

void MenuCommand::PlayRowCursorState(i32 row, u8 state) {
    if ((info.styleFlags & CommandStyle::NoRowAnims) != 0) return;
    if (ks::lyt::PaneBase* p = RowPane(row, rowCursorHash)) p->setState(state);
}

void MenuCommand::PlayStoredAnimOnce() {
    if (cursorAnimPlayed == 0) PlayRowCursorState(cursorRow, CursorStored);
    cursorAnimPlayed = 1;
}

void MenuCommand::PlayCursorAnimOnce() {
    if (cursorAnimPlayed == 0) PlayRowCursorState(cursorRow, CursorRest);
    cursorAnimPlayed = 1;
}

void MenuCommand::SetItemButtonHover(i32 row) {
    for (i32 r = 0; r < info.rowCount; ++r) {
        ks::lyt::ButtonPane* b = AsButton(RowPane(r, rowButtonHash));
        const bool want = r == row;
        if (b != nullptr && (b->hoverForced != 0) != want) b->hoveredForce(want);
    }
}

void MenuCommand::ClearItemButtonSelect() {
    for (i32 r = 0; r < info.rowCount; ++r)
        if (ks::lyt::ButtonPane* b = AsButton(RowPane(r, rowButtonHash)))
            if (b->selectLatched != 0 || b->getButtonState() == ButtonSelected) ks::lyt::ApplyButtonToggleState(*b);
}

void MenuCommand::UpdateCursorHighlight() {
    ClearItemButtonSelect();
    const i32 current = table != nullptr ? table->CurrentIndex() : cursorRow;
    SetItemButtonHover(!PointerInput() && HoldsFocus() ? current : -1);
}

void MenuCommand::MoveCursorTo(i32 row) {
    Notify(CommandCode::CursorMoving);
    if (row < 0) {
        PlayStoredAnimOnce();
        cursorAnimPlayed = 0;
        MenuHelp::Release(nullptr);
        return;
    }
    if (PointerInput() && row == cursorRow) {
        // Only the row under the pointer takes the cursor.
        ks::lyt::PaneBase* p = RowPane(row, rowButtonHash);
        if (p != nullptr && p->hovered == 0) return;
    }
    if (firstPlacement != 0) {
        firstPlacement = 0;
        cursorAnimPlayed = 0;
        PlayRowCursorState(cursorRow, CursorRest);
        PlayRowCursorState(row, CursorRest);
        if (textFade != 0) PlayPaneAnim(list, "TextFadeOut");
        cursorRow = static_cast<i16>(row);
    } else if (row != cursorRow) {
        PlayRowCursorState(cursorRow, CursorRest);
        PlayRowCursorState(row, CursorRest);
        cursorRow = static_cast<i16>(row);
        cursorAnimPlayed = 0;
        if (textFade != 0) {
            PlayRowCursorState(row, CursorStored);
            if (ks::lyt::PaneBase* p = RowPane(row, rowCursorHash))
                ks::lyt::startPaneAnim(p->animState, "TextFadeOut", -1, 0, 0.0f, 1.0f);
        }
    }
    SetItemButtonHover(!PointerInput() && HoldsFocus() ? row : -1);
    if ((info.styleFlags & CommandStyle::NoHelp) == 0 && info.rows != nullptr && row < info.rowCount &&
        info.rows[row].helpText != nullptr)
        MenuHelp::SetText(this, HelpLineRow, info.rows[row].helpText, 255, false);
}

void MenuCommand::SetCursor() {
    cursorAnimPlayed = 0;
    MoveCursorTo(cursorRow);
    SetItemButtonHover(!PointerInput() && HoldsFocus() ? cursorRow : -1);
}

void MenuCommand::SetCursorIndex(i32 row, bool decide, bool immediate) {
    if (table != nullptr && row >= 0) table->SetCursorImmediate(row, false);
    MoveCursorTo(row);
    DecideOrClose(decide, immediate);
}

void MenuCommand::DecideOrClose(bool decide, bool immediate) {
    if (decide)
        ListEvent(EventDecide, static_cast<u64>(static_cast<i64>(cursorRow)));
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
    if (r != nullptr && RowDisabled(*r)) {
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
    if (PointerInput() && (TableFlags() & ListFlag::Sounds) != 0) PlaySe(SeDecide);
    PlayStoredAnimOnce();
    if (answer == DecideSelectKeep || answer == DecideKeep) return static_cast<u32>(answer);
    Framework::HideMenuCursor();
    CloseCommand(row, false, false);
    return DecideClose;
}

u32 MenuCommand::DecideItem(i32 row) {
    const u32 answer = TryDecide(row);
    if (answer == DecideSelectKeep)
        SelectButton(RowPane(row, rowButtonHash));
    else if (answer == DecideClose)
        UpdateCursorHighlight();
    return answer;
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
        (TableFlags() & ListFlag::CancelSound) != 0)
        PlaySe(static_cast<i32>(closeSound));
    if (immediate) {
        SetShown(list, false);
    } else {
        PlayPaneAnim(list, "CommandClose");
        ShiftRowAnims("CommandClose", false);
    }
    if (!byCancel && keepCursor == 0 && (info.styleFlags & CommandStyle::CloseKeepsSelection) == 0) {
        if (row >= 0) cursorRow = static_cast<i16>(row);
        SelectButton(RowPane(row, rowButtonHash));
        UpdateTitle(true);
    }
    Framework::RemoveInputWindow(this);
    SetPaneInput(list, false);
    flags &= ~Flags::Active;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
}

void MenuCommand::CreateTitle() {
    if (title != nullptr) return;
    title = Framework::NewMenuWindow<MenuMainCommandItem>();
    if (title == nullptr) return;
    title->owner = this;
    title->Open(0, nullptr);
    title->flags |= Flags::FromFactory;
    title->MenuWindow::SetPriority(priority);
    MenuWindow::Open(Layer0Root(), title, nullptr);
}

void MenuCommand::UpdateTitle(bool forceOpen) {
    CreateTitle();
    if (title == nullptr) return;
    title->flags = (title->flags & ~Flags::AlwaysUpdated) | (info.alwaysUpdated != 0 ? Flags::AlwaysUpdated : 0);
    if (parentMenu != nullptr) {
        if (parentMenu->title != nullptr) {
            parentMenu->title->Activate(false);
            parentMenu->title->Show(false);
        }
        subMenu = 1;
    }
    title->Activate(true);
    title->Show(true);
    UpdateTitleContents();
    const Framework::ContextMenuInfo* row =
        info.rows != nullptr && cursorRow >= 0 && cursorRow < info.rowCount ? &info.rows[cursorRow] : nullptr;
    if (RowFadeFlagged(row, titleFade != 0))
        title->FadeOutName();
    else
        ResetStateTree(title->plate);
    title->SetRowOffset(cursorRow, parentMenu != nullptr, rowHeight);
    const bool open = (linkedMenu != nullptr && linkedMenu->live != 0) || live != 0 || subMenu != 0 || forceOpen;
    if (open) {
        titleClosePending = 0;
        title->PlayOpen();
    } else {
        title->PlayOpenNotOpened();
    }
    if (parentMenu != nullptr) {
        parentMenu->y = static_cast<f32>(parentMenu->savedY) + rowHeight;
        parentMenu->PlaceLayoutRoot(parentMenu->x, parentMenu->y);
    }
}

void MenuCommand::UpdateTitleContents() {
    if (title == nullptr || info.rows == nullptr || cursorRow < 0 || cursorRow >= info.rowCount) return;
    const Framework::ContextMenuInfo& r = info.rows[cursorRow];
    if (info.customRows != 0) {
        BuildItemList(this, {title->icon, title->name, title->secondText}, cursorRow);
        return;
    }
    MenuCommandRow command;
    const bool hasCommand = CommandRowOf(r, command);
    SetImageTexture(title->icon, FindIconTextureId(GetIconPartsName(hasCommand ? command.iconRow : 0)));
    Framework::SetDrawObjectText(title->name, r.label);
    const u16 second = hasCommand ? SecondTextId(command, PointerInput()) : 0;
    SetShown(title->secondText, second != 0);
    Framework::SetDrawObjectText(title->secondText, second != 0 ? GetMenuText(second, 0) : "");
}

void MenuCommand::FinishTitleClose() {
    if (title != nullptr) {
        const i32 row = title->shownRow >= 0 ? title->shownRow : cursorRow;
        if (ks::lyt::ButtonPane* b = AsButton(RowPane(row, rowButtonHash))) ks::lyt::ApplyButtonToggleState(*b);
        title->Activate(false);
        title->Show(false);
    }
    titleClosePending = 0;
}

void MenuCommand::OnItemDecide(u16 row) {
    if (live == 0 || callbacksEnabled == 0 || titleClosePending != 0) return;
    if (table != nullptr) table->SetCursorImmediate(row, true);
    cursorRow = static_cast<i16>(row);
    DecideItem(row);
}

void MenuCommand::OnItemSelect(u16 row) {
    if (live == 0 || callbacksEnabled == 0 || (info.styleFlags & CommandStyle::IgnoreSelect) != 0) return;
    if (PointerInput()) PlaySe(SeHover);
    if (firstPlacement != 0) cursorRow = static_cast<i16>(row);
    // The list's cursor follows, so a later pad decide takes the row the menu shows.
    if (table != nullptr) table->SetCursorImmediate(row, true);
    MoveCursorTo(row);
    Notify(CommandCode::HoverMoved);
}

void MenuCommand::OnItemHover(u16 row) {
    if (live == 0 || callbacksEnabled == 0 || IsPaneAnimPlaying(list, "CommandOpen")) return;
    ks::lyt::PaneBase* p = RowPane(row, rowCursorHash);
    if (p != nullptr && p->getParam() != nullptr && p->getParam()->getData().userWord == 1)
        ks::lyt::startPaneAnim(p->animState, "TextFadeOut", -1, 0, 0.0f, 1.0f);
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

void MenuCommand::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    if (secondTemplate->IsDummy() || listObject == nullptr || (flags & Flags::Active) == 0 || info.rows == nullptr)
        return;
    const bool pointer = PointerInput();
    for (i32 r = 0; r < info.rowCount; ++r) {
        MenuCommandRow command;
        if (!CommandRowOf(info.rows[r], command)) continue;
        const u16 second = SecondTextId(command, pointer);
        const char* text = second != 0 ? GetMenuText(second, 0) : "";
        Framework::SetDrawObjectText(secondTemplate, text);
        Framework::CopyDrawObjectFromTemplate(secondTemplate, RowObject(r, SecondTemplateHash), text);
    }
}

void MenuCommand::SetTaggedDrawObjectsVisible(bool visible, int tag) {
    // Panes carry the tag in their parameters; record objects and rows by their ids.
    Framework::MenuWindowWrap::SetTaggedDrawObjectsVisible(visible, tag);
    if (drawObjects == nullptr) return;
    // The rows' panes are objects of the window too: one walk reaches both.
    for (u32 i = 0; i < drawObjects->count; ++i) {
        MenuDrawObject* o = drawObjects->objects[i];
        if (o == nullptr) continue;
        const i32 id = o->pane == nullptr ? o->recordId : o->userId;
        if (id == tag) o->SetVisible(visible, true);
    }
}

u64 MenuCommand::ListEvent(u64 event, u64 param) {
    switch (event) {
    case EventDecide:
        return DecideItem(static_cast<i32>(static_cast<i64>(param)));
    case EventCancel:
        return Cancel();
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
    case EventPrevious:
        MoveCursorTo(table != nullptr ? table->CurrentIndex() : cursorRow);
        break;
    default:
        break;
    }
    return 0;
}

u64 MenuCommand::Procedure(const WindowMsg& msg) {
    DropGoneOwner();
    switch (msg.id) {
    case Id::Create: {
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), MenuVariant))
            nn::diag::LogVerbose(2, "menu: no layout %s; the command menu runs without its panes", LayoutName);
        BindLayout();
        if (const auto* given = reinterpret_cast<const MenuCommandOpenInfo*>(msg.param1)) {
            info = *given;
            RebuildList();
        }
        MenuWindow::SetPriority(CommandPriority);
        CreateTitle();
        if (title != nullptr) {
            title->Activate(false);
            title->Show(false);
        }
        savedX = static_cast<i16>(x);
        savedY = static_cast<i16>(y);
        break;
    }
    case Id::Destroy:
        if (title != nullptr) {
            MenuMainCommandItem* t = title;
            title = nullptr;
            t->owner = nullptr;
            ResetStateTree(t->plate);
            t->Activate(false);
            t->Show(false);
            if ((t->flags & Flags::ClosedForGood) == 0) MenuWindow::Destroy(t);
        }
        Framework::RemoveInputWindow(this);
        break;
    case Id::Update: {
        if (title != nullptr) {
            const bool active = (flags & Flags::Active) != 0;
            SetShown(title->plate, active);
            SetShown(title->icon, active);
            title->alpha = alpha;
            title->colorLevel = colorLevel;
            title->plate->SetColor(static_cast<u32>(alpha) << 24 | 0xFFFFFFu);
        }
        if (firstPlacement != 0 && !IsPaneAnimPlaying(list, "CommandOpen")) {
            firstPlacement = 0;
            if (textFade != 0) PlayPaneAnim(list, "TextFadeOut");
        }
        if (titleClosePending != 0) {
            if (title == nullptr) {
                titleClosePending = 0;
            } else if (!title->IsTitleClosePlaying()) {
                FinishTitleClose();
                if (textFade != 0) PlayPaneAnim(list, "TextFadeOut");
            }
        }
        if (table != nullptr && live != 0 && HoldsFocus() && !PointerInput()) table->UpdateCursor(false, false);
        break;
    }
    case Id::OpenStarted:
        lastInputMode = static_cast<i16>(Framework::g_menuInputState.source);
        break;
    case Id::CloseStarted:
        if (title != nullptr && title->active != 0) {
            title->PlayCloseSlow();
        } else {
            titleClosePending = 0;
            SelectButton(RowPane(cursorRow, rowButtonHash));
            ResetStateTree(list);
            PlayPaneAnim(list, "CommandCloseSlow");
        }
        break;
    case Id::Input:
        if (HoldsFocus() && !IsPaneAnimPlaying(list, "CommandOpen")) {
            const bool pointer = PointerInput();
            if (table != nullptr && table->listWindow != nullptr) {
                table->listWindow->Send(msg);
                if (!pointer) table->UpdateCursor(false, pointer);
            }
            if (lastInputMode != Framework::InputSourcePointer && pointer && live != 0) {
                const MenuDrawObject::Rect r = list->GetPaneRect(false);
                const f32 px = Framework::g_menuInputState.pointer.x, py = Framework::g_menuInputState.pointer.y;
                if (px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) MenuHelp::Release(nullptr);
            }
        }
        lastInputMode = static_cast<i16>(Framework::g_menuInputState.source);
        break;
    case Id::FocusGained:
        if (highlightFrozen == 0)
            SetItemButtonHover(!PointerInput() && HoldsFocus() && table != nullptr ? table->CurrentIndex() : -1);
        break;
    case Id::FocusLost:
        SetItemButtonHover(-1);
        break;
    case Id::ListEvent:
        return ListEvent(msg.param1, msg.param2);
    case Id::CellClipQuery: {
        const i64 row = static_cast<i64>(msg.param1);
        if (info.customRows != 0 || entries == nullptr || row < 0 || static_cast<u64>(row) >= entryCount) return 0;
        return entries[row].kind == 1 || entries[row].kind == 2 ? 1 : 0;
    }
    case Id::InputDeviceChanged:
        cursorAnimPlayed = 0;
        if (msg.param1 == 3) SetItemButtonHover(-1);
        if (highlightFrozen == 0 && (msg.param1 == 3 || !HoldsFocus())) {
            SetCursor();
            SetItemButtonHover(!PointerInput() && HoldsFocus() ? cursorRow : -1);
        }
        break;
    default:
        break;
    }
    return 0;
}

void BuildItemList(MenuCommand* menu, const CommandRowObjects& objects, i32 row) {
    if (menu != nullptr && menu->customFill != nullptr) menu->customFill(menu->ownerWindow, objects, row);
}

} // namespace Kivo::Application

namespace Kivo::Application {

MenuCommand* CreateMenuCommand(const MenuCommandOpenInfo* createParam, Framework::MenuWindow* owner) {
    MenuCommand* m = Framework::NewMenuWindow<MenuCommand>();
    if (m == nullptr) return nullptr;
    // The open record's owner, when it names one, takes over at the create message; a record
    // without one gets the given owner, since the create message copies the record's.
    m->ownerWindow = owner;
    MenuCommandOpenInfo info;
    if (createParam != nullptr) {
        info = *createParam;
        if (info.owner == nullptr) info.owner = owner;
        createParam = &info;
    }
    const MenuWindowArg create{Id::Create, reinterpret_cast<u64>(createParam), 0};
    m->MenuWindowWrap::Open(0, &create);
    // Its rows are layout buttons that take pointer decides: the layout must see the pointer.
    m->flags |= Flags::FromFactory | Flags::LayoutPointer;
    return m;
}

void HideRowsTitle(MenuCommand* menu) {
    if (menu == nullptr || menu->title == nullptr) return;
    menu->title->Activate(false);
    menu->title->Show(false);
}

void CloseCommand(MenuCommand* menu, i32 cursor, bool resetStored, bool immediate) {
    if (menu == nullptr) return;
    // A second close finds the menu closed, out of the input list and the focus: nothing to do.
    if (menu->live == 0 && (menu->flags & Flags::Active) == 0) return;
    if (resetStored && (menu->info.styleFlags & (CommandStyle::SlowOpen | CommandStyle::SubMenusShift)) != 0)
        menu->cursorAnimPlayed = 0;
    menu->CloseCommand(cursor, false, immediate);
    // The closed list keeps no button state, and the pointer records forget it: a press or
    // hover left on it would reach a list that no longer takes input.
    if (menu->list == nullptr || menu->list->pane == nullptr) return;
    ks::lyt::PaneBase* pane = menu->list->pane;
    if ((pane->getFlags() & ks::lyt::PaneBase::FlagButtonEnabled) != 0) {
        pane->setFlags(pane->getFlags() & ~ks::lyt::PaneBase::FlagButtonEnabled);
        pane->pressed = 0;
    }
    if (ks::lyt::ResponseManager* responses = ks::lyt::ResponseManager::getInstance()) responses->forgetPane(pane);
}

} // namespace Kivo::Application
