#include "kivo/application/fortunering/FortuneRingWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/fortunering/BattleLog.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/fortunering/FortuneRingTreeMenu.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/framework/SoundManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ScrollPane.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
namespace Id = Framework::WindowMsgId;

FortuneRingWindows g_fortuneRingWindows;

namespace {

constexpr u32 FortuneIconTableWord = 34;
constexpr u32 FortuneIconRemapWord = 43;
constexpr int ActionIconRowByte = 158;
constexpr int WaitText = 8258;
constexpr int LogCaptionText = 10034;
constexpr int DetailOpenSound = 2;
constexpr int LogPanelPosition = 2;
constexpr u8 LogPanelMode = 3;
constexpr int LogScrollSound = 1;

// Pane ids of a log line.
namespace Line {
constexpr u32 SubjectIcon = 0x963E968A, SubjectName = 0x06818B1B, EventText = 0x301CA578, ActorHeader = 0xE57552D0,
              SideIcon = 0xF2B5EBA3, Spare = 0xF5D82FBA, Bed = 0x04C73542, LinkFrom = 0x947828D3, LinkTo = 0x197748E2,
              ActorHeaderText = 0x92726246, ActorName = 0x1CBB8A8F, ActorBed = 0x85B2DB35, ActorMark = 0x87F4656C,
              Found = 0xF0F355FA, Result = 0xDE12C454, Status = 0x7A7649FF, StatusIcon = 0xA915F4C2, Tint = 0x6BBCBA19,
              Element = 0xE90FDC96;
} // namespace Line
constexpr u32 StatusIconByte = 115;

u32 PaneId(int n) {
    return Framework::MouseCursorLayout::PaneHash(static_cast<u32>(n));
}

int IndexOfDrawObject(const Framework::MenuDrawObjectList* list, const MenuDrawObject* o) {
    if (list == nullptr || o == nullptr || o->IsDummy()) {
        return -1;
    }
    for (u32 i = 0; i < list->count; ++i) {
        if (list->objects[i] == o) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

MenuDrawObject* DrawObjectAt(const Framework::MenuDrawObjectList* list, int i) {
    return list != nullptr && i >= 0 && i < list->count ? list->objects[i] : nullptr;
}

MenuDrawObject* Pane(const MenuWindow& w, u32 hash) {
    MenuDrawObject* o = w.FindDrawObject(hash);
    return o == nullptr || o->IsDummy() ? nullptr : o;
}

void ShowObject(MenuDrawObject* o, bool on) {
    if (o != nullptr) {
        o->SetVisible(on, true);
    }
}

void SetText(MenuDrawObject* o, const char* text) {
    if (o != nullptr) {
        Framework::SetDrawObjectText(o, text != nullptr && text[0] != '\0' ? text : " ");
    }
}

void SetTexture(MenuDrawObject* o, const char* name) {
    if (o != nullptr) {
        (void)Framework::SelectTextureByName(o->pane, name);
    }
}

void FortuneIconName(char (&out)[32], u16 number) {
    std::snprintf(out, sizeof out, "fortune_icon_%04u_00", static_cast<unsigned>(number));
}

// Loads a part of the ring's layout; a window without it runs without its panes.
void LoadPart(MenuWindow* w, int part, const char* what) {
    if (!w->LoadLayout(Framework::GetLayoutIdByName(FortuneRingLayout), part)) {
        nn::diag::LogVerbose(2, "fortune ring: no part %d of \"%s\"; the %s runs without its panes", part,
                             FortuneRingLayout, what);
    }
}

template <class W> W* Make(u64 createArg = 0) {
    W* w = Framework::NewMenuWindow<W>();
    if (w == nullptr) {
        return nullptr;
    }
    const Framework::MenuWindowArg create{Id::Create, createArg, 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void OpenOnLayer0(MenuWindow* w) {
    OpenOnMenuLayer0(w);
}

void CloseSoftly(MenuWindow* w) {
    SoftCloseWindow(w);
}

// A pair window going away leaves its pair unusable; the icons menu forgets the pair.
void ForgetPairWindow(MenuWindow* w) {
    FortuneRingIconsMenu* icons = g_fortuneRingWindows.icons;
    if (icons == nullptr) {
        return;
    }
    for (size_t i = 0; i < icons->units.size(); ++i) {
        if (icons->units[i] == w || icons->lines[i] == w) {
            icons->units.erase(icons->units.begin() + static_cast<long>(i));
            icons->lines.erase(icons->lines.begin() + static_cast<long>(i));
            icons->pairsInUse = 0;
            icons->laidOut = 0;
            return;
        }
    }
}

// The tree's cells and scroll are in the 480 x 270 menu space; windows are placed in the
// layout's, four times finer.
constexpr f32 LayoutScale = 4.0f;

void PaneRectOf(const MenuWindow& w, u32 hash, f32 out[4]) {
    if (const MenuDrawObject* o = Pane(w, hash)) {
        const MenuDrawObject::Rect r = o->GetPaneRect(false);
        out[0] = r.x;
        out[1] = r.y;
        out[2] = r.w;
        out[3] = r.h;
    }
}

bool Meets(const f32 a[4], const f32 b[4]) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

void ClipToView(MenuWindow& w, const f32 view[4]) {
    w.clipSelf = 1;
    w.clipRect[0] = view[0] - w.x;
    w.clipRect[1] = view[1] - w.y;
    w.clipRect[2] = view[2];
    w.clipRect[3] = view[3];
}

constexpr int KindColourRow = 21;
constexpr f32 SpriteScale = 0.5f;
constexpr f32 SpriteFootLift = 4.0f;

// The interface colour of a unit kind (colour table row 21 + kind, stored r g b a from the
// low byte), as a vertex colour and as a draw object's tint; white without one.
u32 KindColour(u8 kind) {
    const u32 c = MenuDataManager::Colour(KindColourRow + kind);
    return c != 0 ? c : 0xFFFFFFFFu;
}

u32 KindTint(u8 kind) {
    const u32 c = MenuDataManager::Colour(KindColourRow + kind);
    if (c == 0) {
        return 0xFFFFFFFFu;
    }
    return ((c & 0xFFu) << 24) | (((c >> 8) & 0xFFu) << 16) | (((c >> 16) & 0xFFu) << 8) | (c >> 24);
}

// A pane's own colour (its layout pane's, which its draws multiply in) becomes `rgba`. The
// pane's colour alone carries it, to the image and to a custom draw: the corner colours stay,
// or the image would be tinted twice.
void TintPane(MenuDrawObject* o, u32 rgba) {
    if (o == nullptr) {
        return;
    }
    if (o->pane != nullptr && o->pane->getParam() != nullptr) {
        f32* c = o->pane->getParam()->getData().color;
        for (int i = 0; i < 4; ++i) {
            c[i] = static_cast<f32>((rgba >> (24 - 8 * i)) & 0xFFu) / 255.0f;
        }
    }
}

// The battle's own unit behind a moment's copy of it, standing on the bottom middle of `pane`,
// drawn with its current frame and clipped to the pane and `clip` (layout units; null: the pane
// alone). Nothing for a unit no longer on the field or without its graphic.
bool DrawUnitSpriteInPane(const UNIT_PARAM* param, const MenuDrawObject* pane, Ov::Graphics::CommandContext& context,
                          const f32* clip) {
    if (param == nullptr || pane == nullptr || !pane->IsVisible()) {
        return false;
    }
    UNIT* unit = FindBattleUnitById(param->unitId, false);
    if (unit == nullptr || !unit->IsDrawable() || SpriteFrameParts(unit->display, nullptr) == 0) {
        return false;
    }
    const MenuDrawObject::Rect r = pane->GetPaneRect(false);
    f32 c[4] = {r.x, r.y, r.w, r.h};
    if (clip != nullptr) {
        const f32 x0 = std::max(c[0], clip[0]), y0 = std::max(c[1], clip[1]);
        const f32 x1 = std::min(c[0] + c[2], clip[0] + clip[2]), y1 = std::min(c[1] + c[3], clip[1] + clip[3]);
        c[0] = x0;
        c[1] = y0;
        c[2] = x1 - x0;
        c[3] = y1 - y0;
    }
    if (c[2] <= 0 || c[3] <= 0 || BindUnitBodyGraphic(*unit, context, g_unitGraphicTable) == nullptr) {
        return false;
    }
    const f32 quarter[4] = {c[0] / LayoutScale, c[1] / LayoutScale, c[2] / LayoutScale, c[3] / LayoutScale};
    context.SetClipRect(quarter);
    context.SetStateFlag(8, true);
    const u32 parts = DrawSpriteScreen(unit->display, context, 0, 0, (r.x + r.w * 0.5f) / LayoutScale,
                                       (r.y + r.h - SpriteFootLift) / LayoutScale, SpriteScale);
    context.SetClipRect(nullptr);
    return parts != 0;
}

} // namespace

void OpenOnMenuLayer0(MenuWindow* w) {
    if (w == nullptr || HudLayerRoot() == nullptr) {
        return;
    }
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    MenuWindow::Open(HudLayerRoot(), w, nullptr);
}

// Closed but kept: the ring opens the same windows again.
void SoftCloseWindow(MenuWindow* w) {
    if (w != nullptr) {
        (void)MenuWindow::SoftClose(w, false);
    }
}

// ---- Content rules ----

void FillLogEntry(FortuneRingLogEntry& entry, const FortuneRingCellEntry& cell, const FortuneRingRoot* ring) {
    entry = FortuneRingLogEntry{};
    entry.cell = &cell;
    entry.table = ring != nullptr && cell.node != nullptr ? GetUnitTable(*ring, cell.node) : nullptr;
    entry.unit = cell.unit;
    entry.level = cell.unit != nullptr ? cell.unit->level : 0;
    if (cell.node == nullptr || cell.node->header == nullptr || (cell.flags & FortuneRingCell::NextTurn) != 0) {
        entry.flags = LogEntryWithoutEvents;
        return;
    }
    const ActionLog& log = cell.node->header->log;
    entry.extraLine = log.overflow != 0;
    const size_t used = log.used > 0 ? static_cast<size_t>(log.used) : 0;
    entry.lineCount = ParseLogLines(log.buffer, used, entry.lines, LogLineLimit);
}

void SendEntryMessage(MenuWindow* window, const FortuneRingLogEntry* entry) {
    if (window == nullptr || window->procedure == nullptr) {
        return;
    }
    (void)window->Send(Id::Command, reinterpret_cast<u64>(entry));
}

u16 GetFortuneIconNumber(u8 kind, u16 value) {
    int row = 0;
    switch (kind) {
    case 2:
        row = IsItemFlagged(value) ? 7 : 8;
        break;
    case 3:
        // The action's own icon row; a negative one is the first.
        row = std::max<int>(g_battleDataManager.Table(GameDataWord::actionTable).Row(value).I16(ActionIconRowByte), 0);
        break;
    case 4:
        row = 2;
        break;
    case 5:
        row = value >= 1000 && value <= 1999 && GetItemRecord(value).U8(2) == 34 ? 302 : 24;
        break;
    case 6:
        row = 5;
        break;
    default:
        row = 0;
        break;
    }
    return FortuneIconOfRow(static_cast<u16>(row));
}

u16 FortuneIconOfRow(u16 row) {
    const u16 number = MenuDataManager::Section(FortuneIconTableWord).Row(row).U16(2);
    // The remap table, when the menu data has one, gives the picture each number shows.
    const DataTable remap = MenuDataManager::Section(FortuneIconRemapWord);
    if (remap.present() && remap.RowsInside() && number < static_cast<u32>(remap.Count())) {
        return remap.Row(number).U16(0);
    }
    return number;
}

const char* GetLogSubjectName(u8 kind, u16 id, const UNIT_PARAM* unit) {
    static std::string name;
    switch (kind) {
    case 2:
    case 5:
        return GetItemName(id, false, false);
    case 3:
        return g_battleDataManager.GetAbilityName(id);
    case 4: {
        if (unit != nullptr) {
            name = UnitDisplayName(*unit);
            return name.c_str();
        }
        // Without the unit, the name table's row.
        const char* table = BATTLE_DATA_MANAGER::GetUnitName(id);
        return table != nullptr ? table : "";
    }
    case 6:
        return GetMenuText(WaitText);
    default:
        return "";
    }
}

int HitTestNode(const FortuneRingNodeRect* rects, int count, f32 px, f32 py) {
    for (int i = 0; i < count; ++i) {
        const FortuneRingNodeRect& r = rects[i];
        if (r.y <= py && py < r.y + r.h && r.x <= px && px < r.x + r.w) {
            return r.record;
        }
    }
    return -1;
}

void ClampClipRect(const f32 in[4], f32 out[4]) {
    out[0] = in[0] >= 0 && in[0] <= 480 ? in[0] : 0;
    out[1] = in[1] >= 0 && in[1] <= 270 ? in[1] : 0;
    out[2] = in[2] >= 0 && in[2] <= 480 ? in[2] : 480;
    out[3] = in[3] >= 0 && in[3] <= 270 ? in[3] : 270;
}

// ---- Icon lines ----

u64 FortuneRingIconLine::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Destroy) {
        ForgetPairWindow(this);
    }
    if (msg.id == Id::Create) {
        LoadPart(this, Part, "icon line");
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        for (int i = 0; i < 8; ++i) {
            objects[i] = Pane(*this, PaneId(20 + i));
        }
        cursorMarker = Pane(*this, PaneId(28));
    }
    return 0;
}

void FortuneRingIconLine::SetCell(const FortuneRingCellEntry* entry, f32 columnWidth) {
    cell = entry;
    connectorLength = 0;
    if (cell == nullptr || (cell->flags & FortuneRingCell::Branch) == 0) {
        return;
    }
    connectorLength = columnWidth * static_cast<f32>(cell->column - cell->groupColumn);
    const bool lit = (cell->flags & (FortuneRingCell::ActivePath | FortuneRingCell::Connector)) != 0;
    if (MenuDrawObject* c = objects[lit ? ConnectorLit : Connector]) {
        // The connector runs left from the cell's link to the turn group's first column.
        if (connectorX == 0) {
            connectorX = static_cast<f32>(c->GetPositionX());
        }
        c->SetWidth(connectorLength * LayoutScale);
        c->SetPosition(connectorX - connectorLength * LayoutScale + 6.0f, static_cast<f32>(c->GetPositionY()));
    }
}

void FortuneRingIconLine::Show(bool cursor) {
    for (MenuDrawObject* o : objects) {
        ShowObject(o, false);
    }
    ShowObject(cursorMarker, false);
    if (cell == nullptr) {
        return;
    }
    const u16 f = cell->flags;
    ShowObject(cursorMarker, cursor);
    if ((f & FortuneRingCell::Branch) != 0) {
        ShowObject(
            objects[(f & (FortuneRingCell::ActivePath | FortuneRingCell::Connector)) != 0 ? ConnectorLit : Connector],
            true);
    }
    if ((f & FortuneRingCell::HasParent) != 0) {
        ShowObject(objects[cell->iconOrdinal == 1 && (f & FortuneRingCell::Branch) == 0 && cell->row == 0 ? LinkFirst
                           : (f & FortuneRingCell::ActivePath) != 0                                       ? LinkPath
                                                                                                          : Link],
                   true);
    }
    ShowObject(objects[(f & FortuneRingCell::NextTurn) != 0 ? MarkerPlaceholder
                       : cursor                             ? MarkerCursor
                                                            : Marker],
               true);
}

u64 FortuneRingUnit::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Destroy) {
        ForgetPairWindow(this);
    }
    if (msg.id == Id::Create) {
        LoadPart(this, Part, "unit window");
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        bounds = Pane(*this, PaneId(30));
        kindIcon = Pane(*this, PaneId(31));
        sprite = Pane(*this, PaneId(32));
        glow = Pane(*this, PaneId(33));
        ordinal = Pane(*this, PaneId(34));
        for (int i = 0; i < 8; ++i) {
            frames[i] = Pane(*this, PaneId(35 + i));
        }
        ShowObject(sprite, true);
        SetPriority(73);
        flags |= Framework::MenuWindowFlags::PostDraw;
    }
    if (msg.id == Id::LateDrawPass && msg.param3 != 0 && cell != nullptr && IsLayoutShown()) {
        auto& context = *reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3);
        // The cell's unit, inside the cell and the grid's view.
        const f32 view[4] = {x + clipRect[0], y + clipRect[1], clipRect[2], clipRect[3]};
        const bool drawn = DrawUnitSpriteInPane(cell->unit, sprite, context, clipSelf != 0 ? view : nullptr);
        if (drawn != spriteDrawn) {
            spriteDrawn = drawn;
            nn::diag::LogVerbose(1, "fortune ring: the unit window of (%d, %d) %s the unit sprite", cell->column,
                                 cell->row, drawn ? "draws" : "no longer draws");
        }
    }
    return 0;
}

