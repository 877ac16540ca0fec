#include "kivo/application/draw/GfxShapesScene.h"
#include "kivo/application/draw/GfxSampleScreen.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "kivo/platform/RenderMath.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr f32 kEye[3] = {0.0f, 3.0f, 18.0f};
constexpr f32 kTarget[3] = {0.0f, 1.0f, 0.0f};
constexpr u8 kOpaqueLayer = 4;
constexpr u8 kFilterLayer = 11;
constexpr f32 kBlurRect[4] = {1380.0f, 760.0f, 1820.0f, 1010.0f};

struct Scene {
    bool started = false;
    // The title's opaque picture covers screen 0's 3D layers, so the sample draws on a screen of
    // its own after screen 0, into the frame buffer that screen 0's final copy filled, through
    // screen 0's camera.
    ks::gfx::Screen* screen = nullptr;
    ks::gfx::ScreenId screenId;
    u32 frames = 0;
    u32 copyId = ks::gfx::kInvalidTextureId;
    ks::gfx::Texture* copy = nullptr;
    std::unique_ptr<ks::gfx::FilterDrawable> grab;
    std::unique_ptr<ks::gfx::FilterDrawable> blur;
};
Scene g_scene;

ks::gfx::Screen* mainScreen() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    return screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
}

void translation(f32 m[16], f32 x, f32 y, f32 z, f32 scale) {
    std::memset(m, 0, 16 * sizeof(f32));
    m[0] = m[5] = m[10] = scale;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1.0f;
}

// A hue per index, so neighbours differ.
void hue(f32 out[4], u32 i) {
    static const f32 kColours[6][3] = {{1.0f, 0.35f, 0.3f}, {1.0f, 0.8f, 0.25f}, {0.4f, 0.9f, 0.35f},
                                       {0.3f, 0.85f, 0.95f}, {0.45f, 0.5f, 1.0f}, {0.95f, 0.45f, 0.9f}};
    for (u32 c = 0; c < 3; ++c)
        out[c] = kColours[i % 6][c];
    out[3] = 1.0f;
}

void submit(ks::gfx::DrawingBatch* b, u8 layer, u8 subLayer) {
    ks::gfx::submitDrawingBatch(b, ks::gfx::LayerPosition{layer, subLayer}, g_scene.screenId);
}

ks::gfx::GeometryRenderer* geometryBatch(ks::gfx::Geometry* geometry, const f32 world[16], u32 colour) {
    ks::gfx::GeometryRenderer* r = ks::gfx::GeometryRenderer::create();
    if (r == nullptr) return nullptr;
    ks::gfx::getDefaultRenderState(&r->renderState);
    r->renderState.flags &= ~3u;
    r->renderState.cullMode = 0;
    hue(r->renderState.modifierColor, colour);
    r->setGeometry(geometry);
    r->setWorldMatrix(world);
    return r;
}

// The sixteen built-in geometries in a row at the top (entry 3 has nothing to draw).
u32 drawBuiltins() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    if (set == nullptr) return 0;
    u32 drawn = 0;
    for (u32 i = 0; i < ks::gfx::BuiltinGeometrySet::EntryCount; ++i) {
        ks::gfx::Geometry* g = set->get(i);
        if (g == nullptr) continue;
        f32 m[16];
        translation(m, -9.0f + 1.2f * static_cast<f32>(i), 5.2f, 0.0f, 0.45f);
        if (ks::gfx::GeometryRenderer* r = geometryBatch(g, m, i)) {
            submit(r, kOpaqueLayer, 0);
            ++drawn;
        }
    }
    return drawn;
}

// A shape that draws the shared built-in sphere instead of vertices of its own: filled, and
// outlined through the line-mode overlay.
class BuiltinSphere : public ks::gfx::CustomPrimitiveRenderer {
public:
    bool buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32[16]) override {
        desc.id = 0;
        return true;
    }
};

// The four shape renderers, filled (upper) and outlined (lower), then the built-in sphere.
u32 drawShapes() {
    u32 drawn = 0;
    const ks::gfx::LayerPosition at{kOpaqueLayer, 0};
    for (u8 outline = 0; outline < 2; ++outline) {
        const f32 y = outline != 0 ? 0.6f : 3.0f;
        ks::gfx::RectRenderer rect;
        rect.cornerOrder = 2;
        rect.setRect(-8.0f, y - 0.8f, -5.6f, y + 0.8f);
        ks::gfx::SphereRenderer sphere;
        sphere.centre[0] = -3.0f;
        sphere.centre[1] = y;
        sphere.radius = 1.0f;
        ks::gfx::Circle2DRenderer circle;
        circle.cx = 4.0f;
        circle.cy = y;
        circle.radius = 1.0f;
        ks::gfx::LineRenderer lines;
        const f32 points[4][3] = {{0.2f, y - 0.9f, 0}, {1.0f, y + 0.9f, 0}, {1.8f, y - 0.9f, 0}, {2.6f, y + 0.9f, 0}};
        lines.setPoints(points, 4);
        lines.strip = outline == 0 ? 1 : 0;
        const u32 colours[4] = {0xFF3060FFu, 0xFF40D0F0u, 0xFFF0A040u, 0xFF60F060u};
        ks::gfx::CustomPrimitiveRenderer* shapes[4] = {&rect, &sphere, &lines, &circle};
        for (u32 i = 0; i < 4; ++i) {
            ks::gfx::CustomPrimitiveRenderer& s = *shapes[i];
            s.wireframe = outline;
            s.twoSided = 1;
            s.blendMode = 1;
            s.setVertexColor(colours[i]);
            drawn += s.createDrawingBatch(nullptr, at, g_scene.screenId) != nullptr ? 1 : 0;
        }
        BuiltinSphere builtin;
        builtin.wireframe = outline;
        builtin.modifierColor[0] = 0.95f;
        builtin.modifierColor[1] = 0.55f;
        builtin.modifierColor[2] = 0.2f;
        f32 m[16];
        translation(m, 7.6f, y, 0.0f, 1.0f);
        drawn += builtin.createDrawingBatch(m, at, g_scene.screenId) != nullptr ? 1 : 0;
    }
    return drawn;
}

