#include "ks/text/TextDrawer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ks/gfx/Camera.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/StateBatches.h"
#include "ks/lyt/GroupPane.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/text/Text.h"
#include "ks/text/TextEffectWorkSet.h"
#include "nn/diag/Log.h"
#include "nn/vi/Vi.h"

namespace ks::text {

namespace {

constexpr i32 kCacheCamera = 2;
constexpr i32 kScreenCamera = 1;
constexpr ks::gfx::LayerPosition kCachePosition{1, 0};
constexpr const char* kCacheNames[2] = {"small", "large"};

std::atomic<u64> gSerial{0};
std::atomic<bool> gFullNoted[2] = {false, false};
std::atomic<bool> gShadersNoted{false};

ks::gfx::Screen* findScreen(i32 screen) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    if (screens == nullptr || screen < 0 || screen >= static_cast<i32>(ks::gfx::ScreenManager::SlotCount))
        return nullptr;
    return screens->getScreen(ks::gfx::makeScreenId(screen));
}

void submitCamera(i32 camera, ks::gfx::ScreenId screen) {
    if (ks::gfx::ActivateCameraBatch* b = ks::gfx::ActivateCameraBatch::create(camera))
        ks::gfx::submitDrawingBatch(b, kCachePosition, screen);
}

// A shadow without an offset lights the text up all round.
bool isGlow(const Text& t) {
    return t.shadowOffset[0] == 0.0f && t.shadowOffset[1] == 0.0f;
}

// The rectangle of the text's local space the cell covers, `inset` texels in on every side.
void localCellRect(const Text& t, const f32 scale[2], const i32 cell[2], i32 margin, f32 inset, f32 out[4]) {
    const f32 sx = scale[0] != 0.0f ? scale[0] : 1.0f, sy = scale[1] != 0.0f ? scale[1] : 1.0f;
    out[0] = std::floor(t.bounds[0]) + (inset - static_cast<f32>(margin)) / sx;
    out[1] = std::floor(t.bounds[1]) + (inset - static_cast<f32>(margin)) / sy;
    out[2] = out[0] + (static_cast<f32>(cell[0]) - 2.0f * inset) / sx;
    out[3] = out[1] + (static_cast<f32>(cell[1]) - 2.0f * inset) / sy;
}

} // namespace

