#include "kivo/application/hud/MenuSStatus.h"

#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
namespace Id = Kivo::Framework::WindowMsgId;

u32 MenuSStatus::RoleHashes[MenuSStatus::RoleCount][2] = {};

namespace {

constexpr int GroupRoles[11] = {18, 19, 25, 32, 24, 17, 33, 34, 35, 44, 56};
constexpr int HiddenWithoutPage[7] = {24, 33, 34, 35, 44, 56, 19};
constexpr int RoleHpText = 0, RoleHpMax = 1, RoleHpGaugeA = 2, RoleHpGaugeB = 3, RoleHpBlock = 37;
constexpr int RoleMpText = 4, RoleMpMax = 5, RoleMpGaugeA = 6, RoleMpGaugeB = 7, RoleMpBlock = 38;
constexpr int RoleObjBlock = 62, RoleObjText = 63, RoleObjMax = 64, RoleObjGaugeA = 65, RoleObjGaugeB = 66;
constexpr int RoleStrip = 26, RoleStripIcon = 47;
constexpr int RoleIndicator = 13, RoleFlash = 14;
constexpr const char* InAnims[3] = {"y_line_in", "b_arrow_in", "r_arrow_in"};
constexpr const char* OutAnims[3] = {"y_line_out", "b_arrow_out", "r_arrow_out"};
constexpr const char* FlashAnim = "flash_loop";
constexpr u8 PanelPriority[2] = {88, 89};

bool Playing(MenuDrawObject* object, const char* name) {
    return object->pane != nullptr && ks::lyt::isPaneAnimPlaying(object->pane->animState, name);
}

void Play(MenuDrawObject* object, const char* name, i32 mode) {
    if (object->pane != nullptr) ks::lyt::startPaneAnim(object->pane->animState, name, mode, 0, 0.0f, 1.0f);
}

i16 WatchedSum(const UNIT_PARAM& unit) {
    return static_cast<i16>(unit.pool0 + unit.pool1);
}

} // namespace

bool IsCommonMessageWindowInUse() {
    for (MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr) return true;
    return false;
}

MenuSStatus* MenuSStatus::Open(u8 panel, u8 mode) {
    MenuSStatus* w = Kivo::Framework::NewMenuWindow<MenuSStatus>();
    if (w == nullptr) return nullptr;
    const Kivo::Framework::MenuWindowArg arg{1, panel, mode};
    w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, &arg);
    w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return w;
}

MenuDrawObject* MenuSStatus::Role(int role) const {
    if (role < 0 || role >= RoleCount || panelIndex > 1) return &Kivo::Framework::DummyDrawObject();
    return FindDrawObject(RoleHashes[role][panelIndex]);
}

void MenuSStatus::Create(u8 panel, u8 mode) {
    panelIndex = panel > 1 ? 1 : panel;
    hostMode = mode;
    unitParam = nullptr;
    mapObject = nullptr;
    for (int i = 0; i < 11; ++i) {
        const u32 hash = RoleHashes[GroupRoles[i]][panelIndex];
        groups[i] = hash != 0 ? FindDrawObject(hash) : nullptr;
    }
    SetPriority(PanelPriority[panelIndex]);
    hpPair.Bind(Role(RoleHpText), Role(RoleHpMax), Role(RoleHpGaugeA), Role(RoleHpGaugeB), Role(RoleHpBlock));
    mpPair.Bind(Role(RoleMpText), Role(RoleMpMax), Role(RoleMpGaugeA), Role(RoleMpGaugeB), Role(RoleMpBlock));
    objectHpPair.Bind(Role(RoleObjText), Role(RoleObjMax), Role(RoleObjGaugeA), Role(RoleObjGaugeB),
                      Role(RoleObjBlock));
    strips[panelIndex].Init(Role(RoleStrip), Role(RoleStripIcon), hostMode);
    flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
    if (Kivo::Framework::MenuLayerRoot* root = Kivo::Framework::GetMenuRootWindow(0); root != nullptr)
        MenuWindow::AddChild(root->root, this);
    transition.kind = Kivo::Framework::MenuWindowAnim::KindSlide | Kivo::Framework::MenuWindowAnim::KindFade;
    transition.durationMs = 200;
    transition.slideX = panelIndex == 0 ? -20 : 20;
    transition.slideY = 0;
}

