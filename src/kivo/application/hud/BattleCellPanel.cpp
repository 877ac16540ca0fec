#include "kivo/application/hud/BattleCellPanel.h"

#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

constexpr int MapInfoLayoutId = 4;
constexpr int CellPanelVariant = 0;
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

} // namespace

u64 GetTerrainBonus(const UNIT& unit, u32 cell) {
    const PackedCell c{static_cast<u16>(cell & 0xFFFF), static_cast<u16>(cell >> 16)};
    const DataRow row = GetTerrainRow(GetUnitTerrainAt(unit, c));
    const u32 a = static_cast<u32>(AtLeastZero(row.I8(TerrainValueA)));
    const u32 b = static_cast<u32>(AtLeastZero(row.I8(TerrainValueB)));
    return (static_cast<u64>(b) << 32) | a;
}

PanelStatusMenuWindow* PanelStatusMenuWindow::Make() {
    PanelStatusMenuWindow* w = Kivo::Framework::NewMenuWindow<PanelStatusMenuWindow>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return w;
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

PanelStatusMenuWindow* GetCellPanel() {
    return static_cast<PanelStatusMenuWindow*>(g_battleHudWindows.slots[CellPanelSlot].window);
}

void ShowCellPanels(int x, int y, bool suppress, UNIT* unit) {
    PanelStatusMenuWindow* panel = GetCellPanel();
    if (panel == nullptr || suppress || MenuBlockFlags[PanelBlockWord] != 0) return;
    panel->SetCell(x, y, unit);
    const bool open = (panel->flags & Kivo::Framework::MenuWindowFlags::Open) != 0 &&
                      (panel->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0;
    if (open) return;
    if (panel->drawObjects != nullptr) panel->drawObjects->SetEnabled(true);
    if (MenuWindow* root = HudLayerRoot(); root != nullptr) MenuWindow::Open(root, panel, nullptr);
}

void HideCellPanels() {
    PanelStatusMenuWindow* panel = GetCellPanel();
    if (panel == nullptr || (panel->flags & Kivo::Framework::MenuWindowFlags::Enabled) == 0) return;
    MenuWindow::SoftClose(panel, false);
}

} // namespace Kivo::Application
