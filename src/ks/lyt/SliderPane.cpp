#include "ks/lyt/SliderPane.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "ks/lyt/ButtonParam.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::storeLE32;
namespace R = SliderRecord;

namespace {

f32 originShare(u32 origin, f32 extent) {
    return origin == 1 ? extent * 0.5f : origin == 2 ? extent : 0.0f;
}

// A float value as an integer within [lo, hi]; NaN gives lo.
i32 clampedInt(f64 v, i32 lo, i32 hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<i32>(v);
}

} // namespace

i32 SliderParam::getInt(u32 offset) const {
    return static_cast<i32>(loadLE32(at(offset)));
}

void SliderParam::setInt(u32 offset, i32 v) {
    storeLE32(at(offset), static_cast<u32>(v));
}

f32 SliderParam::getF32(u32 offset) const {
    return ks::util::loadLEF32(at(offset));
}

void SliderParam::setF32(u32 offset, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeLE32(at(offset), bits);
}

void SliderParam::setValue(i32 v) {
    const i32 lo = getMinValue(), hi = getMaxValue();
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    setInt(R::Value, v);
}

u32 SliderParam::getButtonSerial(u32 i) const {
    return loadLE32(at(i == 0 ? R::DecrementButtonSerial : R::IncrementButtonSerial));
}

void SliderParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    if (&source == this) return;
    // The base copies the body whole; a slider takes only the fields below, so the unit bytes the
    // blocks do not copy and the reserved tail stay its own.
    u8 own[BodySize];
    std::memcpy(own, recordBody, BodySize);
    PaneParamBase::copyFrom(source, flags, channelMask);
    std::memcpy(recordBody, own, BodySize);
    if (source.getType() == PaneType::Slider) {
        const auto& s = static_cast<const SliderParam&>(source);
        copySliceUnitBlock(at(R::TrackUnit), s.at(R::TrackUnit));
        copyTextureUnitBlock(at(R::KnobUnit), s.at(R::KnobUnit));
        std::memcpy(at(R::KnobSize), s.at(R::KnobSize), 8);
        std::memcpy(at(R::DecrementButtonSerial), s.at(R::DecrementButtonSerial), 8);
        copyCommonRecord(*data, *s.data, static_cast<i32>(flags));
        std::memcpy(at(R::MaxValue), s.at(R::MaxValue), 20);
    }
    reregistButtonChild();
}

bool SliderParam::bodyDiffers(const u8* other) const {
    auto o = [other](u32 offset) { return other + (offset - kCommonRecordSize); };
    if (!sliceUnitBlocksEqual(at(R::TrackUnit), o(R::TrackUnit))) return true;
    if (!textureUnitBlocksEqual(at(R::KnobUnit), o(R::KnobUnit))) return true;
    for (u32 i = 0; i < 2; ++i)
        if (!sameStoredF32(at(R::KnobSize) + 4 * i, o(R::KnobSize) + 4 * i)) return true;
    for (u32 f = R::DecrementButtonSerial; f <= R::Value; f += 4)
        if (loadLE32(at(f)) != loadLE32(o(f))) return true;
    return false;
}

bool SliderParam::differs(const PaneParamBase& other) const {
    if (other.getType() != PaneType::Slider) return true;
    return PaneParamBase::differs(other);
}

bool SliderParam::differsFromDefault() const {
    return PaneParamBase::differsFromDefault();
}

bool SliderParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    for (u32 block : {R::TrackUnit, R::KnobUnit})
        if (static_cast<i32>(loadLE32(at(block))) == ref.kind && static_cast<i32>(loadLE32(at(block) + 4)) == ref.index)
            return true;
    return false;
}

void SliderParam::reregistButtonChild() {
    for (u32 i = 0; i < 2; ++i) {
        const u32 serial = getButtonSerial(i);
        LookupCache& cache = buttonCaches[i];
        if (cache.valid == 0 || cache.block == nullptr || cache.block->getData().serial != serial) {
            bool found = false;
            cache.block = findParamBySerial(root, serial, &found);
            cache.valid = found ? 1 : 0;
        }
        const char* name = cache.valid != 0 && cache.block != nullptr ? cache.block->getData().name : nullptr;
        PaneParamBase*& bound = i == 0 ? decrementButton : incrementButton;
        bound = nullptr;
        if (name == nullptr) continue;
        // The walk goes to the end: the last block of the name is the one bound.
        traverse([&](PaneParamBase& b) {
            if (std::strcmp(b.getData().name, name) == 0) {
                bound = &b;
                storeLE32(at(i == 0 ? R::DecrementButtonSerial : R::IncrementButtonSerial), b.getData().serial);
            }
            return false;
        });
    }
}

