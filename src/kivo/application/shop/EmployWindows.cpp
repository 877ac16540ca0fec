#include "kivo/application/shop/EmployWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 HpLabelText = 8065, MpLabelText = 8066, TraitTextBase = 8112;
constexpr i32 AlignmentRowText = 3193, ElementRowText = 3196;
constexpr u16 FirstFemaleCharacter = 163;
constexpr u8 PicturePalettePosition = MenuPaletteSlotCount - 1;
constexpr u8 ArmyGroup = 19;

void Text(Framework::MenuDrawObject* o, const char* s) {
    if (o != nullptr) Framework::SetDrawObjectText(o, s != nullptr ? s : "");
}

void Show(Framework::MenuDrawObject* o, bool on) {
    if (o != nullptr) o->SetVisible(on, true);
}

constexpr i32 StepSound = 1;
// The class row's icon byte for male and for female candidates.
constexpr u32 MaleIconByte = 152, FemaleIconByte = 153;
// The employ command's row of the shop's command help.
constexpr i32 EmployCommandRow = 128;

u32 SerialHash(u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

// The window's back button ends it as a cancel while it is open and nothing is chosen yet.
template <class W> void BindBackButton(W* w, Framework::MenuDrawObject* back, const char* name) {
    if (back == nullptr || back->IsDummy()) return;
    back->SetDecideCallback(
        [w, name](unsigned long, unsigned long) {
            if (w->open == 0 || w->result != W::None) return;
            (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
            nn::diag::LogVerbose(0, "kivo: shop: the %s window takes its back button", name);
            w->ListEvent(Framework::ListEvent::Cancel);
        },
        w, 0);
}

Framework::MenuListDrawObject* ListOf(Framework::MenuWindow* w, u32 hash) {
    return dynamic_cast<Framework::MenuListDrawObject*>(w->FindDrawObject(hash));
}

ks::lyt::ListPane* ListPaneOf(Framework::MenuListDrawObject* list) {
    return list != nullptr && list->pane != nullptr &&
                   list->pane->getType() == static_cast<u32>(ks::lyt::PaneType::List)
               ? static_cast<ks::lyt::ListPane*>(list->pane)
               : nullptr;
}

// The list's item count set and its own input off: the window hands it the moves.
void TakeOverList(Framework::MenuListDrawObject* list, i32 count) {
    if (list == nullptr || list->table == nullptr) return;
    list->table->SetItemCount(count);
    list->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
    if (list->table->listWindow != nullptr) {
        Framework::MenuWindow::SetInputEnable(list->table->listWindow, false);
        Framework::MenuWindow::SetEnable(list->table->listWindow, true);
    }
}

// The cursor image on cell `index` of a grid of `columns`.
void PlaceGridCursor(Framework::MenuDrawObject* cursor, Framework::MenuListDrawObject* list, i32 index, i32 columns) {
    ks::lyt::ListPane* lp = ListPaneOf(list);
    if (cursor == nullptr || cursor->IsDummy() || lp == nullptr || index < 0 || columns <= 0) return;
    const Framework::MenuDrawObject::Rect at = list->GetPaneRect(false);
    cursor->SetPositionXRaw(at.x + static_cast<f32>(index % columns) * lp->getCellWidth());
    cursor->SetPositionYRaw(at.y + static_cast<f32>(index / columns) * lp->getCellHeight());
    cursor->SetVisible(true, true);
}

// The cell of a grid of `columns` under (x, y), or -1.
i32 CellAtPointer(Framework::MenuListDrawObject* list, i32 columns, i32 count, f32 x, f32 y) {
    ks::lyt::ListPane* lp = ListPaneOf(list);
    if (lp == nullptr || columns <= 0 || lp->getCellWidth() <= 0 || lp->getCellHeight() <= 0) return -1;
    const Framework::MenuDrawObject::Rect at = list->GetPaneRect(false);
    if (x < at.x || y < at.y) return -1;
    const i32 column = static_cast<i32>((x - at.x) / lp->getCellWidth());
    const i32 row = static_cast<i32>((y - at.y) / lp->getCellHeight());
    const i32 cell = row * columns + column;
    return column < columns && cell < count ? cell : -1;
}

// Under the pointer the cell it is over becomes the cursor's, and a left click on it decides;
// true when the click was taken.
template <class W> bool TakePointerCell(W& w, const Framework::MenuInputState& in, i32 cell) {
    if (in.source != Framework::InputSourcePointer || cell < 0) return false;
    if (cell != w.cursor) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
        w.MoveCursor(cell);
        w.ListEvent(Framework::ListEvent::CursorMoved);
    }
    if ((in.pointer.trigger & Framework::PointerButton::Left) == 0) return false;
    (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
    w.ListEvent(Framework::ListEvent::Decide);
    return true;
}

// The pad's decide and cancel; true when one was taken.
template <class W> bool TakeDecideCancel(W& w, const Framework::MenuInputState& in) {
    const bool pointer = in.source == Framework::InputSourcePointer;
    if ((in.trigger & Framework::MenuButton::Cancel) != 0 ||
        (pointer && (in.pointer.trigger & Framework::PointerButton::Right) != 0)) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        w.ListEvent(Framework::ListEvent::Cancel);
        return true;
    }
    if ((in.trigger & Framework::MenuButton::Decide) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        w.ListEvent(Framework::ListEvent::Decide);
        return true;
    }
    return false;
}

} // namespace

