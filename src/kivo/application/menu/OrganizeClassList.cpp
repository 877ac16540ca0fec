#include "kivo/application/menu/OrganizeClassList.h"

#include <cstdio>

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeClassList* OrganizeClassListInstance = nullptr;

namespace {

constexpr u8 ListPriority = 88, KeySignalPriority = 85;
constexpr i32 SeDecide = 2, SeCancel = 3, SeModePage = 22, SeBack = 52;
constexpr u64 PreferSecondLook = u64{1} << 37;

constexpr u8 PanelPriority = 87;
constexpr u8 StatusPriority = 79, StatusHostMode = 3;
constexpr i32 SeCommandFocus = 26, SeBackToGrid = 28;
constexpr u32 PagePreviousButton = 0x40, PageNextButton = 0x80;

// The panel's command rows and their values: 0 the display mode, 1 the unit list's commands
// (shown, not chosen here), 2 back to the unit list, 3 leave.
struct PanelRow {
    i32 row;
    i32 value;
};
constexpr PanelRow PanelRows[7] = {{312, 0}, {40, 1}, {41, 1}, {42, 1}, {43, 1}, {313, 2}, {315, 3}};

bool KeepsNewMark(u8 classId) {
    return classId == 59 || classId == 60;
}

} // namespace

ClassGridShape OrganizeClassGridShape(f32 paneWidth, f32 itemWidth, int count) {
    const int columns = itemWidth > 0.0f ? static_cast<int>(paneWidth / itemWidth) : 0;
    if (columns <= 0) return {0, 1};
    return {columns, (count < 0 ? 0 : count) / columns + 1};
}

// The progress record's word after its large tables carries the mode; nothing else uses it.
i32 GetClassListDisplayMode() {
    return static_cast<i32>(GetProgressRecord().valueB32);
}

void SetClassListDisplayMode(i32 mode) {
    GetProgressRecord().valueB32 = static_cast<u32>(mode);
}

i32 NextClassListDisplayMode(i32 mode) {
    return mode < 1 ? mode + 1 : 0;
}

i32 PreviousClassListDisplayMode(i32 mode) {
    return mode < 1 ? 1 : mode - 1;
}

bool SwitchClassLook(ClassListEntry& e) {
    if (e.variant[1] == 0) return false;
    e.shownVariant = e.shownVariant == e.variant[0] ? e.variant[1] : e.variant[0];
    if (!KeepsNewMark(e.classId)) e.shownNew = e.shownNew != 0 ? 0 : 1;
    if (e.classId < ClassRecords) {
        u64& flags = GetProgressRecord().entries[e.classId].value;
        if (e.shownVariant == e.variant[1])
            flags |= PreferSecondLook;
        else
            flags &= ~PreferSecondLook;
    }
    return true;
}

OrganizeClassList::~OrganizeClassList() {
    if (panel != nullptr) {
        // The panel belongs to the window tree; it must not tell this window anything more.
        panel->ownerWindow = nullptr;
        panel->ForgetRows();
    }
    panel = nullptr;
    entries = nullptr;
    // Key signals still up belong to the window tree, which deletes them with the rest.
    keySignals[0] = keySignals[1] = nullptr;
    if (OrganizeClassListInstance == this) OrganizeClassListInstance = nullptr;
}

void OrganizeClassList::ApplyDisplayMode(i32 mode) {
    displayMode = mode;
    SetClassListDisplayMode(mode);
    if (modeObject != nullptr) {
        if (auto* number = dynamic_cast<Framework::MenuNumDrawObject*>(modeObject)) number->SetValue(mode);
        char text[8];
        std::snprintf(text, sizeof text, "%d", int(mode));
        Framework::SetDrawObjectText(modeObject, text);
    }
    for (int i = 0; i < 3; ++i)
        SetShown(captions[i], i == 0);
    if (mode == 0) SetShown(captions[1], true);
    if (mode == 1) SetShown(captions[2], true);
}

