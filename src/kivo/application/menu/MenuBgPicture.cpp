#include "kivo/application/menu/MenuBgPicture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

namespace {

constexpr f32 PictureWidth = 480.0f;
constexpr f32 PictureHeight = 270.0f;
constexpr i32 BgPictureVertexForm = 226;
constexpr i32 BrightnessStage = 6;
constexpr i32 BgPictureStateFlags = 0x88;
constexpr i32 ClearColorBit = 1;

f32 Step(f32 start, f32 target, i32 frames) {
    return frames != 0 ? (target - start) / static_cast<f32>(frames) : 0.0f;
}

void Advance(f32& value, f32 target, f32 step, i32 frames, i32 frame) {
    if (frame < frames)
        value += step;
    else
        value = target;
}

f32 ShakeTarget(f32 amplitude) {
    return amplitude * static_cast<f32>(std::rand() & 63) / 64.0f - amplitude * 0.5f;
}

u32 ClampLevel(f32 level) {
    return level < 0.0f ? 0u : level > 255.0f ? 255u : static_cast<u32>(level);
}

} // namespace

void ResetBgPictureFx() {
    BgPictureFxState& s = g_bgPictureFx;
    s.active = 0;
    s.angle = 0;
    s.zoom = 0;
    for (int i = 0; i < 3; ++i)
        s.colorStart[i] = s.colorStep[i] = 0;
    s.shakeOffsetX = s.shakeOffsetY = 0;
}

void SetBgPictureFxAngle(f32 radians) {
    g_bgPictureFx.angle = radians;
}

void SetBgPictureFxZoom(f32 pixels) {
    g_bgPictureFx.zoom = pixels;
}

void SetBgPictureFxColor(f32 r, f32 g, f32 b) {
    g_bgPictureFx.colorStart[0] = r;
    g_bgPictureFx.colorStart[1] = g;
    g_bgPictureFx.colorStart[2] = b;
}

void SetBgPictureFxTargetColor(f32 r, f32 g, f32 b) {
    g_bgPictureFx.colorTarget[0] = r;
    g_bgPictureFx.colorTarget[1] = g;
    g_bgPictureFx.colorTarget[2] = b;
}

void SetBgPictureFxColorFrames(int r, int g, int b) {
    g_bgPictureFx.colorFrames[0] = r;
    g_bgPictureFx.colorFrames[1] = g;
    g_bgPictureFx.colorFrames[2] = b;
}

void SetBgPictureFxBrightness(int frames, f32 start1, f32 target1, f32 start2, f32 target2) {
    BgPictureFxState& s = g_bgPictureFx;
    s.level1Frames = s.level2Frames = frames;
    s.level1Start = start1;
    s.level1Target = target1;
    s.level2Start = start2;
    s.level2Target = target2;
}

void SetBgPictureFxShake(int period, f32 amplitudeX, f32 amplitudeY, f32 smoothing) {
    BgPictureFxState& s = g_bgPictureFx;
    s.shakePeriod = period;
    s.shakeAmplitudeX = amplitudeX;
    s.shakeAmplitudeY = amplitudeY;
    s.shakeSmoothing = smoothing;
}

void StartBgPictureFx() {
    BgPictureFxState& s = g_bgPictureFx;
    for (int i = 0; i < 3; ++i)
        s.colorStep[i] = Step(s.colorStart[i], s.colorTarget[i], s.colorFrames[i]);
    s.level1Step = Step(s.level1Start, s.level1Target, s.level1Frames);
    s.level2Step = Step(s.level2Start, s.level2Target, s.level2Frames);
    s.shakePhase = 0;
    s.frame = 0;
    s.active = 1;
}

void UpdateBgPictureFx() {
    BgPictureFxState& s = g_bgPictureFx;
    if (s.active == 0) return;
    for (int i = 0; i < 3; ++i)
        Advance(s.colorStart[i], s.colorTarget[i], s.colorStep[i], s.colorFrames[i], s.frame);
    Advance(s.level1Start, s.level1Target, s.level1Step, s.level1Frames, s.frame);
    Advance(s.level2Start, s.level2Target, s.level2Step, s.level2Frames, s.frame);
    if (s.shakePhase == 0) {
        s.shakeTargetX = ShakeTarget(s.shakeAmplitudeX);
        s.shakeTargetY = ShakeTarget(s.shakeAmplitudeY);
    }
    s.shakeOffsetX += (s.shakeTargetX - s.shakeOffsetX) * s.shakeSmoothing;
    s.shakeOffsetY += (s.shakeTargetY - s.shakeOffsetY) * s.shakeSmoothing;
    if (++s.shakePhase >= s.shakePeriod) s.shakePhase = 0;
    ++s.frame;
}