u64 nextTextSerial() {
    return gSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

u32 TextDrawer::chooseCache(f32 width, f32 scaleX) {
    return width * scaleX + 2.0f * CacheMargin > CacheThreshold ? 1u : 0u;
}

void TextDrawer::cacheImageSize(u32 cache, f32 out[2]) {
    const u16* size = TextEffectWorkSet::AtlasSizes[cache > 1 ? 1 : cache];
    out[0] = static_cast<f32>(size[0]);
    out[1] = static_cast<f32>(size[1]);
}

i32 TextDrawer::cacheMargin(const Text& text) {
    f32 widest = 0.0f;
    for (const TextGlyph& g : text.glyphs)
        if ((g.flags & TextGlyphControl) == 0) widest = std::max(widest, g.width);
    return static_cast<i32>(widest * 0.3f) + 10;
}

void TextDrawer::cellSize(const Text& text, const f32 s[2], i32 margin, i32 out[2]) {
    const f32 extent[2] = {text.bounds[2] - text.bounds[0], text.bounds[3] - text.bounds[1]};
    for (u32 i = 0; i < 2; ++i) {
        const f32 e = std::max(0.0f, std::ceil(extent[i]));
        out[i] = static_cast<i32>(std::ceil(s[i] * e)) + 2 * margin;
    }
}

bool TextDrawer::hasBlurredShadow(const Text& text, const TextDrawState& style) {
    return text.shadowOn != 0 && text.shadowBlur > 0.0f && style.suppressShadow == 0;
}

bool TextDrawer::needsCache(const Text& text, const TextDrawState& style) {
    return style.cacheSwitch != 0 || hasBlurredShadow(text, style);
}

void TextDrawer::setCaches(TextEffectWorkSet* small, TextEffectWorkSet* large) {
    caches[0] = small;
    caches[1] = large;
}

void TextDrawer::drawText(Text& t, const TextDrawState& st) {
    if (t.getFontProvider() == nullptr) return;
    text = &t;
    style = &st;
    scale[0] = st.scale[0];
    scale[1] = st.scale[1];
    position[0] = st.layer;
    position[1] = st.subLayer;
    std::memcpy(parameters, st.modifierColor, 4);
    std::memcpy(parameters + 4, st.addColor, 4);
    std::memcpy(parameters + 8, st.colorAdjustFactors, 8);
    draw();
    text = nullptr;
    style = nullptr;
}

void TextDrawer::drawDirect(const TextDrawState& st) {
    TextRenderer renderer(this);
    renderer.draw(text, &st);
}

void TextDrawer::draw() {
    if (text == nullptr || style == nullptr) return;
    Text& t = *text;
    const u32 which = chooseCache(t.bounds[2] - t.bounds[0], scale[0]);
    TextEffectWorkSet* cache = caches[which];
    if (t.changed != 0) {
        // The picture under the old key is no longer this text's.
        for (TextEffectWorkSet* c : caches)
            if (c != nullptr) {
                std::lock_guard held(c->getLock());
                if (const i32 old = c->findSlot(&t, t.serial); old >= 0) c->releaseSlot(static_cast<u32>(old));
            }
        t.serial = nextTextSerial();
        t.changed = 0;
    }
    if (cache == nullptr || !needsCache(t, *style) || t.glyphs.empty()) {
        drawDirect(*style);
        return;
    }
    std::lock_guard held(cache->getLock());
    drawCached(*cache);
}

void TextDrawer::drawCached(TextEffectWorkSet& cache) {
    Text& t = *text;
    const TextDrawState& st = *style;
    const ks::gfx::ScreenId screenId = ks::gfx::makeScreenId(st.screen);
    ks::gfx::Screen* screen = findScreen(st.screen);
    if (screen == nullptr) return;
    const i32 margin = cacheMargin(t);
    i32 cell[2];
    cellSize(t, scale, margin, cell);
    const u32 which = cache.getSet();
    const bool blurred = hasBlurredShadow(t, st);

    i32 slot = cache.findSlot(&t, t.serial);
    // A picture whose batches were filed but never drawn (a frame that was not drawn) is drawn
    // again into its own cell.
    const bool undrawn =
        slot >= 0 &&
        std::atomic_ref<u32>(cache.getSlot(static_cast<u32>(slot))->rendered).load(std::memory_order_acquire) == 0;
    if (slot < 0 || undrawn) {
        if (!cache.ensureShaders()) {
            if (!gShadersNoted.exchange(true))
                nn::diag::LogVerbose(1, "text: the text cache programs are missing: texts are drawn without blur");
            drawDirect(st);
            return;
        }
        i32 at[2];
        if (undrawn) {
            at[0] = static_cast<i32>(cache.getSlot(static_cast<u32>(slot))->region[0]);
            at[1] = static_cast<i32>(cache.getSlot(static_cast<u32>(slot))->region[1]);
        } else if (!cache.reserveSlot(&t, t.serial, at, cell)) {
            // A picture from a cell that was never given would be garbage: straight this frame.
            if (!gFullNoted[which].exchange(true))
                nn::diag::LogVerbose(0,
                                     "text: the %s text cache has no room for a text of %dx%d texels: drawn "
                                     "without its cache",
                                     kCacheNames[which], cell[0], cell[1]);
            drawDirect(st);
            return;
        }
        if (!undrawn) slot = cache.getCurrentSlot();
        TextEffectSlot& s = *cache.getSlot(static_cast<u32>(slot));
        std::atomic_ref<u32>(s.rendered).store(0, std::memory_order_release);
        // Later frames draw the cell's picture without drawing it again: the frame that fills it
        // must run on the GPU even when the host draws only the frames it captures.
        nn::vi::host::DrawRecordedFrame();
        const ks::gfx::Camera* camera = screen->getCurrentCamera();
        const bool scaled = camera != nullptr && (camera->scale2D[0] != 1.0f || camera->scale2D[1] != 1.0f);
        if (scaled) submitCamera(kCacheCamera, screenId);
        TextRenderer::activateCacheTarget(cache, kCachePosition, screenId);
        // The cell cleared to nothing.
        ks::gfx::RectRenderer clear;
        clear.setRect(s.region[0], s.region[1], s.region[2], s.region[3]);
        clear.wireframe = 0;
        clear.cornerOrder = 2;
        clear.noDepth = 1;
        clear.vertexColor = 0;
        clear.blendMode = ks::gfx::kBlendModeOpaque;
        clear.createDrawingBatch(nullptr, kCachePosition, screenId);

        // The text in the cell, its bounds' top left `margin` texels in.
        TextDrawState into = st;
        const f32 m[16] = {scale[0],
                           0,
                           0,
                           0,
                           0,
                           scale[1],
                           0,
                           0,
                           0,
                           0,
                           1,
                           0,
                           static_cast<f32>(at[0] + margin) - scale[0] * std::floor(t.bounds[0]),
                           static_cast<f32>(at[1] + margin) - scale[1] * std::floor(t.bounds[1]),
                           0,
                           1};
        std::memcpy(into.world, m, sizeof m);
        into.layer = kCachePosition.layer;
        into.subLayer = kCachePosition.subLayer;
        into.suppressShadow = blurred ? 1 : st.suppressShadow;
        into.clipSpaceWorld = 0;
        into.maskTexture = -1;
        into.layerMask = 0;
        into.clip[0] = into.clip[1] = -TextClipUnbounded;
        into.clip[2] = into.clip[3] = TextClipUnbounded;
        // The opacity is the picture's, applied when it is drawn.
        into.modifierColor[3] = 255;
        drawDirect(into);

        // The blur: the cell halved into its half of the chain's target and blurred there.
        if (blurred) {
            const bool glow = isGlow(t);
            ks::gfx::FilterDrawable* const* chain = glow ? s.glowChain : s.blurChain;
            ks::gfx::Surface* half =
                cache.getSurface(glow ? TextEffectWorkSet::GlowHalf : TextEffectWorkSet::GaussHalf);
            ks::gfx::Surface* work = cache.getSurface(TextEffectWorkSet::GaussWorkHalf);
            const i32* halfId = &cache.getTarget(glow ? TextEffectWorkSet::GlowHalf : TextEffectWorkSet::GaussHalf).id;
            const i32* workId = &cache.getTarget(TextEffectWorkSet::GaussWorkHalf).id;
            ks::lyt::LytFilterRenderer* r = ks::lyt::LytFilterRenderer::create();
            if (r != nullptr && half != nullptr && work != nullptr) {
                r->saveView = 1;
                r->drawnWord = &s.rendered;
                const f32 full[4] = {static_cast<f32>(at[0]), static_cast<f32>(at[1]),
                                     static_cast<f32>(at[0] + cell[0]), static_cast<f32>(at[1] + cell[1])};
                const f32 halved[4] = {full[0] * 0.5f, full[1] * 0.5f, full[2] * 0.5f, full[3] * 0.5f};
                auto pass = [&](ks::gfx::FilterDrawable* f, const i32* source, const f32 from[4],
                                ks::gfx::Surface* to) {
                    r->addTexture({f, 0, source});
                    r->addPass({f,
                                to,
                                {0, 0, 0, 0},
                                {from[0], from[1], from[2] - from[0], from[3] - from[1]},
                                {halved[0], halved[1], halved[2], halved[3]}});
                };
                const f32 strength = t.shadowBlur;
                auto strengthOf = [&](ks::gfx::FilterDrawable* f) {
                    ks::lyt::LytFilterRenderer::UniformValue u{f, "vGrausParam", 1, {}};
                    const f32 v[4] = {strength, strength, strength, strength};
                    std::memcpy(u.value, v, sizeof v);
                    r->addUniform(u);
                };
                pass(chain[TextEffectSlot::Downsample], &cache.getAtlas().id, full, half);
                strengthOf(chain[TextEffectSlot::GaussX]);
                pass(chain[TextEffectSlot::GaussX], halfId, halved, work);
                strengthOf(chain[TextEffectSlot::GaussY]);
                pass(chain[TextEffectSlot::GaussY], workId, halved, half);
                ks::gfx::submitDrawingBatch(r, kCachePosition, screenId);
            }
        } else {
            // Nothing tells when a plain picture was drawn: taken as drawn.
            std::atomic_ref<u32>(s.rendered).store(1, std::memory_order_release);
        }
        if (ks::gfx::ActivateDefaultRenderTargetGroupBatch* back =
                ks::gfx::ActivateDefaultRenderTargetGroupBatch::create())
            ks::gfx::submitDrawingBatch(back, kCachePosition, screenId);
        if (scaled) submitCamera(kScreenCamera, screenId);
        if (!undrawn)
            nn::diag::LogVerbose(1, "text: the %s text cache draws a text of %zu glyphs into slot %d at %d,%d (%dx%d)",
                                 kCacheNames[which], t.glyphs.size(), slot, at[0], at[1], cell[0], cell[1]);
    }
    cache.getSlot(static_cast<u32>(slot))->state = 2;

    const ks::gfx::LayerPosition own{position[0], position[1]};
    if (ks::gfx::ResetProjViewMatrix2D* reset = ks::gfx::ResetProjViewMatrix2D::create())
        ks::gfx::submitDrawingBatch(reset, own, screenId);
    if (!blurred) {
        drawPicture(cache, static_cast<u32>(slot), cell, margin);
        return;
    }
    drawBlurred(cache, static_cast<u32>(slot), cell, margin);
    TextDrawState again = st;
    again.suppressShadow = 1;
    drawDirect(again);
}

void TextDrawer::drawBlurred(TextEffectWorkSet& cache, u32 slot, const i32 cell[2], i32 margin) {
    const Text& t = *text;
    const TextDrawState& st = *style;
    TextEffectSlot& s = *cache.getSlot(slot);
    const bool glow = isGlow(t);
    const ks::lyt::TextureInstanceRef& half =
        cache.getTarget(glow ? TextEffectWorkSet::GlowHalf : TextEffectWorkSet::GaussHalf);
    ks::gfx::BlurPass& pass = glow ? s.glowPass : s.blurPass;
    if (half.id == -1 || pass.shader == nullptr) return;
    pass.sources[0] = static_cast<u32>(half.id);
    f32 image[2];
    cacheImageSize(cache.getSet(), image);
    ks::gfx::BlurRequest q;
    f32 local[4];
    localCellRect(t, scale, cell, margin, 0.0f, local);
    q.rect[0] = local[0] + t.shadowOffset[0];
    q.rect[1] = local[1] + t.shadowOffset[1];
    q.rect[2] = local[2] + t.shadowOffset[0];
    q.rect[3] = local[3] + t.shadowOffset[1];
    // The half target holds the cell at half its atlas place: the same coordinates.
    q.textureRect[0] = s.region[0] / image[0];
    q.textureRect[1] = s.region[1] / image[1];
    q.textureRect[2] = (s.region[0] + static_cast<f32>(cell[0])) / image[0];
    q.textureRect[3] = (s.region[1] + static_cast<f32>(cell[1])) / image[1];
    for (u32 c = 0; c < 3; ++c)
        q.colour[c] = t.shadowColor[c] / 255.0f;
    q.colour[3] = st.modifierColor[3] / 255.0f * (t.shadowColor[3] / 255.0f);
    q.position = {position[0], position[1]};
    q.mask = 1;
    // The shadow's border shapes the blurred coverage.
    q.borderWidth = t.shadowBorder[0];
    q.borderEnd = t.shadowBorder[1];
    q.screen = st.screen;
    ks::gfx::drawBlurredRect(q, pass, st.world);
}

void TextDrawer::drawPicture(TextEffectWorkSet& cache, u32 slot, const i32 cell[2], i32 margin) {
    const Text& t = *text;
    const TextDrawState& st = *style;
    const TextEffectSlot& s = *cache.getSlot(slot);
    if (cache.getAtlas().id == -1) return;
    f32 image[2];
    cacheImageSize(cache.getSet(), image);
    ks::lyt::TargetRectRenderer r;
    f32 local[4];
    localCellRect(t, scale, cell, margin, PictureInset, local);
    r.setRect(local[0], local[1], local[2], local[3]);
    r.tx0 = (s.region[0] + PictureInset) / image[0];
    r.ty0 = (s.region[1] + PictureInset) / image[1];
    r.tx1 = (s.region[0] + static_cast<f32>(cell[0]) - PictureInset) / image[0];
    r.ty1 = (s.region[1] + static_cast<f32>(cell[1]) - PictureInset) / image[1];
    r.wireframe = 0;
    r.cornerOrder = 2;
    r.noDepth = 1;
    r.textureId = static_cast<u32>(cache.getAtlas().id);
    r.vertexColor = 0x00FFFFFFu | u32{st.modifierColor[3]} << 24;
    if (ks::gfx::GeometryRenderer* g =
            r.createDrawingBatch(st.world, {position[0], position[1]}, ks::gfx::makeScreenId(st.screen)))
        g->shaderInstance = cache.getComposite();
}

} // namespace ks::text
