#include "kivo/framework/MenuWindowFx.h"

#include <cstring>

#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Framework {

namespace {

constexpr i32 BlendStateFlags = 0x08 | 0x80;
constexpr i32 PlainStateFlags = 0x100 | 0x02 | 0x10;
constexpr i32 TextureStage = 4;
constexpr i32 FilterLinear = 2;

} // namespace

WindowFxScreen CurrentWindowFxScreen() {
    const Kivo::Platform::ScreenBuffer b = Kivo::Platform::GetCurrentScreenBuffer();
    return {b.target, static_cast<i32>(b.GetWidth()), static_cast<i32>(b.GetHeight())};
}

MenuWindowFx* CreateWindowFx(const MenuWindowArg* createArg, u64 owner) {
    auto* w = NewMenuWindow<MenuWindowFx>();
    if (w == nullptr) return nullptr;
    const MenuWindowArg create{WindowMsgId::Create, 0, 0};
    w->Open(owner, createArg != nullptr ? createArg : &create);
    w->flags |= MenuWindowFlags::FromFactory;
    return w;
}

MenuWindowFx* CreateChildWindowFx(MenuWindow* parent, u8 priority) {
    MenuWindowFx* w = CreateWindowFx(nullptr, 0);
    if (w == nullptr) {
        nn::diag::LogVerbose(1, "menu: no room for a window effect");
        return nullptr;
    }
    w->MenuWindow::SetPriority(priority);
    w->stateFlags &= u8(~MenuWindowState::Parked);
    if (parent != nullptr) MenuWindow::Open(parent, w, nullptr);
    return w;
}

MenuWindowFx::~MenuWindowFx() {
    target.reset();
}

f32 MenuWindowFx::DrawnStrength() const {
    if (!(strength > 0.0f)) return 0.0f;
    return strength > 1.0f ? 1.0f : strength;
}

void MenuWindowFx::CreateTarget() {
    captureOrigin = 0;
    sourceWidth = TargetWidth;
    sourceHeight = TargetHeight;
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return;
    Ov::Graphics::TextureDescription d;
    d.name = TargetName;
    d.width = TargetWidth;
    d.height = TargetHeight;
    d.renderTarget = 1;
    target = g->CreateRenderTexture(d);
    if (target == nullptr) {
        nn::diag::LogVerbose(0, "menu: no %s render target; the window effect draws nothing", TargetName);
        return;
    }
    targetWidth = TargetWidth;
    targetHeight = TargetHeight;
}

u64 MenuWindowFx::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case WindowMsgId::Create:
        CreateTarget();
        break;
    case WindowMsgId::Update:
        if (mode == ModeOn) ++frameCount;
        break;
    case WindowMsgId::Draw:
        if (msg.param3 != 0) Draw(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3), CurrentWindowFxScreen());
        break;
    default:
        break;
    }
    return 0;
}

void MenuWindowFx::Draw(Ov::Graphics::CommandContext& context, const WindowFxScreen& screen) {
    const f32 s = DrawnStrength();
    if (mode != ModeOn || s == 0.0f || target == nullptr || screen.texture == nullptr || screen.width <= 0 ||
        screen.height <= 0)
        return;
    static constexpr f32 none[4] = {0, 0, 0, 0};
    context.SetStateFlag(BlendStateFlags, true);
    context.SetTexture(TextureStage, none, none);
    context.SetParamA(0.0f, 0.0f);
    context.SetParamB(1.0f, 1.0f);
    context.SetState1C(0, 1);
    context.SetState1F(FilterLinear);
    context.SetStateFlag(PlainStateFlags, false);
    u8* block = context.AllocateRaw(4 * 5 * sizeof(f32));
    if (block == nullptr) return;
    // The list keeps only the textures' addresses: held by this window until it goes.
    if (captured != 0) {
        const f32 su = targetWidth > 0 ? static_cast<f32>(sourceWidth) / static_cast<f32>(targetWidth) : 1.0f;
        const f32 sv = targetHeight > 0 ? static_cast<f32>(sourceHeight) / static_cast<f32>(targetHeight) : 1.0f;
        const f32 quad[4][5] = {{0, 0, 0, 0, 0}, {su, 0, 1, 0, 0}, {0, sv, 0, 1, 0}, {su, sv, 1, 1, 0}};
        std::memcpy(block, quad, sizeof quad);
        context.PushTextureSlot(0, target);
        auto byte = [](f32 v) { return static_cast<u32>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f); };
        context.SetColor(byte(color[0]) | byte(color[1]) << 8 | byte(color[2]) << 16 | byte(s) << 24);
        context.SetState2A(VertexForm);
        context.SetVertexData(block);
        context.Draw(QuadPrimitive, 4);
    }
    captureOrigin = 0;
    sourceWidth = screen.width;
    sourceHeight = screen.height;
    if (screen.width == targetWidth && screen.height == targetHeight)
        context.PushBufferPair(target, screen.texture);
    else
        context.SetDraw(target, 0, 0, screen.texture, 0, 0, screen.width, screen.height);
    context.SetResource(screen.texture);
    captured = 1;
}

} // namespace Kivo::Framework