void OrganizeClassList::FillCells() {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(grid);
    const auto part = [&](u32 cell, u32 hash) { return FindByPane(drawObjects, lo->FindItemChild(cell, hash)); };
    for (u32 i = 0; i < count; ++i) {
        const ClassListEntry& e = entries[i];
        const int number = displayMode == 1 ? int(e.itemCount) : int(e.unitCount);
        nn::diag::LogVerbose(1, "kivo: organize: class cell %u: class %u, look %d of %u, number %d", unsigned(i),
                             unsigned(e.classId), int(e.shownVariant), unsigned(e.variantCount), number);
        if (lo == nullptr || int(i) >= lo->GetItemCount()) continue;
        lo->CopyItemChildFromTemplate(int(i), 0);
        const bool two = e.variantCount >= 2;
        SetShown(part(i, SingleLookPane), !two);
        SetShown(part(i, SingleFramePane), !two);
        for (u32 hash : {FirstLookPane, FirstFramePane, SecondLookPane, SecondFramePane})
            SetShown(part(i, hash), two);
        // Each look image takes its look's picture over the layout's place for it.
        const auto look = [&](u32 hash, i8 id) {
            auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(part(i, hash));
            if (image == nullptr || image->IsDummy()) return;
            char name[40];
            std::snprintf(name, sizeof name, "com_class00_unit%04d_00", int(id));
            if (!image->LoadTexture(name))
                nn::diag::LogVerbose(1, "kivo: organize: class %u has no picture %s", unsigned(e.classId), name);
        };
        look(two ? FirstLookPane : SingleLookPane, e.variant[0]);
        if (two) look(SecondLookPane, e.variant[1]);
        char text[16];
        std::snprintf(text, sizeof text, "%d", number);
        Framework::SetDrawObjectText(part(i, NumberPane), text);
    }
    // The cells of the last row past the entries stay empty.
    for (u32 i = count; lo != nullptr && int(i) < lo->GetItemCount(); ++i)
        for (u32 hash : {SingleLookPane, FirstLookPane, SecondLookPane, NumberPane})
            SetShown(part(i, hash), false);
}

void OrganizeClassList::PlaceCursor() {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(grid);
    auto* lp = lo != nullptr && lo->pane != nullptr && lo->pane->getType() == static_cast<u32>(ks::lyt::PaneType::List)
                   ? static_cast<ks::lyt::ListPane*>(lo->pane)
                   : nullptr;
    if (cursorObject == nullptr || lp == nullptr || shape.columns <= 0 || cursor < 0) return;
    const f32 x = static_cast<f32>(cursor % shape.columns) * lp->getCellWidth();
    const f32 y = static_cast<f32>(cursor / shape.columns) * lp->getCellHeight();
    const Framework::MenuDrawObject::Rect at = grid->GetPaneRect(false);
    cursorObject->SetPositionXRaw(at.x + x);
    cursorObject->SetPositionYRaw(at.y + y);
    SetShown(cursorObject, true);
}