void FortuneRingUnit::SetCellPosition(f32 dx, f32 dy) {
    if (cell == nullptr) {
        return;
    }
    const f32 x0 = static_cast<f32>(cell->x) * LayoutScale + dx;
    const f32 y0 = static_cast<f32>(cell->y) * LayoutScale + dy;
    SetRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(width), static_cast<int>(height));
}

void FortuneRingUnit::ShowState(int state) {
    for (MenuDrawObject* o : frames) {
        ShowObject(o, false);
    }
    if (cell == nullptr) {
        return;
    }
    const bool placeholder = (cell->flags & FortuneRingCell::NextTurn) != 0;
    if (state == Cursor || state == Hover) {
        const int first = (state == Cursor ? 2 : 0) + (placeholder ? 1 : 0);
        ShowObject(frames[first], true);
        ShowObject(frames[first + 4], true);
    }
    if (kindIcon != nullptr) {
        ShowObject(kindIcon, cell->unit != nullptr);
        if (cell->unit != nullptr) {
            TintPane(kindIcon, KindTint(cell->sideMarker));
        }
    }
    ShowObject(glow, state == Cursor);
    if (ordinal != nullptr) {
        SetText(ordinal, std::to_string(cell->iconOrdinal).c_str());
    }
    if (state != shownState) {
        shownState = state;
        nn::diag::LogVerbose(1, "fortune ring: the unit window of (%d, %d) shows state %d (ordinal %d%s)", cell->column,
                             cell->row, state, cell->iconOrdinal, placeholder ? ", placeholder" : "");
    }
}

