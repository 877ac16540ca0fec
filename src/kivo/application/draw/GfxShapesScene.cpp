#include "kivo/application/draw/GfxShapesScene.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/FrameStream.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/ShadowCaster.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "kivo/application/draw/DeferredPasses.h"
#include "kivo/platform/RenderMath.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr f32 kEye[3] = {0.0f, 3.0f, 18.0f};
constexpr f32 kTarget[3] = {0.0f, 1.0f, 0.0f};
constexpr u8 kOpaqueLayer = 4;
constexpr u8 kFilterLayer = 11;
constexpr f32 kBlurRect[4] = {1380.0f, 760.0f, 1820.0f, 1010.0f};
constexpr u32 kWaveColumns = 17;
// Where the deferred sample shows its ping-pong target: the bottom left corner.
constexpr f32 kInsetRect[4] = {40.0f, 780.0f, 440.0f, 1005.0f};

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
    // The wave's vertices as the sample writes them; the stream hands the frame's copy on.
    std::array<ks::gfx::StandardVertex, 2 * kWaveColumns> waveSource{};
    ks::gfx::VertexStreamImpl<ks::gfx::StandardVertex> wave;
    // The lights sample's sun shadow: the caster and its map, and the screen's shadow term the
    // floor is lit through.
    std::unique_ptr<ks::gfx::ShadowCaster> caster;
    u32 shadowMapId = ks::gfx::kInvalidTextureId;
    u32 shadowTermId = ks::gfx::kInvalidTextureId;
    // The deferred sample: the screen draws into `sceneLight` (the global lights' pass), its
    // geometry buffer and lighting targets are `targets`, put together over the frame by
    // `combine`; `depthCopy` is the composite pass's, `pingPong` the refraction manager's and
    // `inset` shows the ping-pong target in a corner.
    std::unique_ptr<ks::gfx::GlobalLightRenderer> global;
    std::array<u32, 10> targets = [] {
        std::array<u32, 10> none;
        none.fill(ks::gfx::kInvalidTextureId);
        return none;
    }();
    ks::gfx::Surface* frame = nullptr;
    std::unique_ptr<ks::gfx::FilterDrawable> combine, depthCopy, pingPong, inset;
    u32 queryLogged = 0;
    bool shadowed = false;
    // The deferred decal's image: a small white target, cleared each frame (frames may go
    // undrawn), that the library's decal program tints by the decal's colour.
    ks::gfx::Surface* decalImage = nullptr;
    u32 decalImageId = ks::gfx::kInvalidTextureId;
    // The deferred sample's fill light, which follows the camera.
    u32 fillId = ks::gfx::kInvalidLightId;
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

// The sample screen's camera 0 with a view and lens made as the game makes its own; the eye and
// target too, so that its billboard matrices turn with the same view.
void setCamera() {
    f32 view[16], projection[16];
    const f32 up[3] = {0, 1, 0};
    Kivo::Platform::MakeLookAt(view, kEye, kTarget, up);
    Kivo::Platform::MakePerspective(projection, 0.7f, 16.0f / 9.0f, 1.0f, 200.0f);
    // The device's depth range is 0-1, as the battle scene's.
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
    ks::gfx::Scene* scene = g_scene.screen->getScene();
    ks::gfx::Camera* camera = scene != nullptr ? scene->getCamera(0) : nullptr;
    if (camera == nullptr) return;
    camera->setProjectionMatrix(projection);
    camera->setViewMatrix(view);
    camera->setLookAt(kEye, kTarget);
    // The global lights' quad lies in the middle of the lens: its values must be the matrix's.
    if (g_scene.frame != nullptr) {
        camera->fovY = 0.7f;
        camera->aspect = 16.0f / 9.0f;
        camera->nearClip = 1.0f;
        camera->farClip = 200.0f;
    }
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

// A strip under the billboards whose vertices the sample writes each frame: they reach the GPU
// through the frame's stream copy and a dynamic geometry built from the stream.
u32 drawWave() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr) return 0;
    const f32 phase = 0.4f * static_cast<f32>(g_scene.frames);
    for (u32 i = 0; i < kWaveColumns; ++i) {
        const f32 x = -9.0f + 0.4f * static_cast<f32>(i);
        const f32 y = -4.1f + 0.3f * std::sin(phase + 0.7f * static_cast<f32>(i));
        for (u32 k = 0; k < 2; ++k) {
            ks::gfx::StandardVertex& v = g_scene.waveSource[2 * i + k];
            v = ks::gfx::StandardVertex{{x, y + (k != 0 ? 0.6f : 0.0f), 0.0f}, {0.0f, 0.0f, 1.0f}, {255, 255, 255, 255},
                                        {0.0f, 0.0f}};
        }
    }
    ks::gfx::VertexStreamImpl<ks::gfx::StandardVertex>& stream = g_scene.wave;
    stream.setData(g_scene.waveSource.data(), static_cast<u32>(g_scene.waveSource.size()));
    stream.dirty = 1;
    stream.copyPending = 1;
    // Without a frame copy there is nothing the GPU may read this frame.
    if (!ks::gfx::updateFrameStream(stream) || stream.data == g_scene.waveSource.data()) return 0;
    void* m = gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry), 16);
    if (m == nullptr) return 0;
    auto* geometry = ::new (m) ks::gfx::Geometry(
        ks::gfx::GeometryStreamsDesc{ks::gfx::PrimitiveTriangleStrip, &stream, nullptr, 0, 1}, "Wave");
    if (!geometry->getCore().isValid()) return 0;
    f32 world[16];
    translation(world, 0.0f, 0.0f, 0.0f, 1.0f);
    ks::gfx::GeometryRenderer* r = geometryBatch(geometry, world, 3);
    if (r == nullptr) return 0;
    submit(r, kOpaqueLayer, 0);
    return stream.getCount();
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

