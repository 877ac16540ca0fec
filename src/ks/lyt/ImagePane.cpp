#include "ks/lyt/ImagePane.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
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

constexpr const char* kEffectFilters[ImagePane::EffectCount] = {"lyt_outline", "lyt_blur"};
// Widths and radii past this many texels are drawn at it.
constexpr f32 kMaxEffectTexels = 32.0f;
constexpr u32 kMaxEffectTarget = 2048;

std::atomic<bool> gEffectsNoted{false};

// A width or radius in texels, NaN and negatives as 0.
f32 effectTexels(f32 v) {
    return v > 0.0f ? std::min(v, kMaxEffectTexels) : 0.0f;
}

} // namespace

ImagePane::~ImagePane() {
    releaseUnits();
    releaseEffects();
}

u32 ImagePane::effectMargin(EffectKind kind, const u8* body) {
    const f32 v = effectTexels(ks::util::loadLEF32(body + (kind == Outline ? kOutlineValue : kBlurValue1)));
    return static_cast<u32>(std::ceil(v));
}

bool ImagePane::effectEnabled(EffectKind kind) const {
    return param != nullptr && param->getBody()[kind == Outline ? kOutlineEnabled : kBlurEnabled] != 0;
}

void ImagePane::createEffects() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    for (u32 k = 0; k < EffectCount; ++k) {
        Effect& e = effects[k];
        if (!effectEnabled(static_cast<EffectKind>(k)) || e.filter != nullptr || e.sprite != nullptr) continue;
        // Without the graphics system there is no filter group to build them from.
        if (gfx == nullptr) break;
        if (void* memory = getPool()->allocate(sizeof(ks::gfx::FilterDrawable), alignof(ks::gfx::FilterDrawable)))
            e.filter = ::new (memory) ks::gfx::FilterDrawable(kEffectFilters[k], getPool());
        e.sprite = new (std::nothrow) LytSprite();
        if (e.sprite != nullptr) e.sprite->addReference();
        e.state = 0;
        if ((e.filter == nullptr || !e.filter->isReady()) && !gEffectsNoted.exchange(true))
            nn::diag::LogVerbose(
                1, "lyt: image pane \"%s\" asks for the %s filter, which is not loaded; it draws without it",
                param->getData().name, kEffectFilters[k]);
    }
}

void ImagePane::releaseEffects() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    for (Effect& e : effects) {
        if (e.targetTextureId != -1 && gfx != nullptr && gfx->getTextureDb() != nullptr)
            ks::gfx::releaseTextureInstanceIn(*gfx->getTextureDb(), e.targetTextureId, 1);
        if (e.filter != nullptr) {
            e.filter->~FilterDrawable();
            getPool()->free(e.filter);
        }
        if (e.sprite != nullptr) e.sprite->releaseReference();
        e = Effect{};
    }
}

void ImagePane::restartEffects() {
    for (u32 k = 0; k < EffectCount; ++k)
        if (effectEnabled(static_cast<EffectKind>(k)))
            std::atomic_ref<u32>(effects[k].state).store(0, std::memory_order_release);
}

bool ImagePane::prepareEffectTarget(Effect& e, const u32 size[2], const char* name) {
    if (e.target != nullptr && size[0] == e.targetSize[0] && size[1] == e.targetSize[1]) return true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || gfx->getTextureDb() == nullptr) return false;
    // The GPU may still sample the old target this frame.
    if (e.targetTextureId != -1) ks::gfx::releaseTextureInstanceIn(*gfx->getTextureDb(), e.targetTextureId, 1);
    e.target = nullptr;
    e.targetTextureId = -1;
    e.targetSize[0] = e.targetSize[1] = 0;
    std::atomic_ref<u32>(e.state).store(0, std::memory_order_release);
    ks::gfx::RenderTextureDesc d;
    d.width = static_cast<u16>(size[0]);
    d.height = static_cast<u16>(size[1]);
    d.name = name;
    d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (!made.ok) return false;
    const u32 id = made.id;
    auto* texture =
        static_cast<ks::gfx::RenderTexture*>(gfx->getTextureDb()->getTextureInstance(static_cast<i32>(id)).texture);
    e.target = texture;
    e.targetTextureId = static_cast<i32>(id);
    e.targetSize[0] = size[0];
    e.targetSize[1] = size[1];
    return true;
}