// ---- Icons menu ----

void FortuneRingIconsMenu::MakePair() {
    FortuneRingIconLine* line = Make<FortuneRingIconLine>();
    FortuneRingUnit* unit = Make<FortuneRingUnit>();
    if (line == nullptr || unit == nullptr) {
        return;
    }
    lines.push_back(line);
    units.push_back(unit);
}

u64 FortuneRingIconsMenu::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        for (int i = 0; i < PairsMadeAhead; ++i) {
            MakePair();
        }
        pairsInUse = 0;
        laidOut = 0;
        break;
    case Id::Destroy:
        if (g_fortuneRingWindows.icons == this) {
            g_fortuneRingWindows.icons = nullptr;
        }
        lines.clear();
        units.clear();
        cellIndices.clear();
        break;
    case Id::Update:
        StepBlink();
        UpdatePositions();
        break;
    case Id::CloseStarted:
        for (int i = 0; i < pairsInUse; ++i) {
            CloseSoftly(units[static_cast<size_t>(i)]);
            CloseSoftly(lines[static_cast<size_t>(i)]);
        }
        break;
    default:
        break;
    }
    return 0;
}

void FortuneRingIconsMenu::StepBlink() {
    if (++blinkCounter >= BlinkUpdates) {
        blinkCounter = 0;
        blinkPhase ^= 1;
    }
}

void FortuneRingIconsMenu::Rebuild(const FortuneRingTreeMenu& t) {
    tree = &t;
    for (size_t i = 0; i < units.size(); ++i) {
        (void)MenuWindow::Hide(units[i], false);
        (void)MenuWindow::Hide(lines[i], false);
    }
    cellIndices.clear();
    pairsInUse = 0;
    for (int i = 0; i < t.cellCount; ++i) {
        const FortuneRingCellEntry& cell = t.cells[i];
        if ((cell.flags & (FortuneRingCell::Occupied | FortuneRingCell::NextTurn)) == 0) {
            continue;
        }
        if (static_cast<size_t>(pairsInUse) >= units.size()) {
            MakePair();
            if (static_cast<size_t>(pairsInUse) >= units.size()) {
                break;
            }
        }
        FortuneRingUnit* unit = units[static_cast<size_t>(pairsInUse)];
        FortuneRingIconLine* line = lines[static_cast<size_t>(pairsInUse)];
        unit->cell = &cell;
        unit->shownState = -1;
        OpenOnLayer0(unit);
        line->SetCell(&cell, t.cellWidth);
        line->SetPriority(static_cast<u8>(std::clamp<int>(basePriority + cell.drawOrder, 0, 255)));
        OpenOnLayer0(line);
        cellIndices.push_back(static_cast<u32>(i));
        ++pairsInUse;
    }
    laidOut = 1;
    nn::diag::LogVerbose(1, "fortune ring: the icons menu shows %d cells (%zu pairs made)", pairsInUse, units.size());
    UpdatePositions();
}