// The sample's screen, drawn after screen 0 into the frame buffer its final copy filled (or into
// `target`).
bool startScreen(ks::gfx::Surface* target = nullptr) {
    if (g_scene.started) return false;
    g_scene.started = true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::Screen* main = mainScreen();
    if (gfx == nullptr || main == nullptr || gfx->getScreenManager() == nullptr) return false;
    if (void* m = gfx->getPool()->allocate(sizeof(ks::gfx::Screen), 16)) {
        g_scene.screen = ::new (m) ks::gfx::Screen(gfx->getPool(), target != nullptr ? target : main->defaultSurface, 0);
        g_scene.screen->priority = main->priority - 1;
        g_scene.screenId = gfx->getScreenManager()->addScreen(g_scene.screen);
    }
    return true;
}

// Each frame: the camera and a depth clear of the frame buffer, which the sample owns.
bool beginFrame() {
    if (!g_scene.started || g_scene.screen == nullptr) return false;
    setCamera();
    // Before the frame buffer's clear, which activates the screen's own surface again.
    if (g_scene.decalImage != nullptr)
        if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(g_scene.decalImage))
            ks::gfx::submitDrawingBatch(clear, ks::gfx::LayerPosition{0, 0}, g_scene.screenId);
    if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(g_scene.screen->defaultSurface)) {
        clear->clearMask = g_scene.screen->defaultSurface == g_scene.frame || g_scene.frame == nullptr ? 2 : 3;
        clear->clearDepth = 1.0f;
        ks::gfx::submitDrawingBatch(clear, ks::gfx::LayerPosition{0, 0}, g_scene.screenId);
    }
    return true;
}


// The floor, built-in quad 8 turned into the XZ plane under the spheres.
constexpr f32 kFloor[16] = {10.0f, 0, 0, 0, 0, 0, -6.0f, 0, 0, 1.0f, 0, 0, 0, -1.5f, 0, 1.0f};
constexpr u8 kShadowLayer = 2;
constexpr u8 kShadowTermLayer = 3;

// A target of the samples that clears to `clear` (and depth 1, stencil 0) whenever it is
// activated with clear; with `depth` it has a depth-stencil companion.
ks::gfx::Texture* makeTarget(const char* name, u32 width, u32 height, u32 format, u32& id, f32 clear = 1.0f,
                             bool depth = true) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::RenderTextureDesc d;
    d.width = static_cast<u16>(width);
    d.height = static_cast<u16>(height);
    d.colorFormat = format;
    d.name = name;
    d.flags = depth ? 0 : ks::gfx::RenderTexture::FlagNoDepthStencil;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (!made.ok) return nullptr;
    id = made.id;
    ks::gfx::Texture* t = ks::gfx::resolveTextureInstance(made.id);
    if (auto* surface = dynamic_cast<ks::gfx::Surface*>(t)) {
        surface->clearOnActivate = 1;
        surface->clearMask = depth ? 7 : 1;
        for (f32& c : surface->clearColor)
            c = clear;
        surface->clearDepth = 1.0f;
    }
    return t;
}