// --- the class select window ---

ShopEmployClassSelectWindow::~ShopEmployClassSelectWindow() {
    // The plates belong to the window tree, which takes them down with the rest.
    plates[0] = plates[1] = nullptr;
}

Framework::MenuDrawObject* ShopEmployClassSelectWindow::Cell(i32 index, u32 hash) {
    if (list_ == nullptr || index < 0 || index >= list_->GetItemCount()) return nullptr;
    return FindByPane(drawObjects, list_->FindItemChild(static_cast<u32>(index), hash));
}

u64 ShopEmployClassSelectWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        (void)LoadLayout(ShopLayout, Entry);
        SetPriority(Priority);
        transition.kind = Framework::MenuWindowAnim::KindFade;
        transition.durationMs = FadeMs;
        // The back button takes the pointer's decide through the layout.
        flags |= Framework::MenuWindowFlags::InputCapable | Framework::MenuWindowFlags::LayoutPointer;
        list_ = ListOf(this, ListPane);
        if (ks::lyt::ListPane* lp = ListPaneOf(list_)) lp->setColRow(Columns, Rows);
        TakeOverList(list_, static_cast<i32>(EmployCandidates));
        if (list_ != nullptr) list_->SetVisibleItemCount(Columns, Rows);
        // The plate stands where the first cell's marker is, moved with the cursor's cell.
        if (Framework::MenuDrawObject* at = Cell(0, PlateOffsetPane); at != nullptr && !at->IsDummy()) {
            const Framework::MenuVec2 p = at->GetLocalPosition();
            plateOffset[0] = static_cast<i16>(p.x);
            plateOffset[1] = static_cast<i16>(p.y);
        }
        for (MenuNameWindow*& plate : plates) plate = MenuNameWindow::Create(PlatePriority, false);
        BindBackButton(this, FindDrawObject(BackButtonPane), "class select");
        result = None;
        return 0;
    }
    case Framework::WindowMsgId::OpenStarted:
        Show();
        return 0;
    case Framework::WindowMsgId::CloseStarted:
        Close();
        return 0;
    case Framework::WindowMsgId::OpenFinished:
    case Framework::WindowMsgId::CloseFinished:
        // A window closed while inactive ends at once: no fade to tell of.
        if (transition.duration != 0)
            nn::diag::LogVerbose(0, "kivo: shop: the class select window has faded %s over %u frame(s)",
                                 msg.id == Framework::WindowMsgId::OpenFinished ? "in" : "out",
                                 unsigned(transition.duration));
        return 0;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        return 0;
    case Framework::WindowMsgId::ListEvent:
        ListEvent(static_cast<u32>(msg.param1));
        return 0;
    case Framework::WindowMsgId::Destroy:
        for (MenuNameWindow*& plate : plates) {
            if (plate != nullptr) Framework::MenuWindow::Destroy(plate);
            plate = nullptr;
        }
        closed = 1;
        return 0;
    default:
        return 0;
    }
}