void FortuneRingIconsMenu::UpdatePositions() {
    if (laidOut == 0 || tree == nullptr || pairsInUse == 0) {
        return;
    }
    const f32 cw = tree->cellWidth * LayoutScale, ch = tree->cellHeight * LayoutScale;
    const f32 dx = view[2] * 0.5f + originX - cw * 0.5f;
    const f32 dy = originY;
    for (int i = 0; i < pairsInUse; ++i) {
        FortuneRingUnit* unit = units[static_cast<size_t>(i)];
        FortuneRingIconLine* line = lines[static_cast<size_t>(i)];
        const FortuneRingCellEntry* cell = unit->cell;
        if (cell == nullptr) {
            continue;
        }
        const int state = cell->column == tree->cursorColumn && cell->row == tree->cursorRow ? FortuneRingUnit::Cursor
                          : cell->column == hoverColumn && cell->row == hoverRow             ? FortuneRingUnit::Hover
                                                                                             : FortuneRingUnit::None;
        unit->SetCellPosition(dx, dy);
        ClipToView(*unit, view);
        const f32 unitRect[4] = {unit->x, unit->y, cw, ch};
        const bool inView = Meets(unitRect, view);
        if (inView) {
            unit->ShowState(state);
        }
        unit->SetLayoutShown(inView);
        line->SetRect(static_cast<int>(unit->x), static_cast<int>(unit->y), static_cast<int>(line->width),
                      static_cast<int>(line->height));
        ClipToView(*line, view);
        f32 lineRect[4] = {line->x, line->y, cw, ch};
        if ((cell->flags & FortuneRingCell::Branch) != 0) {
            lineRect[0] -= line->connectorLength * LayoutScale;
            lineRect[2] += line->connectorLength * LayoutScale;
        }
        const bool lineInView = Meets(lineRect, view);
        if (lineInView) {
            line->Show(state == FortuneRingUnit::Cursor);
        }
        line->SetLayoutShown(lineInView);
    }
}

// ---- Tree menu and scroll window ----

u64 FortuneRingTreeScroll::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Destroy:
        if (g_fortuneRingWindows.scroll == this) {
            g_fortuneRingWindows.scroll = nullptr;
        }
        if (g_fortuneRingWindows.tree != nullptr && g_fortuneRingWindows.tree->scroll == this) {
            g_fortuneRingWindows.tree->scroll = nullptr;
        }
        break;
    case Id::Create:
        LoadPart(this, Part, "scroll window");
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        SetPriority(75);
        break;
    case Id::OpenStarted:
        SetActive(false);
        break;
    case Id::OpenFinished:
        SetActive(true);
        break;
    default:
        break;
    }
    return 0;
}

u64 FortuneRingTreeWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Destroy:
        ReleaseBlockBits();
        if (g_fortuneRingWindows.tree == this) {
            g_fortuneRingWindows.tree = nullptr;
        }
        break;
    case Id::Create:
        LoadPart(this, Part, "tree menu");
        // The battle steps the tree's input, its buttons' taps among it.
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        flags |= 0x200;
        SetPriority(75);
        PaneRectOf(*this, PaneGrid, grid);
        break;
    case Id::OpenStarted:
        open = 1;
        recordedBits = 0;
        HoldBlockBits();
        CreateEdgeTextures();
        break;
    case Id::Update:
        if (open != 0) {
            HoldBlockBits();
            UpdateScroll();
        }
        break;
    case Id::Draw:
        if (open != 0 && msg.param3 != 0) {
            CaptureEdges(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        }
        break;
    case Id::LateDrawPass:
        if (open != 0 && msg.param3 != 0) {
            DrawEdges(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        }
        break;
    case Id::CloseStarted:
        open = 0;
        ReleaseBlockBits();
        ReleaseEdgeTextures();
        break;
    default:
        break;
    }
    return 0;
}

FortuneRingTreeWindow::~FortuneRingTreeWindow() {
    ReleaseEdgeTextures();
}

void FortuneRingTreeWindow::CreateEdgeTextures() {
    ReleaseEdgeTextures();
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    const Framework::WindowFxScreen screen = Framework::CurrentWindowFxScreen();
    if (g == nullptr || screen.width <= 0 || screen.height <= 0) {
        return;
    }
    // Two from the top strip's size for the horizontal strips, two from the left one's.
    f32 sizes[2][4] = {};
    PaneRectOf(*this, PaneStrips[0], sizes[0]);
    PaneRectOf(*this, PaneStrips[2], sizes[1]);
    int made = 0;
    for (int i = 0; i < 4; ++i) {
        const f32* r = sizes[i < 2 ? 0 : 1];
        const int w = static_cast<int>(static_cast<f32>(screen.width) * r[2] * 0.25f / 480.0f);
        const int h = static_cast<int>(static_cast<f32>(screen.height) * r[3] * 0.25f / 270.0f);
        if (w <= 0 || h <= 0) {
            continue;
        }
        Ov::Graphics::TextureDescription d;
        d.name = "fortuneRingEdge" + std::to_string(i);
        d.width = static_cast<u32>(w);
        d.height = static_cast<u32>(h);
        d.renderTarget = 1;
        auto chip = std::make_unique<Framework::ChipTexture>();
        chip->texture = g->CreateRenderTexture(d);
        if (chip->texture == nullptr) {
            continue;
        }
        chip->width = static_cast<u16>(w);
        chip->height = static_cast<u16>(h);
        chip->flags = Framework::ChipTexture::Loaded;
        edges[i] = std::move(chip);
        ++made;
    }
    edgesCaptured = 0;
    nn::diag::LogVerbose(1, "fortune ring: %d edge textures of %.0f x %.0f and %.0f x %.0f screen pixels", made,
                         static_cast<double>(screen.width * sizes[0][2] * 0.25f / 480.0f),
                         static_cast<double>(screen.height * sizes[0][3] * 0.25f / 270.0f),
                         static_cast<double>(screen.width * sizes[1][2] * 0.25f / 480.0f),
                         static_cast<double>(screen.height * sizes[1][3] * 0.25f / 270.0f));
}

void FortuneRingTreeWindow::ReleaseEdgeTextures() {
    for (std::unique_ptr<Framework::ChipTexture>& e : edges) {
        e.reset();
    }
    edgesCaptured = 0;
}

void FortuneRingTreeWindow::CaptureEdges(Ov::Graphics::CommandContext& context) {
    const Framework::WindowFxScreen screen = Framework::CurrentWindowFxScreen();
    if (screen.texture == nullptr || screen.width <= 0 || screen.height <= 0) {
        return;
    }
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        f32 r[4] = {};
        PaneRectOf(*this, PaneStrips[i], r);
        if (edges[i] == nullptr || r[2] <= 0 || r[3] <= 0) {
            continue;
        }
        // The strip in the 480 x 270 space, then in the screen's pixels.
        const f32 q[4] = {r[0] * 0.25f, r[1] * 0.25f, r[2] * 0.25f, r[3] * 0.25f};
        const i32 sx = static_cast<i32>(q[0] / 480.0f * static_cast<f32>(screen.width));
        const i32 sy = static_cast<i32>(q[1] / 270.0f * static_cast<f32>(screen.height));
        context.SetDraw(edges[i]->texture, 0, 0, screen.texture, sx, sy, edges[i]->width, edges[i]->height);
        any = true;
    }
    if (any) {
        context.SetResource(screen.texture);
        if (edgesCaptured == 0) {
            edgesCaptured = 1;
            nn::diag::LogVerbose(1, "fortune ring: the frame under the four edge strips is copied");
        }
    }
}

