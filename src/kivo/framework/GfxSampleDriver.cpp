#include "kivo/framework/GfxSampleDriver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/draw/GfxModelScene.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/draw/GfxShapesScene.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/TextureFactory.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "ks/efx/InstanceManager.h"
#include "ks/fw/EffectModule.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/Font.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/io/FileManager.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/TextureFormat.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/platform/RenderMath.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Model.h"

namespace Kivo::Framework {

namespace {

enum class Sample { None, FontMeta, EffectLimit, Shapes, Indexed, Lights, Deferred, Model, PostFx, Movie, SceneModel };
Sample g_sample = Sample::None;
bool g_started = false;

// fontmeta: the sample pair "Data/Fonts/SampleMeta.fontmeta" and ".btx".
constexpr const char* FontMetaBase = "rom:/Data/Fonts/SampleMeta";
std::shared_ptr<Ov::Graphics::Font> g_metaFont;

void startFontMeta(Ov::Graphics::GraphicsManager& graphics) {
    // The base loader: the console's LoadFont override stands in front of it on this platform.
    g_metaFont = graphics.Ov::Graphics::GraphicsManager::LoadFont(FontMetaBase);
    const Ov::Graphics::FontMeta* meta = g_metaFont != nullptr ? g_metaFont->meta.get() : nullptr;
    const auto* atlas = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(
        g_metaFont != nullptr ? g_metaFont->texture.get() : nullptr);
    size_t pairs = 0;
    if (meta != nullptr)
        for (const auto& first : meta->kerning)
            pairs += first.second.size();
    nn::diag::LogVerbose(1,
                         "kivo: gfx sample: font metadata %s.fontmeta: size %.1f, %zu codes, %zu kerning pairs, %zu "
                         "glyph records; atlas %ux%u",
                         FontMetaBase, meta != nullptr ? meta->valueA : 0.0f, meta != nullptr ? meta->glyphIndex.size() : 0,
                         pairs, meta != nullptr ? meta->glyphs.size() : 0, atlas != nullptr ? atlas->width : 0,
                         atlas != nullptr ? atlas->height : 0);
}

// The atlas eight times its size, over the title.
void drawFontMeta(Ov::Graphics::GraphicsManager& graphics) {
    if (g_metaFont == nullptr || g_metaFont->texture == nullptr) return;
    const auto* atlas = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(g_metaFont->texture.get());
    const f32 w = atlas != nullptr ? static_cast<f32>(atlas->width) : 64.0f;
    const f32 h = atlas != nullptr ? static_cast<f32>(atlas->height) : 16.0f;
    const f32 position[2] = {200.0f, 700.0f};
    const f32 size[2] = {w * 8.0f, h * 8.0f};
    const f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    graphics.DrawRect(position, size, g_metaFont->texture.get(), color);
}

// indexed: the sample P8 BTX and its palette, uploaded by the back-end with the palette the file
// lacks, drawn eight times its size.
constexpr const char* IndexedBase = "rom:/Data/Textures/SampleIndexed";
std::shared_ptr<Ov::Graphics::Texture> g_indexed;

void startIndexed(Ov::Graphics::GraphicsManager& graphics) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    std::vector<unsigned char> indices, palette;
    if (files == nullptr || !files->ReadAll(Ov::String((std::string(IndexedBase) + ".btx").c_str()), indices, false) ||
        !files->ReadAll(Ov::String((std::string(IndexedBase) + ".pal.btx").c_str()), palette, false)) {
        nn::diag::LogVerbose(0, "kivo: gfx sample: %s.btx or its .pal.btx could not be read", IndexedBase);
        return;
    }
    ks::gfx::BtxImage colours;
    std::string error;
    if (!colours.parse(palette.data(), palette.size(), &error) || colours.format() != ks::gfx::FormatR8G8B8A8) {
        nn::diag::LogVerbose(0, "kivo: gfx sample: %s.pal.btx is no palette: %s", IndexedBase, error.c_str());
        return;
    }
    Ov::Graphics::BtxDescription desc;
    desc.palette = colours.levelData(0);
    desc.paletteCount = static_cast<u16>(colours.levelWidth(0));
    g_indexed = graphics.GetTextureFromBtx(indices.data(), indices.size(), desc);
    nn::diag::LogVerbose(1, "kivo: gfx sample: indexed texture with %u palette colours: instance %d", desc.paletteCount,
                         g_indexed != nullptr ? g_indexed->GetInstanceId() : -1);
}

void drawIndexed(Ov::Graphics::GraphicsManager& graphics) {
    if (g_indexed == nullptr || g_indexed->GetInstanceId() < 0) return;
    const auto* t = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(g_indexed.get());
    const f32 w = t != nullptr ? static_cast<f32>(t->width) : 16.0f, h = t != nullptr ? static_cast<f32>(t->height) : 16.0f;
    const f32 position[2] = {200.0f, 500.0f};
    const f32 size[2] = {w * 8.0f, h * 8.0f};
    const f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    graphics.DrawRect(position, size, g_indexed.get(), color);
}

// postfx: over the title, depth of field through the sample focus mask (the left half of the
// screen in focus, its right out of focus), the distortion layer opened and closed, and a ripple
// of the sample ring pattern over a rectangle of the screen, read from a copy of the frame.
constexpr const char* RipplePattern = "rom:/Data/Textures/SampleRipple";
constexpr const char* FocusMask = "rom:/Data/Textures/SampleFocusMask";
constexpr i32 RippleRect[4] = {1200, 620, 480, 320};
std::shared_ptr<Ov::Graphics::Texture> g_ripplePattern, g_focusMask, g_frameCopy;
std::shared_ptr<Ov::Graphics::CommandContextBuffer> g_postFxBuffer;
Ov::Graphics::CommandContext g_postFxCommands;

// Both textures of a sample, or false (said on stderr).
bool loadSampleTextures(Ov::Graphics::GraphicsManager& graphics, const char* first, const char* second,
                        std::shared_ptr<Ov::Graphics::Texture>& a, std::shared_ptr<Ov::Graphics::Texture>& b) {
    a = graphics.LoadTextureFromFile(first);
    b = graphics.LoadTextureFromFile(second);
    if (a != nullptr && b != nullptr) return true;
    nn::diag::LogVerbose(0, "kivo: gfx sample: %s or %s could not be read", first, second);
    return false;
}

void startPostFx(Ov::Graphics::GraphicsManager& graphics) {
    if (!loadSampleTextures(graphics, RipplePattern, FocusMask, g_ripplePattern, g_focusMask)) return;
    Ov::Graphics::TextureDescription copy;
    copy.name = "gfx-sample-frame-copy";
    copy.kind = 1;
    copy.format = 2;
    copy.width = static_cast<u32>(graphics.GetScreenWidth());
    copy.height = static_cast<u32>(graphics.GetScreenHeight());
    copy.renderTarget = 1;
    g_frameCopy = graphics.CreateRenderTexture(copy);
    g_postFxBuffer = Ov::Graphics::CreateCommandContextBuffer(0, 4096);
    g_postFxCommands.SetAllocator(g_postFxBuffer);
    nn::diag::LogVerbose(1, "kivo: gfx sample: post effects over the title: depth of field through %s, the "
                            "distortion layer, a ripple of %s at %d,%d (%dx%d)",
                         FocusMask, RipplePattern, RippleRect[0], RippleRect[1], RippleRect[2], RippleRect[3]);
}

void drawPostFx(Ov::Graphics::GraphicsManager& graphics) {
    Ov::Graphics::Texture* screen = Kivo::Application::CurrentFramePicture();
    if (g_postFxBuffer == nullptr || g_frameCopy == nullptr || screen == nullptr) return;
    g_postFxBuffer->Rewind();
    Ov::Graphics::CommandContext& c = g_postFxCommands;
    c.Clear();
    c.SetResource(screen);
    c.PushTextureSlot(0, screen);
    c.PushTextureSlot(1, g_focusMask.get());
    c.PushScreenEffect(false, 2, 30, 0.0f, 1.0f);
    c.BeginDistortion();
    c.EndDistortion();
    // The ripple reads the frame from a copy: a pass cannot sample what it draws into.
    c.PushBufferPair(g_frameCopy.get(), screen);
    static constexpr f32 Color[4] = {0.2f, 0.9f, 1.0f, 1.0f};
    static constexpr f32 Ratio[4] = {0.8f, 0.0f, 0.0f, 0.0f};
    c.PushRipple(screen, g_frameCopy.get(), RippleRect[0], RippleRect[1], RippleRect[2], RippleRect[3], Color,
                 g_ripplePattern.get(), Ratio, 0);
    Ov::Graphics::CommandListState state;
    state.Reset();
    Ov::Graphics::ExecuteCommandList(state, graphics, c.GetFirst());
    graphics.FinishCommandList();
}

// movie: a movie frame from the two planes of the sample still (command 0x3E through the "movie"
// filter), over the whole screen.
constexpr const char* MovieLuma = "rom:/Data/Textures/SampleMovie.luma";
constexpr const char* MovieChroma = "rom:/Data/Textures/SampleMovie.chroma";
std::shared_ptr<Ov::Graphics::Texture> g_movieLuma, g_movieChroma;

void startMovie(Ov::Graphics::GraphicsManager& graphics) {
    if (!loadSampleTextures(graphics, MovieLuma, MovieChroma, g_movieLuma, g_movieChroma)) return;
    g_postFxBuffer = Ov::Graphics::CreateCommandContextBuffer(0, 1024);
    g_postFxCommands.SetAllocator(g_postFxBuffer);
    nn::diag::LogVerbose(1, "kivo: gfx sample: movie frame from %s (%ux%u) and %s (%ux%u)", MovieLuma,
                         g_movieLuma->width, g_movieLuma->height, MovieChroma, g_movieChroma->width,
                         g_movieChroma->height);
}

void drawMovie(Ov::Graphics::GraphicsManager& graphics) {
    Ov::Graphics::Texture* screen = Kivo::Application::CurrentFramePicture();
    if (g_postFxBuffer == nullptr || g_movieLuma == nullptr || g_movieChroma == nullptr || screen == nullptr) return;
    g_postFxBuffer->Rewind();
    Ov::Graphics::CommandContext& c = g_postFxCommands;
    c.Clear();
    c.SetResource(screen);
    c.PushMovieFrame(g_movieLuma, g_movieChroma);
    Ov::Graphics::CommandListState state;
    state.Reset();
    Ov::Graphics::ExecuteCommandList(state, graphics, c.GetFirst());
    graphics.FinishCommandList();
}

// scene-model: the meadow with the banner as its child, drawn as one scene object through the
// scene draw with a camera block of its own and user parameters.
struct SceneModelSample {
    std::shared_ptr<Ov::Graphics::ModelResource> resources[2];
    std::shared_ptr<Ov::Graphics::Model> models[2];
    f32 camera[32] = {};
    // Lights of screen 0's scene: the sun and the ambient light.
    u32 sun = ks::gfx::kInvalidLightId;
    u32 sky = ks::gfx::kInvalidLightId;
    u32 frames = 0;
} g_sceneModel;

ks::gfx::Scene* mainScene() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Screen* screen = screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
    return screen != nullptr ? screen->getScene() : nullptr;
}

