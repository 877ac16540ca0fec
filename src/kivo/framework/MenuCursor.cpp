#include "kivo/framework/MenuCursor.h"

#include <cmath>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/math/Ease.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

const MenuCursorPoke MenuCursorPokes[2] = {
    {4.0f, 0.0f, 1, 2, {2, 6, 4, 30}},
    {-3.0f, -3.0f, 4, 17, {4, 4, 14, 16}},
};

MenuCursor* g_menuCursor = nullptr;

namespace {
constexpr i32 LongJumpSquared = 230400; // more than 480 units
constexpr u8 CursorPriority = 40;
constexpr int CursorLayoutId = 0, CursorLayoutVariant = 2;
} // namespace

MenuCursor::MenuCursor(Kivo::Application::SystemSaveDataHandlerList* handlers) {
    shapes[0] = shapes[1] = extraParts[0] = extraParts[1] = &DummyDrawObject();
    if (handlers != nullptr && handlers->Add(this)) handlers_ = handlers;
}

MenuCursor::~MenuCursor() {
    if (handlers_ != nullptr) handlers_->Remove(this);
    if (g_menuCursor == this) g_menuCursor = nullptr;
}

void MenuCursor::OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) {
    extraPartsOption = data.options.bytes[MenuCursorOptionByte] != 0 ? 1 : 0;
}

void MenuCursor::BindDrawObjects() {
    shapes[0] = FindDrawObjectByPaneHash(drawObjects, MenuCursorPanes[0]);
    shapes[1] = FindDrawObjectByPaneHash(drawObjects, MenuCursorPanes[1]);
    extraParts[0] = FindDrawObjectByPaneHash(drawObjects, MenuCursorPanes[2]);
    extraParts[1] = FindDrawObjectByPaneHash(drawObjects, MenuCursorPanes[3]);
}

void MenuCursor::Place(const MenuCursorRequest& r) {
    const i8 oldCountdown = countdown;
    countdown = 2;
    if (r.layerMode != layerMode) {
        const u32 activeBefore = flags & MenuWindowFlags::Active;
        if (r.layerMode == 2) {
            if (cursorOwner != r.owner) savedOwner = cursorOwner;
            ReopenOnLayer2(this, nullptr);
        } else if (r.layerMode == 1) {
            ReopenOnLayer1(this);
        } else {
            ReopenOnLayer0(this, nullptr);
        }
        layerMode = r.layerMode;
        flags = (flags & ~MenuWindowFlags::Active) | activeBefore;
    }
    cursorOwner = r.owner;
    shown = 1;
    cursorType = r.cursorType == 1 ? 1 : 0;
    followMoves = r.followMoves;
    shapes[0]->SetVisible(cursorType == 0, true);
    shapes[1]->SetVisible(cursorType == 1, true);
    if (r.noPoke != 0) {
        bobX = bobY = 0;
        bobPhase = bobCount = 0;
    } else if (bobPhase == 0) {
        bobX = bobY = 0;
        bobPhase = 1;
    }
    const bool newOwner = cursorOwner != previousOwner;
    if (newOwner) ownerChanged = 1;
    const i16 rx = static_cast<i16>(r.x), ry = static_cast<i16>(r.y);
    const bool sameRequest = rx == requestX && ry == requestY;
    requestX = rx;
    requestY = ry;

    f32 x = rx, y = ry;
    const MenuLayerRoot* layer = GetMenuRootWindow(layerMode);
    const MenuWindow* root = layer != nullptr ? layer->root : nullptr;
    for (const MenuWindow* w = r.owner; w != nullptr && w != root; w = w->parent) {
        if (followMoves != 0 && w->move.direction != 0) {
            x += static_cast<f32>(w->move.x0 + w->move.dx);
            y += static_cast<f32>(w->move.y0 + w->move.dy);
        } else {
            x += w->x;
            y += w->y;
        }
        x = std::trunc(x);
        y = std::trunc(y);
    }
    if (r.layoutUnits == 0) {
        x *= 4.0f;
        y *= 4.0f;
    }
    // The hand's size is the active shape's: its tip points at the target.
    const MenuDrawObject* shape = shapes[cursorType];
    y = std::trunc(y - shape->h / 2.0f);
    if (flipped == 0) x = std::trunc(x - shape->w);
    const i16 tx = static_cast<i16>(x), ty = static_cast<i16>(y);
    if (!newOwner && sameRequest && tx == placedX && ty == placedY) return;

    i32 frames = 0;
    if (oldCountdown > 0 && r.immediate == 0) {
        if (newOwner) gliding = 1;
        frames = r.frames;
        const i32 repeat = g_inputDevices.repeatInterval;
        const i32 dx = tx - placedX, dy = ty - placedY;
        if (frames > repeat && dx * dx + dy * dy > LongJumpSquared) frames = repeat > 0 ? repeat : 0;
    }
    StartMove(move, this, tx, ty, frames * 1000 / 60, 1);
    placedX = tx;
    placedY = ty;
    moveProgress = 0.0f;
    previousOwner = cursorOwner;
}

void MenuCursor::Release(const MenuWindow* forOwner) {
    if (forOwner != nullptr && forOwner != cursorOwner) return;
    if (layerMode == 2) {
        cursorOwner = previousOwner = savedOwner;
    } else {
        cursorOwner = previousOwner = nullptr;
    }
    shown = 0;
    gliding = 0;
}

void MenuCursor::SetFlipped(bool on) {
    flipped = on ? 1 : 0;
    if (auto* image = dynamic_cast<MenuImageDrawObject*>(shapes[cursorType]))
        image->SetMirror(on, (image->imageFlags & MenuImageDrawObject::MirrorV) != 0);
}

