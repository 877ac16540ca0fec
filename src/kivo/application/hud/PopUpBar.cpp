#include "kivo/application/hud/PopUpBar.h"

#include <cmath>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/unit/UnitGauges.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

const KeyCurvePoint PopUpBarRiseCurve[6] = {
    {0, 0, 0, 0, 0},      {0, 100, 7, 255, 1}, {0, 40, 15, 255, 2},
    {0, -20, 22, 255, 1}, {0, 0, 25, 255, 2},  {0, 0, 70, 255, 2},
};

namespace {

constexpr const char* LayoutName = "mn_bt_main";
constexpr i32 HoldFrames = 30, SettleFrame = 50;
constexpr u32 KeepFlag = 0x2000;
constexpr int HalvingBlend = 3;

PopUpBarManager* g_manager = nullptr;

u32 PaneHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

MenuWindow* MenuRoot() {
    Kivo::Framework::MenuLayerRoot* root = Kivo::Framework::GetMenuRootWindow(0);
    return root != nullptr ? root->root : nullptr;
}

bool Shows(const UNIT* unit) {
    return unit != nullptr && unit->IsDrawable();
}

void GaugeOf(const UNIT& unit, i32 kind, i32& value, i32& maximum) {
    value = maximum = 0;
    if (kind == 0) {
        value = unit.param.pool0;
        maximum = unit.param.derived[0];
    } else if (kind == 1) {
        value = unit.param.pool1;
        maximum = unit.param.derived[1];
    }
}

} // namespace

i32 PopUpBarValue(i32 start, i32 now, i32 frame) {
    if (frame <= HoldFrames) return start;
    if (frame >= SettleFrame) return now;
    const i32 w = KeyCurveWeight(HalvingBlend, frame - HoldFrames, SettleFrame - HoldFrames);
    return start + static_cast<i32>((static_cast<i64>(now) - start) * w / 256);
}

void GetBarColour(const UNIT& unit, u32 out[4]) {
    const GaugeColours c = GetGaugeColours(unit, 0);
    const i32 maximum = unit.param.derived[0];
    const i32 percent = maximum == 0 ? 0 : static_cast<i32>(unit.param.pool0) * 100 / maximum;
    const u32 blend = BlendGaugeColour(c.low, c.high, percent);
    out[0] = out[1] = c.low;
    out[2] = out[3] = blend;
}