// The sun's shadow record, fitted to the scene's bounds, with its map (depths in a float
// target), and the screen-sized shadow term that screen pass 0 hands to its receivers.
void startShadow(u32 sunId) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::Surface* frame = g_scene.screen->defaultSurface;
    if (gfx == nullptr || frame == nullptr) return;
    constexpr u32 kFloatFormat = 25; // F32
    // Both clear to "nothing in front": the far depth in the map, full light in the term.
    ks::gfx::Texture* map = makeTarget("gfx-sample-shadow-map", 1024, 1024, kFloatFormat, g_scene.shadowMapId);
    ks::gfx::Texture* term = makeTarget("gfx-sample-shadow-term", frame->getWidth(), frame->getHeight(), 0, g_scene.shadowTermId);
    if (map == nullptr || term == nullptr) return;
    g_scene.caster = std::make_unique<ks::gfx::ShadowCaster>(gfx->getPool());
    ks::gfx::ShadowRecord& r = g_scene.caster->getRecord(0);
    r.lightId = sunId;
    r.shadowTextureId = g_scene.shadowMapId;
    r.secondTextureId = g_scene.shadowMapId;
    r.mode = ks::gfx::ShadowRecord::ModeFitToBounds;
    const f32 lo[3] = {-10.0f, -1.5f, -6.0f}, hi[3] = {10.0f, 1.4f, 6.0f};
    std::memcpy(r.boundsMin, lo, sizeof lo);
    std::memcpy(r.boundsMax, hi, sizeof hi);
    g_scene.screen->shadowCaster = g_scene.caster.get();
    if (ks::gfx::ScreenPassRecord* pass = g_scene.screen->getPassRecord(0)) pass->colorTextureId = static_cast<i32>(g_scene.shadowTermId);
}

// Layer 2 renders the casters (the spheres' copies) into the sun's map; layer 3 draws the
// floor's shadow term from it into the screen pass's texture, which the lit floor of layer 4
// samples. Answers whether the shadow passes were filed.
bool drawShadow(ks::gfx::Geometry* quad) {
    ks::gfx::Texture* term = ks::gfx::resolveTextureInstance(g_scene.shadowTermId);
    if (!g_scene.caster || term == nullptr || quad == nullptr) return false;
    ks::gfx::ShadowMapBatch* refresh = ks::gfx::ShadowMapBatch::create(g_scene.caster.get(), 0);
    ks::gfx::ActivateRenderTargetGroupBatch* into = ks::gfx::ActivateRenderTargetGroupBatch::create();
    ks::gfx::ActivateDefaultRenderTargetGroupBatch* back = ks::gfx::ActivateDefaultRenderTargetGroupBatch::create();
    ks::gfx::GeometryRenderer* receiver = geometryBatch(quad, kFloor, 0);
    if (refresh == nullptr || into == nullptr || back == nullptr || receiver == nullptr) return false;
    refresh->fitView = 1; // three slices of the camera's view, kept to the record's box
    submit(refresh, kShadowLayer, 0);
    into->groupA = ks::gfx::groupFromTexture(term);
    into->clear = 1;
    submit(into, kShadowTermLayer, 0);
    receiver->setShaderGroup("shadow_receive");
    receiver->vertexProgramName = "shadow_receive_vs";
    receiver->fragmentProgramName = "shadow_receive_fs";
    receiver->setTexture(0, g_scene.shadowMapId);
    submit(receiver, kShadowTermLayer, 1);
    submit(back, kShadowTermLayer, 2);
    return true;
}