void OrganizeClassList::OnCreate(const ClassListOpenRecord* record) {
    if (record != nullptr) {
        entries = record->entries;
        count = static_cast<u8>(record->count < ClassRecords ? record->count : ClassRecords);
        getter = record->getter;
        setter = record->setter;
    }
    if (entries == nullptr) count = 0;
    result = ResultCreated;
    displayMode = GetClassListDisplayMode();
    keySignals[0] = CreateOrganizeKeySignal(GetMenuText(10124), KeySignalPriority);
    keySignals[1] = CreateOrganizeKeySignal(GetMenuText(10004), KeySignalPriority);
    if (keySignals[1] != nullptr) keySignals[1]->PlaceLeftOf(keySignals[0]);
    for (int i = 0; i < 7; ++i) {
        Framework::ContextMenuInfo& r = panelRecords[i];
        r.Clear();
        Framework::SetContextMenuInfoFromCommand(r, PanelRows[i].row);
        MenuCommandRow row;
        if (GetMenuCommandRow(PanelRows[i].row, row)) r.SetIconName(GetIconPartsName(row.iconRow));
        r.value = static_cast<u16>(i);
        panelValues[i] = PanelRows[i].value;
        // The unit list's commands are shown but not chosen here.
        r.enabled = PanelRows[i].value == 1 ? 0 : 1;
    }
    panelInfo = MenuCommandOpenInfo{};
    panelInfo.styleFlags = MenuCommand::DefaultStyle;
    panelInfo.owner = this;
    panelInfo.rows = panelRecords;
    panelInfo.rowCount = 7;
    panelInfo.displayedRows = 7;
    panel = CreateMenuCommand(nullptr, this);
    if (panel != nullptr) {
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, panel);
        panel->SetPriority(PanelPriority);
    }
    status = MenuSStatus::Open(0, StatusHostMode);
    if (status != nullptr) {
        status->SetPriority(StatusPriority);
    }
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s; the class list runs without its grid", LayoutName);
    grid = FindByPaneHash(drawObjects, GridPane);
    modeObject = FindByPaneHash(drawObjects, ModePane);
    cursorObject = FindByPaneHash(drawObjects, CursorPane);
    for (int i = 0; i < 3; ++i)
        captions[i] = FindByPaneHash(drawObjects, ModeCaptionPanes[i]);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(grid);
    auto* lp = lo != nullptr && lo->pane != nullptr && lo->pane->getType() == static_cast<u32>(ks::lyt::PaneType::List)
                   ? static_cast<ks::lyt::ListPane*>(lo->pane)
                   : nullptr;
    shape = OrganizeClassGridShape(grid->GetPaneRect(false).w, lp != nullptr ? lp->getCellWidth() : 0.0f, count);
    if (lo != nullptr && lo->table != nullptr) {
        lo->table->SetItemCount(count);
        // The window feeds the grid its input.
        lo->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
        if (lo->table->listWindow != nullptr) {
            Framework::MenuWindow::SetInputEnable(lo->table->listWindow, false);
            Framework::MenuWindow::SetEnable(lo->table->listWindow, true);
        }
    }
    if (lo != nullptr && shape.columns > 0) lo->SetVisibleItemCount(u32(shape.columns), u32(shape.rows));
    SetShown(cursorObject, false);
    SetPriority(ListPriority);
    ApplyDisplayMode(displayMode);
    FillCells();
    SetOpenAnimName("");
    SetCloseAnimName("");
    nn::diag::LogVerbose(0,
                         "kivo: organize: the class list shows %u classes in %d columns and %d rows (display mode %d)",
                         unsigned(count), shape.columns, shape.rows, int(displayMode));
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, this);
}

void OrganizeClassList::OnOpen() {
    result = ResultOpen;
    cursor = 0;
    if (getter != nullptr && entries != nullptr)
        if (const ClassListEntry* e = getter(); e != nullptr && e >= entries && e < entries + count)
            cursor = int(e - entries);
    PlaceCursor();
    for (OrganizeKeySignal* k : keySignals)
        ShowOrganizeWindow(k, true);
    // With a pad the panel and the help follow the cursor class; the pointer shows them on a hover.
    if (Framework::GetMenuInputState()->source != Framework::InputSourcePointer) {
        ShowStatusFor(cursor, true);
        ShowClassHelp(cursor);
    }
    OrganizeFade::Show(0);
    if (panel != nullptr) {
        panel->flags |= Framework::MenuWindowFlags::AcceptsInput;
        panel->OpenWithParam(panelInfo, false);
    }
    SetActive(true);
    Framework::MenuWindow::SetInputEnable(this, true);
    FocusGrid();
}

void OrganizeClassList::FocusPanel() {
    if (panel == nullptr || panel->live == 0) return;
    gridFocused = 0;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), panel);
    panel->UpdateCursorHighlight();
}

void OrganizeClassList::FocusGrid() {
    gridFocused = 1;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    if (panel != nullptr) panel->UpdateCursorHighlight();
    PlaceCursor();
}

void OrganizeClassList::ClosePanel() {
    gridFocused = 0;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    if (panel != nullptr && panel->live != 0) panel->CloseCommand(-1, true, false);
}

