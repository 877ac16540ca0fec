#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/MapShadowPass.h"
#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/RenderMath.h"
#include "kivo/platform/ScreenColourPair.h"
#include "ov/graphics/PixelTexture.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application {

namespace {

using Ov::Graphics::CommandContext;

constexpr f32 HalfTurn = 3.14159265358979f;
constexpr f32 ZeroStage[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr f32 OneStage[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The pass parameters the brightness passes run with.
constexpr f32 PassLineWidth = 2.357f;
constexpr u32 PassColorA = 0xBB000000u;
constexpr u32 PassColorB = 0xB9000004u;

void Put32(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
}
void PutF(u8* p, f32 v) {
    std::memcpy(p, &v, 4);
}

void Identity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Column-major, column vectors: out = m x v.
void Transform(const f32 m[16], const f32 v[4], f32 out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// The camera's normalised view direction from the graphics manager's view matrix (the camera
// looks along the view space's -z); false without a manager or a usable matrix.
bool CameraDirection(f32 d[3]) {
    const Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    if (manager == nullptr) return false;
    const f32* v = manager->view;
    const f32 x = -v[2], y = -v[6], z = -v[10];
    const f32 length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 1e-6f)) return false;
    d[0] = x / length;
    d[1] = y / length;
    d[2] = z / length;
    return true;
}

// The angle between the camera direction and straight down, in right angles; 0 below 0.1.
f32 CameraPitch() {
    f32 d[3];
    if (!CameraDirection(d)) return 0.0f;
    f32 c = -d[1];
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    const f32 p = std::acos(c) / (HalfTurn * 0.5f);
    return p < 0.1f ? 0.0f : p;
}

u32 CellCoordinate(f32 value) {
    if (!(value >= 1.0f)) return 0;
    if (value >= 31.0f) return 31;
    return static_cast<u32>(value);
}

void DrawFadedSprites(const BgLoadState& s) {
    const BgSpriteList& list = g_bgSpriteList;
    if (!(MapBackgroundFade(s) > 0.0f) || list.isOpen == nullptr || list.append == nullptr || !list.isOpen()) return;
    BgSpriteEntry entry;
    entry.color = 0;
    entry.alpha = static_cast<u8>(ClampColorChannel(MapBackgroundFade(s) * 255.0f));
    entry.kind = BgFadeSpriteKind;
    for (const BgFadedObject* chain : s.map.fadedChains) {
        u32 visited = 0;
        for (const BgFadedObject* o = chain; o != nullptr && visited < BgFadedChainLimit; o = o->next, ++visited) {
            entry.objectId = o->id;
            list.append(entry);
        }
    }
}

void BindLayerTextures(CommandContext& context, const BgMapRecord& m) {
    int own = 0, common = 0;
    for (int i = 0; i < BgLayerTextureCount; ++i) {
        std::shared_ptr<Ov::Graphics::Texture> texture = m.layerTextures[i];
        if (!texture) {
            texture = BgManager::GetCommonTexture(m.layerCommonTags[i]);
            if (texture) ++common;
        } else {
            ++own;
        }
        context.PushTextureSlot(BgLayerTextureFirstSlot + i, texture);
    }
    static bool told = false;
    if (!told && own + common != 0) {
        told = true;
        nn::diag::LogVerbose(1, "bg: map texture slots 5-12: %d of the map's own, %d common", own, common);
    }
}

// The background's shading block: the map shader's constants over its attribute table.
void BeginShadingBlock(CommandContext& context, const BgLoadState&) {
    SetMapShaderConstants(context, false);
}

void DrawBrightnessPasses(CommandContext& context, BgLoadState& s) {
    BgMapRenderer* renderer = g_bgMapRenderer;
    const f32 brightness = g_bgBattleLink.brightness != nullptr ? g_bgBattleLink.brightness() : 0.0f;
    const u32 alpha = ClampColorChannel(brightness * 255.0f);
    const u8 mode = s.draw.eventMapState;
    if (alpha == 0) {
        if (mode == 2 && renderer != nullptr) renderer->SetRenderAlpha(context, 255);
        return;
    }
    s.map.passParams.lineWidth = PassLineWidth;
    s.map.passParams.colorA = PassColorA;
    s.map.passParams.colorB = PassColorB;
    if (renderer == nullptr) return;
    if (mode == 1) {
        renderer->DrawBrightnessPass(context, 1, alpha);
        renderer->SetRenderAlpha(context, alpha);
        renderer->DrawBrightnessPass(context, 2, alpha);
    } else if (mode == 2) {
        renderer->DrawBrightnessPass(context, 1, alpha);
        renderer->SetRenderAlpha(context, 255);
        renderer->DrawBrightnessPass(context, 2, alpha);
    } else {
        renderer->DrawBrightnessPass(context, 0, alpha);
    }
}

// The time-animated overlay while layer 0's transition pulses, never over environment record 2.
void DrawOverlayOfTransition(CommandContext& context) {
    BgMapRenderer* renderer = g_bgMapRenderer;
    const BgEnvironmentTransition* e = renderer != nullptr ? renderer->Transition(0) : nullptr;
    if (e == nullptr || e->targetRecord == BgEnvironmentTransition::NoOverlayRecord || e->pulse == 0) return;
    f32 identity[16];
    Identity(identity);
    context.SetMatrix(identity);
    context.SetState1F(2);
    const f32 n = static_cast<f32>(e->frameCounter);
    renderer->DrawMapOverlay(context, n / 120.0f, n / 60.0f);
}

// A cell billboard's matrix: upright at `position`, or laid flat on the ground (a quarter turn
// about x) when its pitch flag is set.
void MarkerMatrix(const f32 position[3], bool flat, f32 m[16]) {
    Identity(m);
    if (flat) RotateMatrixPitch(m, HalfTurn * 0.5f);
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
}

void DrawMarkers(CommandContext& context, const BgLoadState& s) {
    const Battle* battle = GetCurrentBattle();
    f32 d[3] = {0.0f, 0.0f, 0.0f};
    CameraDirection(d);
    for (const BgMarker& marker : s.markers) {
        if (marker.used == 0) continue;
        const u32 cx = CellCoordinate(marker.x);
        const u32 cz = CellCoordinate(marker.z);
        const f32 ground = battle != nullptr
                               ? static_cast<f32>(battle->grid.cells[CellIndex(cx, cz)].height) * BgManager::HeightStep
                               : 0.0f;
        const f32 height = s.heightStep * static_cast<f32>(marker.height);
        const f32 position[3] = {marker.x + 0.5f + marker.size * d[0], ground + marker.size * d[1],
                                 marker.z + 0.5f + marker.size * d[2]};
        u8* vertices = context.AllocateRaw(64);
        if (vertices == nullptr) return; // the frame's buffer is full
        const f32 corners[4][2] = {{-0.5f, 0.0f}, {-0.5f, height}, {0.5f, 0.0f}, {0.5f, height}};
        for (int i = 0; i < 4; ++i) {
            u8* v = vertices + 16 * i;
            Put32(v, 0);
            PutF(v + 4, corners[i][0]);
            PutF(v + 8, corners[i][1]);
            PutF(v + 12, 0.0f);
        }
        f32 m[16];
        MarkerMatrix(position, marker.flag != 0, m);
        context.SetMatrix(m);
        context.SetStateFlag(4, false);
        context.SetStateFlag(0x80, true);
        context.SetTexture(7, ZeroStage, OneStage);
        context.SetStateFlag(0x10, false);
        context.SetStateFlag(8, false);
        context.SetStateFlag(2, true);
        context.SetState1B(1);
        context.SetStateFlag(1, true);
        context.PushTextureSlot(0, s.map.markerTexture);
        context.SetState2A(0x24);
        context.SetVertexData(vertices);
        context.Draw(4, 4);
        context.SetState1B(7);
        context.SetStateFlag(4, true);
    }
}

u32 TintColor(const u8 tint[3]) {
    return static_cast<u32>(tint[0]) | (static_cast<u32>(tint[1]) << 8) | (static_cast<u32>(tint[2]) << 16) |
           0xFF000000u;
}

void DrawGradient(CommandContext& context, u32 top, u32 bottom) {
    u8* vertices = context.AllocateRaw(64);
    if (vertices == nullptr) return;
    const struct {
        u32 color;
        f32 x, y;
    } corners[4] = {{top, 0.0f, 0.0f}, {bottom, 0.0f, 1.0f}, {top, 1.0f, 0.0f}, {bottom, 1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        u8* v = vertices + 16 * i;
        Put32(v, corners[i].color);
        PutF(v + 4, corners[i].x);
        PutF(v + 8, corners[i].y);
        PutF(v + 12, 0.0f);
    }
    context.SetStateFlag(0x10, false);
    context.SetStateFlag(8, false);
    context.SetStateFlag(2, false);
    context.SetStateFlag(0x80, false);
    context.SetState2A(0xA4);
    context.SetVertexData(vertices);
    context.Draw(4, 4);
    context.SetStateFlag(2, true);
}

void DrawBackdropTexture(CommandContext& context, const BgLoadState& s, const Ov::Graphics::PixelTexture& texture) {
    const Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    if (manager == nullptr) return;
    const i32 camera = g_bgBattleLink.cameraIndex != nullptr ? g_bgBattleLink.cameraIndex() : 0;
    if (camera < 0) return;
    const BgMapParams& p = s.map.params;
    f32 zoom = g_bgBattleLink.cameraZoom != nullptr ? g_bgBattleLink.cameraZoom() : 1.0f;
    if (!(zoom > 0.0f)) zoom = 1.0f;
    // A scale the data leaves at 0 would put the window at infinity.
    const f32 scale = p.backdropScale > 0.0f ? p.backdropScale : 1.0f;
    const f32 tw = static_cast<f32>(texture.width);
    const f32 th = static_cast<f32>(texture.height);
    const f32 sx = 1920.0f / tw;
    const f32 sy = 1080.0f / th;
    const f32 hw = sx * 0.5f / scale / zoom;
    const f32 hh = sy * 0.5f / scale / zoom;

    f32 px = 0.0f, py = 0.0f;
    const BgBackdropScroll& scroll = s.map.backdropScroll;
    if (scroll.active != 0) {
        const f32 t = scroll.direction != 0 ? scroll.progress : 1.0f - scroll.progress;
        px = scroll.first[0] + (scroll.second[0] - scroll.first[0]) * t;
        py = scroll.first[1] + (scroll.second[1] - scroll.first[1]) * t;
    } else {
        const f32 centre[4] = {s.map.extentX * 0.5f, 0.0f, s.map.extentZ * 0.5f, 1.0f};
        f32 viewed[4], clip[4];
        Transform(manager->view, centre, viewed);
        Transform(manager->projection, viewed, clip);
        if (std::fabs(clip[3]) > 1e-6f) {
            px = clip[0] / clip[3];
            py = clip[1] / clip[3];
        }
    }
    const f32 f = p.backdropShift;
    const f32 du = -(sx * (px / 2.0f) * f + p.backdropOffsetX / tw) / scale;
    const f32 dv = -(p.backdropOffsetY / th - f * sy * (py / 2.0f)) / scale;
    const f32 uc = 0.5f + du;
    const f32 vc = 0.5f + dv;

    u8* vertices = context.AllocateRaw(96);
    if (vertices == nullptr) return;
    const u32 color = TintColor(s.draw.tint);
    const struct {
        f32 u, v, x, y;
    } corners[4] = {{uc - hw, vc - hh, 0.0f, 0.0f},
                    {uc - hw, vc + hh, 0.0f, 1.0f},
                    {uc + hw, vc - hh, 1.0f, 0.0f},
                    {uc + hw, vc + hh, 1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        u8* v = vertices + 24 * i;
        PutF(v, corners[i].u);
        PutF(v + 4, corners[i].v);
        Put32(v + 8, color);
        PutF(v + 12, corners[i].x);
        PutF(v + 16, corners[i].y);
        PutF(v + 20, 0.0f);
    }
    context.SetStateFlag(0x200, MapBackgroundFade(s) > 0.0f);
    context.SetStateFlag(0x10, true);
    context.SetStateFlag(8, true);
    context.SetStateFlag(2, false);
    context.SetStateFlag(0x80, false);
    context.SetTexture(0, ZeroStage, ZeroStage);
    context.PushTextureSlot(0, s.draw.backdropTexture.get());
    context.SetState1F(1);
    context.SetState2A(0xA6);
    context.SetVertexData(vertices);
    context.Draw(4, 4);
    context.SetStateFlag(2, true);
    context.SetStateFlag(0x10, false);
}

} // namespace

u32 ApplyBgColorTransition(u32 color, u8 mode, u32 parameter) {
    if (mode > 2) return color;
    const f32 k = static_cast<f32>(ColorChannel(parameter, 3)) / 255.0f;
    f32 rgba[4];
    for (int i = 0; i < 3; ++i) {
        const f32 v = static_cast<f32>(ColorChannel(color, i)) / 255.0f;
        const f32 c = static_cast<f32>(ColorChannel(parameter, i)) / 255.0f;
        rgba[i] = mode == 0 ? v + (c - v) * k : (mode == 1 ? v + c * k : v - c * k);
    }
    rgba[3] = 0.0f;
    // Alpha is kept as it is, not round-tripped through a float.
    return (Kivo::Platform::PackColor(rgba) & 0x00FFFFFFu) | (color & 0xFF000000u);
}

void BgMapViewQuad(f32 heading, f32 mapScale, f32 out[4][2]) {
    static constexpr f32 Unit[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    constexpr f32 QuarterTurn = HalfTurn * 0.5f;
    f32 turns = std::isfinite(heading) ? heading / QuarterTurn : 0.0f;
    turns -= 4.0f * std::floor(turns / 4.0f);
    const int quarter = std::min(static_cast<int>(turns), 3);
    const f32 into = turns - static_cast<f32>(quarter);
    const f32 scale = 8.0f * mapScale;
    for (int i = 0; i < 4; ++i) {
        const f32* a = Unit[(i + quarter) % 4];
        const f32* b = Unit[(i + quarter + 1) % 4];
        out[i][0] = (a[0] + (b[0] - a[0]) * into) * scale;
        out[i][1] = (a[1] + (b[1] - a[1]) * into) * scale;
    }
}

void BgManager::DrawBgMap(CommandContext& context) {
    BgLoadState& s = g_bgLoadState;
    if (s.draw.active == 0) return;
    // The main picture follows the active camera: its quad turns with the camera's heading.
    f32 d[3];
    if (CameraDirection(d)) BgMapViewQuad(std::atan2(d[0], d[2]), Kivo::Framework::g_cameraScale, s.draw.viewQuad);
    PrepareMapDraw();
    DrawFadedSprites(s);
    // The passes' state flags are the map's own: the stages after it start from where they were.
    context.PushStateMask(0);
    context.SetDepthValue(0);
    context.SetStateFlag(0x100, true);
    BindLayerTextures(context, s.map);
    BeginShadingBlock(context, s);
    if (MapBackgroundFade(s) > 0.0f) context.SetStateFlag(0x200, true);
    context.SetStateFlag(8, true);
    if (s.draw.modelCount > 0) {
        context.SetMatrix(s.map.modelMatrix);
        if (g_bgMapRenderer != nullptr) g_bgMapRenderer->DrawModels(context);
        // The raised cells shadow the ones below them: the mesh again, from the sun.
        DrawMapShadowPass(context, 0.0f, 0.0f);
    }
    BeginShadingBlock(context, s);
    context.SetStateFlag(0x10, true);
    context.SetStateFlag(4, true);
    context.PushColor(0.0f);
    context.SetStateFlag(0x100, false);
    DrawBrightnessPasses(context, s);
    context.SetStateFlag(1, true);
    context.SetStateFlag(0x10, false);
    context.SetStateFlag(8, true);
    context.PushInt(0);
    DrawOverlayOfTransition(context);
    DrawMarkers(context, s);
    context.SetStateFlag(0x200, false);
    context.SetStateFlag(0x40, false);
    context.PopStateMask();
    // The stages after the map draw in the render state's start colours and depth.
    context.SetTexture(4, OneStage, OneStage);
    context.SetState13(0, 0);
}

void BgManager::DrawBgBackdrop(CommandContext& context) {
    BgLoadState& s = g_bgLoadState;
    if (s.draw.active == 0) return;
    context.SetDepthValue(0);

    const Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    s.depthOrder = nullptr;
    if (manager != nullptr && manager->view[6] > 0.9f)
        s.depthOrder = manager->view[0] > 0.5f ? GetCellIndex : GetCellIndexSwapped;

    const BgSkyColors& sky = s.map.sky;
    u32 top = sky.top;
    u32 bottom = sky.bottom;
    const f32 pitch = CameraPitch();
    if (pitch < 0.65f) {
        top = LerpColor(sky.base, sky.top, pitch / 0.65f);
        bottom = LerpColor(sky.base, sky.bottom, pitch / 0.65f);
    }

    if (s.draw.transitionPending != 0) {
        const u32 tint = ApplyBgColorTransition(TintColor(s.draw.tint), 0, s.draw.transitionParameter);
        s.draw.tint[0] = static_cast<u8>(ColorChannel(tint, 0));
        s.draw.tint[1] = static_cast<u8>(ColorChannel(tint, 1));
        s.draw.tint[2] = static_cast<u8>(ColorChannel(tint, 2));
        top = ApplyBgColorTransition(top, s.draw.transitionMode, s.draw.transitionParameter);
        bottom = ApplyBgColorTransition(bottom, s.draw.transitionMode, s.draw.transitionParameter);
        s.draw.transitionPending = 0;
    }
    if (MapBackgroundFade(s) > 0.0f) {
        top = LerpColor(top, GreyColor(top), MapBackgroundFade(s));
        bottom = LerpColor(bottom, GreyColor(bottom), MapBackgroundFade(s));
    }

    const Ov::Graphics::PixelTexture* texture = s.draw.backdropTexture.get();
    if (texture == nullptr || texture->width == 0 || texture->height == 0)
        DrawGradient(context, top, bottom);
    else
        DrawBackdropTexture(context, s, *texture);
}

void BgManager::DrawSkyGradient(CommandContext& context) {
    BgLoadState& s = g_bgLoadState;
    if (s.draw.active == 0 || s.alphaFade.mode == 1) return;
    const u32 haze = s.map.sky.haze;
    const i32 strength = static_cast<i32>(s.backgroundAlpha * static_cast<f32>(haze >> 24));
    i32 alpha = static_cast<i32>(s.draw.hazeFactor * static_cast<f32>(strength));
    const f32 pitch = CameraPitch();
    if (pitch < 0.65f) alpha = static_cast<i32>(pitch / 0.65f * static_cast<f32>(alpha));
    alpha = std::clamp(alpha, 0, 255);
    u32 top = (haze & 0x00FFFFFFu) | (static_cast<u32>(alpha) << 24);
    u32 bottom = haze & 0x00FFFFFFu;
    if (MapBackgroundFade(s) > 0.0f) {
        top = LerpColor(top, GreyColor(top), MapBackgroundFade(s));
        bottom = LerpColor(bottom, GreyColor(bottom), MapBackgroundFade(s));
    }
    u8* vertices = context.AllocateRaw(64);
    if (vertices == nullptr) return;
    // The haze covers the upper half of a 480 x 270 screen; the host's screen vertices span the
    // target in 0..1.
    const struct {
        u32 color;
        f32 x, y;
    } corners[4] = {{top, 0.0f, 0.0f}, {bottom, 0.0f, 135.0f / 270.0f}, {top, 1.0f, 0.0f}, {bottom, 1.0f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        u8* v = vertices + 16 * i;
        Put32(v, corners[i].color);
        PutF(v + 4, corners[i].x);
        PutF(v + 8, corners[i].y);
        PutF(v + 12, 0.0f);
    }
    context.SetStateFlag(0x80, true);
    context.SetTexture(4, ZeroStage, ZeroStage);
    context.SetStateFlag(0x10, false);
    context.SetStateFlag(8, false);
    context.SetStateFlag(2, false);
    context.SetState2A(0xA4);
    context.SetVertexData(vertices);
    context.Draw(4, 4);
    context.SetStateFlag(2, true);
}

} // namespace Kivo::Application
