#include "ks/text/TextRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/StateBatches.h"
#include "ks/text/Text.h"
#include "ks/text/TextEffectWorkSet.h"
#include "nn/diag/Log.h"

namespace ks::text {

namespace {

ks::gfx::VertexLayout makeTextLayout() {
    ks::gfx::VertexLayout l;
    l.append(0, 3, 12, 0);  // position
    l.append(3, 4, 4, 6);   // glyph colour, unsigned normalised bytes
    l.append(3, 4, 4, 19);  // vertex colour
    l.append(0, 4, 16, 7);  // the glyph's texel rectangle
    l.append(0, 2, 8, 8);   // texture coordinate
    l.append(0, 2, 8, 9);   // gradation coordinate
    l.append(0, 4, 16, 10); // weight, tint, two spare words
    l.flags = TextVertexFormat;
    return l;
}

const ks::gfx::VertexLayout gTextLayout = makeTextLayout();

constexpr const char* kUniformNames[TextUniformCount] = {
    "fOutlineBorder",        "fMaskArea",          "fMaskBorder",
    "fMaskInverse",          "fMaskAddAlpha",      "vShadowOffset",
    "fShadowBorder",         "fShadowColor",       "vModifierColor2",
    "vModifierAddColor",     "fEnableEffect",      "fTextureSize",
    "vGradationRotate",      "vGradationRatio",    "fGradationColors",
    "fGradationBlend",       "fGradationType",     "fEmbossLightVec",
    "fEmbossDepth",          "fEmbossGloss",       "fEmbossHighlightColor",
    "fEmbossHighlightBlend", "fEmbossShadowColor", "fEmbossShadowBlend"};

constexpr TextShaderRow kRows[TextShaderDatabase::Sets][TextShaderDatabase::Variants] = {
    {{"text", 0, 0, 0, 0},
     {"text_outline", 1, 0, 0, 0},
     {"text_shadow", 0, 1, 0, 0},
     {"text_outline_shadow", 1, 1, 0, 0},
     {"text_mask", 0, 0, 1, 0},
     {"text_outline_mask", 1, 0, 1, 0},
     {"text_shadow_mask", 0, 1, 1, 0},
     {"text_outline_shadow_mask", 1, 1, 1, 0},
     {"text_effect", 0, 0, 0, 1},
     {"text_effect_outline", 1, 0, 0, 1},
     {"text_effect_shadow", 0, 1, 0, 1},
     {"text_effect_outline_shadow", 1, 1, 0, 1},
     {"text_effect_mask", 0, 0, 1, 1},
     {"text_effect_outline_mask", 1, 0, 1, 1},
     {"text_effect_shadow_mask", 0, 1, 1, 1},
     {"text_effect_outline_shadow_mask", 1, 1, 1, 1}},
    {{"text_emoji", 0, 0, 0, 0},
     {"text_emoji_outline", 1, 0, 0, 0},
     {"text_emoji_shadow", 0, 1, 0, 0},
     {"text_emoji_outline_shadow", 1, 1, 0, 0},
     {"text_emoji_mask", 0, 0, 1, 0},
     {"text_emoji_outline_mask", 1, 0, 1, 0},
     {"text_emoji_shadow_mask", 0, 1, 1, 0},
     {"text_emoji_outline_shadow_mask", 1, 1, 1, 0},
     {"text_effect_emoji", 0, 0, 0, 1},
     {"text_effect_emoji_outline", 1, 0, 0, 1},
     {"text_effect_emoji_shadow", 0, 1, 0, 1},
     {"text_effect_emoji_outline_shadow", 1, 1, 0, 1},
     {"text_effect_emoji_mask", 0, 0, 1, 1},
     {"text_effect_emoji_outline_mask", 1, 0, 1, 1},
     {"text_effect_emoji_shadow_mask", 0, 1, 1, 1},
     {"text_effect_emoji_outline_shadow_mask", 1, 1, 1, 1}}};

constexpr u8 kRenderCodes[21] = {16, 1, 17, 18, 19, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

std::atomic<bool> gMissingShaderNoted{false};

f32 byteUnit(u8 v) {
    return static_cast<f32>(v) / 255.0f;
}

u32 packBytes(u32 r, u32 g, u32 b, u32 a) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

u32 unitToByte(f32 v) {
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    return static_cast<u32>(std::lround(v * 255.0f));
}

// The larger of the key's margin widths (the second only when flagged).
f32 keyMargin(const ks::text::font::GlyphKey& key) {
    const u32 first = static_cast<u32>(key.word[0] >> 32) & 0xF;
    const u32 second = (key.word[0] >> 48 & 1) != 0 ? static_cast<u32>(key.word[0] >> 44) & 0xF : 0;
    return static_cast<f32>(std::max(first, second));
}

bool isVertexUniform(u32 u) {
    return kUniformNames[u][0] == 'v';
}

// Grows the quad's span [p0, p1] and its texel span [t0, t1] towards a shadow offset of s
// texels, at the span's own pixels per texel.
void ExtendTowards(f32& p0, f32& p1, f32& t0, f32& t1, f32 s) {
    const f32 k = (p1 - p0) / (t1 - t0) * s;
    if (s < 0.0f) {
        p0 += k;
        t0 += s;
    } else {
        p1 += k;
        t1 += s;
    }
}

// Cuts the span to [lo, hi], moving the texel span by as much.
void ClipAxis(f32& p0, f32& p1, f32& t0, f32& t1, f32 lo, f32 hi) {
    if (p0 < lo) {
        t0 += lo - p0;
        p0 = lo;
    }
    if (p1 > hi) {
        t1 -= p1 - hi;
        p1 = hi;
    }
}

} // namespace

const ks::gfx::VertexLayout& textVertexLayout() {
    return gTextLayout;
}

const char* textUniformName(u32 uniform) {
    return uniform < TextUniformCount ? kUniformNames[uniform] : nullptr;
}

u8 textRenderCode(u8 stateCode) {
    return stateCode <= 20 ? kRenderCodes[stateCode] : 16;
}

u32 textShaderSet(u32 faceFormat) {
    return faceFormat == 16 || faceFormat == 17 ? 0 : 1;
}

// ---- shader database ----

const TextShaderRow& TextShaderDatabase::row(u32 set, u32 variant) {
    return kRows[set % Sets][variant % Variants];
}

TextShaderDatabase& TextShaderDatabase::get() {
    static TextShaderDatabase database;
    return database;
}

bool TextShaderDatabase::loadEntry(TextShaderEntry& e, ks::gfx::ShaderDb* db, const TextShaderRow& r) {
    e = TextShaderEntry{};
    if (db == nullptr || r.name == nullptr) return false;
    ks::gfx::ShaderGroup* group = ks::gfx::findShaderGroup(db, ks::gfx::GeometryRenderer::ShaderKind, r.name, 0);
    ks::gfx::ShaderGroup* fragmentGroup =
        ks::gfx::findShaderGroup(db, ks::gfx::GeometryRenderer::ShaderKind, r.name, 2);
    if (group == nullptr || fragmentGroup == nullptr) return false;
    ks::gfx::Shader* vs = group->findShader(VertexProgram);
    ks::gfx::Shader* fs = fragmentGroup->findShader(FragmentProgram);
    if (vs == nullptr || fs == nullptr) return false;
    e.group = group;
    e.fragmentGroup = fragmentGroup;
    e.vertex = vs;
    e.fragment = fs;
    const bool wanted[TextUniformCount] = {r.outline != 0, r.mask != 0,   r.mask != 0,   r.mask != 0,   r.mask != 0,
                                           r.shadow != 0,  r.shadow != 0, r.shadow != 0, true,          true,
                                           r.effect != 0,  r.effect != 0, r.effect != 0, r.effect != 0, r.effect != 0,
                                           r.effect != 0,  r.effect != 0, r.effect != 0, r.effect != 0, r.effect != 0,
                                           r.effect != 0,  r.effect != 0, r.effect != 0, r.effect != 0};
    for (u32 u = 0; u < TextUniformCount; ++u) {
        if (!wanted[u]) continue;
        ks::gfx::Shader* stage = isVertexUniform(u) ? e.vertex : e.fragment;
        const ks::gfx::ShaderSymbol* s = stage->findSymbol(kUniformNames[u]);
        if (s != nullptr) e.uniforms[u] = static_cast<u32>(s - &stage->getSymbol(0));
    }
    return true;
}

void TextShaderDatabase::load(ks::gfx::ShaderDb* db) {
    for (u32 set = 0; set < Sets; ++set)
        for (u32 v = 0; v < Variants; ++v)
            loadEntry(entries[set][v], db, kRows[set][v]);
}

const TextShaderEntry* TextShaderDatabase::find(ks::gfx::ShaderDb* db, u32 set, u32 variant) {
    if (db == nullptr || set >= Sets || variant >= Variants) return nullptr;
    TextShaderEntry& e = entries[set][variant];
    const TextShaderRow& r = kRows[set][variant];
    ks::gfx::ShaderGroup* group = ks::gfx::findShaderGroup(db, ks::gfx::GeometryRenderer::ShaderKind, r.name, 0);
    ks::gfx::ShaderGroup* fragmentGroup =
        ks::gfx::findShaderGroup(db, ks::gfx::GeometryRenderer::ShaderKind, r.name, 2);
    if (group == nullptr || fragmentGroup == nullptr) {
        e = TextShaderEntry{};
        return nullptr;
    }
    if ((group != e.group || fragmentGroup != e.fragmentGroup) && !loadEntry(e, db, r)) return nullptr;
    return &e;
}

// ---- page renderer ----

TextGeometryRenderer::TextGeometryRenderer(const TextShaderParams& p) : params(p) {
    name = "TextGeometryRenderer";
    renderState.depthTest = 0;
    renderState.depthWrite = 0;
}

TextGeometryRenderer* TextGeometryRenderer::create(const TextShaderParams& p) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(TextGeometryRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) TextGeometryRenderer(p) : nullptr;
}

bool TextGeometryRenderer::render(ks::gfx::DrawContext& ctx) {
    vertexShader = fragmentShader = nullptr;
    if (ctx.device == nullptr) return false;
    ks::gfx::Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    TextShaderDatabase& database = params.database != nullptr ? *params.database : TextShaderDatabase::get();
    // A variant whose group the content lacks draws with the features dropped, the effects
    // first, then the mask, then the outline.
    const u32 wanted = params.variant();
    entry = nullptr;
    for (u32 drop : {0u, 8u, 12u, 13u, 15u}) {
        entry = database.find(db, params.shaderSet, wanted & ~drop);
        if (entry != nullptr) break;
    }
    if (entry == nullptr || !entry->vertex->getProgram().isReady() || !entry->fragment->getProgram().isReady()) {
        if (!gMissingShaderNoted.exchange(true))
            nn::diag::LogVerbose(1, "text: no text shader group for set %u variant %u; the text is not drawn",
                                 params.shaderSet, wanted);
        return false;
    }
    // The device's colour adjustment: the colour, then the two factors plus 1 limited to 0-2.
    f32 adjust[6];
    for (u32 i = 0; i < 4; ++i)
        adjust[i] = params.colorAdjustColor[i];
    for (u32 i = 0; i < 2; ++i)
        adjust[4 + i] = std::clamp(params.colorAdjustFactors[i] + 1.0f, 0.0f, 2.0f);
    ctx.device->setColorCorrectParam(adjust);

    if (vertexData == nullptr || vertexCount == 0 || indexCount == 0) return false;
    ks::gfx::GeometryDesc d;
    d.primitiveType = ks::gfx::PrimitiveTriangles;
    d.vertices = vertexData;
    d.vertexBytes = u64{vertexCount} * sizeof(TextVertex);
    d.vertexCount = vertexCount;
    d.stride = sizeof(TextVertex);
    d.layout = &gTextLayout;
    d.indices = indexData;
    d.indexCount = indexCount;
    d.indexBytes = u64{indexCount} * 2;
    d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
    if (!pageGeometry.build(d, nullptr, name)) return false;
    setGeometry(&pageGeometry);
    vertexShader = entry->vertex;
    fragmentShader = entry->fragment;
    entry->group->addReference();
    applyScreenState(ctx);
    setupRenderState(ctx);
    if (clipSpaceWorld != 0) ctx.device->setMatrix(10, world); // "mWVP"
    drawGeometries(ctx);
    applyShader(ctx);
    // Frame memory is never destroyed one by one: the device block goes back now.
    pageGeometry.getCore().release();
    setGeometry(nullptr);
    ks::gfx::releaseShaderGroup(entry->group);
    return true;
}

void TextGeometryRenderer::drawGeometries(ks::gfx::DrawContext& ctx) {
    drawGeometry(ctx);
}

void TextGeometryRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    ks::gfx::RenderDev& dev = *ctx.device;
    if (!record.ready || entry == nullptr) return;
    // Each uniform the variant takes comes from this renderer's parameter block.
    const void* sources[TextUniformCount] = {params.outlineBorder,        params.maskArea,
                                             params.maskBorder,           &params.maskInverse,
                                             &params.maskAddAlpha,        params.shadowOffset,
                                             params.shadowBorder,         params.shadowColor,
                                             params.modifierColor,        params.addColor,
                                             &params.effectBits,          params.textureSize,
                                             &params.gradationRotate,     params.gradationRatio,
                                             params.gradationColors,      &params.gradationBlend,
                                             &params.gradationType,       params.embossLightVector,
                                             &params.embossDepth,         &params.embossGloss,
                                             params.embossHighlightColor, &params.embossHighlightBlend,
                                             params.embossShadowColor,    &params.embossShadowBlend};
    const bool upload[TextUniformCount] = {params.outlineOn != 0,
                                           params.maskOn != 0,
                                           params.maskOn != 0,
                                           params.maskOn != 0,
                                           params.maskOn != 0,
                                           params.shadowOn != 0,
                                           params.shadowOn != 0,
                                           params.shadowOn != 0,
                                           true,
                                           true,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0,
                                           params.effectBits != 0};
    ks::gfx::ShaderSymbol* set[TextUniformCount] = {};
    for (u32 u = 0; u < TextUniformCount; ++u) {
        if (!upload[u] || entry->uniforms[u] == TextShaderEntry::None) continue;
        ks::gfx::Shader* stage = isVertexUniform(u) ? entry->vertex : entry->fragment;
        if (entry->uniforms[u] >= stage->getSymbolCount()) continue;
        set[u] = &const_cast<ks::gfx::ShaderSymbol&>(stage->getSymbol(entry->uniforms[u]));
        set[u]->source = sources[u];
    }
    static constexpr const char* kSamplers[4] = {"tex0", "tex1", "tex2", "tex3"};
    ks::gfx::ShaderSymbol* samplers[4] = {};
    for (u32 i = 0; i < textureIdCount && i < 4; ++i) {
        if (textureIds[i] == 0xFFFFFFFFu) continue;
        ks::gfx::ShaderSymbol* s = fragmentShader->findSymbol(kSamplers[i]);
        if (s == nullptr) continue;
        s->texture = ks::gfx::resolveTextureInstance(textureIds[i]);
        samplers[i] = s;
    }
    dev.setShaders(vertexShader, fragmentShader, nullptr);
    dev.drawGeometry(record, instanceCount);
    // The values live in frame memory: no stage keeps pointing at them.
    for (ks::gfx::ShaderSymbol* s : set)
        if (s != nullptr) s->source = nullptr;
    for (ks::gfx::ShaderSymbol* s : samplers)
        if (s != nullptr) s->texture = nullptr;
}

