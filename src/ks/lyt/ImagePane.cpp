#include "ks/lyt/ImagePane.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/LytWorkSet.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {

// Body offsets of the effect values and switches.
constexpr u32 kOutlineColor = 1668 - kCommonRecordSize;
constexpr u32 kOutlineValue = 1692 - kCommonRecordSize;
constexpr u32 kOutlineEnabled = 1696 - kCommonRecordSize;
constexpr u32 kBlurColor = 1700 - kCommonRecordSize;
constexpr u32 kBlurOffset = 1716 - kCommonRecordSize;
constexpr u32 kBlurValue1 = 1728 - kCommonRecordSize;
constexpr u32 kBlurValue2 = 1732 - kCommonRecordSize;
constexpr u32 kBlurEnabled = 1737 - kCommonRecordSize;
constexpr u32 kBlurMode = 1738 - kCommonRecordSize;

constexpr const char* kEffectTargets[ImagePane::EffectCount] = {"lyt_outline", "lyt_blur"};
constexpr const char* kCompositeGroup = "lyt_image_composit";
constexpr const char* kAlphaDrawGroup = "lyt_alpha_draw";
// Widths and strengths past this are drawn at it: the chains pad by 16 pixels a unit.
constexpr f32 kMaxEffectValue = 32.0f;
constexpr f32 kOutlineEdge = 0.1f;
constexpr f32 kOutlineMode = 16.0f;

std::atomic<bool> gEffectsNoted{false};

// A width or strength, NaN and negatives as 0.
f32 effectValue(f32 v) {
    return v > 0.0f ? std::min(v, kMaxEffectValue) : 0.0f;
}

ks::gfx::ShaderInstance* makeInstance(ks::memory::MemoryPool* pool, const char* group) {
    auto* instance = new (pool, 16u) ks::gfx::ShaderInstance(pool);
    if (instance == nullptr) return nullptr;
    instance->addReference();
    for (u32 stage : {ks::gfx::ShaderInstance::StageVertex, ks::gfx::ShaderInstance::StageFragment})
        instance->setupFromDb(stage, group, true, Sys::ShaderPack);
    return instance;
}

void dropInstance(ks::gfx::ShaderInstance*& instance) {
    if (instance != nullptr) instance->releaseReference();
    instance = nullptr;
}

// An effect's target put back with its composite program and this frame's two uniform values.
class ImageCompositeRenderer final : public LytSpriteRenderer {
public:
    static ImageCompositeRenderer* create() {
        ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
        void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ImageCompositeRenderer), 16) : nullptr;
        return m != nullptr ? ::new (m) ImageCompositeRenderer() : nullptr;
    }

    bool draw(ks::gfx::DrawContext& ctx) override {
        if (!LytSpriteRenderer::draw(ctx)) return false;
        bindValues(true);
        return true;
    }
    void execute(ks::gfx::DrawContext& ctx) override {
        LytSpriteRenderer::execute(ctx);
        // Other images share the program: nothing of this frame stays bound to it.
        bindValues(false);
    }
    KS_GFX_BATCH_TYPE_ID

    // vMaskTextureRatio, then the edge or density and the mode.
    f32 values[8] = {};

private:
    void bindValues(bool on) {
        ks::gfx::Shader* fs = shaderInstance != nullptr
                                  ? shaderInstance->getProgram(ks::gfx::ShaderInstance::StageFragment,
                                                               ks::gfx::GeometryRenderer::VariantTextured)
                                  : nullptr;
        if (fs == nullptr) return;
        if (ks::gfx::ShaderSymbol* r = fs->findSymbol("vMaskTextureRatio")) r->source = on ? values : nullptr;
        if (ks::gfx::ShaderSymbol* p = fs->findSymbol("vCompositParam")) p->source = on ? values + 4 : nullptr;
    }
};

} // namespace

ImagePane::~ImagePane() {
    releaseUnits();
    releaseEffects();
}

u32 ImagePane::effectTargetSide(f32 texels) {
    if (!(texels >= 1.0f)) return 0;
    // The margin goes on as 32 twice, as the target's description adds it.
    const f32 side = texels * 0.5f + 32.0f + 32.0f;
    return side < 16384.0f ? static_cast<u32>(side) : 0;
}

bool ImagePane::effectEnabled(EffectKind kind) const {
    return param != nullptr && param->getBody()[kind == Outline ? kOutlineEnabled : kBlurEnabled] != 0;
}

