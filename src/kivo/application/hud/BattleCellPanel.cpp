#include "kivo/application/hud/BattleCellPanel.h"

#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

constexpr int MapInfoLayoutId = 4;
constexpr int CellPanelVariant = 0;
constexpr int BackgroundVariant = 6;
constexpr int MapStatusVariant = 15;
constexpr const char* StepLayoutName = "mn_bt_common";
constexpr u8 PanelPriority = 85;
constexpr u32 TerrainValueA = 21, TerrainValueB = 22, TerrainNameWord = 30;
constexpr int PanelBlockWord = 10;

// The drawn attribute of a cell of the current battle (0 off the map).
i32 CellAttribute(int x, int y) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr || !b->InsideMap(x, y)) return 0;
    return b->grid.At(static_cast<u32>(x), static_cast<u32>(y)).attribute;
}

i32 AtLeastZero(i32 v) {
    return v < 0 ? 0 : v;
}

// The frame and the step window slide in by 30 and fade over 200 ms; neither takes input and
// both open under layer 0.
void SetUpCompanion(MenuWindow& w) {
    w.transition.kind = Kivo::Framework::MenuWindowAnim::KindSlide | Kivo::Framework::MenuWindowAnim::KindFade;
    w.transition.durationMs = 200;
    w.transition.slideX = 30;
    w.transition.slideY = 0;
    w.flags |= Kivo::Framework::MenuWindowFlags::StopWhenClosed;
    w.flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    if (MenuWindow* root = HudLayerRoot(); root != nullptr && w.parent == nullptr) MenuWindow::AddChild(root, &w);
}

// Open and not on its way out.
bool Shown(const MenuWindow* w) {
    return w != nullptr && (w->flags & Kivo::Framework::MenuWindowFlags::Open) != 0 &&
           (w->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0 &&
           (w->stateFlags & Kivo::Framework::MenuWindowState::Parked) == 0;
}

// A window still closing opens again.
void OpenUnderHud(MenuWindow* w) {
    if (w == nullptr || Shown(w)) return;
    w->stateFlags &= ~Kivo::Framework::MenuWindowState::Parked;
    if (w->drawObjects != nullptr) w->drawObjects->SetEnabled(true);
    if (MenuWindow* root = HudLayerRoot(); root != nullptr) MenuWindow::Open(root, w, nullptr);
}

template <class T> T* MakeWindow() {
    T* w = Kivo::Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return w;
}

MapStatusMenu* g_mapStatusMenu = nullptr;

// The miniature's draw: the panel's cached cell at the pane's place, a block as wide as the pane
// and centred in it, faded with the window.
void DrawMiniature(Ov::Graphics::CommandContext& context, Kivo::Framework::MenuDrawState& state,
                   Kivo::Framework::MenuDrawObject* object, u64 user) {
    const auto* panel = reinterpret_cast<const PanelStatusMenuWindow*>(static_cast<uintptr_t>(user));
    // The miniature goes with its panel: not while the panel closes or stays closed.
    if (panel == nullptr || object == nullptr || panel->cellX < 0 || !Shown(panel) ||
        (panel->flags & Kivo::Framework::MenuWindowFlags::Transition) != 0)
        return;
    const u8 alpha = static_cast<u8>(state.alpha > 255 ? 255 : state.alpha);
    // The pane's place on the screen, in the pass's quarter units.
    const Kivo::Framework::MenuDrawObject::Rect r = object->GetPaneRect(true);
    const f32 x = r.x * 0.25f + state.shiftX, y = r.y * 0.25f + state.shiftY, w = r.w * 0.25f, h = r.h * 0.25f;
    const f32 scale = w / 32.0f;
    DrawMapPanel(context, panel->cellX, panel->cellY, alpha, x, y + (h - 32.0f * scale) * 0.5f, scale);
}

bool MapStatusFlag() {
    const Battle* b = GetCurrentBattle();
    return b != nullptr && b->mapStatus != 0;
}

} // namespace

u64 GetTerrainBonus(const UNIT& unit, u32 cell) {
    const PackedCell c{static_cast<u16>(cell & 0xFFFF), static_cast<u16>(cell >> 16)};
    const DataRow row = GetTerrainRow(GetUnitTerrainAt(unit, c));
    const u32 a = static_cast<u32>(AtLeastZero(row.I8(TerrainValueA)));
    const u32 b = static_cast<u32>(AtLeastZero(row.I8(TerrainValueB)));
    return (static_cast<u64>(b) << 32) | a;
}