void PopUpBarWindow::Create() {
    if (!LoadLayout(Kivo::Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(2, "hud: no part %d of %s; pop-up bars run without their panes", LayoutPart, LayoutName);
    gauge = FindDrawObject(PaneHash(GaugePaneId));
    hiddenPart = FindDrawObject(PaneHash(HiddenPaneId));
    place = FindDrawObject(PaneHash(PlacePaneId));
    gaugeWidth = gauge != nullptr && gauge->pane != nullptr ? static_cast<f32>(gauge->GetPaneRect(false).w) : 0.0f;
    // The part also holds the gauge pictures of the map: only the bar is this window's.
    if (drawObjects != nullptr && place != nullptr && place->pane != nullptr) {
        ks::lyt::PaneBase* holder = place->pane->getParent();
        for (ks::lyt::PaneBase* p = holder; p != nullptr; p = p->getParent())
            SetPaneHidden(p, false);
        for (ks::lyt::PaneBase* c = holder != nullptr ? holder->getFirstChild() : nullptr; c != nullptr;
             c = c->getNext())
            if (c != place->pane) SetPaneHidden(c, true);
    }
    priority = 0;
    free = 1;
    SetPriority(Priority);
    flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    flags |= KeepFlag;
    if (MenuWindow* root = MenuRoot()) MenuWindow::AddChild(root, this);
}

void PopUpBarWindow::Open(const PopUpBarRequest& r) {
    unit = r.unit;
    gaugeKind = r.gauge;
    frame = 0;
    const Vec4 p = unit != nullptr ? unit->GetDisplayPosition() : Vec4{};
    base[0] = current[0] = p.x;
    base[1] = current[1] = p.y;
    base[2] = current[2] = p.z;
    base[3] = current[3] = p.w;
    priority = r.priority;
    free = 0;
    if (unit != nullptr) {
        u32 colours[4];
        GetBarColour(*unit, colours);
        if (gauge != nullptr) gauge->SetColors(colours);
    }
    if (hiddenPart != nullptr) hiddenPart->SetVisible(false, true);
    if (place != nullptr) place->SetVisible(true, false);
    if (Shows(unit)) Place();
    startValue = maximum = 0;
    if (unit != nullptr) GaugeOf(*unit, gaugeKind, startValue, maximum);
    flags &= ~Kivo::Framework::MenuWindowFlags::CursorOwned;
    nn::diag::LogVerbose(1, "hud: pop-up bar over unit %d: gauge %d from %d of %d", unit != nullptr ? unit->slot : -1,
                         gaugeKind, startValue, maximum);
}

void PopUpBarWindow::Place() {
    f32 hud[2];
    const Vec4 p{current[0], current[1], current[2], current[3]};
    if (!ProjectToHud(hud, p)) return;
    const int x = static_cast<int>(hud[0] * 4.0f), y = static_cast<int>(hud[1] * 4.0f);
    if (static_cast<f32>(x) != this->x || static_cast<f32>(y) != this->y) MenuWindow::SetScreenPosition(this, x, y);
}

void PopUpBarWindow::Update() {
    if (free != 0) return;
    if (!Shows(unit)) {
        MenuWindow::Hide(this, false);
        return;
    }
    i32 now = 0;
    GaugeOf(*unit, gaugeKind, now, maximum);
    const i32 value = PopUpBarValue(startValue, now, frame);
    if (gauge != nullptr) {
        gauge->SetWidth(maximum == 0 ? 0.0f : gaugeWidth * static_cast<f32>(value) / static_cast<f32>(maximum));
        u32 colours[4];
        GetBarColour(*unit, colours);
        gauge->SetColors(colours);
    }
    if (frame == HoldFrames || frame == SettleFrame)
        nn::diag::LogVerbose(1, "hud: pop-up bar over unit %d at frame %d: %d of %d", unit->slot, frame, value,
                             maximum);
    if (frame >= LastFrame) {
        unit = nullptr;
        MenuWindow::Hide(this, false);
        return;
    }
    const KeyCurveValue v = EvalKeyCurve(PopUpBarRiseCurve, 6, frame);
    RiseAlongCameraUp(base, v.rise, current);
    alpha = 255;
    ++frame;
}

u64 PopUpBarWindow::Procedure(const Kivo::Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create();
        break;
    case Id::OpenStarted:
        if (msg.param1 != 0) Open(*reinterpret_cast<const PopUpBarRequest*>(msg.param1));
        break;
    case Id::Update:
        Update();
        break;
    case Id::DrawPass:
        if (free == 0 && Shows(unit)) Place();
        break;
    case Id::CloseFinished:
        unit = nullptr;
        free = 1;
        break;
    default:
        break;
    }
    return 0;
}

u64 PopUpBarManager::Procedure(const Kivo::Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        SetPriority(PopUpBarWindow::Priority);
        MenuWindow::Open(MenuRoot(), this, nullptr);
        stateFlags |= 1;
        for (PopUpBarWindow*& bar : bars) {
            bar = Kivo::Framework::NewMenuWindow<PopUpBarWindow>();
            if (bar == nullptr) continue;
            bar->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
            bar->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
            if (bar->parent != nullptr) MenuWindow::RemoveChild(bar->parent, bar);
            MenuWindow::AddChild(this, bar);
        }
        break;
    case Id::Destroy:
        // The bars are children: the window tree has already destroyed them.
        for (PopUpBarWindow*& bar : bars)
            bar = nullptr;
        if (g_manager == this) g_manager = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

PopUpBarManager* CreatePopUpBarManager() {
    if (g_manager != nullptr) return g_manager;
    PopUpBarManager* m = Kivo::Framework::NewMenuWindow<PopUpBarManager>();
    if (m == nullptr) return nullptr;
    g_manager = m;
    m->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    m->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return m;
}

void DestroyPopUpBarManager() {
    PopUpBarManager* m = g_manager;
    if (m == nullptr) return;
    MenuWindow::Destroy(m);
    g_manager = nullptr;
}

PopUpBarManager* GetPopUpBarManager() {
    return g_manager;
}

void HidePopUpBars() {
    if (g_manager == nullptr) return;
    for (PopUpBarWindow* bar : g_manager->bars)
        if (bar != nullptr && bar->free == 0) MenuWindow::Hide(bar, false);
}

bool OpenPopUpBar(const PopUpBarRequest& request) {
    if (g_manager == nullptr) return false;
    for (PopUpBarWindow* bar : g_manager->bars) {
        if (bar == nullptr || bar->free == 0) continue;
        const Kivo::Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(&request), 0};
        MenuWindow::Open(MenuRoot(), bar, &arg);
        return true;
    }
    return false;
}

} // namespace Kivo::Application