SliderPane::~SliderPane() {
    releaseUnits();
}

void SliderPane::releaseUnits() {
    SliceUnit::release(trackUnit);
    trackUnit = nullptr;
    TextureUnit::release(knobUnit);
    knobUnit = nullptr;
}

void SliderPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    pointerInTrack = 0;
    bind(ownerPane, block, parentPane);
    releaseUnits();
    arrows[0] = arrows[1] = nullptr;
    sliderParam = block->getType() == PaneType::Slider ? static_cast<SliderParam*>(block) : nullptr;
    if (sliderParam != nullptr) {
        RootParam* root = block->getRoot();
        trackUnit = SliceUnit::create();
        if (trackUnit != nullptr) trackUnit->setup(sliderParam->at(R::TrackUnit), block, root);
        knobUnit = TextureUnit::create();
        if (knobUnit != nullptr) knobUnit->setup(sliderParam->at(R::KnobUnit), block, root);
    }
    if (block->getChildCount() != 0 && block->getData().excluded == 0) createChildren(block);
    if (sliderParam == nullptr) return;
    // The decrement button has to come first in the child list: after the increment button
    // it is not looked for any more.
    u32 i = 0;
    for (PaneBase* c = firstChild; c != nullptr && i < 2; c = c->getNext()) {
        if (c->getParam() == nullptr || c->getParam()->getData().serial != sliderParam->getButtonSerial(i)) continue;
        auto* b = dynamic_cast<ButtonPane*>(c);
        if (b == nullptr) continue;
        // The push callback runs on the release too; a click steps once.
        b->onPushCallback = {[this, b](unsigned long index, unsigned long) {
                                 if (b->pressed != 0) onArrowPush(static_cast<u32>(index));
                             },
                             {i, 0}};
        b->setResponseEnable(true);
        if ((b->getFlags() & FlagButtonEnabled) == 0) {
            b->setFlags(b->getFlags() | FlagButtonEnabled);
            if (Responder* r = b->getResponder()) r->active = 1;
        }
        b->setFlags(b->getFlags() & ~FlagEnumerateChildren);
        arrows[i++] = b;
    }
}

void SliderPane::finalize() {
    releaseUnits();
    arrows[0] = arrows[1] = nullptr;
    PaneBase::finalize();
}

void SliderPane::stepValue(u32 index) {
    const i32 v = sliderParam->getValue();
    if (index == 1)
        sliderParam->setInt(R::Value, v < sliderParam->getMaxValue() ? v + 1 : sliderParam->getMaxValue());
    else
        sliderParam->setInt(R::Value, v > sliderParam->getMinValue() ? v - 1 : sliderParam->getMinValue());
}

void SliderPane::onArrowPush(u32 index) {
    if (sliderParam == nullptr || sliderParam->getData().hidden != 0 || dragMode != Idle || inputEnabled == 0) return;
    stepValue(index);
    repeatTimer = FirstRepeatDelay;
    arrowIndex = static_cast<i32>(index);
    dragMode = RepeatingArrow;
    repeatActive = 1;
}

bool SliderPane::hasTravel() const {
    if (sliderParam == nullptr) return false;
    const i64 range = i64(sliderParam->getMaxValue()) - sliderParam->getMinValue();
    const f32 travel = param->currentSize[0] - sliderParam->getF32(R::KnobSize);
    return range > 0 && travel > 0.0f && std::isfinite(travel);
}

f32 SliderPane::fraction() const {
    if (!hasTravel()) return 0.0f;
    const f64 range = f64(sliderParam->getMaxValue()) - sliderParam->getMinValue();
    return static_cast<f32>((f64(sliderParam->getValue()) - sliderParam->getMinValue()) / range);
}

