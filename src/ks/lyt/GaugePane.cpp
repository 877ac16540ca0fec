#include "ks/lyt/GaugePane.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::storeLE32;
namespace R = GaugeRecord;

namespace {

std::atomic<u8> gaugeCounter{1};

// Engine stencil codes.
constexpr u8 kCompareAlways = 1, kCompareEqual = 2;
constexpr u8 kOpKeep = 0, kOpZero = 1, kOpReplace = 2;

void setStencil(ks::gfx::RenderState& s, u8 function, u8 reference, u8 fail, u8 depthFail, u8 pass) {
    s.stencilTest = 1;
    s.stencilFunc = function;
    s.stencilRef = reference;
    s.stencilMask = 0xFF;
    s.stencilOpFail = fail;
    s.stencilOpDepthFail = depthFail;
    s.stencilOpPass = pass;
}

} // namespace

u8 nextGaugeStencilRef() {
    u8 current = gaugeCounter.load(std::memory_order_relaxed);
    u8 next;
    do {
        if (current == 0 || current == 255) current = 1;
        next = current >= 254 ? 1 : static_cast<u8>(current + 1);
    } while (!gaugeCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return current;
}

f32 GaugeParam::getScrollSpeed(u32 axis) const {
    return ks::util::loadLEF32(at(R::ScrollSpeed + 4 * (axis & 1)));
}

void GaugeParam::setScrollSpeed(u32 axis, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeLE32(at(R::ScrollSpeed + 4 * (axis & 1)), bits);
}

void GaugeParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    if (&source == this) return;
    u8 own[BodySize];
    std::memcpy(own, recordBody, BodySize);
    PaneParamBase::copyFrom(source, flags, channelMask);
    std::memcpy(recordBody, own, BodySize);
    if (source.getType() != PaneType::Gauge) return;
    const auto& s = static_cast<const GaugeParam&>(source);
    copySliceUnitBlock(at(R::FrameUnit), s.at(R::FrameUnit));
    copySliceUnitBlock(at(R::OverlayUnit), s.at(R::OverlayUnit));
    copyTextureUnitBlock(at(R::BarUnit), s.at(R::BarUnit));
    copyTextureUnitBlock(at(R::FillUnit), s.at(R::FillUnit));
    std::memcpy(at(R::ScrollSpeed), s.at(R::ScrollSpeed), 9);
    copyCommonRecord(*data, *s.data, static_cast<i32>(flags));
}

bool GaugeParam::bodyDiffers(const u8* other) const {
    auto o = [other](u32 offset) { return other + (offset - kCommonRecordSize); };
    if (!sliceUnitBlocksEqual(at(R::FrameUnit), o(R::FrameUnit))) return true;
    if (!sliceUnitBlocksEqual(at(R::OverlayUnit), o(R::OverlayUnit))) return true;
    if (!textureUnitBlocksEqual(at(R::BarUnit), o(R::BarUnit))) return true;
    if (!textureUnitBlocksEqual(at(R::FillUnit), o(R::FillUnit))) return true;
    for (u32 i = 0; i < 2; ++i)
        if (!sameStoredF32(at(R::ScrollSpeed) + 4 * i, o(R::ScrollSpeed) + 4 * i)) return true;
    return *at(R::BarNeedsTexture) != *o(R::BarNeedsTexture);
}

bool GaugeParam::differs(const PaneParamBase& other) const {
    if (other.getType() != PaneType::Gauge) return true;
    return PaneParamBase::differs(other);
}

bool GaugeParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    for (u32 block : {R::FrameUnit, R::OverlayUnit, R::BarUnit, R::FillUnit})
        if (static_cast<i32>(loadLE32(at(block))) == ref.kind && static_cast<i32>(loadLE32(at(block) + 4)) == ref.index)
            return true;
    return false;
}

bool findAnimationEntryByKey(const PaneAnimState& state, i32 key) {
    return state.findByKey(key) != nullptr;
}

GaugePane::~GaugePane() {
    releaseUnits();
}

void GaugePane::releaseUnits() {
    TextureUnit::release(fillUnit);
    TextureUnit::release(barUnit);
    fillUnit = barUnit = nullptr;
    SliceUnit::release(frameUnit);
    SliceUnit::release(overlayUnit);
    frameUnit = overlayUnit = nullptr;
}

void GaugePane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseUnits();
    gaugeParam = block->getType() == PaneType::Gauge ? static_cast<GaugeParam*>(block) : nullptr;
    if (gaugeParam != nullptr) {
        RootParam* root = block->getRoot();
        frameUnit = SliceUnit::create();
        if (frameUnit != nullptr) frameUnit->setup(gaugeParam->at(R::FrameUnit), block, root);
        overlayUnit = SliceUnit::create();
        if (overlayUnit != nullptr) overlayUnit->setup(gaugeParam->at(R::OverlayUnit), block, root);
        barUnit = TextureUnit::create();
        if (barUnit != nullptr) barUnit->setup(gaugeParam->at(R::BarUnit), block, root);
        fillUnit = TextureUnit::create();
        if (fillUnit != nullptr) fillUnit->setup(gaugeParam->at(R::FillUnit), block, root);
        scrollSpeed[0] = gaugeParam->getScrollSpeed(0);
        scrollSpeed[1] = gaugeParam->getScrollSpeed(1);
        paramWords[0] = block->getData().userTags[0];
        paramWords[1] = block->getData().userTags[1];
    }
    if (block->getChildCount() != 0 && block->getData().excluded == 0) createChildren(block);
}

