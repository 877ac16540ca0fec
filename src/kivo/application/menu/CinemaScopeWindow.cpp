#include "kivo/application/menu/CinemaScopeWindow.h"

#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSprite.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr u32 Black = 0xFF000000u;
constexpr u32 Clear = 0x00000000u;

// The gradient as its four corners, in the corner order of the quad draw.
void DrawGradient(Framework::MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                  const CinemaScopeWindow::Rect& r, const u32 (&colors)[4]) {
    const f32 corners[4][3] = {{r.x, r.y, 0}, {r.x, r.y + r.h, 0}, {r.x + r.w, r.y, 0}, {r.x + r.w, r.y + r.h, 0}};
    Framework::SpriteColors c;
    for (int i = 0; i < 4; ++i)
        c.c[i] = colors[i];
    (void)Framework::DrawQuadVertices(sprite, context, nullptr, Framework::SpriteUv{}, corners, &c);
}

void DrawBand(Framework::MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
              const CinemaScopeWindow::Rect& r) {
    Framework::DrawColorRect(sprite, context, static_cast<i32>(r.x), static_cast<i32>(r.y),
                             static_cast<i32>(r.x + r.w), static_cast<i32>(r.y + r.h), Framework::SpriteColorsOf(Black));
}

} // namespace

CinemaScopeWindow* CinemaScopeWindow::Create(MenuWindow* owner, const Framework::MenuWindowArg* arg) {
    auto* w = Framework::NewMenuWindow<CinemaScopeWindow>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, arg != nullptr ? arg->param1 : 0, arg != nullptr ? arg->param2 : 0};
    w->Open(reinterpret_cast<u64>(owner), &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(owner != nullptr ? owner : root != nullptr ? root->root : nullptr, w, nullptr);
    return w;
}

void CloseLetterboxWindow() {
    CinemaScopeWindow* w = g_cinemaScopeWindow;
    g_cinemaScopeWindow = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

CinemaScopeWindow::~CinemaScopeWindow() {
    if (g_cinemaScopeWindow == this) g_cinemaScopeWindow = nullptr;
}

u64 CinemaScopeWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        rects[TopBand] = {0, 0, 480, 20};
        rects[TopGradient] = {0, 20, 480, 3};
        rects[BottomBand] = {0, 250, 480, 20};
        rects[BottomGradient] = {0, 247, 480, 3};
        // Opaque at the band's edge, clear towards the picture.
        topColors[0] = Black, topColors[1] = Clear, topColors[2] = Black, topColors[3] = Clear;
        bottomColors[0] = Clear, bottomColors[1] = Black, bottomColors[2] = Clear, bottomColors[3] = Black;
        SetRect(0, 0, 480, 270);
        MenuWindow::SetPriority(Priority);
        break;
    case Id::Draw: {
        if (msg.param3 == 0) break;
        auto& context = *reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3);
        Framework::MenuSpriteContext sprite;
        sprite.defaultColor = Black;
        context.SetStateFlag(8, false);
        DrawBand(sprite, context, rects[TopBand]);
        DrawBand(sprite, context, rects[BottomBand]);
        DrawGradient(sprite, context, rects[TopGradient], topColors);
        DrawGradient(sprite, context, rects[BottomGradient], bottomColors);
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