void CreateBlurManagerTexture(BgPictureFxState& fx) {
    if (fx.picture != nullptr) return;
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return;
    Ov::Graphics::TextureDescription d;
    d.name = "BlurManagerTexture";
    d.format = Kivo::Platform::GetCurrentScreenBuffer().GetFormat();
    d.width = BlurTextureWidth;
    d.height = BlurTextureHeight;
    d.depth = d.levels = d.layers = 1;
    d.renderTarget = 1;
    std::shared_ptr<Ov::Graphics::Texture> target = g->CreateRenderTexture(d);
    // The back-end answers a handle without a texture when it could not make one.
    if (target == nullptr || !target->IsValid() || Kivo::Platform::TextureWidth(target.get()) == 0) {
        nn::diag::LogVerbose(0, "menu background: no blur texture (format %u); menus draw over the live frame",
                             d.format);
        return;
    }
    fx.picture = std::move(target);
    nn::diag::LogVerbose(1, "menu background: %dx%d blur texture made in format %u", BlurTextureWidth,
                         BlurTextureHeight, d.format);
}

void ReleaseBgPictureFxPicture() {
    g_bgPictureFx.picture.reset();
}

void CaptureMenuBackground(Ov::Graphics::CommandContext& context) {
    const Kivo::Platform::ScreenBuffer b = Kivo::Platform::GetCurrentScreenBuffer();
    CaptureMenuBackground(context,
                          ColorTargetView{b.target, static_cast<i32>(b.GetWidth()), static_cast<i32>(b.GetHeight())});
}

void CaptureMenuBackground(Ov::Graphics::CommandContext& context, const ColorTargetView& current) {
    BgPictureFxState& fx = g_bgPictureFx;
    if (fx.picture == nullptr || current.texture == nullptr || current.width <= 0 || current.height <= 0) return;
    if (fx.active != 0) DrawBgPicture(context);
    // Held for the length of the recording, as the list keeps only their addresses.
    const std::shared_ptr<Ov::Graphics::Texture> source = current.texture;
    const std::shared_ptr<Ov::Graphics::Texture> destination = fx.picture;
    // A picture the back-end did not size is the blur texture's size.
    const u32 w = Kivo::Platform::TextureWidth(destination.get()), h = Kivo::Platform::TextureHeight(destination.get());
    const i32 pictureWidth = w != 0 ? static_cast<i32>(w) : BlurTextureWidth;
    const i32 pictureHeight = h != 0 ? static_cast<i32>(h) : BlurTextureHeight;
    const bool sizeChanged = current.width != fx.captureWidth || current.height != fx.captureHeight;
    fx.captureWidth = current.width;
    fx.captureHeight = current.height;
    fx.uvScale[0] = pictureWidth != 0 ? static_cast<f32>(current.width) / static_cast<f32>(pictureWidth) : 1.0f;
    fx.uvScale[1] = pictureHeight != 0 ? static_cast<f32>(current.height) / static_cast<f32>(pictureHeight) : 1.0f;
    if (current.width == pictureWidth && current.height == pictureHeight) {
        context.PushBufferPair(destination, source);
    } else {
        if (sizeChanged) {
            context.SetResource(destination);
            context.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            context.ClearSurface(ClearColorBit);
        }
        context.SetDraw(destination, 0, 0, source, 0, 0, current.width, current.height);
    }
    context.SetResource(source);
}

void DrawBgPicture(Ov::Graphics::CommandContext& context) {
    const BgPictureFxState& s = g_bgPictureFx;
    u8* block = context.AllocateRaw(4 * 5 * sizeof(f32));
    if (block == nullptr) return;
    const f32 hx = 0.5f - s.zoom / PictureWidth;
    const f32 hy = 0.5f - s.zoom / PictureHeight;
    const f32 cx = s.shakeOffsetX / PictureWidth + 0.5f;
    const f32 cy = s.shakeOffsetY / PictureHeight + 0.5f;
    const f32 c = std::cos(s.angle), sn = std::sin(s.angle);
    static constexpr f32 corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const f32 sx = corners[i][0], sy = corners[i][1];
        const f32 v[5] = {(c * sx * hx - sn * sy * hy + cx) * s.uvScale[0],
                          (sn * sx * hx + c * sy * hy + cy) * s.uvScale[1], (sx + 1.0f) / 2.0f, (sy + 1.0f) / 2.0f, 0.0f};
        std::memcpy(block + i * sizeof v, v, sizeof v);
    }
    context.SetState2A(BgPictureVertexForm);
    auto byte = [](f32 v) { return static_cast<u32>(static_cast<u8>(static_cast<i32>(v))); };
    context.SetColor(byte(s.colorStart[0]) | byte(s.colorStart[1]) << 8 | byte(s.colorStart[2]) << 16 | 0xFFu << 24);
    const f32 b1 = static_cast<f32>(ClampLevel(s.level1Start)) / 255.0f;
    const f32 b2 = static_cast<f32>(ClampLevel(s.level2Start)) / 255.0f;
    const f32 first[4] = {b1, b1, b1, 1.0f};
    const f32 second[4] = {b2, b2, b2, 1.0f};
    context.SetTexture(BrightnessStage, first, second);
    context.SetMode(0);
    context.SetStateFlag(BgPictureStateFlags, true);
    context.PushTextureSlot(0, s.picture);
    context.SetVertexData(block);
    context.Draw(4, 4);
}

} // namespace Kivo::Application