bool ImagePane::imageTexels(f32 out[2]) const {
    if (unit == nullptr || unit->getSprite() == nullptr) return false;
    const LytSprite& image = *unit->getSprite();
    if (image.textureId == -1) return false;
    ks::gfx::Texture* source = ks::gfx::resolveTextureInstance(static_cast<u32>(image.textureId));
    if (source == nullptr || source->getWidth() == 0 || source->getHeight() == 0) return false;
    out[0] = std::fabs(image.texRect[2] - image.texRect[0]) * static_cast<f32>(source->getWidth());
    out[1] = std::fabs(image.texRect[3] - image.texRect[1]) * static_cast<f32>(source->getHeight());
    return true;
}

void ImagePane::releaseEffects() {
    for (Effect& e : effects) {
        e.target.release();
        dropInstance(e.composite);
        if (e.sprite != nullptr) e.sprite->releaseReference();
        e.sprite = nullptr;
        e.state = e.drawn = 0;
    }
    dropInstance(alphaDraw);
    if (workSprite != nullptr) workSprite->releaseReference();
    workSprite = nullptr;
    cachedTexels[0] = cachedTexels[1] = 0.0f;
}

void ImagePane::restartEffects() {
    for (Effect& e : effects)
        if (e.state != 0) {
            // What an earlier chain drew is no longer what the effect shows.
            std::atomic_ref<u32>(e.drawn).store(0, std::memory_order_release);
            e.state = 1;
        }
}

void ImagePane::updateEffects() {
    if (!effectEnabled(Outline) && !effectEnabled(Blur)) return;
    f32 texels[2];
    if (!imageTexels(texels)) return;
    // Without the graphics system's work set there is nothing to spread them with.
    if (ks::gfx::Gfx::getInstance() == nullptr || LytWorkSet::getCurrent() == nullptr) return;
    const u8* body = param->getBody();
    // Another size of image makes both targets again.
    if (texels[0] != cachedTexels[0] || texels[1] != cachedTexels[1]) {
        for (Effect& e : effects)
            e.state = 0;
        cachedTexels[0] = texels[0];
        cachedTexels[1] = texels[1];
    }
    if (alphaDraw == nullptr) alphaDraw = makeInstance(getPool(), kAlphaDrawGroup);
    if (workSprite == nullptr && (workSprite = new (std::nothrow) LytSprite()) != nullptr) workSprite->addReference();
    for (u32 k = 0; k < EffectCount; ++k) {
        Effect& e = effects[k];
        if (!effectEnabled(static_cast<EffectKind>(k)) || e.state != 0) continue;
        RenderTargetDesc d;
        d.width = static_cast<u16>(effectTargetSide(texels[0]));
        d.height = static_cast<u16>(effectTargetSide(texels[1]));
        d.format = LytWorkSet::TargetFormat;
        d.name = kEffectTargets[k];
        if (d.width == 0 || d.height == 0) continue;
        const TextureInstanceRef::Made made = createLayoutRenderTarget(d);
        if (!made.ok) continue;
        e.target.assign(made);
        std::atomic_ref<u32>(e.drawn).store(0, std::memory_order_release);
        e.state = 1;
        if (e.composite == nullptr) e.composite = makeInstance(getPool(), kCompositeGroup);
        if (e.sprite == nullptr && (e.sprite = new (std::nothrow) LytSprite()) != nullptr) e.sprite->addReference();
    }
    const f32 outline[2] = {effectValue(ks::util::loadLEF32(body + kOutlineValue)), 0.0f};
    const f32 blur[2] = {effectValue(ks::util::loadLEF32(body + kBlurValue1)), ks::util::loadLEF32(body + kBlurValue2)};
    if (std::memcmp(outline, cachedOutline, sizeof outline) != 0 || std::memcmp(blur, cachedBlur, sizeof blur) != 0) {
        restartEffects();
        std::memcpy(cachedOutline, outline, sizeof outline);
        std::memcpy(cachedBlur, blur, sizeof blur);
    }
}

void ImagePane::updateColor(const UpdateContext& context) {
    if (unit != nullptr && unit->getSprite() != nullptr) {
        refreshSprite();
        updateEffects();
    }
    PaneBase::updateColor(context);
}