constexpr f32 SceneModelUserParams[4] = {3.0f, 1.0f, 0.0f, 2.0f};

void startSceneModel(Ov::Graphics::GraphicsManager& graphics) {
    SceneModelSample& s = g_sceneModel;
    const char* paths[2] = {"rom:/model/meadow.bmar", "rom:/model/banner.bmar"};
    for (u32 i = 0; i < 2; ++i) {
        s.resources[i] = graphics.LoadModel(paths[i]);
        s.models[i] = s.resources[i] != nullptr ? graphics.CreateModel(s.resources[i]) : nullptr;
        if (s.models[i] == nullptr) {
            nn::diag::LogVerbose(0, "kivo: gfx sample: %s is no model the back-end can make", paths[i]);
            return;
        }
    }
    Ov::Graphics::Model& banner = *s.models[1];
    banner.parent = s.models[0].get();
    s.models[0]->children.push_back(&banner);
    // The banner on the meadow's high corner, cell (10, 1) at height class 5.
    banner.translation[0] = 10.5f;
    banner.translation[1] = 5.0f * Kivo::Application::MapHeightStep;
    banner.translation[2] = 1.5f;
    const f32 eye[3] = {6.0f, 11.0f, 19.0f}, target[3] = {6.0f, 1.0f, 4.0f}, up[3] = {0, 1, 0};
    Kivo::Platform::MakeLookAt(s.camera, eye, target, up);
    f32* projection = s.camera + 16;
    Kivo::Platform::MakePerspective(projection, 0.8f, 16.0f / 9.0f, 1.0f, 200.0f);
    // The device's depth range is 0-1.
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
    // The models take the lights of screen 0's scene.
    if (ks::gfx::Scene* scene = mainScene()) {
        s.sun = scene->createLight(ks::gfx::Light::Directional);
        if (ks::gfx::Light* sun = ks::gfx::getLight(s.sun)) {
            const f32 d[3] = {0.45f, -0.8f, -0.4f}, c[3] = {0.75f, 0.7f, 0.6f};
            std::memcpy(sun->direction, d, sizeof d);
            std::memcpy(sun->colour, c, sizeof c);
        }
        s.sky = scene->createLight(ks::gfx::Light::NoVolume);
        if (ks::gfx::Light* sky = ks::gfx::getLight(s.sky)) {
            const f32 ambient[4] = {0.35f, 0.35f, 0.4f, 1.0f};
            std::memcpy(sky->ambientColour, ambient, sizeof ambient);
        }
    }
    nn::diag::LogVerbose(1, "kivo: gfx sample: scene model: meadow with %zu child model, lights %s",
                         s.models[0]->children.size(), ks::gfx::getLight(s.sun) != nullptr ? "made" : "missing");
}