void OrganizeClassList::MoveCursor(int dx, int dy) {
    if (count == 0) return;
    const int columns = shape.columns > 0 ? shape.columns : 1;
    if (dx < 0 && cursor % columns == 0) {
        Framework::PlayMenuSe(SeCommandFocus);
        FocusPanel();
        return;
    }
    const int next = cursor + dx + dy * columns;
    if (next < 0 || next >= count || next == cursor) return;
    cursor = next;
    Framework::PlayMenuSe(48);
    PlaceCursor();
    ShowStatusFor(cursor, false);
    ShowClassHelp(cursor);
}

void OrganizeClassList::ShowStatusFor(int cell, bool immediate) {
    if (status == nullptr) {
        return;
    }
    if (cell < 0 || cell >= count || entries == nullptr) {
        if (immediate) {
            (void)Framework::MenuWindow::Hide(status, false);
        } else if ((status->flags & Framework::MenuWindowFlags::Open) != 0) {
            (void)Framework::MenuWindow::SoftClose(status, false);
        }
        return;
    }
    MenuSStatusOpenParam record;
    record.classRecord = &entries[cell];
    if (immediate || (status->flags & Framework::MenuWindowFlags::Open) != 0) {
        ShowUnitPanelFor2(status, record);
    } else {
        ShowUnitPanelFor(status, record);
    }
    nn::diag::LogVerbose(0, "kivo: organize: the class list's status panel shows class %u",
                         unsigned(entries[cell].classId));
}

void OrganizeClassList::ShowClassHelp(int cell) {
    if (cell < 0 || cell >= count || entries == nullptr) {
        return;
    }
    const char* text = UNIT::GetEquippedAbilityText(g_battleDataManager, entries[cell].classId);
    SetMenuHelpFor(0, text, this);
    nn::diag::LogVerbose(0, "kivo: organize: the class list's help for class %u: \"%s\"",
                         unsigned(entries[cell].classId), text != nullptr ? text : "");
}

void OrganizeClassList::DropStatusPanel() {
    MenuSStatus* s = status;
    status = nullptr;
    if (s == nullptr) {
        return;
    }
    (void)Framework::MenuWindow::Hide(s, false);
    (void)Framework::MenuWindow::Close(s);
}

u64 OrganizeClassList::OnPanelEvent(u32 code) {
    switch (code) {
    case CommandCode::Decide: {
        const int row = panel != nullptr ? panel->cursorRow : -1;
        if (row < 0 || row >= 7) return DecideRefuse;
        const i32 value = panelValues[row];
        if (value != 0) ClosePanel();
        RunCommand(value);
        return DecideKeep;
    }
    case CommandCode::Cancel:
    case CommandCode::Button6Alt:
        Framework::PlayMenuSe(SeBackToGrid);
        FocusGrid();
        if (panel != nullptr) panel->PlayStoredAnimOnce();
        return 1;
    default:
        return 0;
    }
}

void OrganizeClassList::TakeInput() {
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    const bool pointer = in.source == Framework::InputSourcePointer;
    const u32 pressed = in.trigger | in.repeat;
    if ((in.trigger & Framework::MenuButton::Cancel) != 0 ||
        (pointer && (in.pointer.trigger & Framework::PointerButton::Right) != 0)) {
        Framework::PlayMenuSe(SeCancel);
        ClosePanel();
        LeaveWith(cursor);
        return;
    }
    if ((in.trigger & Framework::MenuButton::Decide) != 0) {
        SwitchLookOf(cursor);
        return;
    }
    if ((in.trigger & (PagePreviousButton | PageNextButton)) != 0) {
        // The shoulder buttons turn what the numbers count, as the panel's command does.
        Framework::PlayMenuSe(SeModePage);
        ApplyDisplayMode((in.trigger & PagePreviousButton) != 0 ? PreviousClassListDisplayMode(displayMode)
                                                                : NextClassListDisplayMode(displayMode));
        FillCells();
        nn::diag::LogVerbose(0, "kivo: organize: the class list's display mode is %d", int(displayMode));
        return;
    }
    if ((in.trigger & Framework::MenuButton::Left) != 0)
        MoveCursor(-1, 0);
    else if ((in.trigger & Framework::MenuButton::Right) != 0)
        MoveCursor(1, 0);
    else if ((pressed & Framework::MenuButton::Up) != 0)
        MoveCursor(0, -1);
    else if ((pressed & Framework::MenuButton::Down) != 0)
        MoveCursor(0, 1);
}