void GaugePane::finalize() {
    releaseUnits();
    PaneBase::finalize();
}

f32 GaugePane::wrapOffset(f32 x) {
    if (!std::isfinite(x)) return 0.0f;
    if (x >= 0.0f && x <= 1.0f) return x;
    const f32 w = x - std::floor(x);
    // A whole number reached from above lands on 1, as stepping down by ones would.
    return w == 0.0f && x > 1.0f ? 1.0f : w;
}

void GaugePane::calcSelf(UpdateContext& context) {
    if (gaugeParam == nullptr) return;
    const PaneParamData& d = param->getData();
    const u32 origin[2] = {d.originX, d.originY};
    const f32 w = param->currentSize[0], h = param->currentSize[1];
    if (frameUnit != nullptr) frameUnit->syncSprite(param->currentSize, origin);
    if (barUnit != nullptr) {
        const f32 bar[2] = {w * percent / 100.0f, h};
        barUnit->update(bar, origin);
    }
    if (fillUnit != nullptr) {
        fillUnit->update(param->currentSize, origin);
        LytSprite* fill = fillUnit->getSprite();
        bool held = false;
        for (u32 i = 0; i < animState.getCount() && !held; ++i)
            held = (animState.getEntry(i)->flags & PaneAnimEntry::FlagHoldsGaugeFill) != 0;
        if (!held) {
            if (std::fabs(scrollSpeed[0]) < MinimumSpeed && std::fabs(scrollSpeed[1]) < MinimumSpeed) {
                scrollOffset[0] = scrollOffset[1] = 0.0f;
            } else {
                for (u32 a = 0; a < 2; ++a)
                    scrollOffset[a] = wrapOffset(scrollOffset[a] + scrollSpeed[a] * context.step);
            }
            if (fill != nullptr && (fill->uvOffset[0] != scrollOffset[0] || fill->uvOffset[1] != scrollOffset[1])) {
                fill->uvOffset[0] = scrollOffset[0];
                fill->uvOffset[1] = scrollOffset[1];
                fill->dirty = 1;
            }
        }
    }
    if (overlayUnit != nullptr) overlayUnit->syncSprite(param->currentSize, origin);
    ++context.counter;
}

bool GaugePane::drawsBar() const {
    if (barUnit == nullptr || barUnit->getSprite() == nullptr) return false;
    return gaugeParam == nullptr || !gaugeParam->barNeedsTexture() || barUnit->textureId != -1;
}

void GaugePane::drawSelf(const DrawContext& context) {
    if (gaugeParam == nullptr) return;
    // The bar, the fill and the overlay follow the layout transform, the frame the draw one.
    auto layoutTransform = [this, &context](LytRenderer* r) {
        if (r == nullptr) return r;
        r->translation[0] = param->globalPosition[0] + context.offset[0];
        r->translation[1] = param->globalPosition[1] + context.offset[1];
        r->scale[0] = param->globalScale[0];
        r->scale[1] = param->globalScale[1];
        r->rotation = lytDrawRotation(param->globalRotation);
        return r;
    };
    if (frameUnit != nullptr && frameUnit->getSprite() != nullptr)
        submitLytRenderer(LytNineSliceSpriteRenderer::create(), *frameUnit->getSprite(), *this, context);
    if (drawsBar())
        if (LytRenderer* r =
                layoutTransform(submitLytRenderer(LytSpriteRenderer::create(), *barUnit->getSprite(), *this, context)))
            setStencil(r->renderState, kCompareAlways, stencilRef, kOpKeep, kOpZero, kOpReplace);
    if (fillUnit != nullptr && fillUnit->getSprite() != nullptr && fillUnit->textureId != -1)
        if (LytRenderer* r =
                layoutTransform(submitLytRenderer(LytSpriteRenderer::create(), *fillUnit->getSprite(), *this, context)))
            setStencil(r->renderState, kCompareEqual, stencilRef, kOpKeep, kOpKeep, kOpKeep);
    if (overlayUnit != nullptr && overlayUnit->getSprite() != nullptr && overlayUnit->textureId != -1)
        layoutTransform(
            submitLytRenderer(LytNineSliceSpriteRenderer::create(), *overlayUnit->getSprite(), *this, context, false));
    context.batchCount += 2;
}

void GaugePane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const auto* from = dynamic_cast<const GaugePane*>(&source);
    if (from != nullptr && from != this && gaugeParam != nullptr && from->gaugeParam != nullptr) {
        const GaugeParam& s = *from->gaugeParam;
        copySliceUnitBlock(gaugeParam->at(R::FrameUnit), s.at(R::FrameUnit));
        copySliceUnitBlock(gaugeParam->at(R::OverlayUnit), s.at(R::OverlayUnit));
        copyTextureUnitBlock(gaugeParam->at(R::BarUnit), s.at(R::BarUnit));
        copyTextureUnitBlock(gaugeParam->at(R::FillUnit), s.at(R::FillUnit));
        std::memcpy(gaugeParam->at(R::ScrollSpeed), s.at(R::ScrollSpeed), 9);
        copyCommonRecord(gaugeParam->getData(), s.getData(), static_cast<i32>(copyFlags));
        percent = from->percent;
        paramWords[0] = from->paramWords[0];
        paramWords[1] = from->paramWords[1];
        scrollSpeed[0] = from->scrollSpeed[0];
        scrollSpeed[1] = from->scrollSpeed[1];
    }
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