void drawSceneModel(Ov::Graphics::GraphicsManager& graphics) {
    SceneModelSample& s = g_sceneModel;
    if (s.models[0] == nullptr || s.models[1] == nullptr) return;
    // Parents first: the banner's world composes with the meadow's current one.
    for (const auto& m : s.models)
        m->Update(1.0f / 30.0f);
    Ov::Graphics::SceneDrawRecord record;
    record.camera = s.camera;
    std::memcpy(record.userParams, SceneModelUserParams, sizeof record.userParams);
    record.object = s.models[0].get();
    f32 viewBefore[16];
    std::memcpy(viewBefore, graphics.view, sizeof viewBefore);
    graphics.RenderSceneModel(record);
    const u32* user = graphics.GetRenderState().userParams;
    if (s.frames++ == 0)
        nn::diag::LogVerbose(1, "kivo: gfx sample: scene model: drawn with its camera block, user parameters %u %u %u "
                             "%u, the manager's view %s",
                             user[0], user[1], user[2], user[3],
                             std::memcmp(viewBefore, graphics.view, sizeof viewBefore) == 0 ? "restored" : "changed");
}

void endSceneModel() {
    SceneModelSample& s = g_sceneModel;
    if (ks::gfx::Scene* scene = mainScene())
        for (u32 id : {s.sun, s.sky})
            if (id != ks::gfx::kInvalidLightId) scene->removeLight(id);
    s = SceneModelSample{};
}