// The lights of both lit samples: a sun (the main light, with its shadow record), an ambient
// light and two point lights; and a decal on the floor, drawn forward over the frame's depth or
// into the geometry buffer by the library's programs.
void makeLightsScene(bool deferred) {
    ks::gfx::Scene* scene = g_scene.screen->getScene();
    if (scene == nullptr) return;
    auto make = [&](i32 kind) { return ks::gfx::getLight(scene->createLight(kind)); };
    const u32 sunId = scene->createLight(ks::gfx::Light::Directional);
    if (ks::gfx::Light* sun = ks::gfx::getLight(sunId)) {
        const f32 direction[3] = {-0.4f, -0.8f, -0.45f};
        std::memcpy(sun->direction, direction, sizeof direction);
        const f32 colour[3] = {0.55f, 0.5f, 0.45f};
        std::memcpy(sun->colour, colour, sizeof colour);
        sun->lightFlags = 1; // the scene's main light
    }
    if (ks::gfx::Light* sky = make(ks::gfx::Light::NoVolume)) {
        const f32 ambient[4] = {0.12f, 0.14f, 0.2f, 1.0f};
        std::memcpy(sky->ambientColour, ambient, sizeof ambient);
        sky->intensity = 1.0f;
    }
    const f32 places[2][3] = {{-4.0f, 2.5f, 2.0f}, {4.5f, 1.5f, 2.5f}};
    const f32 colours[2][3] = {{1.0f, 0.45f, 0.2f}, {0.25f, 0.6f, 1.0f}};
    for (u32 i = 0; i < 2; ++i)
        if (ks::gfx::Light* point = make(ks::gfx::Light::Point)) {
            std::memcpy(point->position, places[i], sizeof places[i]);
            std::memcpy(point->colour, colours[i], sizeof colours[i]);
            point->setAttenuation(0.0f, 6.0f, 1.0f);
            point->intensity = 1.5f;
            // Large on screen here: the size fade keeps them whole.
            point->fadeStartSize = 0.05f;
            point->minSize = 0.02f;
            if (deferred && point->volume) point->volume->effectsEnabled = 1; // the flares
        }
    // The deferred sample's dim fill light along the view: it starts pointing up, away from
    // everything, and lights the scene only once it follows the camera.
    if (deferred) {
        g_scene.fillId = scene->createLight(ks::gfx::Light::Directional);
        if (ks::gfx::Light* fill = ks::gfx::getLight(g_scene.fillId)) {
            const f32 up[3] = {0.0f, 1.0f, 0.0f}, cool[3] = {0.3f, 0.32f, 0.4f};
            std::memcpy(fill->direction, up, sizeof up);
            std::memcpy(fill->colour, cool, sizeof cool);
            fill->followCamera = 1;
        }
    }
    // The deferred sample's spot over the middle sphere, its shaft and a small core glow.
    if (deferred)
        if (ks::gfx::Light* spot = make(ks::gfx::Light::Spot)) {
            const f32 at[3] = {0.0f, 4.5f, 1.0f}, down[3] = {0.0f, -1.0f, 0.0f}, warm[3] = {1.0f, 0.9f, 0.6f};
            std::memcpy(spot->position, at, sizeof at);
            std::memcpy(spot->direction, down, sizeof down);
            std::memcpy(spot->colour, warm, sizeof warm);
            spot->setAttenuation(0.0f, 7.0f, 1.0f);
            spot->halfAngle = 0.45f;
            if (spot->volume) {
                spot->volume->effectsEnabled = 1;
                spot->volume->params[0] = 4.0f; // the shaft's length
                spot->volume->params[2] = 0.5f; // the core's size
            }
        }
    scene->sizeFade = 1;
    startShadow(sunId);
    // A green patch projected straight down onto the floor between the first two spheres, drawn
    // forward over the frame's depth; the stencil pre-pass keeps it to the floor inside its box.
    ks::gfx::DecalManager& decals = g_scene.screen->passManagers.decals;
    ks::gfx::Decal* decal = deferred ? decals.createDecal(0) : decals.createDecal(0, "decal_forward", "decal_forward_prepass");
    if (decal != nullptr) {
        const f32 position[3] = {-2.5f, -1.0f, 2.5f}, size[3] = {2.4f, 1.6f, 1.0f};
        const f32 colour[4] = {0.2f, 0.8f, 0.3f, 1.0f};
        std::memcpy(decal->position, position, sizeof position);
        std::memcpy(decal->size, size, sizeof size);
        std::memcpy(decal->colour, colour, sizeof colour);
        decal->flags |= ks::gfx::Decal::FlagStencilPrePass;
        if (deferred) decal->textureId = static_cast<i32>(g_scene.decalImageId);
        decal->markDirty();
    }
}