void FortuneRingTreeWindow::DrawEdges(Ov::Graphics::CommandContext& context) {
    if (edgesCaptured == 0) {
        return;
    }
    constexpr u32 Opaque = 0xFFFFFFFFu, Clear = 0x00FFFFFFu;
    // Corners top-left, bottom-left, top-right, bottom-right.
    static constexpr u32 Corners[4][4] = {{Opaque, Clear, Opaque, Clear},
                                          {Clear, Opaque, Clear, Opaque},
                                          {Opaque, Opaque, Clear, Clear},
                                          {Clear, Clear, Opaque, Opaque}};
    Framework::MenuSpriteContext sprite;
    context.SetClipRect(nullptr);
    for (int i = 0; i < 4; ++i) {
        f32 r[4] = {};
        PaneRectOf(*this, PaneStrips[i], r);
        if (edges[i] == nullptr || r[2] <= 0 || r[3] <= 0) {
            continue;
        }
        const f32 x0 = r[0] * 0.25f, y0 = r[1] * 0.25f, x1 = (r[0] + r[2]) * 0.25f, y1 = (r[1] + r[3]) * 0.25f;
        const f32 corners[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}};
        Framework::SpriteColors colours;
        for (int k = 0; k < 4; ++k) {
            colours.c[k] = Corners[i][k];
        }
        const Framework::SpriteTextureBinding binding{edges[i].get(), -1};
        const Framework::SpriteUv uv{0, 0, edges[i]->width, edges[i]->height};
        (void)Framework::DrawQuadVertices(sprite, context, &binding, uv, corners, &colours);
    }
}

void FortuneRingTreeWindow::HoldBlockBits() {
    for (int i = 0; i < 5; ++i) {
        const u8 bit = static_cast<u8>(1u << i);
        if ((recordedBits & bit) == 0 && MenuBlockFlags[BlockWords[i]] != 0) {
            continue;
        }
        SetMenuBlockBit(BlockBit, BlockWords[i]);
        recordedBits |= bit;
    }
}

void FortuneRingTreeWindow::ReleaseBlockBits() {
    for (int i = 0; i < 5; ++i) {
        if ((recordedBits & (1u << i)) != 0) {
            ClearMenuBlockBit(BlockBit, BlockWords[i]);
        }
    }
    recordedBits = 0;
}

void FortuneRingTreeWindow::SetViewMode(bool viewing) {
    viewMode = viewing ? 1 : 0;
    MenuDrawObject* cancel = Pane(*this, PaneCancel);
    if (cancel == nullptr) {
        return;
    }
    if (auto* bar = dynamic_cast<ks::lyt::ScrollPane*>(cancel->pane)) {
        (void)bar->setScrollValue(viewing ? 4.0f : 0.0f, false, true);
    }
    cancel->SetColor(viewing ? 0xFF808080u : 0xFFFFFFFFu);
}

void FortuneRingTreeWindow::UpdateCounters(u32 capacity) {
    SetText(Pane(*this, PaneCounters[0]), std::to_string(capacity).c_str());
    SetText(Pane(*this, PaneCounters[1]), "999");
    SetText(Pane(*this, PaneCounters[2]), "/");
    SetText(Pane(*this, PaneCounters[3]), "999");
}

void FortuneRingTreeWindow::UpdateScroll() {
    if (tree == nullptr) {
        return;
    }
    // The view eases towards the tree's scroll target, a quarter of the way a frame.
    const f32 tx = tree->scrollX, ty = tree->scrollY;
    currentX += (tx - currentX) * 0.25f;
    currentY += (ty - currentY) * 0.25f;
    if (std::abs(tx - currentX) < 0.5f) {
        currentX = tx;
    }
    if (std::abs(ty - currentY) < 0.5f) {
        currentY = ty;
    }
    if (scroll != nullptr) {
        for (const auto& [hash, value] : {std::pair{FortuneRingTreeScroll::PaneVertical, currentY},
                                          std::pair{FortuneRingTreeScroll::PaneHorizontal, currentX}}) {
            MenuDrawObject* o = Pane(*scroll, hash);
            if (auto* bar = o != nullptr ? dynamic_cast<ks::lyt::ScrollPane*>(o->pane) : nullptr) {
                (void)bar->setScrollValue(value * 4.0f, false, true);
            }
        }
    }
    if (FortuneRingIconsMenu* icons = g_fortuneRingWindows.icons) {
        icons->view[0] = grid[0];
        icons->view[1] = grid[1];
        icons->view[2] = grid[2];
        icons->view[3] = grid[3];
        icons->originX = grid[0] - currentX * LayoutScale;
        icons->originY = grid[1] - currentY * LayoutScale;
    }
}

// ---- Command log, detail button, log window ----

u64 SCommandLogWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadPart(this, Part, "command log window");
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        SetPriority(89);
        break;
    case Id::Destroy:
        if (g_fortuneRingWindows.command == this) {
            g_fortuneRingWindows.command = nullptr;
        }
        break;
    case Id::OpenStarted:
        // The log's unit takes panel position 2; the target's panel waits meanwhile.
        if (panelRequest.unit != nullptr) {
            SetHudPanelDisabled(1, true);
            ShowUnitPanel(panelRequest, LogPanelPosition);
            SetActive(true);
        }
        break;
    case Id::CloseStarted:
        HideUnitPanel(LogPanelPosition);
        SetHudPanelDisabled(1, false);
        break;
    case Id::Command:
        if (msg.param1 != 0) {
            SetEntry(*reinterpret_cast<const FortuneRingLogEntry*>(msg.param1));
        }
        break;
    default:
        break;
    }
    return 0;
}

void SCommandLogWindow::SetEntry(const FortuneRingLogEntry& entry) {
    // The three icons follow the first in the layout's order; so do their companions.
    MenuDrawObject* icons[3] = {};
    MenuDrawObject* marks[3] = {};
    const int first = IndexOfDrawObject(drawObjects, FindDrawObject(PaneIcons));
    const int firstMark = IndexOfDrawObject(drawObjects, FindDrawObject(PaneMarks));
    for (int i = 0; i < 3; ++i) {
        icons[i] = first >= 0 ? DrawObjectAt(drawObjects, first + i) : nullptr;
        marks[i] = firstMark >= 0 ? DrawObjectAt(drawObjects, firstMark + i) : nullptr;
        ShowObject(icons[i], false);
        ShowObject(marks[i], false);
    }
    u8 kinds[3];
    PickCommandIconKinds(entry.lines, entry.lineCount, entry.flags, kinds);
    for (int i = 0; i < 3; ++i) {
        shownIcons[i] = 0;
        if (kinds[i] == 0 || (entry.flags & LogEntryWithoutEvents) != 0) {
            continue;
        }
        // The icon's value is the first event of that kind.
        u16 value = 0;
        for (int l = 0; l < entry.lineCount; ++l) {
            if (entry.lines[l].kind == 0 && entry.lines[l].EventKind() == kinds[i] && kinds[i] != LogEventKindEnd) {
                value = entry.lines[l].EventValue();
                break;
            }
        }
        shownIcons[i] = GetFortuneIconNumber(kinds[i], value);
        char name[32];
        FortuneIconName(name, shownIcons[i]);
        SetTexture(icons[i], name);
        ShowObject(icons[i], true);
        nn::diag::LogVerbose(2, "fortune ring: command icon %d is object %d (%s)", i, first + i,
                             icons[i] != nullptr ? "found" : "missing");
    }
    std::string shown;
    for (int i = 0; i < 3; ++i) {
        shown +=
            kinds[i] != 0 && (entry.flags & LogEntryWithoutEvents) == 0 ? " " + std::to_string(shownIcons[i]) : " -";
    }
    nn::diag::LogVerbose(1, "fortune ring: the command log window shows icon numbers%s for unit %d", shown.c_str(),
                         entry.unit != nullptr ? entry.unit->unitId : -1);
    panelRequest = HudPanelRequest{};
    panelRequest.displayMode = LogPanelMode;
    panelRequest.unit = entry.unit != nullptr ? FindBattleUnitById(entry.unit->unitId, false) : nullptr;
    SetHudPanelDisabled(1, true);
    ShowUnitPanel(panelRequest, LogPanelPosition);
}