void MenuSStatus::SetIndicator(i8 kind) {
    MenuDrawObject* icon = Role(12);
    MenuDrawObject* overlay = Role(RoleIndicator);
    const i8 previous = indicator;
    if (kind < 0 || kind > 2) {
        indicatorPending = 0;
        if (previous >= 0 && previous <= 2) {
            if (!Playing(icon, OutAnims[previous])) {
                Play(icon, OutAnims[previous], 0);
                Play(overlay, OutAnims[previous], 0);
            }
        } else {
            Play(icon, OutAnims[0], 0);
            Play(overlay, OutAnims[0], 0);
        }
        indicator = -1;
        return;
    }
    indicatorPending = 1;
    if (previous != kind && !(previous < 0 && Playing(icon, InAnims[kind]))) {
        Play(icon, InAnims[kind], 0);
        Play(overlay, InAnims[kind], 0);
    }
    indicator = kind;
}

void MenuSStatus::ShowUnitPage(const MenuSStatusOpenParam& r) {
    const UNIT_PARAM& unit = *r.unitParam;
    hpPair.Start(unit.pool0, unit.derived[0]);
    mpPair.Start(unit.pool1, unit.derived[1]);
    strips[panelIndex].Build(&unit, hostMode);
    SetIndicator(r.indicator);
}

void MenuSStatus::OpenWith(const MenuSStatusOpenParam& r) {
    unitParam = r.unitParam;
    mapObject = r.mapObject;
    classRecord = r.classRecord;
    noTerrain = r.noTerrain;
    displayMode = r.displayMode;
    if (unitParam != nullptr) {
        ShowUnitPage(r);
    } else if (mapObject == nullptr && !(hostMode == 3 && classRecord != nullptr)) {
        strips[panelIndex].Hide();
        for (int role : HiddenWithoutPage)
            Role(role)->SetVisible(false, true);
    }
    if (displayMode == Timed) countdown = TimedFrames;
    watchedSum = 0;
    Refresh();
    alpha = 255;
    fadeFlags = 0;
}

void MenuSStatus::Refresh() {
    if (unitParam == nullptr) return;
    const UNIT_PARAM& unit = *unitParam;
    if (hostMode == 1) {
        hpPair.Start(unit.pool0, unit.derived[0]);
        mpPair.Start(unit.pool1, unit.derived[1]);
    } else {
        hpPair.Step(unit.pool0, unit.derived[0]);
        mpPair.Step(unit.pool1, unit.derived[1]);
    }
    if (displayMode == Timed && WatchedSum(unit) != watchedSum) {
        watchedSum = WatchedSum(unit);
        countdown = TimedFrames;
    }
}

void MenuSStatus::StepIndicator() {
    if (indicatorPending == 0 || indicator < 0 || indicator > 2 || drawObjects == nullptr) return;
    if (Playing(Role(RoleIndicator), InAnims[indicator])) return;
    MenuDrawObject* flash = Role(RoleFlash);
    if (!Playing(flash, FlashAnim)) Play(flash, FlashAnim, 2);
    indicatorPending = 0;
}

void MenuSStatus::Frame() {
    Refresh();
    if (g_messageOverlapMask == 0 && IsCommonMessageWindowInUse()) {
        fadeFlags |= FadeMessage;
    } else {
        fadeFlags &= ~FadeMessage;
    }
    if (displayMode == Timed) {
        if (countdown >= FadeStartFrames) {
            --countdown;
        } else {
            fadeFlags |= FadeCountdown;
            if (countdown < 1) {
                MenuWindow::SoftClose(this, false);
            } else {
                --countdown;
            }
        }
    }
    int a = alpha + (fadeFlags == 0 ? AlphaStep : -AlphaStep);
    alpha = static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a);
    StepIndicator();
    MenuWindow::alpha = alpha;
    if (drawObjects != nullptr) drawObjects->Get(0)->SetAlpha(alpha); // the layout's root pane
    if (unitParam != nullptr) {
        strips[panelIndex].Step();
    } else {
        strips[panelIndex].Hide();
    }
}

u64 MenuSStatus::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create(static_cast<u8>(msg.param1), static_cast<u8>(msg.param2));
        break;
    case Id::Update:
        Frame();
        break;
    case Id::OpenStarted:
        if (msg.param1 != 0) OpenWith(*reinterpret_cast<const MenuSStatusOpenParam*>(msg.param1));
        break;
    case Id::CloseFinished:
        strips[panelIndex].Hide();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