// ---- building the batches ----

void TextRenderer::draw(Text* t, const TextDrawState* s) {
    if (t == nullptr || t->getFontProvider() == nullptr) return;
    text = t;
    state = s;
    const TextDrawState& st = activeState();
    colorAdjustFactors[0] = st.colorAdjustFactors[0];
    colorAdjustFactors[1] = st.colorAdjustFactors[1];
    std::memcpy(colorAdjustColor, st.colorAdjustColor, sizeof colorAdjustColor);
    buildBatches();
    text = nullptr;
    state = nullptr;
}

void TextRenderer::activateCacheTarget(const TextEffectWorkSet& set, ks::gfx::LayerPosition at,
                                       ks::gfx::ScreenId screen) {
    if (ks::gfx::ActivateRenderTargetGroupBatch* target = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        target->groupA.push(set.getAtlasSurface());
        ks::gfx::submitDrawingBatch(target, at, screen);
    }
}

void TextRenderer::submit(TextGeometryRenderer* renderer, u32) {
    const TextDrawState& st = activeState();
    if (st.screen == -1) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    const ks::gfx::ScreenId id = ks::gfx::makeScreenId(st.screen);
    if (screens == nullptr || st.screen < 0 || st.screen >= static_cast<i32>(ks::gfx::ScreenManager::SlotCount) ||
        screens->getScreen(id) == nullptr)
        return;
    ks::gfx::submitDrawingBatch(renderer, {st.layer, st.subLayer}, id);
}