void ShopEmployClassSelectWindow::RebuildClassList() {
    GenerateEmployCandidates(g_army, g_shopRandomState, candidates);
    highestAttribute = 0;
    for (EmployCandidate& c : candidates) {
        (void)RefreshUnitGraphic(&c.param);
        for (u32 k = 2; k < 10; ++k) highestAttribute = std::max<i32>(highestAttribute, c.param.derived[k]);
    }
}

void ShopEmployClassSelectWindow::SetEmployClassList() {
    char counts[128] = {};
    size_t used = 0;
    for (u32 i = 0; i < EmployCandidates; ++i) {
        const u8 row = i < EmployCandidates / 2 ? 0 : 1;
        const u8 classId = static_cast<u8>(i % Columns + 1);
        const u32 owned = CountEmployClassOwned(g_army, classId, row);
        const DataRow cls = g_battleDataManager.classTable().RowOrFirst(classId);
        char part[48];
        std::snprintf(part, sizeof part, "com_class00_unit%04d_00",
                      static_cast<int>(cls.U8(row == 0 ? MaleIconByte : FemaleIconByte)));
        if (Framework::MenuDrawObject* icon = Cell(static_cast<i32>(i), IconPane)) (void)icon->SetTexture(part);
        if (Framework::MenuDrawObject* count = Cell(static_cast<i32>(i), CountPane)) SetShopNumber(count, owned);
        if (used < sizeof counts)
            used += static_cast<size_t>(
                std::snprintf(counts + used, sizeof counts - used, "%s%u", i == 0 ? "" : " ", unsigned(owned)));
    }
    nn::diag::LogVerbose(0, "kivo: shop: the class list owns (classes 1-5 male, then female): %s", counts);
}

void ShopEmployClassSelectWindow::Show() {
    if (open != 0) return;
    open = 1;
    closed = 0;
    result = None;
    for (MenuNameWindow* plate : plates)
        if (plate != nullptr) plate->variant = 0;
    SetEmployClassList();
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    MoveCursor(cursor);
    nn::diag::LogVerbose(0, "kivo: shop: the class select window opens on %d x %d candidates, cursor on %d",
                         static_cast<int>(Columns), static_cast<int>(Rows), static_cast<int>(cursor));
}

void ShopEmployClassSelectWindow::Close() {
    if (open == 0) return;
    open = 0;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    for (MenuNameWindow* plate : plates)
        if (plate != nullptr) (void)Framework::MenuWindow::SoftClose(plate, false);
}

void ShopEmployClassSelectWindow::PlaceCursor() {
    PlaceGridCursor(FindDrawObject(CursorPane), list_, cursor, Columns);
}

void ShopEmployClassSelectWindow::ShowPlate() {
    // The plates take turns: the one in front names the class under the cursor, the other
    // goes away.
    MenuNameWindow* back = plates[frontPlate];
    frontPlate = static_cast<u8>(frontPlate ^ 1);
    MenuNameWindow* front = plates[frontPlate];
    if (back != nullptr) (void)Framework::MenuWindow::SoftClose(back, false);
    if (front == nullptr) return;
    const u8 classId = static_cast<u8>(cursor % Columns + 1);
    front->SetName(GetClassNameText(classId));
    if (Framework::MenuDrawObject* button = Cell(cursor, ItemButtonPane); button != nullptr && !button->IsDummy()) {
        const Framework::MenuDrawObject::Rect r = button->GetPaneRect(true);
        front->SetPosition(static_cast<short>(r.x + plateOffset[0]), static_cast<short>(r.y + plateOffset[1]), false,
                           true);
    }
    front->SetType(0, 0);
}