void MenuCursor::ShowExtraParts(bool on) {
    extraShown = on ? 1 : 0;
    if (!on) return;
    extraParts[0]->SetVisible(extraPartsOption != 0 && flipped == 0, true);
    extraParts[1]->SetVisible(extraPartsOption != 0 && flipped != 0, true);
}

void MenuCursor::Forget(const MenuWindow* w) {
    if (w == nullptr) return;
    if (savedOwner == w) savedOwner = nullptr; // it would come back as the owner
    if (previousOwner == w && cursorOwner != w) previousOwner = nullptr;
    if (cursorOwner != w) return;
    cursorOwner = previousOwner = layerMode == 2 ? savedOwner : nullptr;
    shown = 0;
    gliding = 0;
}

void MenuCursor::Step() {
    if (shown != 0) {
        if (bobPhase != 0 && move.direction == 0) {
            const MenuCursorPoke& p = MenuCursorPokes[cursorType];
            const u8 length = p.frames[bobPhase - 1];
            const f32 t = length != 0 ? static_cast<f32>(bobCount) / static_cast<f32>(length) : 1.0f;
            if (bobPhase == 2) {
                bobX = p.amplitudeX * ks::math::ease(p.curveOut, t);
                if (cursorType == 1) bobY = p.amplitudeY * ks::math::ease(p.curveOut, t);
            } else if (bobPhase == 3) {
                bobX = p.amplitudeX - p.amplitudeX * ks::math::ease(p.curveBack, t);
                if (cursorType == 1) bobY = p.amplitudeY - p.amplitudeY * ks::math::ease(p.curveBack, t);
            }
            if (++bobCount > length) {
                bobPhase = bobPhase >= 4 ? 1 : static_cast<u8>(bobPhase + 1);
                bobCount = 0;
            }
        }
        for (MenuDrawObject* o : {shapes[cursorType], extraParts[0], extraParts[1]}) {
            o->ResetPosition(false);
            o->Move(false, bobX * 4.0f, bobY * 4.0f);
        }
        SetEnable(this, true);
        countdown = static_cast<i8>(countdown - 1);
        if (countdown <= 0) shown = 0;
    }
    if (shown == 0 && (flags & MenuWindowFlags::Enabled) != 0) SetEnable(this, false);
}

u64 MenuCursor::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case WindowMsgId::Create:
        // The cursor layout is fixed layout 0, its third variant; without it the shapes are the
        // dummy and the cursor places itself unseen.
        if (!LoadLayout(CursorLayoutId, CursorLayoutVariant))
            nn::diag::LogVerbose(1, "menu: no cursor layout %d; the pad cursor is not drawn", CursorLayoutId);
        BindDrawObjects();
        cursorOwner = previousOwner = savedOwner = nullptr;
        requestX = requestY = -1;
        placedX = placedY = 0;
        shown = gliding = followMoves = ownerChanged = 0;
        bobX = bobY = 0;
        bobPhase = bobCount = 0;
        flags &= ~MenuWindowFlags::CursorOwned;
        SetPriority(CursorPriority);
        flags |= MenuWindowFlags::AlwaysUpdated;
        stateFlags &= ~MenuWindowState::Parked;
        if (MenuLayerRoot* root = GetMenuRootWindow(0)) MenuWindow::Open(root->root, this, nullptr);
        SetEnable(this, false);
        moveProgress = 1.0f;
        break;
    case WindowMsgId::Update:
        if (msg.param1 == 1) Step();
        break;
    case WindowMsgId::Command:
        switch (msg.param2) {
        case MenuCursorCommand::Place:
            if (msg.param1 != 0) Place(*reinterpret_cast<const MenuCursorRequest*>(msg.param1));
            break;
        case MenuCursorCommand::Release:
            Release(reinterpret_cast<const MenuWindow*>(msg.param1));
            break;
        case MenuCursorCommand::Flip:
            SetFlipped(msg.param1 != 0);
            break;
        case MenuCursorCommand::ExtraParts:
            ShowExtraParts(msg.param1 != 0);
            break;
        default:
            break;
        }
        break;
    case WindowMsgId::MoveProgress:
        if (msg.param1 == 4) {
            gliding = 0;
            if (cursorOwner != nullptr) cursorOwner->Send(WindowMsgId::CursorArrived);
        } else if (msg.param1 == 3) {
            if (cursorOwner != nullptr) cursorOwner->Send(WindowMsgId::CursorHalfWay);
        }
        moveProgress = move.progress;
        break;
    case WindowMsgId::OpenStarted:
        layerMode = 0;
        break;
    default:
        break;
    }
    return 0;
}

MenuCursor* CreateMenuCursor(Kivo::Application::SystemSaveDataHandlerList* handlers) {
    if (g_menuCursor != nullptr) return g_menuCursor;
    MenuCursor* c = NewMenuWindow<MenuCursor>(handlers);
    if (c == nullptr) return nullptr;
    g_menuCursor = c;
    c->Open(0, nullptr);
    c->flags |= MenuWindowFlags::FromFactory;
    return c;
}

void DestroyMenuCursor() {
    if (g_menuCursor == nullptr) return;
    MenuCursor* c = g_menuCursor;
    g_menuCursor = nullptr;
    MenuWindow::Destroy(c);
}

void HideMenuCursor() {
    if (MenuCursor* c = g_menuCursor) {
        c->countdown = 0;
        c->shown = 0;
        MenuWindow::SetEnable(c, false);
    }
}

void KeepMenuCursorShown(i8 frames) {
    if (g_menuCursor != nullptr) g_menuCursor->countdown = frames;
}

} // namespace Kivo::Framework

namespace Kivo::Application {
bool IsMenuCursorActive() {
    return Framework::g_menuCursor != nullptr && Framework::g_menuCursor->gliding != 0;
}
} // namespace Kivo::Application