void TextRenderer::buildBatches() {
    Text* t = text;
    if (t == nullptr || t->getFontProvider() == nullptr) return;
    const TextDrawState& st = activeState();
    ks::text::font::FontProvider* provider = t->getFontProvider();
    ks::text::font::FontTextureDatabase* textures = provider->getTextures();
    if (textures == nullptr || provider->getAssets() == nullptr) return;
    const u64 n = t->glyphs.size();
    if (n == 0) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr) return;
    auto* vertexBlock = static_cast<TextVertex*>(gfx->allocatePrimitiveMemory(4 * n * sizeof(TextVertex), 128));
    auto* indexBlock = static_cast<u16*>(gfx->allocatePrimitiveMemory(6 * n * sizeof(u16), 128));
    if (vertexBlock == nullptr || indexBlock == nullptr) return;

    Context ctx;
    ctx.vertices = ctx.pageVertices = vertexBlock;
    ctx.indices = ctx.pageIndices = indexBlock;

    for (i32 p = t->pages.next(0); p >= 0; p = t->pages.next(static_cast<u32>(p) + 1)) {
        ks::text::font::FontTexture* ft = textures->get(static_cast<u32>(p));
        if (ft == nullptr) continue;
        const auto& face = ft->getPlane(ks::text::font::FontTextureFace);
        const i32 faceId = face.count != 0 ? face.ids[face.current] : -1;
        ks::gfx::Texture* faceTexture =
            faceId >= 0 ? ks::gfx::resolveTextureInstance(static_cast<u32>(faceId)) : nullptr;
        if (faceTexture == nullptr) continue;
        const u32 w = faceTexture->getWidth(), h = faceTexture->getHeight();
        ctx.texelScale[0] = w != 0 ? 1.0f / static_cast<f32>(w) : 0.0f;
        ctx.texelScale[1] = h != 0 ? 1.0f / static_cast<f32>(h) : 0.0f;

        const bool outlineOn = ft->hasOutlineTexture() && t->outlineOn != 0 && st.suppressOutline == 0;
        const bool shadowOn =
            t->shadowOn != 0 && st.suppressShadow == 0 && (ft->hasShadowTexture() || t->shadowBlur == 0.0f);
        const bool gradationOn = t->gradationOn != 0 && st.suppressGradation == 0;
        const bool embossOn = t->embossOn != 0 && st.suppressEmboss == 0;
        ctx.shadowOn = shadowOn ? 1 : 0;
        ctx.gradationOn = gradationOn ? 1 : 0;
        const bool reverseGlyphs = st.glyphOrder == 2 || (st.glyphOrder != 1 && shadowOn && t->shadowOffset[0] < 0.0f);
        const bool reverseLines = st.lineOrder == 2 || (st.lineOrder != 1 && shadowOn && t->shadowOffset[1] < 0.0f);

        // The shader block every renderer of this page takes.
        TextShaderParams params;
        params.database = &TextShaderDatabase::get();
        const auto* mutableFace = dynamic_cast<const ks::gfx::MutableTexture*>(faceTexture);
        // Glyph pages made from texture data (a font package's BTX) pick their shaders by format too.
        const u32 format = mutableFace != nullptr ? mutableFace->getFormatId() : faceTexture->getFormat();
        params.shaderSet = textShaderSet(format);
        for (u32 i = 0; i < 4; ++i)
            params.modifierColor[i] = byteUnit(st.modifierColor[i]);
        if (ft->tint == 0) params.modifierColor[0] = params.modifierColor[1] = params.modifierColor[2] = 1.0f;
        for (u32 i = 0; i < 4; ++i)
            params.addColor[i] = byteUnit(st.addColor[i]);
        if (shadowOn) {
            params.shadowOffset[0] = t->shadowOffset[0] * ctx.texelScale[0];
            params.shadowOffset[1] = t->shadowOffset[1] * ctx.texelScale[1];
            params.shadowBorder[0] = t->shadowBorder[0];
            params.shadowBorder[1] = t->shadowBorder[1];
            for (u32 i = 0; i < 4; ++i)
                params.shadowColor[i] = byteUnit(t->shadowColor[i]);
        }
        if (outlineOn) {
            params.outlineBorder[0] = t->outlineBorder[0];
            params.outlineBorder[1] = t->outlineBorder[1];
        }
        if (st.maskTexture != -1) {
            params.maskArea[0] = st.maskRect[0];
            params.maskArea[1] = st.maskRect[1];
            params.maskArea[2] = st.maskRect[2] - st.maskRect[0];
            params.maskArea[3] = st.maskRect[3] - st.maskRect[1];
            params.maskBorder[0] = st.maskBorder[0];
            params.maskBorder[1] = st.maskBorder[1];
            params.maskInverse = st.maskInverse != 0 ? -1.0f : 1.0f;
            params.maskAddAlpha = st.maskAddAlpha;
            params.maskOn = 1;
        }
        params.effectBits = (gradationOn ? 1u : 0u) | (embossOn ? 2u : 0u);
        if (gradationOn) {
            params.gradationRotate = t->gradationRotate;
            params.gradationRatio[0] = t->gradationRatio[0];
            params.gradationRatio[1] = t->gradationRatio[1];
            std::memcpy(params.gradationColors, t->gradationColors, sizeof params.gradationColors);
            if (st.opaque != 0)
                for (auto& c : params.gradationColors)
                    c[3] = 1.0f;
            params.gradationBlend = t->gradationBlend;
            params.gradationType = t->gradationType;
        }
        if (embossOn) {
            std::memcpy(params.embossLightVector, t->embossLightVector, sizeof params.embossLightVector);
            for (u32 i = 0; i < 4; ++i) {
                params.embossHighlightColor[i] = byteUnit(t->embossHighlightColor[i]);
                params.embossShadowColor[i] = byteUnit(t->embossShadowColor[i]);
            }
            params.embossHighlightBlend = t->embossHighlightBlend;
            params.embossShadowBlend = t->embossShadowBlend;
            params.embossDepth = std::min(t->embossDepth, 2u);
            params.embossGloss = std::min(t->embossGloss, 3u);
        }
        params.textureSize[0] = ctx.texelScale[0];
        params.textureSize[1] = ctx.texelScale[1];
        params.outlineOn = outlineOn ? 1 : 0;
        params.shadowOn = shadowOn ? 1 : 0;
        params.colorAdjustFactors[0] = colorAdjustFactors[0];
        params.colorAdjustFactors[1] = colorAdjustFactors[1];
        std::memcpy(params.colorAdjustColor, colorAdjustColor, sizeof params.colorAdjustColor);

        // Hands the page's quads written so far to one renderer and starts the next range.
        auto flush = [&] {
            const u64 vertexCount = static_cast<u64>(ctx.vertices - ctx.pageVertices);
            if (vertexCount == 0) return;
            TextGeometryRenderer* r = TextGeometryRenderer::create(params);
            if (r != nullptr) {
                r->ownViewport = 0;
                r->renderSwitches[0] = r->renderSwitches[1] = 0;
                r->renderState.colorMasks[0] = st.colorWriteMask;
                r->renderCode = textRenderCode(st.renderCode);
                // The render code is the page's blend mode; 16 composites premultiplied colour.
                r->renderState.blendMode = static_cast<u8>(r->renderCode);
                r->textureIds[0] = static_cast<u32>(faceId);
                r->textureIdCount = 1;
                if (ft->hasOutlineTexture()) {
                    const auto& plane = ft->getPlane(ks::text::font::FontTextureOutline);
                    r->textureIds[1] = static_cast<u32>(plane.ids[plane.current]);
                    r->textureIdCount = 2;
                }
                if (ft->hasShadowTexture()) {
                    const auto& plane = ft->getPlane(ks::text::font::FontTextureShadow);
                    r->textureIds[2] = static_cast<u32>(plane.ids[plane.current]);
                    r->textureIdCount = 3;
                } else if (shadowOn) {
                    r->textureIds[2] = static_cast<u32>(faceId);
                    r->textureIdCount = 3;
                }
                if (st.maskTexture != -1) {
                    r->textureIds[3] = static_cast<u32>(st.maskTexture);
                    r->textureIdCount = 4;
                }
                r->vertexData = ctx.pageVertices;
                r->vertexCount = static_cast<u32>(vertexCount);
                r->indexData = ctx.pageIndices;
                r->indexCount = static_cast<u32>(ctx.indices - ctx.pageIndices);
                r->setWorldMatrix(st.world);
                r->clipSpaceWorld = st.clipSpaceWorld;
                r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
                if (st.batchFlagSwitch != 0)
                    r->flags |= ks::gfx::GeometryRenderer::FlagNoDepth;
                else
                    r->flags &= ~ks::gfx::GeometryRenderer::FlagNoDepth;
                submit(r, static_cast<u32>(p));
            }
            ctx.pageVertices = ctx.vertices;
            ctx.pageIndices = ctx.indices;
        };

        const u32 lineCount = static_cast<u32>(t->lines.size());
        for (u32 li = 0; li < lineCount; ++li) {
            const TextLine& line = t->lines[reverseLines ? lineCount - 1 - li : li];
            ctx.line = &line;
            const u64 first = line.firstGlyph;
            const u64 count = std::min<u64>(line.glyphCount, n > first ? n - first : 0);
            for (u64 gi = 0; gi < count; ++gi) {
                const TextGlyph& g = t->glyphs[first + (reverseGlyphs ? count - 1 - gi : gi)];
                if (g.page != static_cast<u32>(p)) continue;
                emitGlyphQuad(ctx, g);
                if (ctx.vertices - ctx.pageVertices >= static_cast<i64>(4 * TextMaxPageGlyphs)) flush();
            }
        }
        flush();
    }
}