void ShopEmployClassSelectWindow::MoveCursor(i32 to) {
    cursor = std::clamp<i32>(to, 0, static_cast<i32>(EmployCandidates) - 1);
    if (list_ != nullptr && list_->table != nullptr) (void)list_->table->SetCursorImmediate(cursor, false);
    PlaceCursor();
    ShowPlate();
    if (onCursor) onCursor(cursor);
}

void ShopEmployClassSelectWindow::ListEvent(u32 event) {
    switch (event) {
    case Framework::ListEvent::CursorMoved:
        nn::diag::LogVerbose(0, "kivo: shop: the class select cursor is on class %d (%s)",
                             static_cast<int>(cursor % Columns + 1), cursor < Columns ? "male" : "female");
        break;
    case Framework::ListEvent::Decide:
        result = Decided;
        nn::diag::LogVerbose(0, "kivo: shop: the class select window decides cell %d", static_cast<int>(cursor));
        break;
    case Framework::ListEvent::Cancel:
        result = Cancelled;
        closed = 1;
        nn::diag::LogVerbose(0, "kivo: shop: the class select window is cancelled");
        break;
    default:
        break;
    }
}

void ShopEmployClassSelectWindow::TakeInput(const Framework::MenuInputState& in) {
    if (open == 0 || result != None) return;
    if (TakeDecideCancel(*this, in)) return;
    if (TakePointerCell(*this, in,
                        CellAtPointer(list_, Columns, static_cast<i32>(EmployCandidates), in.pointer.x, in.pointer.y)))
        return;
    // The list tables' grid moves: over the classes the cursor wraps within its row, up and
    // down switch the gender.
    constexpr u32 Wraps = Framework::ListFlag::WrapLeft | Framework::ListFlag::WrapRight |
                          Framework::ListFlag::WrapVertical;
    bool handled = false;
    const i32 to = Framework::MenuListTable::NavigateGrid(in, cursor, Columns, static_cast<i32>(EmployCandidates),
                                                          Wraps, &handled);
    if (to < 0 || to == cursor) return;
    (void)Framework::PlayMenuSe(StepSound);
    MoveCursor(to);
    ListEvent(Framework::ListEvent::CursorMoved);
}

u64 ShopEmployClassSelectBGWindow::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        (void)LoadLayout(ShopLayout, Entry);
        SetPriority(Priority);
    }
    return 0;
}

// --- the alignment and element select windows ---

ShopEmployChoiceSelectWindow::ShopEmployChoiceSelectWindow(i32 e, u32 lp, u32 ib, u32 bb, i32 first, u16 n,
                                                           const char* what)
    : entry(e), listPane(lp), itemButton(ib), backButton(bb), firstRow(first), rows(n), name(what) {}

u64 ShopEmployChoiceSelectWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(ShopLayout, entry);
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable | Framework::MenuWindowFlags::LayoutPointer;
        list_ = ListOf(this, listPane);
        if (ks::lyt::ListPane* lp = ListPaneOf(list_)) lp->setColRow(1, rows);
        TakeOverList(list_, rows);
        if (list_ != nullptr) list_->SetVisibleItemCount(1, rows);
        BindBackButton(this, FindDrawObject(backButton), name);
        return 0;
    case Framework::WindowMsgId::OpenStarted:
        Show();
        return 0;
    case Framework::WindowMsgId::CloseStarted:
        Close();
        return 0;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        return 0;
    case Framework::WindowMsgId::ListEvent:
        ListEvent(static_cast<u32>(msg.param1));
        return 0;
    case Framework::WindowMsgId::Destroy:
        MenuHelp::Release(this);
        onCursor = nullptr;
        return 0;
    default:
        return 0;
    }
}

void ShopEmployChoiceSelectWindow::SetCursor(i32 value) {
    cursor = std::clamp<i32>(value - 1, 0, rows - 1);
    if (list_ != nullptr && list_->table != nullptr) (void)list_->table->SetCursorImmediate(cursor, false);
    PlaceCursor();
}