void ImagePane::drawEffect(EffectKind kind, const DrawContext& context) {
    Effect& e = effects[kind];
    if (!effectEnabled(kind) || e.filter == nullptr || !e.filter->isReady() || e.sprite == nullptr) return;
    if (context.screen == -1 || context.layer >= ks::gfx::Layer::Count) return;
    const LytSprite& image = *unit->getSprite();
    ks::gfx::Texture* source = ks::gfx::resolveTextureInstance(static_cast<u32>(image.textureId));
    if (source == nullptr || source->getWidth() == 0 || source->getHeight() == 0) return;
    const u8* body = param->getBody();
    const f32 texels = effectTexels(ks::util::loadLEF32(body + (kind == Outline ? kOutlineValue : kBlurValue1)));
    const f32 margin = static_cast<f32>(effectMargin(kind, body));
    // The image's part of its texture, in texture coordinates and in texels.
    const f32 region[4] = {std::min(image.texRect[0], image.texRect[2]), std::min(image.texRect[1], image.texRect[3]),
                           std::max(image.texRect[0], image.texRect[2]), std::max(image.texRect[1], image.texRect[3])};
    const f32 texSize[2] = {static_cast<f32>(source->getWidth()), static_cast<f32>(source->getHeight())};
    f32 regionTexels[2];
    u32 size[2];
    for (u32 i = 0; i < 2; ++i) {
        regionTexels[i] = (region[2 + i] - region[i]) * texSize[i];
        const f32 v = std::round(regionTexels[i] + 2.0f * margin);
        if (!(regionTexels[i] >= 1.0f) || !(v <= static_cast<f32>(kMaxEffectTarget))) return;
        size[i] = static_cast<u32>(v);
    }
    if (!prepareEffectTarget(e, size, kEffectFilters[kind])) return;
    // Filed again each frame until a frame has drawn it (frames may be left undrawn).
    if (std::atomic_ref<u32>(e.state).load(std::memory_order_acquire) == 0) {
        LytFilterRenderer* r = LytFilterRenderer::create();
        if (r == nullptr) return;
        r->saveView = 1;
        r->drawnWord = &e.state;
        effectSource = image.textureId;
        LytFilterRenderer::UniformValue color{e.filter, "vEffectColor", 1, {}};
        std::memcpy(color.value, body + (kind == Outline ? kOutlineColor : kBlurColor), 16);
        LytFilterRenderer::UniformValue area{e.filter, "vEffectRegion", 1, {}};
        std::memcpy(area.value, region, sizeof region);
        // The target's whole area, margin included: the filter's viewport is the whole target.
        LytFilterRenderer::UniformValue cover{e.filter, "vEffectArea", 1, {}};
        const f32 areaUv[4] = {region[0] - margin / texSize[0], region[1] - margin / texSize[1],
                               region[2] + margin / texSize[0], region[3] + margin / texSize[1]};
        std::memcpy(cover.value, areaUv, sizeof areaUv);
        LytFilterRenderer::UniformValue values{e.filter, "vEffectParam", 1, {}};
        const f32 density = kind == Blur ? std::max(ks::util::loadLEF32(body + kBlurValue2), 0.0f) : 0.0f;
        const f32 v[4] = {1.0f / texSize[0], 1.0f / texSize[1], texels, std::isfinite(density) ? density : 0.0f};
        std::memcpy(values.value, v, sizeof v);
        r->addUniform(color);
        r->addUniform(area);
        r->addUniform(cover);
        r->addUniform(values);
        r->addTexture({e.filter, 0, &effectSource});
        LytFilterRenderer::PassRecord pass{
            e.filter, e.target, {0, 0, static_cast<i32>(size[0]), static_cast<i32>(size[1])}, {0, 0, 0, 0}};
        r->addPass(pass);
        ks::gfx::submitDrawingBatch(r, {static_cast<u8>(context.layer), context.subLayer},
                                    ks::gfx::makeScreenId(context.screen));
        ++context.batchCount;
    }
    // The target's sprite covers the image and its margin, the blurred copy moved by its offset
    // (in texture coordinates of the image).
    LytSprite& s = *e.sprite;
    s.flags = image.flags;
    s.rotation = image.rotation;
    s.depth = image.depth;
    s.useCornerPositions = 0;
    s.uvOffset[0] = s.uvOffset[1] = 0.0f;
    for (u32 i = 0; i < 2; ++i) {
        const f32 perTexel = image.size[i] / regionTexels[i];
        s.pivot[i] = image.pivot[i];
        s.size[i] = image.size[i] + 2.0f * margin * perTexel;
        s.offset[i] = image.offset[i] - margin * perTexel;
        if (kind == Blur) {
            const f32 shift = ks::util::loadLEF32(body + kBlurOffset + 4 * i);
            if (std::isfinite(shift)) s.offset[i] += shift * image.size[i];
        }
    }
    s.texRect[0] = s.texRect[1] = 0.0f;
    s.texRect[2] = s.texRect[3] = 1.0f;
    for (auto& c : s.cornerColors)
        c[0] = c[1] = c[2] = c[3] = 1.0f;
    s.textureId = e.targetTextureId;
    s.secondTextureId = -1;
    s.dirty = 1;
    LytRenderer* r = submitLytDrawable(s, false, *this, context);
    if (r != nullptr && kind == Blur && body[kBlurMode] != 0) r->renderState.blendMode = body[kBlurMode];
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
    createEffects();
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
    // Behind the image: the blurred copy, then the outline.
    drawEffect(Blur, context);
    drawEffect(Outline, context);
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
                // The copied switches may ask for effects this pane has not made yet; the ones
                // it has are drawn again (a batch of this frame may still use their filters).
                createEffects();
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