PanelStatusMenuWindow* PanelStatusMenuWindow::Make() {
    return MakeWindow<PanelStatusMenuWindow>();
}

PanelStatusMenuBGWindow* PanelStatusMenuBGWindow::Make() {
    return MakeWindow<PanelStatusMenuBGWindow>();
}

u64 PanelStatusMenuBGWindow::Procedure(const Kivo::Framework::WindowMsg& msg) {
    if (msg.id != Id::Create) return 0;
    if (!LoadLayout(MapInfoLayoutId, BackgroundVariant))
        nn::diag::LogVerbose(2, "hud: no layout %d; the cell panel's frame runs without its panes", MapInfoLayoutId);
    SetUpCompanion(*this);
    return 0;
}

StepMenuWindow* StepMenuWindow::Make() {
    return MakeWindow<StepMenuWindow>();
}

u64 StepMenuWindow::Procedure(const Kivo::Framework::WindowMsg& msg) {
    if (msg.id != Id::Create) return 0;
    if (!LoadLayout(Kivo::Framework::GetLayoutIdByName(StepLayoutName), 0))
        nn::diag::LogVerbose(2, "hud: no layout %s; the step window runs without its panes", StepLayoutName);
    cellX = cellY = -1;
    keptHidden = 0;
    written = -1;
    number = FindDrawObject(PaneNumber);
    SetPriority(PanelPriority);
    SetUpCompanion(*this);
    return 0;
}

void StepMenuWindow::ShowValue(i32 v) {
    if (v == written) return;
    MENU_VALUE_REF ref;
    ref.Init(number);
    ref.SetNumber(v);
    written = v;
    nn::diag::LogVerbose(1, "hud: step window (%d, %d): %d", cellX, cellY, v);
}

MapStatusMenu* MapStatusMenu::Make() {
    return MakeWindow<MapStatusMenu>();
}

u64 MapStatusMenu::Procedure(const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        if (!LoadLayout(MapInfoLayoutId, MapStatusVariant))
            nn::diag::LogVerbose(2, "hud: no layout %d; the map status runs without its panes", MapInfoLayoutId);
        caption = FindDrawObject(PaneCaption);
        status = FindDrawObject(PaneStatus);
        Kivo::Framework::SetDrawObjectText(caption, GetMenuText(CaptionText, 0));
        SetPriority(PanelPriority);
        SetUpCompanion(*this);
    } else if (msg.id == Id::OpenStarted) {
        const char* line = MapStatusFlag() ? GetMenuText(StatusText, 1) : "";
        Kivo::Framework::SetDrawObjectText(status, line);
        nn::diag::LogVerbose(1, "hud: map status \"%s\": \"%s\"", GetMenuText(CaptionText, 0), line);
    }
    return 0;
}

MapStatusMenu* GetMapStatusMenu() {
    return g_mapStatusMenu;
}

void OpenMapStatus() {
    if (!MapStatusFlag()) return;
    if (g_mapStatusMenu == nullptr) g_mapStatusMenu = MapStatusMenu::Make();
    OpenUnderHud(g_mapStatusMenu);
}

void CloseMapStatus() {
    MapStatusMenu* w = g_mapStatusMenu;
    g_mapStatusMenu = nullptr;
    if (w != nullptr) MenuWindow::StartClose(w);
}

void DestroyMapStatus() {
    MapStatusMenu* w = g_mapStatusMenu;
    g_mapStatusMenu = nullptr;
    if (w != nullptr && MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
}

void PanelStatusMenuWindow::Create() {
    if (!LoadLayout(MapInfoLayoutId, CellPanelVariant))
        nn::diag::LogVerbose(2, "hud: no layout %d; the cell panel runs without its panes", MapInfoLayoutId);
    cellX = cellY = -1;
    unit = nullptr;
    frame = FindDrawObject(PaneFrame);
    name = FindDrawObject(PaneName);
    valueA = FindDrawObject(PaneValueA);
    valueB = FindDrawObject(PaneValueB);
    miniature = FindDrawObject(PaneMiniature);
    if (auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(miniature)) {
        image->customDraw = DrawMiniature;
        image->customUser = reinterpret_cast<u64>(this);
    }
    label = FindDrawObject(PaneLabel);
    anchor = FindDrawObject(PaneAnchor);
    transition.openName = "PanelOpen";
    transition.closeName = "PanelClose";
    transition.kind = Kivo::Framework::MenuWindowAnim::KindFade;
    transition.durationMs = 200;
    SetPriority(PanelPriority);
    flags |= Kivo::Framework::MenuWindowFlags::StopWhenClosed;
    flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    if (MenuWindow* root = HudLayerRoot(); root != nullptr && parent == nullptr) MenuWindow::AddChild(root, this);
}

u64 PanelStatusMenuWindow::Procedure(const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) Create();
    return 0;
}