void ShopEmployChoiceSelectWindow::Show() {
    if (open != 0) return;
    open = 1;
    result = None;
    for (u16 i = 0; list_ != nullptr && i < rows; ++i) {
        const i32 rowId = firstRow + i;
        MenuCommandRow row;
        const bool known = GetMenuCommandRow(rowId, row);
        Framework::MenuDrawObject* text = FindByPane(drawObjects, list_->FindItemChild(i, SerialHash(RowTextSerial)));
        Framework::MenuDrawObject* icon = FindByPane(drawObjects, list_->FindItemChild(i, SerialHash(RowIconSerial)));
        Text(text, known ? GetMenuText(row.nameTextId) : "");
        if (icon != nullptr && known) (void)icon->SetTexture(GetIconPartsName(row.iconRow));
    }
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    SetCursor(cursor + 1);
    ShowHelp();
    nn::diag::LogVerbose(0, "kivo: shop: the %s window opens with %d row(s), cursor on %d", name,
                         static_cast<int>(rows), static_cast<int>(cursor));
}

void ShopEmployChoiceSelectWindow::Close() {
    if (open == 0) return;
    open = 0;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
}

void ShopEmployChoiceSelectWindow::PlaceCursor() {
    PlaceGridCursor(ShopPaneBySerial(this, CursorSerial), list_, cursor, 1);
}

void ShopEmployChoiceSelectWindow::ShowHelp() {
    MenuCommandRow row;
    if (GetMenuCommandRow(firstRow + cursor, row)) MenuHelp::SetText(this, 0, GetMenuText(row.nameTextId, 1), 255, false);
}

void ShopEmployChoiceSelectWindow::MoveCursor(i32 to) {
    SetCursor(to + 1);
    ShowHelp();
    if (onCursor) onCursor(cursor + 1);
}

void ShopEmployChoiceSelectWindow::ListEvent(u32 event) {
    switch (event) {
    case Framework::ListEvent::Decide:
        // The help goes back to the employ command's own.
        if (MenuCommandRow help; GetMenuCommandRow(EmployCommandRow, help))
            MenuHelp::SetText(this, 0, GetMenuText(help.nameTextId, 1), 255, false);
        result = Decided;
        nn::diag::LogVerbose(0, "kivo: shop: the %s window decides row %d", name, static_cast<int>(cursor));
        break;
    case Framework::ListEvent::Cancel:
        result = Cancelled;
        nn::diag::LogVerbose(0, "kivo: shop: the %s window is cancelled", name);
        break;
    default:
        break;
    }
}

void ShopEmployChoiceSelectWindow::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (open == 0 || result != None) return;
    if (TakeDecideCancel(*this, in)) return;
    if (TakePointerCell(*this, in, CellAtPointer(list_, 1, rows, in.pointer.x, in.pointer.y))) return;
    const u32 pressed = in.trigger | in.repeat;
    i32 to = cursor;
    if ((pressed & Up) != 0)
        to = (cursor + rows - 1) % rows;
    else if ((pressed & Down) != 0)
        to = (cursor + 1) % rows;
    if (to == cursor) return;
    (void)Framework::PlayMenuSe(StepSound);
    MoveCursor(to);
}

namespace {

// The candidate's unit at the picture pane, once there is a candidate.
void DrawEmployUnit(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                    Framework::MenuDrawObject* object, u64 user) {
    const auto* w = reinterpret_cast<const ShopEmployClassStatusWindow*>(static_cast<uintptr_t>(user));
    if (w != nullptr && w->hasCandidate) (void)DrawRowSprite(context, state, object, w->picture, RowSpriteStyle{});
}

} // namespace

Framework::MenuDrawObject* ShopEmployClassStatusWindow::Serial(u32 serial) {
    return ShopPaneBySerial(this, serial);
}