// Built-in quad 8 in billboard modes 1-7 along the bottom. Modes 4-6 place the quad by its
// matrix in view space, so it gets the view-space place of its spot.
u32 drawBillboards() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    ks::gfx::Geometry* quad = set != nullptr ? set->get(8) : nullptr;
    if (quad == nullptr) return 0;
    f32 view[16];
    const f32 up[3] = {0, 1, 0};
    Kivo::Platform::MakeLookAt(view, kEye, kTarget, up);
    u32 drawn = 0;
    for (u32 mode = 1; mode <= 7; ++mode) {
        f32 m[16];
        const f32 p[3] = {-7.5f + 2.5f * static_cast<f32>(mode - 1), -2.0f, 0.0f};
        translation(m, p[0], p[1], p[2], 0.8f);
        if (mode >= 4 && mode <= 6)
            for (u32 c = 0; c < 3; ++c)
                m[12 + c] = p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c];
        ks::gfx::GeometryRenderer* r = geometryBatch(quad, m, mode + 2);
        if (r == nullptr) continue;
        r->billboardMode = mode;
        submit(r, kOpaqueLayer, 1);
        ++drawn;
    }
    return drawn;
}

// Screen 0's finished frame, copied into the sample's texture and drawn back blurred into a
// rectangle of the frame buffer.
bool drawBlur() {
    ks::gfx::Screen* screen = mainScreen();
    ks::gfx::Surface* main = screen != nullptr && screen->currentGroup.count != 0 ? screen->currentGroup.colors[0] : nullptr;
    auto* frameTexture = dynamic_cast<ks::gfx::Texture*>(main);
    ks::gfx::Surface* frame = g_scene.screen != nullptr ? g_scene.screen->defaultSurface : nullptr;
    if (frameTexture == nullptr || frame == nullptr || g_scene.copy == nullptr || !g_scene.grab || !g_scene.blur) return false;
    if (!g_scene.grab->isReady() || !g_scene.blur->isReady()) return false;
    g_scene.grab->setTexture(0, frameTexture);
    g_scene.grab->setOutput(dynamic_cast<ks::gfx::Surface*>(g_scene.copy));
    g_scene.blur->setTexture(0, g_scene.copy);
    g_scene.blur->setOutput(frame);
    g_scene.blur->setOutputRect(kBlurRect);
    const f32 size[4] = {6.0f, 0.0f, 0.0f, 0.0f};
    g_scene.blur->setFirstParameter("vSize", size);
    ks::gfx::FilterRenderer* f = ks::gfx::FilterRenderer::create();
    if (f == nullptr) return false;
    f->addFilter(g_scene.grab.get());
    f->addFilter(g_scene.blur.get());
    submit(f, kFilterLayer, 0);
    return true;
}

} // namespace

void StartGfxShapesScene() {
    if (g_scene.started) return;
    g_scene.started = true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || !OpenSampleScreen(g_scene.screen, g_scene.screenId)) return;
    ks::gfx::RenderTextureDesc d;
    d.width = 256;
    d.height = 144;
    d.name = "gfx-sample-copy";
    d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (made.ok) {
        g_scene.copyId = made.id;
        g_scene.copy = ks::gfx::resolveTextureInstance(made.id);
    }
    g_scene.grab = std::make_unique<ks::gfx::FilterDrawable>("copy", gfx->getPool());
    g_scene.blur = std::make_unique<ks::gfx::FilterDrawable>("box_filter", gfx->getPool());
    nn::diag::LogVerbose(1, "kivo: gfx sample: shapes: copy target %s, filters %s and %s",
                         g_scene.copy != nullptr ? "made" : "missing", g_scene.grab->isReady() ? "ready" : "missing",
                         g_scene.blur->isReady() ? "ready" : "missing");
}

void DrawGfxShapesScene() {
    if (!g_scene.started || g_scene.screen == nullptr) return;
    // The billboard matrices turn with the same view.
    SetSampleCamera(*g_scene.screen, kEye, kTarget, 0.7f);
    ClearSampleDepth(*g_scene.screen, g_scene.screenId);
    const u32 builtins = drawBuiltins();
    const u32 shapes = drawShapes();
    const u32 billboards = drawBillboards();
    const bool blurred = drawBlur();
    if (g_scene.frames++ == 0)
        nn::diag::LogVerbose(1,
                             "kivo: gfx sample: shapes: %u built-in geometries, %u shape batches, %u billboard "
                             "quads, blurred rectangle %s",
                             builtins, shapes, billboards, blurred ? "drawn" : "not drawn");
}

void EndGfxShapesScene() {
    CloseSampleScreen(g_scene.screen, g_scene.screenId);
    g_scene.grab.reset();
    g_scene.blur.reset();
    // The frames in flight may still sample it.
    if (g_scene.copyId != ks::gfx::kInvalidTextureId)
        ks::gfx::releaseTextureInstance(static_cast<i32>(g_scene.copyId), 1);
    g_scene.copyId = ks::gfx::kInvalidTextureId;
    g_scene.copy = nullptr;
    g_scene.started = false;
    g_scene.frames = 0;
}

} // namespace Kivo::Application