void ImagePane::drawEffects(const DrawContext& context) {
    if (context.screen == -1 || context.layer >= ks::gfx::Layer::Count) return;
    const bool outlineOn = effectEnabled(Outline) && effects[Outline].state != 0;
    const bool blurOn = effectEnabled(Blur) && effects[Blur].state != 0;
    f32 texels[2];
    if ((!outlineOn && !blurOn) || !imageTexels(texels)) return;
    for (Effect& e : effects)
        if (e.state == 1 && std::atomic_ref<u32>(e.drawn).load(std::memory_order_acquire) != 0) e.state = 2;
    const bool outlineDue = outlineOn && effects[Outline].state == 1;
    const bool blurDue = blurOn && effects[Blur].state == 1;
    LytWorkSet* set = LytWorkSet::getCurrent();
    if ((outlineDue || blurDue) && set != nullptr && set->ensurePasses() && workSprite != nullptr &&
        alphaDraw != nullptr) {
        const ks::gfx::LayerPosition at{static_cast<u8>(context.layer), context.subLayer};
        const ks::gfx::ScreenId screen = ks::gfx::makeScreenId(context.screen);
        Effect& outline = effects[Outline];
        Effect& blur = effects[Blur];
        ks::gfx::Surface* const cleared[2] = {outlineDue ? dynamic_cast<ks::gfx::Surface*>(outline.target.texture)
                                                         : nullptr,
                                              blurDue ? dynamic_cast<ks::gfx::Surface*>(blur.target.texture) : nullptr};
        u32 size[2];
        beginWorkPass(*set, at, screen, cleared, size);
        // The image's coverage in the middle of the work target, at its texture's size.
        const LytSprite& image = *unit->getSprite();
        const f32 rect[4] = {size[0] * 0.5f - texels[0] * 0.5f, size[1] * 0.5f - texels[1] * 0.5f,
                             size[0] * 0.5f + texels[0] * 0.5f, size[1] * 0.5f + texels[1] * 0.5f};
        LytSprite& w = *workSprite;
        w.pivot[0] = w.pivot[1] = 0.0f;
        w.rotation = w.depth = 0.0f;
        w.uvOffset[0] = w.uvOffset[1] = 0.0f;
        w.useCornerPositions = 0;
        w.secondTextureId = -1;
        w.dirty = 1;
        w.flags = (image.flags & (LytDrawable::FlagMirrorU | LytDrawable::FlagMirrorV | LytDrawable::FlagQuarterTurn)) |
                  LytDrawable::FlagDrawTransparent;
        w.offset[0] = rect[0];
        w.offset[1] = rect[1];
        w.size[0] = texels[0];
        w.size[1] = texels[1];
        std::memcpy(w.texRect, image.texRect, sizeof w.texRect);
        w.textureId = image.textureId;
        if (LytSpriteRenderer* r = LytSpriteRenderer::create()) {
            r->attach(&w);
            r->shaderInstance = alphaDraw;
            r->renderState.blendMode = ks::gfx::kBlendModeOpaque;
            r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
            ks::gfx::submitDrawingBatch(r, at, screen);
        }
        const u8* body = param->getBody();
        f32 padded[4] = {rect[0], rect[1], rect[2], rect[3]};
        auto centred = [](const ks::gfx::Texture* t, const f32 box[4], f32 out[4]) {
            const f32 cx = t->getWidth() * 0.5f, cy = t->getHeight() * 0.5f;
            const f32 hx = (box[2] - box[0]) * 0.25f, hy = (box[3] - box[1]) * 0.25f;
            out[0] = cx - hx;
            out[1] = cy - hy;
            out[2] = cx + hx;
            out[3] = cy + hy;
        };
        if (outlineOn) {
            const f32 strength = effectValue(ks::util::loadLEF32(body + kOutlineValue)) + 0.01f;
            const f32 pad = 16.0f * std::ceil(strength);
            padded[0] -= pad;
            padded[1] -= pad;
            padded[2] += pad;
            padded[3] += pad;
            if (outlineDue) {
                f32 dest[4];
                centred(outline.target.texture, padded, dest);
                std::atomic_ref<u32>(outline.drawn).store(0, std::memory_order_release);
                submitOutlineChain(*set, at, screen, cleared[0], padded, dest, strength, &outline.drawn);
            }
        }
        if (blurDue) {
            const f32 strength = 2.0f * effectValue(ks::util::loadLEF32(body + kBlurValue1));
            const f32 pad = 16.0f * std::ceil(strength);
            const f32 box[4] = {padded[0] - pad, padded[1] - pad, padded[2] + pad, padded[3] + pad};
            f32 dest[4];
            centred(blur.target.texture, box, dest);
            std::atomic_ref<u32>(blur.drawn).store(0, std::memory_order_release);
            submitBlurChain(*set, at, screen, cleared[1], outlineOn, &outline.target.id, box, dest, strength,
                            &blur.drawn);
        }
        submitReturnToTarget(parent, context.pass, at, screen);
        ++context.batchCount;
    } else if ((outlineDue || blurDue) && !gEffectsNoted.exchange(true)) {
        nn::diag::LogVerbose(1, "lyt: image pane \"%s\" has effects but no layout work set to draw them with",
                             param->getData().name);
    }
    // Behind the image: the blurred copy, then the outline.
    if (blurOn) drawComposite(Blur, texels, context);
    if (outlineOn) drawComposite(Outline, texels, context);
}