u64 ShopEmployClassStatusWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(ShopLayout, Entry);
        Text(FindDrawObject(HpLabelPane), GetMenuText(HpLabelText));
        Text(FindDrawObject(MpLabelPane), GetMenuText(MpLabelText));
        if (Framework::MenuDrawObject* unit = FindDrawObject(UnitPicturePane); unit != nullptr && !unit->IsDummy()) {
            // The unit stands a quarter of the pane lower, its feet inside the frame.
            unit->SetPosition(unit->x, unit->y + unit->GetPaneRect(false).h / 4.0f);
            unit->SetUserData(&DrawEmployUnit, static_cast<u64>(reinterpret_cast<uintptr_t>(this)));
        }
        ResetModelRenderState();
        return 0;
    case Framework::WindowMsgId::Update:
        if (hasCandidate) {
            Text(Serial(NameSerial), name.text);
            StepRowSprites(&picture, 1);
        }
        return 0;
    case Framework::WindowMsgId::OpenStarted:
        alignmentMode = elementMode = 0;
        ShowEmployAlignment(false);
        ShowEmployElement(false);
        lastGender = 255;
        return 0;
    case Framework::WindowMsgId::Destroy:
        ReleasePicture();
        return 0;
    default:
        return 0;
    }
}

void ShopEmployClassStatusWindow::SetGauge(const u32 (&panes)[4], i32 value, i32 max) {
    Framework::MenuDrawObject* bar = FindDrawObject(panes[0]);
    Framework::MenuDrawObject* frame = FindDrawObject(panes[3]);
    if (bar != nullptr && frame != nullptr && !frame->IsDummy()) {
        const f32 full = frame->GetPaneRect(false).w;
        bar->SetWidth(max > 0 ? full * static_cast<f32>(std::clamp(value, 0, max)) / static_cast<f32>(max) : 0.0f);
    }
    SetShopNumber(FindDrawObject(panes[1]), value);
    SetShopNumber(FindDrawObject(panes[2]), max);
}

void ShopEmployClassStatusWindow::SetEmployCandidate(const UNIT_PARAM& param, const STORED_NAME& n, i32 highest) {
    candidate = param;
    name = n;
    highestAttribute = highest;
    hasCandidate = true;
    ReleasePicture();
    ReadResource(g_army, candidate);
    held = candidate;
    holding = true;
    picture = UnitListEntry{};
    picture.unit = &candidate;
    // The hire shows no unit list: the picture takes the last list row's colours.
    picture.index = PicturePalettePosition;
    picture.rosterSlot = -1;
    (void)BindListRowPalette(PicturePalettePosition, SelectPaletteVariant(candidate));
    picture.Refresh(ArmyListMotion, 1);
    ApplyModelRenderState();
    SetGauge(HpGauge, param.derived[0], param.derived[0]);
    SetGauge(MpGauge, 0, param.derived[1]);
    const u8 gender = param.unitId < FirstFemaleCharacter ? 1 : 2;
    lastGender = gender;
    Text(Serial(ClassSerial), GetClassNameText(param.classId));
    char line[64];
    std::snprintf(line, sizeof line, "Lv %d %s", static_cast<int>(GetEffectiveLevel(param)),
                  gender == 1 ? "male" : "female");
    Text(Serial(LevelSerial), line);
    const u8 group = static_cast<u8>(param.variantFlags & 0x1F);
    std::snprintf(line, sizeof line, group == ArmyGroup ? "Your company" : "Group %u", unsigned(group));
    Text(Serial(GroupSerial), line);
    const u8 trait = static_cast<u8>(param.flags & 7);
    Text(Serial(TraitSerial), trait != 0 ? GetMenuText(TraitTextBase + trait) : "");
    SetShopNumber(Serial(EquipSumSerial), CalcUnitEquipSum(param));
    SetEmployAlignPart(GetEmployAlignment(param));
    SetEmployElementIcon(param.classAttribute);
    Text(Serial(NameSerial), name.text);
    // The eight attributes, one a row of the attribute list.
    if (auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(AttributeListPane))) {
        for (u32 i = 0; i < 8; ++i) {
            ks::lyt::PaneBase* p = list->FindItemChild(i, AttributeValuePane);
            if (p == nullptr || p->getType() != static_cast<u32>(ks::lyt::PaneType::Text)) continue;
            std::snprintf(line, sizeof line, "%d", static_cast<int>(param.derived[2 + i]));
            static_cast<ks::lyt::TextPane*>(p)->setText(line);
        }
    }
    nn::diag::LogVerbose(0, "kivo: shop: the class status shows %s (class %u, level %d, hit points %u, magic %u)",
                         name.text, unsigned(param.classId), static_cast<int>(GetEffectiveLevel(param)),
                         unsigned(param.derived[0]), unsigned(param.derived[1]));
}