void PanelStatusMenuWindow::SetCell(int x, int y, UNIT* forUnit) {
    if (x == cellX && y == cellY && forUnit == unit) return;
    cellX = x;
    cellY = y;
    unit = forUnit;
    attribute = CellAttribute(x, y);
    const DataRow row = GetTerrainRow(attribute);
    ++fills;
    const char* text = GetBattleTextByIndex(row.U16(TerrainNameWord));
    if (!name->IsDummy()) {
        Kivo::Framework::SetDrawObjectText(name, text);
        if (!label->IsDummy()) {
            const f32 x0 = anchor->IsDummy() ? 0.0f : static_cast<f32>(anchor->GetPositionX());
            label->SetPosition(x0 + Kivo::Framework::GetDrawObjectTextWidth(name),
                               static_cast<f32>(label->GetPositionY()));
        }
    }
    if (unit != nullptr) {
        const u64 bonus = GetTerrainBonus(*unit, (static_cast<u32>(y) << 16) | static_cast<u32>(x & 0xFFFF));
        values[0] = static_cast<i32>(bonus & 0xFFFFFFFFu);
        values[1] = static_cast<i32>(bonus >> 32);
    } else {
        values[0] = row.I8(TerrainValueA);
        values[1] = row.I8(TerrainValueB);
    }
    MENU_VALUE_REF a, b;
    a.Init(valueA);
    b.Init(valueB);
    a.SetNumber(values[0]);
    b.SetNumber(values[1]);
    nn::diag::LogVerbose(1, "hud: cell panel (%d, %d): %s, values %d and %d", x, y, text, values[0], values[1]);
}

MenuWindow* CreateCellPanelWindow() {
    return PanelStatusMenuWindow::Make();
}

MenuWindow* CreateCellPanelBackground() {
    return PanelStatusMenuBGWindow::Make();
}

MenuWindow* CreateStepWindow() {
    return StepMenuWindow::Make();
}

PanelStatusMenuWindow* GetCellPanel() {
    return static_cast<PanelStatusMenuWindow*>(g_battleHudWindows.slots[CellPanelSlot].window);
}

PanelStatusMenuBGWindow* GetCellPanelBackground() {
    return static_cast<PanelStatusMenuBGWindow*>(g_battleHudWindows.slots[CellPanelBackgroundSlot].window);
}

StepMenuWindow* GetStepWindow() {
    return static_cast<StepMenuWindow*>(g_battleHudWindows.slots[StepWindowSlot].window);
}

void UpdateStepWindow(int x, int y) {
    StepMenuWindow* w = GetStepWindow();
    if (MenuBlockFlags[PanelBlockWord] != 0 || w == nullptr || w->keptHidden != 0) return;
    OpenUnderHud(w);
    const Battle* b = GetCurrentBattle();
    if (x != w->cellX || y != w->cellY) {
        w->cellX = x;
        w->cellY = y;
        w->value = (b != nullptr ? b->countdown : 0) + 1;
    }
    w->ShowValue(w->value);
}

void HideStepWindow() {
    StepMenuWindow* w = GetStepWindow();
    if (w == nullptr || w->keptHidden != 0 || !Shown(w)) return;
    MenuWindow::Hide(w, false);
}

void ShowCellPanels(int x, int y, bool suppress, UNIT* unit) {
    PanelStatusMenuWindow* panel = GetCellPanel();
    if (panel == nullptr || suppress || MenuBlockFlags[PanelBlockWord] != 0) return;
    panel->SetCell(x, y, unit);
    OpenUnderHud(panel);
    OpenUnderHud(GetCellPanelBackground());
    UpdateStepWindow(x, y);
    OpenMapStatus();
}

void HideCellPanels() {
    PanelStatusMenuWindow* panel = GetCellPanel();
    if (panel != nullptr && (panel->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0)
        MenuWindow::SoftClose(panel, false);
    if (MenuWindow* frame = GetCellPanelBackground(); Shown(frame)) MenuWindow::SoftClose(frame, false);
    HideStepWindow();
    CloseMapStatus();
}

} // namespace Kivo::Application