void ImagePane::drawComposite(EffectKind kind, const f32 texels[2], const DrawContext& context) {
    Effect& e = effects[kind];
    const ks::gfx::Texture* target = e.target.texture;
    if (e.sprite == nullptr || e.composite == nullptr || target == nullptr) return;
    const LytSprite& image = *unit->getSprite();
    const u8* body = param->getBody();
    const f32 targetSize[2] = {static_cast<f32>(target->getWidth()), static_cast<f32>(target->getHeight())};
    // The half-size target shown at twice its size, centred on the image.
    LytSprite& s = *e.sprite;
    s.flags = image.flags & ~(LytDrawable::FlagMirrorU | LytDrawable::FlagMirrorV | LytDrawable::FlagQuarterTurn);
    s.rotation = image.rotation;
    s.depth = image.depth;
    s.useCornerPositions = 0;
    s.uvOffset[0] = s.uvOffset[1] = 0.0f;
    for (u32 i = 0; i < 2; ++i) {
        s.size[i] = 2.0f * targetSize[i] * (image.size[i] / texels[i]);
        s.pivot[i] = image.pivot[i];
        s.offset[i] = image.offset[i] + image.size[i] * 0.5f - s.size[i] * 0.5f;
        if (kind == Blur) {
            const f32 shift = ks::util::loadLEF32(body + kBlurOffset + 4 * i);
            if (std::isfinite(shift)) s.offset[i] += shift * image.size[i];
        }
    }
    s.texRect[0] = s.texRect[1] = 0.0f;
    s.texRect[2] = s.texRect[3] = 1.0f;
    f32 color[4];
    std::memcpy(color, body + (kind == Outline ? kOutlineColor : kBlurColor), sizeof color);
    for (auto& c : s.cornerColors)
        std::memcpy(c, color, sizeof color);
    s.textureId = e.target.id;
    s.secondTextureId = -1;
    s.dirty = 1;
    ImageCompositeRenderer* r = ImageCompositeRenderer::create();
    if (r != nullptr) {
        r->shaderInstance = e.composite;
        r->values[0] = 2.0f * targetSize[0] / texels[0];
        r->values[1] = 2.0f * targetSize[1] / texels[1];
        if (kind == Outline) {
            r->values[4] = kOutlineEdge;
            r->values[5] = kOutlineMode;
        } else {
            const f32 ratio = ks::util::loadLEF32(body + kBlurValue2);
            r->values[4] = std::isfinite(ratio) ? 1.0f - std::clamp(ratio, 0.0f, 1.0f) : 1.0f;
            r->values[5] = static_cast<f32>(body[kBlurMode]);
        }
    }
    if (submitLytRenderer(r, s, *this, context) == nullptr) return;
    // The effect's own colour; only the pane's alpha fades it.
    r->renderState.modifierColor[0] = r->renderState.modifierColor[1] = r->renderState.modifierColor[2] = 1.0f;
    if (kind == Blur && body[kBlurMode] != 0) r->renderState.blendMode = body[kBlurMode];
}

void ImagePane::releaseUnits() {
    TextureUnit::release(unit);
    TextureUnit::release(alternateUnit);
    unit = alternateUnit = nullptr;
}