u64 DetailButtonWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        SetPriority(75);
        flags |= 0x2000;
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        break;
    case Id::Destroy:
        if (g_fortuneRingWindows.detail == this) {
            g_fortuneRingWindows.detail = nullptr;
        }
        break;
    default:
        break;
    }
    return 0;
}

u64 LogWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        LoadPart(this, Part, "log window");
        flags |= 0x400;
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        hasEntry = false;
        SetText(Pane(*this, PaneId(124)), GetMenuText(LogCaptionText));
        auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
        // The lines the pane shows at once; the shown count changes with every entry.
        pageLines = list != nullptr ? list->GetItemCount() : 0;
        if (list != nullptr && list->table != nullptr) {
            list->table->SetItemCount(LogLineLimit);
        }
        SetPriority(75);
        flags |= Framework::MenuWindowFlags::PostDraw;
        active = 0;
        break;
    }
    case Id::CloseFinished:
        active = 0;
        break;
    case Id::LateDrawPass:
        if (active != 0 && msg.param3 != 0 && hasEntry) {
            DrawOver(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        }
        break;
    case Id::Update:
        if (active != 0 && framesOpen < 255) {
            ++framesOpen;
        }
        break;
    case Id::Destroy:
        if (g_fortuneRingWindows.log == this) {
            g_fortuneRingWindows.log = nullptr;
        }
        // Gone while open (the battle torn down under it): the options bus comes back.
        if (active != 0 && Framework::g_soundManager != nullptr) {
            (void)Framework::g_soundManager->SetOptionBusVolumeFactor(Framework::SoundOptionBusFactor);
        }
        break;
    case Id::OpenStarted: {
        // The battle goes quiet while its log is read.
        if (Framework::g_soundManager != nullptr) {
            (void)Framework::g_soundManager->SetOptionBusVolumeFactor(0.0f);
        }
        nn::diag::LogVerbose(1, "fortune ring: the log window opens; the options bus factor is 0");
        CloseLogCommandWindows();
        // The HUD's unit panel shows no unit under the log.
        HideUnitPanel(0);
        active = 1;
        framesOpen = 0;
        SetEntry(hasEntry ? &entry : nullptr);
        break;
    }
    case Id::CloseStarted:
        if (Framework::g_soundManager != nullptr) {
            (void)Framework::g_soundManager->SetOptionBusVolumeFactor(Framework::SoundOptionBusFactor);
        }
        nn::diag::LogVerbose(1, "fortune ring: the log window closes; the options bus factor is %.1f",
                             static_cast<double>(Framework::SoundOptionBusFactor));
        break;
    case Id::Command:
        if (msg.param1 != 0) {
            entry = *reinterpret_cast<const FortuneRingLogEntry*>(msg.param1);
            hasEntry = true;
            if (active != 0) {
                SetEntry(&entry);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

bool LogWindow::ScrollByPad(int step) {
    auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
    if (list == nullptr || list->table == nullptr) {
        return false;
    }
    // The page the list pane shows at once.
    const int rows = std::max(pageLines, 1);
    if (shownLines <= rows) {
        nn::diag::LogVerbose(1, "fortune ring: the log list fits its view (%d lines of %d); it does not scroll",
                             shownLines, rows);
        return false;
    }
    const int top = list->table->GetTopIndex();
    const int next = std::clamp(top + step, 0, shownLines - rows);
    if (next == top) {
        return false;
    }
    list->table->ScrollToRow(next, 0, true);
    Framework::PlayMenuSe(LogScrollSound);
    nn::diag::LogVerbose(1, "fortune ring: the log list scrolls to line %d", next);
    return true;
}

void LogWindow::DrawOver(Ov::Graphics::CommandContext& context) {
    const bool drawn = DrawUnitSpriteInPane(entry.unit, Pane(*this, PaneSprite), context, nullptr);
    if (drawn != spriteDrawn) {
        spriteDrawn = drawn;
        nn::diag::LogVerbose(1, "fortune ring: the log window %s the unit sprite", drawn ? "draws" : "no longer draws");
    }
    auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
    if (list == nullptr || links.empty()) {
        return;
    }
    const MenuDrawObject::Rect view = list->GetPaneRect(false);
    Framework::MenuSpriteContext sprite;
    context.SetStateFlag(8, false);
    int joined = 0;
    for (const LogLink& link : links) {
        const MenuDrawObject* from = list->FindItemChildObject(drawObjects, static_cast<u32>(link.line), link.from);
        const MenuDrawObject* to = list->FindItemChildObject(drawObjects, static_cast<u32>(link.line), link.to);
        if (from == nullptr || to == nullptr || from->IsDummy() || to->IsDummy() || link.line >= shownLines) {
            continue;
        }
        const MenuDrawObject::Rect a = from->GetPaneRect(false), b = to->GetPaneRect(false);
        // Only the part of the joiner inside the list's view shows.
        const f32 clip[4] = {view.x / LayoutScale, view.y / LayoutScale, view.w / LayoutScale, view.h / LayoutScale};
        context.SetClipRect(clip);
        const f32 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const f32 x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        Framework::DrawColorRect(sprite, context, static_cast<i32>(x0 / LayoutScale),
                                 static_cast<i32>(y0 / LayoutScale), static_cast<i32>(std::ceil(x1 / LayoutScale)),
                                 static_cast<i32>(std::ceil(y1 / LayoutScale)),
                                 Framework::SpriteColorsOf(KindColour(link.unit->side != 1 ? 1 : 0)));
        ++joined;
    }
    context.SetClipRect(nullptr);
    if (joined != drawnLinks) {
        drawnLinks = joined;
        nn::diag::LogVerbose(1, "fortune ring: the log window joins %d lines to their units", joined);
    }
}

namespace {

// The unit of an actor index among the moment's units.
const UNIT_PARAM* ActorUnit(const FortuneRingLogEntry& e, int actor) {
    if (e.table == nullptr || actor < 0 || actor >= static_cast<int>(std::size(e.table->body.units))) {
        return nullptr;
    }
    const UnitSnapshot& u = e.table->body.units[actor];
    return u.inUse != 0 ? &u.param : nullptr;
}

std::string ActorName(const FortuneRingLogEntry& e, int actor) {
    const UNIT_PARAM* u = ActorUnit(e, actor);
    return u != nullptr ? UnitDisplayName(*u) : std::string();
}

} // namespace

void LogWindow::SetEntry(const FortuneRingLogEntry* e) {
    ShowObject(Pane(*this, PaneMark), false);
    links.clear();
    // The ordinal of the cell's icon, as the tree's unit window shows it.
    SetText(Pane(*this, PaneId(126)),
            std::to_string(e != nullptr && e->cell != nullptr ? e->cell->iconOrdinal : 0).c_str());
    auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
    if (e == nullptr || e->unit == nullptr) {
        ShowObject(list, false);
        shownLines = 0;
        return;
    }
    ShowObject(list, true);
    const UNIT_PARAM& unit = *e->unit;
    if (MenuDrawObject* sprite = Pane(*this, PaneSprite)) {
        TintPane(sprite, KindTint(e->cell != nullptr ? e->cell->sideMarker : 0));
    }
    SetText(Pane(*this, PaneName), UnitDisplayName(unit).c_str());
    SetText(Pane(*this, PaneClass), GetClassNameText(unit.classId));
    SetText(Pane(*this, PaneLevel), std::to_string(e->level).c_str());
    auto elementIcon = [](MenuDrawObject* o, const UNIT_PARAM& u) {
        char name[40];
        std::snprintf(name, sizeof name, "org_icon00_element_s_%04u_00",
                      static_cast<unsigned>(u.movementKind > 0 ? u.movementKind - 1 : 0));
        SetTexture(o, name);
    };
    if (MenuDrawObject* element = Pane(*this, PaneElement)) {
        elementIcon(element, unit);
    }
    if ((e->flags & LogEntryWithoutEvents) != 0) {
        ShowObject(list, false);
        shownLines = 1;
        nn::diag::LogVerbose(1, "fortune ring: the log window lists the turn to come of %s",
                             UnitDisplayName(unit).c_str());
        return;
    }
    shownLines = CountLogListLines(e->lines, e->lineCount, e->extraLine, e->flags);
    const int page = list != nullptr ? pageLines : 0;
    if (list != nullptr && list->table != nullptr) {
        list->SetVisibleItemCount(1, static_cast<u32>(std::min(shownLines, std::max(page, 0))));
    }
    LogLinePlan plans[LogLineLimit];
    const int planned = std::min(shownLines, LogLineLimit);
    PlanLogLines(e->lines, e->lineCount, planned, e->extraLine, plans);
    std::string listed;
    for (int i = 0; i < planned && i < page; ++i) {
        const LogLinePlan& p = plans[i];
        auto child = [&](u32 hash) { return list->FindItemChildObject(drawObjects, static_cast<u32>(i), hash); };
        for (const u32 h : {Line::SubjectIcon, Line::SubjectName, Line::EventText, Line::ActorHeader, Line::SideIcon,
                            Line::Spare, Line::Found, Line::Result, Line::ActorName, Line::ActorBed, Line::ActorMark,
                            Line::Status, Line::StatusIcon, Line::Tint, Line::Element}) {
            ShowObject(child(h), false);
        }
        ShowObject(child(Line::Bed), true);
        ShowObject(child(Line::LinkFrom), true);
        std::string text;
        auto show = [&](u32 hash, const std::string& t) {
            SetText(child(hash), t.c_str());
            ShowObject(child(hash), true);
            text += (text.empty() ? "" : " / ") + t;
        };
        if (p.subject == LogLinePlan::MoreLines) {
            show(Line::SubjectName, GetMenuText(LogTextBase));
        } else if (p.subject != LogLinePlan::NoSubject) {
            char icon[32];
            FortuneIconName(icon, GetFortuneIconNumber(p.subjectKind, p.subjectValue));
            SetTexture(child(Line::SubjectIcon), icon);
            ShowObject(child(Line::SubjectIcon), true);
            show(Line::SubjectName, GetLogSubjectName(p.subjectKind, p.subjectValue, e->unit));
        }
        if (p.actorHeaderText != 0 || p.actorHeader >= 0) {
            ShowObject(child(Line::ActorHeader), true);
            show(Line::ActorHeaderText,
                 p.actorHeaderText != 0 ? GetMenuText(p.actorHeaderText) : ActorName(*e, p.actorHeader));
        }
        if (p.sideIconRow != 0) {
            char icon[32];
            FortuneIconName(icon, FortuneIconOfRow(p.sideIconRow));
            SetTexture(child(Line::SideIcon), icon);
            ShowObject(child(Line::SideIcon), true);
            ShowObject(child(Line::ActorBed), true);
            ShowObject(child(Line::ActorMark), true);
            show(Line::ActorName, ActorName(*e, p.sideActor));
        }
        const UNIT_PARAM* actor = ActorUnit(*e, p.actor);
        if (p.resultText != 0) {
            ShowObject(child(Line::Found), actor != nullptr);
            show(Line::Result, GetMenuText(p.resultText));
        } else if (p.numberText != 0) {
            show(Line::Result, std::string(GetMenuText(p.numberText)) + " " + std::to_string(p.number));
        } else if (p.statusText != 0) {
            const char* status = g_battleDataManager.GetStatusName(p.status);
            show(Line::Status, std::string(GetMenuText(p.statusText)) + " " + (status != nullptr ? status : ""));
            const DataRow row = g_battleDataManager.statusTable().Row(p.status);
            char icon[32];
            std::snprintf(icon, sizeof icon, "st_icon01_%04u_00", static_cast<unsigned>(row.U8(StatusIconByte)));
            SetTexture(child(Line::StatusIcon), icon);
            ShowObject(child(Line::StatusIcon), true);
        } else if (p.eventText != 0) {
            show(Line::EventText, GetMenuText(p.eventText));
        }
        if (actor != nullptr) {
            // The connector joins this line to the next one the same unit acts on.
            links.push_back(LogLink{i, Line::LinkFrom, Line::LinkTo, actor});
            if (MenuDrawObject* tint = child(Line::Tint)) {
                TintPane(tint, KindTint(actor->side != 1 ? 1 : 0));
                ShowObject(tint, true);
            }
            if (MenuDrawObject* element = child(Line::Element)) {
                elementIcon(element, *actor);
                ShowObject(element, true);
            }
        }
        listed += " \"" + text + "\"";
    }
    RefreshLayout(false);
    nn::diag::LogVerbose(1, "fortune ring: the log window lists %d lines of %s (level %u):%s", shownLines,
                         UnitDisplayName(unit).c_str(), e->level, listed.c_str());
}

// ---- The ring's windows ----

bool OpenFortuneRingWindows(FortuneRingTreeMenu& tree, u32 capacity, bool viewMode) {
    if (HudLayerRoot() == nullptr) {
        return false;
    }
    FortuneRingWindows& w = g_fortuneRingWindows;
    auto made = [](auto*& slot) {
        using W = std::remove_reference_t<decltype(*slot)>;
        if (slot == nullptr) {
            slot = Make<W>();
        }
        return slot != nullptr;
    };
    if (!made(w.scroll) || !made(w.tree) || !made(w.icons) || !made(w.command) || !made(w.detail) || !made(w.log)) {
        return false;
    }
    if (w.panel.Get() == nullptr) {
        // The log's own status panel, in panel 1's look and place.
        MenuSStatus* panel = MenuSStatus::Open(LogPanelPosition, 0);
        w.panel = panel;
        SetLogPanelWindow(panel);
    }
    w.tree->scroll = w.scroll;
    w.tree->tree = &tree;
    w.tree->currentX = tree.scrollX;
    w.tree->currentY = tree.scrollY;
    // The ring's HUD first: the scroll window and the icons over the grid.
    OpenOnLayer0(w.scroll);
    OpenOnLayer0(w.icons);
    w.icons->Rebuild(tree);
    // A new screen shows no command icons until it is told its cell.
    for (u16& icon : w.command->shownIcons) {
        icon = 0;
    }
    OpenOnLayer0(w.detail);
    OpenOnLayer0(w.tree);
    w.tree->SetViewMode(viewMode);
    w.tree->UpdateCounters(capacity);
    w.tree->UpdateScroll();
    OpenOnLayer0(w.command);
    RefreshFortuneRingWindows(tree);
    nn::diag::LogVerbose(
        1, "fortune ring: the tree menu opens over the grid at (%.0f, %.0f) %.0f x %.0f; block bits 0x%X",
        static_cast<double>(w.tree->grid[0]), static_cast<double>(w.tree->grid[1]),
        static_cast<double>(w.tree->grid[2]), static_cast<double>(w.tree->grid[3]), w.tree->recordedBits);
    return true;
}

void RefreshFortuneRingWindows(const FortuneRingTreeMenu& tree) {
    FortuneRingWindows& w = g_fortuneRingWindows;
    static FortuneRingLogEntry entry;
    FillLogEntry(entry, tree.CellAt(tree.cursorColumn, tree.cursorRow), tree.ring);
    SendEntryMessage(w.command, &entry);
    SendEntryMessage(w.log, &entry);
    if (w.icons != nullptr) {
        w.icons->UpdatePositions();
    }
}

void OpenFortuneRingLogWindow(const FortuneRingTreeMenu& tree) {
    FortuneRingWindows& w = g_fortuneRingWindows;
    if (w.log == nullptr) {
        return;
    }
    Framework::PlayMenuSe(DetailOpenSound);
    static FortuneRingLogEntry entry;
    FillLogEntry(entry, tree.CellAt(tree.cursorColumn, tree.cursorRow), tree.ring);
    w.log->entry = entry;
    w.log->hasEntry = true;
    OpenOnLayer0(w.log);
}

void CloseFortuneRingLogWindow() {
    FortuneRingWindows& w = g_fortuneRingWindows;
    if (w.log == nullptr || w.log->active == 0) {
        return;
    }
    w.log->active = 0;
    CloseDetailButton(w.log, true, true);
}

namespace {

struct TreeDrag {
    bool dragging = false;
    bool moved = false;
    f32 startX = 0, startY = 0;
    f32 scrollX = 0, scrollY = 0;
};
TreeDrag g_treeDrag;

constexpr f32 TapSlop = 12.0f; // layout pixels a tap may wander before it is a drag
constexpr int TapSelectSound = 1;

} // namespace

FortuneRingTouch StepFortuneRingTouch(FortuneRingTreeMenu& tree, Battle* battle, bool detailShown) {
    FortuneRingWindows& w = g_fortuneRingWindows;
    const Framework::PointerBlock& p = Framework::g_menuInputState.pointer;
    TreeDrag& drag = g_treeDrag;
    if (w.tree == nullptr || w.icons == nullptr) {
        return FortuneRingTouch::None;
    }
    if ((p.trigger & Framework::PointerButton::Right) != 0) {
        drag = TreeDrag{};
        return detailShown ? FortuneRingTouch::CloseDetail : FortuneRingTouch::Cancel;
    }
    // The Back and Log buttons answer a tap that starts and ends on them.
    const bool pressed = (p.trigger & Framework::PointerButton::Left) != 0;
    const bool released = (p.release & Framework::PointerButton::Left) != 0 && !pressed;
    f32 buttons[2][4] = {};
    PaneRectOf(*w.tree, FortuneRingTreeWindow::PaneCancel, buttons[0]);
    PaneRectOf(*w.tree, FortuneRingTreeWindow::PaneDetail, buttons[1]);
    auto onButton = [&](int i) {
        const f32* r = buttons[i];
        return r[2] > 0 && p.x >= r[0] && p.x < r[0] + r[2] && p.y >= r[1] && p.y < r[1] + r[3];
    };
    static int pressedButton = -1;
    if (pressed) {
        // While viewing, the cancel button takes no press.
        pressedButton = onButton(0) && w.tree->viewMode == 0 ? 0 : onButton(1) ? 1 : -1;
    }
    if (released && pressedButton >= 0) {
        const int button = pressedButton;
        pressedButton = -1;
        if (onButton(button)) {
            drag = TreeDrag{};
            PressFortuneRingButton(button == 0 ? FortuneRingButton::Cancel : FortuneRingButton::Detail);
            return FortuneRingTouch::None;
        }
    }
    if (detailShown) {
        // A release anywhere closes the log window, once it has finished opening.
        const bool settled = w.log != nullptr && w.log->framesOpen > 2;
        return settled && released ? FortuneRingTouch::CloseDetail : FortuneRingTouch::None;
    }
    const f32* g = w.tree->grid;
    const bool inside =
        IsPointerOverBattleLog(p) && p.x >= g[0] && p.x < g[0] + g[2] && p.y >= g[1] && p.y < g[1] + g[3];
    // The node rectangles of the cells shown, by their cell's index.
    FortuneRingNodeRect rects[FortuneRingCellCapacity];
    int count = 0;
    const f32 cw = tree.cellWidth * LayoutScale, ch = tree.cellHeight * LayoutScale;
    for (int i = 0; i < w.icons->pairsInUse && count < FortuneRingCellCapacity; ++i) {
        const FortuneRingUnit* unit = w.icons->units[static_cast<size_t>(i)];
        if (unit->cell != nullptr) {
            rects[count++] = {unit->x, unit->y, cw, ch, static_cast<int>(unit->cell - tree.cells)};
        }
    }
    const int hovered = inside ? HitTestNode(rects, count, p.x, p.y) : -1;
    w.icons->hoverColumn = hovered >= 0 ? tree.cells[hovered].column : -1;
    w.icons->hoverRow = hovered >= 0 ? tree.cells[hovered].row : -1;
    if ((p.trigger & Framework::PointerButton::Left) != 0 && inside) {
        drag = TreeDrag{true, false, p.x, p.y, tree.scrollX, tree.scrollY};
    }
    if (drag.dragging && (p.hold & Framework::PointerButton::Left) != 0) {
        const f32 dx = p.x - drag.startX, dy = p.y - drag.startY;
        if (!drag.moved && (std::abs(dx) > TapSlop || std::abs(dy) > TapSlop)) {
            drag.moved = true;
            nn::diag::LogVerbose(1, "fortune ring: the grid follows the pointer");
        }
        if (drag.moved) {
            // The grid jumps with the finger, inside its scroll ranges.
            tree.scrollX = std::clamp(drag.scrollX - dx / LayoutScale, 0.0f,
                                      std::max(tree.horizontalRange - tree.cellWidth, 0.0f));
            tree.scrollY = std::clamp(drag.scrollY - dy / LayoutScale, 0.0f, tree.verticalRange);
            w.tree->currentX = tree.scrollX;
            w.tree->currentY = tree.scrollY;
        }
    }
    if (!drag.dragging || (p.release & Framework::PointerButton::Left) == 0) {
        return FortuneRingTouch::None;
    }
    const bool tap = !drag.moved;
    drag = TreeDrag{};
    if (!tap || hovered < 0) {
        return FortuneRingTouch::None;
    }
    const FortuneRingCellEntry& cell = tree.cells[hovered];
    nn::diag::LogVerbose(1, "fortune ring: a tap at (%.0f, %.0f) is on the cell (%d, %d)", static_cast<double>(p.x),
                         static_cast<double>(p.y), cell.column, cell.row);
    if (cell.column == tree.cursorColumn && cell.row == tree.cursorRow) {
        return FortuneRingTouch::Confirm;
    }
    if (!tree.SelectCell(cell.column, cell.row, battle)) {
        return FortuneRingTouch::None;
    }
    Framework::PlayMenuSe(TapSelectSound);
    return FortuneRingTouch::Selected;
}

} // namespace Kivo::Application