// effect-limit: six instances in group 9, limit 3.
constexpr u32 LimitGroup = 9;
constexpr u32 Limit = 3;
constexpr const char* LimitEffect = "smoke";
constexpr i32 Priorities[] = {-3, 2, -3, 0, 4, 2};
i32 g_lastCount = -1;

void logStop(const ks::efx::Instance& in) {
    nn::diag::LogVerbose(1, "kivo: gfx sample: the group limit stops instance %u:%u of priority class %u", in.handle.index,
                         in.handle.serial, static_cast<unsigned>(in.priorityList));
}

void startEffectLimit() {
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    const void* payload = FindEfxSampleEffect(LimitEffect, "--gfx-sample effect-limit");
    if (instances == nullptr || payload == nullptr) return;
    FeedEfxSampleCamera();
    instances->setGroupLimit(LimitGroup, Limit);
    instances->onLimitStop = logStop;
    for (i32 p : Priorities) {
        ks::efx::InstanceParams params;
        params.drawGroup = static_cast<i32>(LimitGroup);
        params.priority = p;
        params.eventMask = 1;
        params.drawLayer = 13;
        const ks::efx::Handle h = instances->createInstance(payload, params);
        ks::efx::Instance* in = instances->find(h);
        if (in == nullptr) {
            nn::diag::LogVerbose(0, "kivo: gfx sample: no instance of \"%s\" could be made", LimitEffect);
            return;
        }
        in->play();
        nn::diag::LogVerbose(1, "kivo: gfx sample: instance %u:%u of \"%s\" in group %u, priority %d (class %u)",
                             h.index, h.serial, LimitEffect, LimitGroup, p, static_cast<unsigned>(in->priorityList));
    }
    g_lastCount = instances->getBucket(LimitGroup).count;
    nn::diag::LogVerbose(1, "kivo: gfx sample: group %u holds %d instances, limit %u", LimitGroup, g_lastCount, Limit);
}

