#include "kivo/application/worldmap/WorldmapCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ov/input/InputManager.h"

namespace Kivo::Application {

WorldmapCursor* g_worldmapCursor = nullptr;

namespace {

// The pointer moved by the program this frame (the menu framework's two flags).
u8 g_pointerWarped[2] = {};

BasePointObjectLayer* CurrentPoints() {
    return g_worldmapObjectManager != nullptr ? g_worldmapObjectManager->CurrentBasePointLayer() : nullptr;
}

} // namespace

bool WorldmapPointerInput() {
    return Framework::g_menuSystem.inputMode == 3;
}

u64 WorldmapCursor::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        stepCounter = 0;
        visible = 1;
        autoSnap = guideLock = hidden = snapping = 0;
        alpha = 1.0f;
        alphaStep = 0.0f;
        snapTarget = -1;
        std::fill(std::begin(world), std::end(world), 0.0f);
        screen[0] = 0.0f;
        screen[1] = 135.0f;
        blockedReason = 0;
        guideKind = 8;
        trailing = 0;
        guideShown = 0;
        const int layout = Framework::GetLayoutIdByName("mn_world");
        if (layout >= 0) (void)LoadLayout(layout, 2);
        SetPriority(41);
        if (autoSnap != 0) {
            step = &WorldmapCursor::FollowStep;
            state = StateStick;
            snapping = 0;
        }
        mode = ModePad;
        pointerSubState = 0;
        UpdateCursorGuide();
        stateFlags &= static_cast<u8>(~0x2u);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            (void)Framework::MenuWindow::Open(root->root, this, nullptr);
    } else if (msg.id == Framework::WindowMsgId::Update) {
        UpdateFrame();
    }
    return 0;
}

void WorldmapCursor::UpdateFrame() {
    if (step != nullptr) (this->*step)();
    alpha = std::min(alpha + alphaStep, 1.0f);
    visible = alpha > 0.0f ? 1 : 0;
    if (!(alpha > 0.0f)) alpha = 0.0f;
    SetRootAlpha(static_cast<u8>(alpha * 255.0f));
    UpdateCursorGuide();
    ScreenUpdate();
}

void WorldmapCursor::ScreenUpdate() {
    WorldToScreen(screen, world);
    Framework::MenuWindow::SetScreenPosition(this, static_cast<int>(screen[0] * 4.0f), static_cast<int>(screen[1] * 4.0f));
    mode = WorldmapPointerInput() ? ModePointer : ModePad;
    if (mode == ModePointer && state == StateDirectionSnap)
        WarpMousePointer(static_cast<i16>(screen[0] * 4.0f), static_cast<i16>(screen[1] * 4.0f));
    RefreshLayout(false);
    if (guideKind == 3) {
        param.x = static_cast<i32>(screen[0] * 4.0f);
        param.y = static_cast<i32>(screen[1] * 4.0f);
        param.layoutUnits = 1;
        PostParamToMenuCursor(&param);
        if (Framework::g_menuCursor != nullptr) {
            Framework::g_menuCursor->alpha = static_cast<u8>(alpha * 255.0f);
            Framework::g_menuCursor->RefreshLayout(false);
        }
    }
}

void WorldmapCursor::FollowStep() {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr) return;
    if (m->stickStrength > 1e-5f) {
        static constexpr f32 Speeds[2] = {0.075f, 0.05f};
        const f32 speed = Speeds[WorldmapZoomRatio() == 0.0f ? 1 : 0];
        for (int i = 0; i < 3; ++i)
            world[i] += m->stick[i] * m->stickStrength * speed;
        f32 r[4];
        if (m->GetLimits(0, r)) {
            world[0] = std::clamp(world[0], r[0], r[1]);
            world[2] = std::clamp(world[2], r[2], r[3]);
        }
        snapTarget = -1;
        return;
    }
    BasePointObjectLayer* points = CurrentPoints();
    if (points == nullptr) return;
    int i = -1;
    f32 c = 0.0f;
    points->FindNearest(i, c, world);
    if (i >= 0 && i != snapTarget && 0.01f < c && c < 0.3f) {
        snapTarget = i;
        if (autoSnap != 0) {
            step = &WorldmapCursor::SnapStep;
            stepCounter = 0;
            snapping = 1;
            state = StateNearestSnap;
        }
    }
}