// The floor and three spheres of the lit samples at layer 4, the sun's shadow passes before;
// answers the number of batches.
u32 drawLitObjects() {
    const ks::gfx::LayerPosition at{kOpaqueLayer, 0};
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    ks::gfx::Geometry* quad = set != nullptr ? set->get(8) : nullptr;
    g_scene.shadowed = drawShadow(quad);
    const bool shadowed = g_scene.shadowed;
    u32 drawn = 0;
    // The floor, lit, takes the sun's light through the screen pass's shadow term.
    if (ks::gfx::GeometryRenderer* floor = quad != nullptr ? geometryBatch(quad, kFloor, 0) : nullptr) {
        floor->renderState.flags |= 1u;
        const f32 grey[4] = {0.55f, 0.55f, 0.55f, 1.0f};
        std::memcpy(floor->renderState.modifierColor, grey, sizeof grey);
        if (shadowed) floor->flags |= ks::gfx::GeometryRenderer::FlagReceiveShadows;
        submit(floor, kOpaqueLayer, 0);
        ++drawn;
    }
    for (u32 i = 0; i < 3; ++i) {
        ks::gfx::SphereRenderer sphere;
        sphere.centre[0] = -5.0f + 5.0f * static_cast<f32>(i);
        sphere.centre[1] = 0.0f;
        sphere.radius = 1.4f;
        sphere.lightingMode = 1;
        sphere.wireframe = 0;
        sphere.blendMode = 1;
        sphere.copyToLayer2 = shadowed ? 1 : 0; // the sun's casters
        sphere.setVertexColor(0xFFF0F0F0u);
        drawn += sphere.createDrawingBatch(nullptr, at, g_scene.screenId) != nullptr ? 1 : 0;
    }
    return drawn;
}

void logLights(const char* sample, u32 drawn) {
    const ks::gfx::Scene* scene = g_scene.screen->getScene();
    if (scene == nullptr) return;
    const ks::gfx::LightSpace& space = scene->getLightSpace();
    f32 ambient[4];
    space.getAmbientColor(0xFFFFFFFFu, ambient);
    const auto& decals = g_scene.screen->passManagers.decals.getList(0);
    u32 decalsInView = 0;
    for (const auto& d : decals)
        decalsInView += d->culled == 0 ? 1 : 0;
    nn::diag::LogVerbose(1,
                         "kivo: gfx sample: %s: %zu global, %zu local and %zu ambient lights, ambient colour "
                         "(%.2f, %.2f, %.2f, %.2f), %u batches, sun shadow %s, %u of %zu decals in view",
                         sample, space.getGlobalLights().size(), space.getLocalLights().size(),
                         space.getAmbientLights().size(), ambient[0], ambient[1], ambient[2], ambient[3], drawn,
                         g_scene.shadowed ? "fitted to the view, cast and received" : "missing", decalsInView,
                         decals.size());
}

// The deferred sample's targets (Scene::targets) are the deferred passes' own.
constexpr u32 TargetCount = DeferredTargetCount;

// The geometry buffer, the lighting pass with the global lights' renderer, the composite pass's
// half-size depth copy and the refraction manager's ping-pong over the light volumes' light.
bool configureDeferredPasses(ks::memory::MemoryPool* pool) {
    ks::gfx::ScreenPassManagerSet& m = g_scene.screen->passManagers;
    auto& ids = g_scene.targets;
    if (!ConfigureDeferredPasses(m, ids.data(), pool, {g_scene.depthCopy, g_scene.global, g_scene.pingPong}))
        return false;
    g_scene.screen->occlusionCulling = 1;
    g_scene.combine = std::make_unique<ks::gfx::FilterDrawable>("deferred_composite", pool);
    const u32 inputs[4] = {BaseColour, SceneLight, VolumeLight, Emission};
    for (u32 i = 0; i < 4; ++i)
        g_scene.combine->setTexture(i, ks::gfx::resolveTextureInstance(ids[inputs[i]]));
    g_scene.combine->setOutput(g_scene.frame);
    g_scene.combine->blendMode = 0;
    g_scene.inset = std::make_unique<ks::gfx::FilterDrawable>("copy", pool);
    g_scene.inset->setOutput(g_scene.frame);
    g_scene.inset->setOutputRect(kInsetRect);
    return g_scene.combine->isReady() && g_scene.depthCopy->isReady() && g_scene.inset->isReady();
}

} // namespace