void OrganizeClassList::SwitchLookOf(int cell) {
    if (cell < 0 || cell >= count) return;
    cursor = cell;
    PlaceCursor();
    ClassListEntry& e = entries[cell];
    if (!SwitchClassLook(e)) {
        nn::diag::LogVerbose(0, "kivo: organize: class %u has one look", unsigned(e.classId));
        ShowStatusFor(cell, true);
        return;
    }
    Framework::PlayMenuSe(SeDecide);
    nn::diag::LogVerbose(0, "kivo: organize: class %u shows look %d (new mark %u)", unsigned(e.classId),
                         int(e.shownVariant), unsigned(e.shownNew));
    ShowStatusFor(cell, true);
}

void OrganizeClassList::DropKeySignals() {
    for (OrganizeKeySignal*& k : keySignals) {
        DropOrganizeWindow(k);
        k = nullptr;
    }
}

void OrganizeClassList::LeaveWith(int cell) {
    DropKeySignals();
    if (setter != nullptr && cell >= 0 && cell < count) setter(&entries[cell]);
    result = ResultLeave;
    nn::diag::LogVerbose(0, "kivo: organize: the class list is left with cell %d", cell);
    OrganizeFade::Hide(0);
}

void OrganizeClassList::RunCommand(int value) {
    switch (value) {
    case 0:
        Framework::PlayMenuSe(SeModePage);
        ApplyDisplayMode(NextClassListDisplayMode(displayMode));
        FillCells();
        nn::diag::LogVerbose(0, "kivo: organize: the class list's display mode is %d", int(displayMode));
        break;
    case 2:
        gridFocused = 0;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        DropKeySignals();
        Framework::PlayMenuSe(SeBack);
        result = ResultBack;
        nn::diag::LogVerbose(0, "kivo: organize: the class list goes back to the unit list");
        OrganizeFade::Hide(0);
        break;
    case 3:
        gridFocused = 0;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        LeaveWith(0);
        break;
    default:
        break;
    }
}

u64 OrganizeClassList::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate(reinterpret_cast<const ClassListOpenRecord*>(static_cast<uintptr_t>(msg.param1)));
        break;
    case Framework::WindowMsgId::OpenStarted:
        OnOpen();
        break;
    case Framework::WindowMsgId::Input:
        if (result == ResultOpen && gridFocused != 0) TakeInput();
        break;
    case CommandEventMsg:
        return result == ResultOpen ? OnPanelEvent(static_cast<u32>(msg.param1)) : 0;
    default:
        break;
    }
    return 0;
}

OrganizeClassList* OpenOrganizeClassListWindow(const ClassListOpenRecord& record) {
    if (OrganizeClassListInstance != nullptr) return nullptr;
    auto* w = Framework::NewMenuWindow<OrganizeClassList>();
    if (w == nullptr) return nullptr;
    OrganizeClassListInstance = w;
    const Framework::MenuWindowArg arg{1, static_cast<u64>(reinterpret_cast<uintptr_t>(&record)), 0};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    (void)w->Procedure(Framework::WindowMsg{Framework::WindowMsgId::OpenStarted, 0, 0, 0});
    return w;
}

void CloseOrganizeClassList() {
    OrganizeClassList* w = OrganizeClassListInstance;
    if (w == nullptr) return;
    OrganizeClassListInstance = nullptr;
    w->DropKeySignals();
    w->DropStatusPanel();
    MenuHelp::Release(w);
    if (w->panel != nullptr) {
        if (w->panel->live != 0) w->panel->CloseCommand(-1, true, true);
        w->panel->ownerWindow = nullptr;
        w->panel->ForgetRows();
        (void)Framework::MenuWindow::Close(w->panel);
        w->panel = nullptr;
    }
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), w);
    (void)Framework::MenuWindow::Close(w);
}

} // namespace Kivo::Application