void stepEffectLimit() {
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (instances == nullptr) return;
    FeedEfxSampleCamera();
    const i32 count = instances->getBucket(LimitGroup).count;
    if (count != g_lastCount && g_lastCount >= 0)
        nn::diag::LogVerbose(1, "kivo: gfx sample: group %u holds %d instances after the frame's sweep", LimitGroup,
                             count);
    g_lastCount = count;
}

} // namespace

void SetGfxSample(const char* kind) {
    const std::string k = kind != nullptr ? kind : "";
    g_sample = k == "fontmeta"       ? Sample::FontMeta
               : k == "effect-limit" ? Sample::EffectLimit
               : k == "shapes"       ? Sample::Shapes
               : k == "indexed"      ? Sample::Indexed
               : k == "lights"       ? Sample::Lights
               : k == "deferred"     ? Sample::Deferred
               : k == "model"        ? Sample::Model
               : k == "postfx"       ? Sample::PostFx
               : k == "movie"        ? Sample::Movie
               : k == "scene-model"  ? Sample::SceneModel
                                     : Sample::None;
    if (!k.empty() && g_sample == Sample::None)
        nn::diag::LogVerbose(0,
                             "kivo: unknown --gfx-sample \"%s\" (fontmeta, effect-limit, shapes, lights, deferred, "
                             "indexed, model, postfx, movie, scene-model)",
                             k.c_str());
}

bool IsGfxSampleSet() {
    return g_sample != Sample::None;
}

void StepGfxSampleDriver() {
    if (g_sample == Sample::None) return;
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = view != nullptr ? view->graphicsManager.get() : nullptr;
    if (graphics == nullptr) return;
    if (!g_started) {
        g_started = true;
        if (g_sample == Sample::FontMeta) startFontMeta(*graphics);
        if (g_sample == Sample::EffectLimit) startEffectLimit();
        if (g_sample == Sample::Shapes) Kivo::Application::StartGfxShapesScene();
        if (g_sample == Sample::Lights) Kivo::Application::StartGfxLightsScene();
        if (g_sample == Sample::Deferred) Kivo::Application::StartGfxDeferredScene();
        if (g_sample == Sample::Indexed) startIndexed(*graphics);
        if (g_sample == Sample::Model) Kivo::Application::StartGfxModelScene();
        if (g_sample == Sample::PostFx) startPostFx(*graphics);
        if (g_sample == Sample::Movie) startMovie(*graphics);
        if (g_sample == Sample::SceneModel) startSceneModel(*graphics);
        return;
    }
    if (g_sample == Sample::EffectLimit) stepEffectLimit();
}

void DrawGfxSample(Ov::Graphics::GraphicsManager& graphics) {
    if (g_sample == Sample::FontMeta && g_started) drawFontMeta(graphics);
    if (g_sample == Sample::Indexed && g_started) drawIndexed(graphics);
    if (g_sample == Sample::PostFx && g_started) drawPostFx(graphics);
    if (g_sample == Sample::Movie && g_started) drawMovie(graphics);
    if (g_sample == Sample::SceneModel && g_started) drawSceneModel(graphics);
}

void SubmitGfxSampleBatches() {
    if (g_sample == Sample::Shapes && g_started) Kivo::Application::DrawGfxShapesScene();
    if (g_sample == Sample::Lights && g_started) Kivo::Application::DrawGfxLightsScene();
    if (g_sample == Sample::Deferred && g_started) Kivo::Application::DrawGfxDeferredScene();
    if (g_sample == Sample::Model && g_started) Kivo::Application::DrawGfxModelScene();
}

void EndGfxSampleDriver() {
    g_metaFont.reset();
    g_indexed.reset();
    g_ripplePattern.reset();
    g_focusMask.reset();
    g_frameCopy.reset();
    g_movieLuma.reset();
    g_movieChroma.reset();
    endSceneModel();
    g_postFxCommands.Init();
    g_postFxBuffer.reset();
    if (g_sample == Sample::Shapes || g_sample == Sample::Lights || g_sample == Sample::Deferred)
        Kivo::Application::EndGfxShapesScene();
    if (g_sample == Sample::Model) Kivo::Application::EndGfxModelScene();
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (instances != nullptr && instances->onLimitStop == logStop) instances->onLimitStop = nullptr;
    g_started = false;
}

} // namespace Kivo::Framework