void StartGfxShapesScene() {
    if (!startScreen()) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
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
    if (!beginFrame()) return;
    const u32 builtins = drawBuiltins();
    const u32 shapes = drawShapes();
    const u32 billboards = drawBillboards();
    const u32 wave = drawWave();
    const bool blurred = drawBlur();
    if (g_scene.frames++ == 0)
        nn::diag::LogVerbose(1,
                             "kivo: gfx sample: shapes: %u built-in geometries, %u shape batches, %u billboard "
                             "quads, blurred rectangle %s, a wave of %u vertices through the frame's stream copy",
                             builtins, shapes, billboards, blurred ? "drawn" : "not drawn", wave);
}

void StartGfxLightsScene() {
    if (!startScreen() || g_scene.screen == nullptr) return;
    makeLightsScene(false);
}

void DrawGfxLightsScene() {
    if (!beginFrame()) return;
    const u32 drawn = drawLitObjects();
    // Logged once the screen's draw has updated the light space.
    if (g_scene.frames++ == 1) logLights("lights", drawn);
}

void StartGfxDeferredScene() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::Screen* main = mainScreen();
    if (gfx == nullptr || main == nullptr || main->defaultSurface == nullptr || g_scene.started) return;
    g_scene.frame = main->defaultSurface;
    const u32 w = g_scene.frame->getWidth(), h = g_scene.frame->getHeight();
    struct Made {
        const char* name;
        u32 width, height, format;
        bool depth;
    };
    constexpr u32 kFloatFormat = 25;
    const Made made[TargetCount] = {{"gfx-deferred-base-colour", w, h, 0, true},     {"gfx-deferred-normal", w, h, 0, false},
                          {"gfx-deferred-emission", w, h, 0, false},       {"gfx-deferred-lit-parameters", w, h, 0, false},
                          {"gfx-deferred-volume-light", w, h, 0, false},   {"gfx-deferred-scene-light", w, h, 0, true},
                          {"gfx-deferred-half-depth", w / 2, h / 2, kFloatFormat, false},
                          {"gfx-deferred-ping", w / 4, h / 4, 0, false},   {"gfx-deferred-pong", w / 4, h / 4, 0, false},
                          {"gfx-deferred-reduced", w / 2, h / 2, 0, false}};
    g_scene.targets.fill(ks::gfx::kInvalidTextureId);
    bool ok = true;
    for (u32 i = 0; i < TargetCount; ++i)
        ok = makeTarget(made[i].name, made[i].width, made[i].height, made[i].format, g_scene.targets[i], 0.0f,
                        made[i].depth) != nullptr && ok;
    // The volumes add light only: their target stays opaque where they add none.
    if (auto* v = dynamic_cast<ks::gfx::Surface*>(ks::gfx::resolveTextureInstance(g_scene.targets[VolumeLight])))
        v->clearColor[3] = 1.0f;
    auto* sceneLight = dynamic_cast<ks::gfx::Surface*>(ks::gfx::resolveTextureInstance(g_scene.targets[SceneLight]));
    if (!ok || sceneLight == nullptr || !startScreen(sceneLight) || g_scene.screen == nullptr) {
        nn::diag::LogVerbose(1, "kivo: gfx sample: deferred: targets missing");
        return;
    }
    g_scene.decalImage = dynamic_cast<ks::gfx::Surface*>(makeTarget("gfx-deferred-decal-image", 8, 8, 0, g_scene.decalImageId, 1.0f, false));
    makeLightsScene(true);
    const bool ready = configureDeferredPasses(gfx->getPool());
    nn::diag::LogVerbose(1, "kivo: gfx sample: deferred: %u targets made, filters %s", static_cast<u32>(TargetCount), ready ? "ready" : "missing");
}