void WorldmapCursor::SnapStep() {
    if (snapTarget == -1) return;
    stepCounter = std::min<u32>(stepCounter + 1, 8);
    const u32 n = state == StateNearestSnap ? 3 : 8;
    BasePointObjectLayer* points = CurrentPoints();
    const BasePointObject* p = points != nullptr && snapTarget >= 0 ? points->PointAt(static_cast<u32>(snapTarget)) : nullptr;
    if (p != nullptr && p->texture != nullptr) {
        const f32 f = static_cast<f32>(stepCounter) / static_cast<f32>(n);
        for (int k = 0; k < 3; ++k)
            world[k] += (p->world[k] - world[k]) * f;
    }
    if (stepCounter >= n && autoSnap != 0) {
        snapping = 0;
        stepCounter = 0;
        step = &WorldmapCursor::IdleStep;
        state = StateNone;
    }
}

void WorldmapCursor::InstallStep(Step s, i32 newState) {
    if (autoSnap == 0) return;
    step = s;
    state = newState;
    if (s == &WorldmapCursor::SnapStep) {
        stepCounter = 0;
        snapping = 1;
    } else {
        snapping = 0;
    }
}

void WorldmapCursor::SetHidden(bool hide) {
    hidden = hide ? 1 : 0;
    if (!hide && mode == ModePad) alphaStep = 0.25f;
}

void WorldmapCursor::StartFade(bool in, int frames) {
    if (frames > 0) {
        alphaStep = (in ? 1.0f : -1.0f) / static_cast<f32>(frames);
        return;
    }
    visible = in ? 1 : 0;
    alpha = in ? 1.0f : 0.0f;
    alphaStep = 0.0f;
}

void WorldmapCursor::WarpMousePointer(i16 x, i16 y) {
    if (Ov::Input::g_inputManager != nullptr)
        if (Ov::Input::Mouse* mouse = Ov::Input::g_inputManager->GetMouse()) mouse->MoveTo(x, y);
    g_pointerWarped[0] = g_pointerWarped[1] = 1;
}

void WorldmapCursor::PostParamToMenuCursor(const void* block) {
    Framework::MenuCursor* c = Framework::g_menuCursor;
    if (c == nullptr || c->procedure == nullptr) return;
    (void)c->Send(Framework::WindowMsg{28, reinterpret_cast<u64>(block), 0, 0});
}

void WorldmapCursor::SetRootAlpha(u8 a) {
    ks::lyt::Instance* instance = GetLayoutInstance();
    if (instance == nullptr || instance->getRootPane() == nullptr) return;
    instance->getRootPane()->getParam()->getData().color[3] = static_cast<f32>(a) / 255.0f;
}

void WorldmapCursor::UpdateCursorGuide() {
    guideShown = 0;
    WorldmapManager* manager = g_worldmapManager;
    if (manager == nullptr || !manager->IsInputTop()) {
        guideKind = 8;
        flags &= ~Framework::MenuWindowFlags::Active;
        return;
    }
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    const bool minimap = m != nullptr && m->minimapMode != 0;
    int k = 8;
    if (mode == ModePad) {
        k = hidden != 0 ? 8 : minimap ? 3 : 1;
    } else if (blockedReason != 0) {
        k = 7;
    } else if (manager->pointerOverUi == 0) {
        const WorldmapActorObject* army = m != nullptr ? m->army : nullptr;
        const u8 f = army != nullptr ? army->flags : 0;
        if (f == 0)
            k = snapTarget == -1 ? 2 : 5;
        else if ((f & 0x10) != 0)
            k = 2;
        else
            k = hidden != 0 ? 2 : 6;
    } else {
        k = 0;
    }
    guideKind = k;
    if (autoSnap == 0) {
        guideKind = 0;
        k = 0;
    } else if (visible == 0 || (mode != ModePointer && guideLock != 0)) {
        guideKind = 8;
        flags &= ~Framework::MenuWindowFlags::Active;
        return;
    }
    switch (k) {
    case 0:
        if (mode == ModePointer)
            flags |= Framework::MenuWindowFlags::Active;
        else
            flags &= ~Framework::MenuWindowFlags::Active;
        break;
    case 3:
        pointerSubState = 5;
        break;
    case 8:
        flags &= ~Framework::MenuWindowFlags::Active;
        break;
    case 1:
    case 4:
        flags |= Framework::MenuWindowFlags::Active;
        guideShown = 1;
        break;
    default:
        break;
    }
}

WorldmapCursor* CreateWorldmapCursor() {
    void* block = Framework::AllocateMenuWindow(sizeof(WorldmapCursor), 16);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(WorldmapCursor));
    auto* w = new (block) WorldmapCursor();
    w->step = nullptr;
    w->trailing = 0;
    w->param = {};
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

} // namespace Kivo::Application