f32 SliderPane::knobPosition() const {
    if (!hasTravel()) return 0.0f;
    const f32 travel = param->currentSize[0] - sliderParam->getF32(R::KnobSize);
    f32 position = std::fabs(dragOffset) >= 0.00001f ? travel * dragStartFraction + dragOffset / param->drawScale[0]
                                                     : travel * fraction();
    if (!(position > 0.0f)) position = 0.0f;
    if (position > travel) position = travel;
    return position;
}

void SliderPane::calcSelf(UpdateContext& context) {
    if (sliderParam == nullptr) return;
    if (inputEnabled != 0) inputStep(context);
    placeKnob();
    Profiler::count(&Profiler::Counters::slidersUpdated);
}

void SliderPane::inputStep(const UpdateContext& context) {
    pointerInTrack = 0;
    if (trackUnit == nullptr || knobUnit == nullptr || context.input == nullptr) return;
    const PointerInput& in = *context.input;
    if (in.held == 0) {
        repeatTimer = 0.0f;
        repeatActive = 0;
    }
    const PaneParamData& d = param->getData();
    const f32 x0 = param->drawPosition[0], y0 = param->drawPosition[1];
    const f32 sx = param->drawScale[0], sy = param->drawScale[1];
    const f32 w = param->currentSize[0], h = param->currentSize[1];
    const f32 left = x0 - originShare(d.originX, w) * sx, right = left + w * sx;
    const f32 top = y0 - originShare(d.originY, h) * sy, bottom = top + h * sy;
    const f32 x = in.x, y = in.y;
    if (left <= x && x <= right && top <= y && y <= bottom) pointerInTrack = 1;
    const i32 lo = sliderParam->getMinValue(), hi = sliderParam->getMaxValue();
    const f32 kw = sliderParam->getF32(R::KnobSize), kh = sliderParam->getF32(R::KnobSize + 4);

    if (dragMode == RepeatingArrow) {
        auto stop = [this] { repeatTimer = 0.0f, dragMode = Idle, repeatActive = 0; };
        if (repeatActive == 0 || firstChild == nullptr) return stop();
        const u32 serial = sliderParam->getButtonSerial(static_cast<u32>(arrowIndex));
        bool held = false;
        for (PaneBase* c = firstChild; c != nullptr && !held; c = c->getNext()) {
            auto* b = dynamic_cast<ButtonPane*>(c);
            held = b != nullptr && c->getParam()->getData().serial == serial && b->getButtonState() == ButtonPressed;
        }
        if (!held) return stop();
        if (repeatTimer > 0.0f) {
            repeatTimer -= context.seconds;
            if (repeatTimer > 0.0f) return;
        }
        stepValue(static_cast<u32>(arrowIndex));
        repeatTimer = RepeatDelay;
        repeatActive = 1;
        return;
    }
    if (dragMode == DraggingKnob) {
        const LytSprite* knob = knobUnit->getSprite();
        const f32 travel = w - kw;
        if (knob != nullptr && hasTravel()) {
            const f32 kx = originShare(d.originX, kw), tx = originShare(d.originX, w);
            const f64 v = f64(tx + knob->offset[0] - kx) * (f64(hi) - lo) / travel + lo;
            sliderParam->setInt(R::Value, clampedInt(v, lo, hi));
        }
        if (in.held != 0) {
            dragOffset = x - dragStartX;
        } else {
            dragOffset = 0.0f;
            dragMode = Idle;
        }
        return;
    }
    if (dragMode != Idle) {
        dragMode = Idle;
        return;
    }
    if (in.pressedNow == 0 && repeatActive == 0) return;
    // No range or no travel: the knob stays at 0 and neither it nor the track takes input.
    if (!hasTravel()) {
        repeatTimer = 0.0f;
        repeatActive = 0;
        return;
    }
    const f32 knobLeft = left + (w - kw) * fraction() * sx, knobRight = knobLeft + kw * sx;
    const f32 knobTop = top + (h - kh) * 0.5f * sy, knobBottom = knobTop + kh * sy;
    if (in.pressedNow != 0 && knobLeft <= x && x <= knobRight && knobTop <= y && y <= knobBottom) {
        dragStartX = x;
        dragStartY = y;
        dragMode = DraggingKnob;
        dragStartFraction = fraction();
        return;
    }
    if (pointerInTrack == 0) {
        repeatTimer = 0.0f;
        repeatActive = 0;
        return;
    }
    const f32 middle = (left + right) * 0.5f;
    if (x == middle) {
        repeatTimer = 0.0f;
        repeatActive = 0;
        return;
    }
    const bool down = x < middle;
    if (repeatActive != 0 && repeatTimer > 0.0f) repeatTimer -= context.seconds;
    if (in.pressedNow == 0 && repeatTimer > 0.0f) return;
    const f32 span = w * sx - kw * sx;
    if (span > 0.0f) {
        const i32 target = clampedInt(f64(x - (left + kw * sx * 0.5f)) * (f64(hi) - lo) / span + lo, lo, hi);
        const i32 v = sliderParam->getValue();
        const i32 page = sliderParam->getInt(R::PageStep);
        if (down)
            sliderParam->setInt(R::Value, std::max(clampedInt(f64(v) - page, lo, hi), target));
        else
            sliderParam->setInt(R::Value, std::min(clampedInt(f64(v) + page, lo, hi), target));
    }
    repeatTimer = in.pressedNow != 0 ? FirstRepeatDelay : RepeatDelay;
    repeatActive = 1;
}