void TextRenderer::emitGlyphQuad(Context& c, const TextGlyph& g) {
    const TextDrawState& st = activeState();
    if (!(g.alpha > 0.0f) || (g.color >> 24) == 0 || (g.flags & (TextGlyphControl | TextGlyphNoImage)) != 0) return;
    if (st.classFilter == 2 && (g.flags & TextGlyphClass) != 0) return;
    if (st.classFilter == 1 && (g.flags & TextGlyphClass) == 0) return;
    if ((g.layerMask & st.layerMask) != 0) return;
    const TextLine* line = c.line;
    if (line == nullptr || text == nullptr) return;
    ks::text::font::FontAssetDatabase* assets = text->getFontProvider()->getAssets();
    ks::text::font::FontAsset* asset = assets != nullptr ? assets->get(g.font) : nullptr;
    if (asset == nullptr) return;
    u32 cell[2] = {0, 0};
    if (!asset->renderGlyph(cell, g.key, g.cell, true)) return;

    const f32 a = std::clamp(g.alpha, 0.0f, 1.0f);
    const f32 cx = static_cast<f32>(cell[0]), cy = static_cast<f32>(cell[1]);
    f32 tx0 = cx + g.texelX, ty0 = cy + g.texelY;
    f32 tx1 = tx0 + g.texelWidth, ty1 = ty0 + g.texelHeight;
    const f32 rect[4] = {tx0 * c.texelScale[0], ty0 * c.texelScale[1], tx1 * c.texelScale[0], ty1 * c.texelScale[1]};
    f32 x0 = g.x + g.offsetX + line->originX, x1 = x0 + g.width;
    f32 y0 = g.y + g.offsetY + line->originY, y1 = y0 + g.height;

    // Room for the shadow: the quad grows towards the offset, pixels per texel as the glyph has
    // them; an axis without texels keeps its extent.
    if (c.shadowOn != 0) {
        const f32 sx = text->shadowOffset[0], sy = text->shadowOffset[1];
        if (tx1 != tx0 && c.texelScale[0] != 0.0f) ExtendTowards(x0, x1, tx0, tx1, sx);
        if (ty1 != ty0 && c.texelScale[1] != 0.0f) ExtendTowards(y0, y1, ty0, ty1, sy);
    }
    ClipAxis(x0, x1, tx0, tx1, st.clip[0], st.clip[2]);
    ClipAxis(y0, y1, ty0, ty1, st.clip[1], st.clip[3]);
    if (!(x0 < x1 && y0 < y1)) return;

    const u16 b = static_cast<u16>(c.vertices - c.pageVertices);
    const u16 quad[6] = {b,
                         static_cast<u16>(b + 1),
                         static_cast<u16>(b + 2),
                         static_cast<u16>(b + 1),
                         static_cast<u16>(b + 3),
                         static_cast<u16>(b + 2)};
    std::memcpy(c.indices, quad, sizeof quad);
    c.indices += 6;

    f32 top = 0, base = 0;
    if ((g.flags & TextGlyphSlanted) != 0) {
        top = g.height * text->slant;
        base = text->slant * (g.y + g.height - g.baseline);
    }

    f32 s[2] = {0, 0}, tt[2] = {0, 0};
    if (c.gradationOn != 0) {
        const f32 margin = keyMargin(g.key);
        if (text->perGlyphVerticalGradation != 0) {
            const f32 origin = cy + g.texelY + margin, span = g.texelHeight - 2 * margin;
            tt[0] = span != 0 ? (ty0 - origin) / span : 0;
            tt[1] = span != 0 ? (ty1 - origin) / span : 0;
        } else {
            tt[0] = line->boxHeight != 0 ? (y0 - line->originY) / line->boxHeight : 0;
            tt[1] = line->boxHeight != 0 ? (y1 - line->originY) / line->boxHeight : 0;
        }
        if (text->perGlyphHorizontalGradation != 0) {
            const f32 origin = cx + g.texelX + margin, span = g.texelWidth - 2 * margin;
            s[0] = span != 0 ? (tx0 - origin) / span : 0;
            s[1] = span != 0 ? (tx1 - origin) / span : 0;
        } else {
            s[0] = line->boxWidth != 0 ? (x0 - line->originX) / line->boxWidth : 0;
            s[1] = line->boxWidth != 0 ? (x1 - line->originX) / line->boxWidth : 0;
        }
    }

    const u32 gr = g.color & 0xFF, gg = g.color >> 8 & 0xFF, gb = g.color >> 16 & 0xFF, ga = g.color >> 24;
    const u32 r = text->color[0] * gr / 255, gc = text->color[1] * gg / 255, bc = text->color[2] * gb / 255;
    const u32 alpha = st.opaque != 0 ? 255u : (text->color[3] * ga / 255) * static_cast<u32>(a * 255.0f) / 255;
    const u32 glyphColor = packBytes(r, gc, bc, alpha);
    const u32 vertexColor =
        packBytes(unitToByte(st.vertexColor[0]), unitToByte(st.vertexColor[1]), unitToByte(st.vertexColor[2]),
                  st.opaque != 0 ? 255u : unitToByte(st.vertexColor[3]));

    tx0 *= c.texelScale[0];
    tx1 *= c.texelScale[0];
    ty0 *= c.texelScale[1];
    ty1 *= c.texelScale[1];
    const f32 corners[4][6] = {{x0 + top - base, y0, tx0, ty0, s[0], tt[0]},
                               {x1 + top - base, y0, tx1, ty0, s[1], tt[0]},
                               {x0 - base, y1, tx0, ty1, s[0], tt[1]},
                               {x1 - base, y1, tx1, ty1, s[1], tt[1]}};
    const f32 tint = (g.flags & TextGlyphOverlaid) != 0 ? 0.0f : 1.0f;
    for (const auto& k : corners) {
        TextVertex& v = *c.vertices++;
        v.position[0] = k[0];
        v.position[1] = k[1];
        v.position[2] = 0.0f;
        v.color = glyphColor;
        v.vertexColor = vertexColor;
        std::memcpy(v.texelRect, rect, sizeof rect);
        v.texCoord[0] = k[2];
        v.texCoord[1] = k[3];
        v.gradation[0] = k[4];
        v.gradation[1] = k[5];
        v.weight = static_cast<f32>(g.weight) / 255.0f;
        v.tint = tint;
        v.spare[0] = v.spare[1] = 0.0f;
    }
}

} // namespace ks::text