void ImagePane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseUnits();
    u8* body = block->getBody();
    RootParam* root = block->getRoot();
    unit = TextureUnit::create();
    if (unit != nullptr) unit->setup(body + kImageBlockOffset, block, root);
    // The alternate texture is set at run time; a unit only when its block names one.
    if (readTextureUnitBlock(body + kImageAlternateOffset).texture.index >= 0) {
        alternateUnit = TextureUnit::create();
        if (alternateUnit != nullptr) alternateUnit->setup(body + kImageAlternateOffset, block, root);
    }
    releaseEffects();
    createChildren(block);
}

void ImagePane::finalize() {
    textureOverride = 0;
    secondOverride = -1;
    releaseUnits();
    releaseEffects();
    PaneBase::finalize();
}

void ImagePane::refreshSprite() {
    if (unit == nullptr) return;
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    unit->update(param->currentSize, origin);
    if (LytSprite* s = unit->getSprite())
        s->secondTextureId = (textureOverride & 2) != 0 ? secondOverride
                             : alternateUnit != nullptr ? alternateUnit->getTextureId()
                                                        : -1;
}

void ImagePane::calcSelf(UpdateContext&) {
    if (unit != nullptr && unit->getSprite() != nullptr) refreshSprite();
}

void ImagePane::drawSelf(const DrawContext& context) {
    if (unit == nullptr || unit->getSprite() == nullptr || unit->getTextureId() == -1) return;
    refreshSprite();
    drawEffects(context);
    submitLytDrawable(*unit->getSprite(), false, *this, context);
}

void ImagePane::setUvRect(const f32 leftTop[2], const f32 rightBottom[2]) {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->uvRect[0] = leftTop[0];
    unit->uvRect[1] = leftTop[1];
    unit->uvRect[2] = rightBottom[0];
    unit->uvRect[3] = rightBottom[1];
    restartEffects();
}

void ImagePane::setTextureOverride(i32 instance) {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->setTexture(instance, 0);
    textureOverride |= 1;
    restartEffects();
}

void ImagePane::resetTextureOverride() {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->applyTexture(0);
    textureOverride = 0;
    secondOverride = -1;
    restartEffects();
}

bool ImagePane::setTextureSlot(i32 instance, u32 slot) {
    if (unit == nullptr || unit->getSprite() == nullptr || slot > 1) return false;
    if (slot == 0) {
        unit->setTexture(instance, 0);
        textureOverride |= 1;
        restartEffects();
    } else {
        unit->setTexture(instance, 1);
        secondOverride = instance;
        textureOverride |= 2;
    }
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    unit->fitSprite(param->currentSize, origin);
    return true;
}

bool ImagePane::setVertexColors(const f32 colors[4][4]) {
    if (unit == nullptr) return false;
    std::memcpy(unit->colors, colors, sizeof unit->colors);
    return true;
}

bool ImagePane::getVertexColors(f32 out[4][4]) const {
    if (unit == nullptr) return false;
    std::memcpy(out, unit->colors, sizeof unit->colors);
    return true;
}

void ImagePane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Image) && &source != this) {
        const auto& src = static_cast<const ImagePane&>(source);
        copyTextureUnitBlock(param->getBody() + kImageBlockOffset, src.param->getBody() + kImageBlockOffset);
        // The effect values and switches after the two blocks.
        std::memcpy(param->getBody() + 1668 - kCommonRecordSize, src.param->getBody() + 1668 - kCommonRecordSize,
                    1739 - 1668);
        if (unit != nullptr && src.unit != nullptr) {
            unit->unitFlags[0] = src.unit->unitFlags[0];
            unit->unitFlags[1] = src.unit->unitFlags[1];
            if ((copyFlags & 0x40) != 0) {
                resetTextureOverride();
                if (src.unit->getTextureId() != unit->getTextureId()) {
                    unit->texture = src.unit->texture;
                    unit->setTexture(src.unit->getTextureId(), 0);
                }
                // The copied switches and values are taken up by the next colour update; the
                // effects made already are drawn again from the new texture.
                restartEffects();
            }
            if ((copyFlags & 0x80) != 0) {
                std::memcpy(unit->colors, src.unit->colors, sizeof unit->colors);
                std::memcpy(unit->uvRect, src.unit->uvRect, sizeof unit->uvRect);
                std::memcpy(unit->subRect, src.unit->subRect, sizeof unit->subRect);
            }
        }
    }
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