void SliderPane::placeKnob() {
    const PaneParamData& d = param->getData();
    const u32 origin[2] = {d.originX, d.originY};
    const f32 w = param->currentSize[0], h = param->currentSize[1];
    if (trackUnit != nullptr) trackUnit->syncSprite(param->currentSize, origin);
    if (knobUnit == nullptr) return;
    const f32 knobSize[2] = {sliderParam->getF32(R::KnobSize), sliderParam->getF32(R::KnobSize + 4)};
    knobUnit->update(knobSize, origin);
    LytSprite* knob = knobUnit->getSprite();
    if (knob == nullptr) return;
    const f32 at[2] = {knobPosition() - originShare(d.originX, w) + originShare(d.originX, knobSize[0]),
                       (h - knobSize[1]) * 0.5f - originShare(d.originY, h) + originShare(d.originY, knobSize[1])};
    if (knob->offset[0] != at[0] || knob->offset[1] != at[1]) {
        knob->offset[0] = at[0];
        knob->offset[1] = at[1];
        knob->dirty = 1;
    }
}

void SliderPane::drawSelf(const DrawContext& context) {
    if (trackUnit != nullptr && trackUnit->getSprite() != nullptr)
        submitLytRenderer(LytNineSliceSpriteRenderer::create(), *trackUnit->getSprite(), *this, context, false);
    if (trackUnit != nullptr && knobUnit != nullptr && knobUnit->getSprite() != nullptr)
        submitLytRenderer(LytSpriteRenderer::create(), *knobUnit->getSprite(), *this, context, false);
    Profiler::count(&Profiler::Counters::slidersDrawn);
}

void SliderPane::updateChildren(UpdateContext& context) {
    if (sliderParam == nullptr) return;
    const u32 serials[2] = {sliderParam->getButtonSerial(0), sliderParam->getButtonSerial(1)};
    for (PaneBase* c = firstChild; c != nullptr; c = c->getNext()) {
        const PaneParamBase* p = c->getParam();
        if (p == nullptr || p->getData().hidden != 0) continue;
        const u32 serial = p->getData().serial;
        if (serial == serials[0] || serial == serials[1] || c->getType() == static_cast<u32>(PaneType::Slider))
            c->update(context);
    }
}

void SliderPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const PaneParamBase* from = source.getParam();
    if (from != nullptr && from->getType() == PaneType::Slider && &source != this && sliderParam != nullptr) {
        const auto& s = static_cast<const SliderParam&>(*from);
        copySliceUnitBlock(sliderParam->at(R::TrackUnit), s.at(R::TrackUnit));
        copyTextureUnitBlock(sliderParam->at(R::KnobUnit), s.at(R::KnobUnit));
        std::memcpy(sliderParam->at(R::KnobSize), s.at(R::KnobSize), 16);
        std::memcpy(sliderParam->at(R::MaxValue), s.at(R::MaxValue), 20);
        copyCommonRecord(sliderParam->getData(), s.getData(), static_cast<i32>(copyFlags));
    }
    PaneBase::copyFrom(source, copyFlags);
    if (sliderParam != nullptr) sliderParam->reregistButtonChild();
}

} // namespace ks::lyt