void ShopEmployClassStatusWindow::ResetModelRenderState() {
    renderStateMaterial = -1;
    Framework::MenuDrawObject* model = FindDrawObject(UnitModelPane);
    if (model == nullptr || model->pane == nullptr) return;
    model->pane->animState.clear();
    ks::lyt::resetPaneTreeState(model->pane->animState);
    i32 index = 0;
    for (const ks::lyt::PaneAnimation* a = model->pane->getParam()->getAnimations(); a != nullptr;
         a = a->next, ++index) {
        if (std::strcmp(a->getName(), "RenderState") == 0) {
            renderStateMaterial = index;
            break;
        }
    }
    nn::diag::LogVerbose(1, "kivo: shop: the class status resets its unit model pane: \"RenderState\" is its entry %d",
                         static_cast<int>(renderStateMaterial));
}

void ShopEmployClassStatusWindow::ApplyModelRenderState() {
    Framework::MenuDrawObject* model = FindDrawObject(UnitModelPane);
    if (renderStateMaterial < 0 || model == nullptr || model->pane == nullptr) return;
    const ks::lyt::PaneAnimation* a = model->pane->getParam()->getAnimations();
    for (i32 i = 0; a != nullptr && i < renderStateMaterial; ++i)
        a = a->next;
    if (a == nullptr) return;
    ks::lyt::resetPaneTreeState(model->pane->animState);
    ks::lyt::startPaneAnimByKey(model->pane->animState, a->key, -1, 0.0f, 1.0f);
}

void ShopEmployClassStatusWindow::ReleasePicture() {
    if (holding) ReleaseUnitGraphics(held);
    holding = false;
}

void ShopEmployClassStatusWindow::SetAlignmentMode(bool on) {
    alignmentMode = on ? 1 : 0;
    SetEmployAlignPart(GetEmployAlignment(candidate));
}

void ShopEmployClassStatusWindow::SetElementMode(bool on) {
    elementMode = on ? 1 : 0;
    SetEmployElementIcon(candidate.classAttribute);
}

void ShopEmployClassStatusWindow::ShowEmployAlignment(bool shown) {
    Show(FindDrawObject(AlignmentPane), shown);
    Show(FindDrawObject(AlignmentFramePane), shown);
    Show(Serial(AlignmentNameSerial), shown);
}

void ShopEmployClassStatusWindow::ShowEmployElement(bool shown) {
    Show(FindDrawObject(ElementPane), shown);
    Show(FindDrawObject(ElementFramePane), shown);
    Show(Serial(ElementNameSerial), shown);
}

void ShopEmployClassStatusWindow::SetEmployAlignPart(i32 value) {
    char part[48];
    std::snprintf(part, sizeof part, "org_parts00_nlc_%04d_00", static_cast<int>(value - 1));
    if (Framework::MenuDrawObject* o = FindDrawObject(AlignmentPane)) (void)o->SetTexture(part);
    Text(Serial(AlignmentNameSerial), value >= 1 && value <= 3 ? GetMenuText(AlignmentRowText + value - 1) : "");
    ShowEmployAlignment(alignmentMode != 0 && value >= 1 && value <= 3);
}

void ShopEmployClassStatusWindow::SetEmployElementIcon(i32 value) {
    char part[48];
    std::snprintf(part, sizeof part, "org_icon00_element_s_%04d_00", static_cast<int>(value > 0 ? value - 1 : 0));
    if (Framework::MenuDrawObject* o = FindDrawObject(ElementPane)) (void)o->SetTexture(part);
    Text(Serial(ElementNameSerial), value >= 1 && value <= 6 ? GetMenuText(ElementRowText + value - 1) : "");
    ShowEmployElement(elementMode != 0 && value >= 1 && value <= 6);
}

} // namespace Kivo::Application