void DrawGfxDeferredScene() {
    if (g_scene.frame == nullptr || !beginFrame()) return;
    const u32 drawn = drawLitObjects();
    ks::gfx::RefractManager& refract = g_scene.screen->passManagers.refract;
    // The ping-pong target this frame's pass writes, shown in the corner after it.
    const i32 next = refract.currentTargetId == refract.targetIds[0] ? refract.targetIds[1] : refract.targetIds[0];
    if (ks::gfx::FilterRenderer* f = ks::gfx::FilterRenderer::create()) {
        f->addFilter(g_scene.combine.get());
        submit(f, 7, 0);
    }
    // The flares add over the picture in the frame.
    if (ks::gfx::ActivateRenderTargetGroupBatch* into = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        into->groupA.push(g_scene.frame);
        submit(into, 9, 0);
    }
    if (ks::gfx::FilterRenderer* f = ks::gfx::FilterRenderer::create()) {
        g_scene.inset->setTexture(0, ks::gfx::resolveTextureInstance(static_cast<u32>(next)));
        f->addFilter(g_scene.inset.get());
        submit(f, 10, 0);
    }
    const u32 frame = g_scene.frames++;
    if (frame == 1) {
        logLights("deferred", drawn);
        const ks::gfx::Scene* scene = g_scene.screen->getScene();
        u32 volumes = 0;
        for (u32 id : scene->getLightSpace().getLocalLights())
            if (const ks::gfx::Light* l = ks::gfx::getLight(id); l != nullptr && l->volume) ++volumes;
        nn::diag::LogVerbose(1,
                             "kivo: gfx sample: deferred: geometry buffer of 4 targets, %u light volumes with flares "
                             "and occlusion pre-passes, the global lights' pass, the composite's half-size depth, "
                             "the ping-pong copy of the volumes' light",
                             volumes);
        if (const ks::gfx::Light* fill = ks::gfx::getLight(g_scene.fillId))
            nn::diag::LogVerbose(1, "kivo: gfx sample: deferred: the fill light follows the camera from (%.1f, %.1f, %.1f) along (%.2f, %.2f, %.2f)",
                                 fill->position[0], fill->position[1], fill->position[2], fill->direction[0],
                                 fill->direction[1], fill->direction[2]);
    }
    // A query answers a frame or more after its draw.
    if (frame >= 10 && g_scene.queryLogged == 0) {
        ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
        ks::gfx::OcclusionQueryPool* pool = gfx != nullptr ? gfx->getOcclusionQueryPool() : nullptr;
        const ks::gfx::Scene* scene = g_scene.screen->getScene();
        for (u32 id : scene->getLightSpace().getLocalLights()) {
            const ks::gfx::Light* l = ks::gfx::getLight(id);
            const ks::gfx::OcclusionQuery* q = pool != nullptr && l != nullptr && l->volume ? pool->find(l->volume->occlusionQuery) : nullptr;
            if (q == nullptr || q->result == 0xFFFFFFFFull) continue;
            nn::diag::LogVerbose(1, "kivo: gfx sample: deferred: light %u's volume query saw %llu samples", id,
                                 static_cast<unsigned long long>(q->result));
            g_scene.queryLogged = 1;
            break;
        }
    }
}

void EndGfxShapesScene() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (g_scene.screen != nullptr) g_scene.screen->shadowCaster = nullptr;
    if (g_scene.screen != nullptr && gfx != nullptr && gfx->getScreenManager() != nullptr)
        gfx->getScreenManager()->removeScreen(g_scene.screenId);
    g_scene.screen = nullptr;
    g_scene.caster.reset();
    g_scene.decalImage = nullptr;
    g_scene.fillId = ks::gfx::kInvalidLightId;
    for (u32* id : {&g_scene.shadowMapId, &g_scene.shadowTermId, &g_scene.decalImageId}) {
        if (*id != ks::gfx::kInvalidTextureId) ks::gfx::releaseTextureInstance(static_cast<i32>(*id), 1);
        *id = ks::gfx::kInvalidTextureId;
    }
    g_scene.grab.reset();
    g_scene.blur.reset();
    for (u32& id : g_scene.targets) {
        if (id != ks::gfx::kInvalidTextureId) ks::gfx::releaseTextureInstance(static_cast<i32>(id), 1);
        id = ks::gfx::kInvalidTextureId;
    }
    g_scene.combine.reset();
    g_scene.depthCopy.reset();
    g_scene.pingPong.reset();
    g_scene.inset.reset();
    g_scene.global.reset();
    g_scene.frame = nullptr;
    g_scene.queryLogged = 0;
    // The frames in flight may still sample it.
    if (g_scene.copyId != ks::gfx::kInvalidTextureId)
        ks::gfx::releaseTextureInstance(static_cast<i32>(g_scene.copyId), 1);
    g_scene.copyId = ks::gfx::kInvalidTextureId;
    g_scene.copy = nullptr;
    g_scene.started = false;
    g_scene.frames = 0;
}

} // namespace Kivo::Application
