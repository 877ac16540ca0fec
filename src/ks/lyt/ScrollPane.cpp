#include "ks/lyt/ScrollPane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/math/Ease.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

namespace R = ScrollRecord;

namespace {

constexpr f32 kFrameSeconds = 0.016666668f;
constexpr f32 kDegToRad = 0.017453294f;
constexpr f32 kShortestThumb = 20.0f;

f32 align(f32 v, u32 origin) {
    return origin == 1 ? v * 0.5f : origin == 2 ? v : 0.0f;
}

bool nearZero(f32 v) {
    return v > -1e-5f && v < 1e-5f;
}

template <class F> void notifyGlobal(F&& f) {
    GlobalResponseEventTransactor::getInstance().dispatch([&](GlobalResponseEventHandler& h) { f(h); });
}

bool strictlyInside(f32 x, f32 y, f32 l, f32 t, f32 w, f32 h) {
    return x > l && x < l + w && y > t && y < t + h;
}

} // namespace

// The axis.

void ScrollAxis::update(f32 frames) {
    if (animState == 2) animState = 0;
    if (animState != 1) return;
    if (animDuration == 0.0f) {
        if (forceEvaluate != 0)
            forceEvaluate = 0;
        else
            positionChanged = 0;
    } else {
        const f32 before = animTime;
        animTime = std::max(std::min(animTime + frames, animDuration), 0.0f);
        if (animTime != before || forceEvaluate != 0) {
            const f32 f = animTime <= 0.0f              ? 0.0f
                          : animTime >= animDuration    ? 1.0f
                                                        : ks::math::ease(static_cast<int>(animCurve), animTime / animDuration);
            positionChanged = 1;
            forceEvaluate = 0;
            currentPosition = startPosition + f * (targetPosition - startPosition);
        } else {
            positionChanged = 0;
        }
    }
    if (animTime >= animDuration) animState = 2;
}

void ScrollAxis::jumpTo(f32 p) {
    startPosition = currentPosition = targetPosition = p;
    animTime = animDuration = 0.0f;
    positionChanged = forceEvaluate = 1;
    animState = 0;
}

bool ScrollAxis::startTo(f32 p, f32 d, u32 c) {
    targetOffset = -p;
    if (d == 0.0f) {
        if (targetPosition == p) return false;
        jumpTo(p);
        return true;
    }
    const f32 t = -p;
    const f32 v = viewExtent - step;
    if (t > windowEnd) {
        windowStart = t - v;
        windowEnd = t;
    } else if (t < windowStart) {
        if (windowStart < -origin) {
            windowStart = -origin;
            windowEnd = v - origin;
        } else {
            windowStart = t;
            windowEnd = v + t;
        }
    }
    if (targetPosition == p) return false;
    positionChanged = forceEvaluate = 1;
    startPosition = targetPosition;
    targetPosition = p;
    animTime = 0.0f;
    animDuration = d;
    animCurve = c;
    animState = 1;
    return true;
}

u32 ScrollAxis::indexOf(f32 u) const {
    const f32 s = step;
    if (!(u / s >= 0.5f)) return 0;
    if (u > contentExtent - s) {
        const i64 last = static_cast<i64>(contentExtent / s) - static_cast<i64>(viewExtent / s);
        return last > 0 ? static_cast<u32>(last) : 0;
    }
    const f32 i = std::floor(u / s + 0.5f);
    return i > 0.0f ? static_cast<u32>(i) : 0;
}

u32 ScrollAxis::lastIndex() const {
    i64 n;
    if (static_cast<i64>((viewExtent - endMargin) / step) != 0)
        n = static_cast<i64>((contentExtent - viewExtent) / step);
    else
        n = static_cast<i64>(contentExtent / step) - 1;
    return n > 0 ? static_cast<u32>(n) : 0;
}

bool ScrollAxis::canStep(bool backward) const {
    if (viewExtent >= contentExtent) return false;
    const u32 i = indexOf(-currentPosition);
    return backward ? i != 0 : i < lastIndex();
}

f32 ScrollAxis::snapDistance(f32 u) const {
    if (!canScroll()) return -origin;
    const f32 m = std::max(contentExtent - viewExtent, 0.0f);
    if (u > m) return m - origin;
    if (u > -origin) return step * std::trunc((origin + u) / step) - origin;
    return -origin;
}

bool ScrollAxis::stepBy(bool backward, bool immediate, bool allowPartial) {
    if (contentExtent <= viewExtent) return false;
    const u32 i = indexOf(-currentPosition);
    const u32 last = lastIndex();
    f32 d;
    if (backward) {
        d = i == 0 ? -origin : step * static_cast<f32>(std::min(i - 1, last)) - origin;
    } else if (i < last || !allowPartial) {
        d = step * static_cast<f32>(std::min(i + 1, last)) - origin;
    } else {
        d = std::max(contentExtent + endMargin - viewExtent, -origin);
    }
    return startTo(-d, immediate || scrollDuration == 0.0f ? 0.0f : scrollDuration, curve);
}

void ScrollAxis::resetWindow() {
    curve &= 0xFFu;
    windowStart = 0.0f;
    scrollDuration = 4.0f;
    windowEnd = viewExtent - step;
}

// The parameter object.

f32 ScrollParam::getF32(u32 at) const {
    return ks::util::loadLEF32(recordBody + at);
}

void ScrollParam::setF32(u32 at, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    ks::util::storeLE32(recordBody + at, bits);
}

u32 ScrollParam::getU32(u32 at) const {
    return ks::util::loadLE32(recordBody + at);
}

void ScrollParam::setU32(u32 at, u32 v) {
    ks::util::storeLE32(recordBody + at, v);
}

void ScrollParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    PaneParamBase::copyFrom(source, flags, channelMask);
    reregistScrollChild();
}

void ScrollParam::reregistScrollChild() {
    u32 found = 0;
    traverse([&](PaneParamBase& p) {
        if (p.getType() != PaneType::Button || (p.getData().flags & 0x100u) == 0) return false;
        setU32(found == 0 ? R::DecrementButtonSerial : R::IncrementButtonSerial, p.getData().serial);
        return ++found == 2;
    });
}

bool ScrollParam::bodyDiffers(const u8* other) const {
    if (!sliceUnitBlocksEqual(recordBody + R::ThumbUnit, other + R::ThumbUnit)) return true;
    if (!sliceUnitBlocksEqual(recordBody + R::TrackUnit, other + R::TrackUnit)) return true;
    for (u32 i = 0; i < 2; ++i)
        if (!sameStoredF32(recordBody + R::Pivot + 4 * i, other + R::Pivot + 4 * i)) return true;
    return getU32(R::DecrementButtonSerial) != ks::util::loadLE32(other + R::DecrementButtonSerial) ||
           getU32(R::IncrementButtonSerial) != ks::util::loadLE32(other + R::IncrementButtonSerial);
}

bool ScrollParam::differsFromDefault() const {
    static const u8* defaults = [] {
        static u8 body[BodySize] = {};
        ScrollParam probe(nullptr, nullptr, nullptr);
        std::memcpy(body, probe.getBody(), BodySize);
        return body;
    }();
    return bodyDiffers(defaults);
}

bool ScrollParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    for (u32 at : {R::ThumbUnit, R::TrackUnit}) {
        const SliceUnitBlock b = readSliceUnitBlock(recordBody + at);
        if (b.texture.kind == ref.kind && b.texture.index == ref.index) return true;
    }
    return false;
}

void setPaneAnimTrackKeyValue(PaneAnimState& state, const char* name, u32 target, f32 value) {
    PaneBase* pane = state.getPane();
    PaneParamBase* param = pane != nullptr ? pane->getParam() : nullptr;
    if (param == nullptr || name == nullptr) return;
    for (PaneAnimation* a = param->getAnimations(); a != nullptr; a = a->next) {
        if (std::strncmp(a->getName(), name, 64) != 0) continue;
        for (AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next) {
            if (t->header[4] == 0 || t->header[5] != 0 || t->target != target) continue;
            if (t->keyCount == 0 || t->keys == nullptr) return;
            // Key 0 keeps its time; the value takes the track's range, or its channel's when the
            // track has none (a range of 0 to 0 would pin every value to 0).
            setAnimTrackKey(*t, 0, ks::util::loadLEF32(t->keys + 4), value);
            return;
        }
        return;
    }
}

// The pane.

PaneBase* findListAncestor(PaneBase* pane) {
    for (PaneBase* up = pane != nullptr ? pane->getParent() : nullptr; up != nullptr; up = up->getParent())
        if (up->getType() == static_cast<u32>(PaneType::List)) return up;
    return nullptr;
}

void ScrollPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    scrollParam = block->getType() == PaneType::Scroll ? static_cast<ScrollParam*>(block) : nullptr;
    if (scrollParam == nullptr) {
        createChildren(block);
        return;
    }
    releaseUnits();
    RootParam* root = block->getRoot();
    thumb = SliceUnit::create();
    if (thumb != nullptr) thumb->setup(scrollParam->getBody() + R::ThumbUnit, block, root);
    track = SliceUnit::create();
    if (track != nullptr) track->setup(scrollParam->getBody() + R::TrackUnit, block, root);
    axis.scrollDuration = scrollParam->getF32(R::ScrollDuration);
    axis.step = scrollParam->getF32(R::Step);
    axis.viewExtent = scrollParam->getF32(R::ViewExtent);
    axis.contentExtent = scrollParam->getF32(R::ContentExtent);
    axis.curve = scrollParam->getByte(R::Curve);
    axis.windowStart = 0.0f;
    axis.windowEnd = axis.viewExtent - axis.step;
    if (block->getData().excluded == 0) createChildren(block);
    // The arrow buttons, the decrement one first in child order.
    u32 i = 0;
    const u32 serials[2] = {scrollParam->getU32(R::DecrementButtonSerial), scrollParam->getU32(R::IncrementButtonSerial)};
    for (PaneBase* c = firstChild; c != nullptr && i < 2; c = c->getNext()) {
        if (c->getParam()->getData().serial != serials[i]) continue;
        auto* b = dynamic_cast<ButtonPane*>(c);
        if (b == nullptr) continue;
        b->setFlags(b->getFlags() | FlagIgnoreDecideWhilePressed);
        b->onPushCallback = {[this](unsigned long index, unsigned long w) { onArrowPush(index, w); }, {i, 0}};
        b->onSelectCallback = {[this](unsigned long index, unsigned long w) { onArrowSelect(index, w); }, {i, 0}};
        b->setResponseEnable(true);
        if ((b->getFlags() & FlagButtonEnabled) == 0) {
            b->setFlags(b->getFlags() | FlagButtonEnabled);
            if (Responder* r = b->getResponder()) r->active = 1;
        }
        buttons[i++] = b;
    }
    positionButtons();
    for (u32 k = 0; k < 4; ++k) {
        reserveAvailable[k] = 0;
        for (const PaneAnimation* a = block->getFirstAnimation(); a != nullptr; a = a->next) {
            if (std::strncmp(a->getName(), ReserveAnimNames[k], 64) != 0) continue;
            for (const AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next)
                if (t->header[4] != 0 && t->header[5] == 0) reserveAvailable[k] = 1;
            break;
        }
    }
    setResponseEnable(true);
    if ((flags & FlagButtonEnabled) == 0) {
        flags |= FlagButtonEnabled;
        if (responder != nullptr) responder->active = 1;
    }
}

void ScrollPane::releaseUnits() {
    SliceUnit::release(thumb);
    SliceUnit::release(track);
    thumb = track = nullptr;
}

void ScrollPane::finalize() {
    releaseUnits();
    buttons[0] = buttons[1] = nullptr;
    PaneBase::finalize();
}

void ScrollPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const auto* src = dynamic_cast<const ScrollPane*>(&source);
    if (src != nullptr && src != this && scrollParam != nullptr && src->scrollParam != nullptr) {
        std::memcpy(scrollParam->getBody(), src->scrollParam->getBody(), ScrollParam::BodySize);
        const u32 serial = param->getData().serial;
        copyCommonRecord(param->getData(), src->param->getData(), static_cast<i32>(copyFlags));
        param->getData().serial = serial;
        std::memcpy(reserveAvailable, src->reserveAvailable, sizeof reserveAvailable);
    }
    PaneBase::copyFrom(source, copyFlags);
}

bool ScrollPane::isIdle() const {
    if (dragState != Idle) return false;
    for (const ButtonPane* b : buttons)
        if (b != nullptr && b->getButtonState() != 0) return false;
    return true;
}

ScrollPane::Geometry ScrollPane::geometry() const {
    Geometry g{};
    const PaneParamData& d = param->getData();
    g.x0 = param->globalPosition[0];
    g.y0 = param->globalPosition[1];
    g.sx = param->globalScale[0];
    g.sy = param->globalScale[1];
    g.r = param->globalRotation;
    g.w = param->currentSize[0];
    g.h = param->currentSize[1];
    const f32 ext = scrollParam->getF32(R::BarExtentBase) + barExtent;
    const bool horizontal = scrollParam->isHorizontal();
    g.trackW = (scrollParam->getF32(R::BarSize) + (horizontal ? ext : 0.0f)) * g.sx;
    g.trackH = (scrollParam->getF32(R::BarSize + 4) + (horizontal ? 0.0f : ext)) * g.sy;
    g.barOriginX = scrollParam->getU32(R::BarOriginX);
    g.barOriginY = scrollParam->getU32(R::BarOriginY);
    (void)d;
    return g;
}

void ScrollPane::anchor(const Geometry& g, f32 ox, f32 oy, f32 out[2]) const {
    const PaneParamData& d = param->getData();
    out[0] = g.x0 + ox - g.sx * align(g.w, d.originX) +
             g.sx * (scrollParam->getF32(R::BarPosition) + barOffset[0]) + align(g.sx * g.w, g.barOriginX);
    out[1] = g.y0 + oy - g.sy * align(g.h, d.originY) +
             g.sy * (scrollParam->getF32(R::BarPosition + 4) + barOffset[1]) + align(g.sy * g.h, g.barOriginY);
}

void ScrollPane::spriteOrigin(const Geometry& g, const f32 scale[2], f32 out[2]) const {
    const f32 w = g.trackW * scale[0], h = g.trackH * scale[1];
    const f32 pivot[2] = {scrollParam->getF32(R::Pivot), scrollParam->getF32(R::Pivot + 4)};
    const f32 ax = align(w, g.barOriginX), ay = align(h, g.barOriginY);
    const f32 px = w * pivot[0], py = h * pivot[1];
    f32 dx = ax - px, dy = ay - py;
    if (!nearZero(g.r)) {
        const f32 rad = g.r * kDegToRad;
        const f32 c = std::cos(rad), s = std::sin(rad);
        const f32 x = dx * c - dy * s, y = dx * s + dy * c;
        dx = x;
        dy = y;
    }
    out[0] = px - ax + dx - (w - g.trackW) * pivot[0] + align(w - g.trackW, g.barOriginX);
    out[1] = py - ay + dy - (h - g.trackH) * pivot[1] + align(h - g.trackH, g.barOriginY);
}

f32 ScrollPane::trackLength() const {
    if (scrollParam == nullptr) return 0.0f;
    const Geometry g = geometry();
    return scrollParam->isHorizontal() ? g.trackW : g.trackH;
}

f32 ScrollPane::thumbLength() const {
    if (thumb == nullptr || thumb->getSprite() == nullptr) return 0.0f;
    return thumb->getSprite()->size[scrollParam->isHorizontal() ? 0 : 1];
}

void ScrollPane::trackRect(f32 ox, f32 oy, f32 out[4]) const {
    const Geometry g = geometry();
    f32 a[2], s[2];
    anchor(g, ox, oy, a);
    spriteOrigin(g, trackScale, s);
    out[0] = a[0] + s[0] - align(g.trackW, g.barOriginX) * trackScale[0];
    out[1] = a[1] + s[1] - align(g.trackH, g.barOriginY) * trackScale[1];
    out[2] = g.trackW * trackScale[0];
    out[3] = g.trackH * trackScale[1];
}

void ScrollPane::thumbPosition(f32 out[2]) const {
    const Geometry g = geometry();
    const bool horizontal = scrollParam->isHorizontal();
    const f32 length = horizontal ? g.trackW : g.trackH;
    f32 along = 0.0f;
    if (axis.contentExtent != 0.0f) {
        along = -(length / axis.contentExtent) * (axis.currentPosition - axis.origin);
        along = std::max(0.0f, std::min(along, length - thumbLength()));
    }
    f32 across = 0.0f;
    if (thumb != nullptr && thumb->getSprite() != nullptr) {
        const f32 thumbAcross = thumb->getSprite()->size[horizontal ? 1 : 0];
        const f32 trackAcross = horizontal ? g.trackH : g.trackW;
        if (thumbAcross > trackAcross) across = trackAcross - thumbAcross;
    }
    f32 a[2], s[2];
    anchor(g, 0.0f, 0.0f, a);
    spriteOrigin(g, thumbScale, s);
    out[0] = a[0] + (horizontal ? along : across) + s[0] - align(g.trackW, g.barOriginX) * thumbScale[0];
    out[1] = a[1] + (horizontal ? across : along) + s[1] - align(g.trackH, g.barOriginY) * thumbScale[1];
}

void ScrollPane::positionButtons() {
    if (scrollParam == nullptr) return;
    const f32 ext = scrollParam->getF32(R::BarExtentBase) + barExtent;
    const f32 base[2] = {scrollParam->getF32(R::BarPosition) + barOffset[0],
                         scrollParam->getF32(R::BarPosition + 4) + barOffset[1]};
    for (u32 i = 0; i < 2; ++i) {
        if (buttons[i] == nullptr) continue;
        f32 at[2] = {base[0], base[1]};
        if (i == 1) at[scrollParam->isHorizontal() ? 0 : 1] += ext;
        buttons[i]->setOffset(at);
    }
}

PaneDrawParams ScrollPane::getDrawParams() const {
    PaneDrawParams p = PaneBase::getDrawParams();
    if (scrollParam == nullptr) return p;
    p.position[0] += p.scale[0] * (scrollParam->getF32(R::BarPosition) + barOffset[0]);
    p.position[1] += p.scale[1] * (scrollParam->getF32(R::BarPosition + 4) + barOffset[1]);
    return p;
}

bool ScrollPane::eligibleForInput() const {
    const bool enabled = (flags & FlagButtonEnabled) != 0;
    const ResponseManager* r = ResponseManager::getInstance();
    if (r == nullptr || r->dragPending == 0 || r->dragTarget == this) return enabled;
    if (r->dragTarget == nullptr) return false;
    return enabled && r->secondDragTarget == this;
}

void ScrollPane::dragPoint(const PointerInput& in, f32 out[2]) const {
    const PaneParamData& d = param->getData();
    const f32 x0 = param->globalPosition[0], y0 = param->globalPosition[1];
    const f32 sx = param->globalScale[0], sy = param->globalScale[1];
    out[0] = in.x - (x0 + scrollParam->getF32(R::BarPosition) - sx * align(param->currentSize[0], d.originX));
    out[1] = in.y - (y0 + scrollParam->getF32(R::BarPosition + 4) - sy * align(param->currentSize[1], d.originY));
}

void ScrollPane::calcSelf(UpdateContext& context) {
    if (scrollParam == nullptr) return;
    const Geometry g = geometry();
    const bool scrollable = axis.viewExtent < axis.contentExtent;
    const u32 origins[2] = {g.barOriginX, g.barOriginY};
    if (track != nullptr && scrollable) {
        const f32 size[2] = {g.trackW, g.trackH};
        track->syncSprite(size, origins);
    }
    if (thumb != nullptr && scrollable) {
        const f32 k = axis.viewExtent / axis.contentExtent;
        f32 size[2] = {g.trackW, g.trackH};
        if (scrollParam->isHorizontal())
            size[0] = std::max(g.trackW * k, kShortestThumb);
        else
            size[1] = std::max(g.trackH * k, kShortestThumb);
        thumb->syncSprite(size, origins);
    }
    for (PaneBase* c = firstChild; c != nullptr; c = c->getNext())
        c->setFlags(scrollable ? (c->getFlags() | FlagVisible) : (c->getFlags() & ~FlagVisible));
    const i32 previousPart = pressPart;
    pressPart = 0;
    static const PointerInput none{};
    const PointerInput& in = context.input != nullptr ? *context.input : none;
    bool skipAxis = false;
    if (thumb != nullptr && scrollable && eligibleForInput()) {
        const f32* ctxOffset = context.parentOffset;
        f32 rect[4];
        trackRect(ctxOffset[0], ctxOffset[1], rect);
        if (in.held == 0) {
            repeatTimer = 0.0f;
            repeating = 0;
        }
        if (strictlyInside(in.x, in.y, rect[0], rect[1], rect[2], rect[3])) {
            pressPart = 2;
            f32 t[2];
            thumbPosition(t);
            const LytNineSliceSprite* ts = thumb->getSprite();
            const f32 tw = ts != nullptr ? ts->size[0] : 0.0f, th = ts != nullptr ? ts->size[1] : 0.0f;
            if (scrollParam->isHorizontal()) {
                if (in.x <= t[0]) pressPart = 1;
                else if (in.x >= t[0] + g.sx * tw * thumbScale[0]) pressPart = 3;
            } else {
                if (in.y <= t[1]) pressPart = 1;
                else if (in.y >= t[1] + g.sy * th * thumbScale[1]) pressPart = 3;
            }
            if (axis.animTime >= axis.animDuration && axis.animState == 0 && dragState == Idle &&
                hoverCooldown <= 0.0f && previousPart != 2 && pressPart == 2)
                notifyGlobal([](GlobalResponseEventHandler& h) { h.onGlobalReserved2(); });
            if (dragState == Idle && in.pressedNow == 0 && repeating != 0 && repeatTimer <= 0.0f) {
                if (pressPart == 1 && lastPageDirection == PageBack) dragState = PageBack;
                if (pressPart == 3 && lastPageDirection == PageForward) dragState = PageForward;
            }
            if (dragState == Idle && in.pressedNow != 0) {
                if (pressPart == 1) {
                    lastPageDirection = dragState = PageBack;
                } else if (pressPart == 3) {
                    lastPageDirection = dragState = PageForward;
                } else if (scrollParam->getByte(R::ReserveAnimEnabled) == 0 || reserveState == 2) {
                    grabOffset[0] = in.x - t[0] + g.sx * barOffset[0];
                    grabOffset[1] = in.y - t[1] + g.sy * barOffset[1];
                    contentDrag = 0;
                    dragClaimed = 0;
                    dragState = Dragging;
                    dragStartOffset = -axis.currentPosition;
                    if (ResponseManager* r = ResponseManager::getInstance()) r->setDrag(true, this, 1);
                }
            }
        }
        if (dragState == Idle) {
            if (hoverCooldown > 0.0f) hoverCooldown -= 1.0f;
        } else if (dragState != Dragging || (in.held != 0 && in.extraC == 0)) {
            hoverCooldown = 4.0f;
        } else {
            if (boundToList != 0) {
                f32 p[2];
                dragPoint(in, p);
                p[0] -= grabOffset[0];
                p[1] -= grabOffset[1];
                dragTo(p, true);
            }
            dragState = Idle;
            if (ResponseManager* r = ResponseManager::getInstance()) r->endDrag();
            skipAxis = true;
        }
        if (!skipAxis) runAction(context, in);
    } else if (thumb != nullptr && scrollable) {
        runAction(context, in);
    }
    if (!skipAxis) axis.update(context.step);
    if (scrollParam->getByte(R::ReserveAnimEnabled) != 0 && (flags & FlagButtonEnabled) != 0 && dragState != Dragging)
        updateReserve(context);
}

void ScrollPane::runAction(const UpdateContext& context, const PointerInput& in) {
    if (repeatTimer > 0.0f) repeatTimer -= context.seconds;
    f32 point[2];
    dragPoint(in, point);
    const bool horizontal = scrollParam->isHorizontal();
    switch (dragState) {
    case Idle: {
        if (wheelEnabled == 0 || horizontal || !axis.canScroll() || in.scroll == 0) break;
        bool acts = wheelFocus == nullptr || pressPart != 0;
        if (!acts) {
            if (in.deviceKind == 4) {
                const PaneParamData& d = param->getData();
                const f32 w = param->currentSize[0] * param->globalScale[0];
                const f32 h = param->currentSize[1] * param->globalScale[1];
                acts = strictlyInside(in.x, in.y, param->globalPosition[0] - align(w, d.originX),
                                      param->globalPosition[1] - align(h, d.originY), w, h);
            } else {
                acts = true;
            }
        }
        if (!acts) break;
        axis.resetWindow();
        axis.stepBy(in.scroll > 0, false, boundToList == 0);
        break;
    }
    case Dragging:
        if (in.claim != 0) dragClaimed = 1;
        point[0] -= grabOffset[0];
        point[1] -= grabOffset[1];
        dragTo(point, false);
        break;
    case JumpBack:
    case JumpForward: {
        const f32 l = trackLength() * trackScale[horizontal ? 0 : 1];
        const f32 t = thumbLength();
        const f32 a = point[horizontal ? 0 : 1];
        const f32 range = axis.contentExtent <= 0.0f ? 0.0f : axis.contentExtent + axis.origin + axis.endMargin;
        if (l != 0.0f) setScrollValue((dragState == JumpBack ? a - t : a + t) * range / l, false, false);
        dragState = Idle;
        break;
    }
    case PageBack:
    case PageForward: {
        axis.resetWindow();
        const bool back = dragState == PageBack;
        pageScroll(back, false);
        repeatTimer = axis.scrollDuration * kFrameSeconds + (repeating == 0 ? 0.3f : 0.06f);
        repeating = 1;
        dragState = Idle;
        notifyGlobal([this](GlobalResponseEventHandler& h) { h.onDecideRejected(*this); });
        break;
    }
    case StepBack:
        setScrollValue(-axis.step - axis.currentPosition, true, false);
        dragState = Idle;
        break;
    case StepForward:
        setScrollValue(axis.step - axis.currentPosition, true, false);
        dragState = Idle;
        break;
    default:
        dragState = Idle;
        break;
    }
}

bool ScrollPane::setScrollValue(f32 u, bool snap, bool immediate) {
    const f32 lo = -axis.origin;
    const f32 hi = std::max(lo, axis.contentExtent + axis.endMargin - axis.viewExtent);
    if (snap) u = axis.snapDistance(u);
    const f32 v = std::max(lo, std::min(u, hi));
    const bool started = axis.startTo(-v, immediate ? 0.0f : axis.scrollDuration, axis.curve);
    if (started) lastTarget = v;
    return started;
}

bool ScrollPane::pageScroll(bool backward, bool immediate) {
    f32 page = trackLength();
    if (boundToList != 0 && axis.step > 0.0f) page = axis.step * std::trunc(page / axis.step);
    const f32 u = (backward ? -page : page) - axis.currentPosition;
    axis.resetWindow();
    return setScrollValue(u, snapPages != 0, immediate);
}

bool ScrollPane::stepScroll(bool backward, bool immediate) {
    return axis.stepBy(backward, immediate, boundToList == 0);
}

bool ScrollPane::dragTo(const f32 point[2], bool release) {
    if (scrollParam == nullptr) return false;
    const f32 a = point[scrollParam->isHorizontal() ? 0 : 1];
    f32 u;
    if (contentDrag == 0) {
        const f32 length = trackLength();
        u = length != 0.0f ? a * axis.contentExtent / length : 0.0f;
    } else {
        u = dragStartOffset + axis.origin - a;
    }
    if (boundToList != 0 && axis.step > 0.0f) {
        const f32 last = static_cast<f32>(axis.lastIndex());
        if (!release) {
            u = std::min(u, axis.step * last);
        } else {
            const f32 q = u - axis.origin <= dragStartOffset ? 0.25f : 0.75f;
            u = axis.step * std::min(std::trunc((u + axis.origin + axis.step * q) / axis.step), last);
        }
    }
    u -= axis.origin;
    if (u == lastTarget) return false;
    axis.resetWindow();
    const f32 lo = -axis.origin;
    const f32 hi = std::max(lo, axis.contentExtent + axis.endMargin - axis.viewExtent);
    const f32 v = std::max(lo, std::min(u, hi));
    const bool started = axis.startTo(-v, axis.scrollDuration, axis.curve);
    if (started) lastTarget = v;
    return started;
}

void ScrollPane::beginContentDrag(const f32 point[2]) {
    if (!axis.canScroll() || dragState == Dragging) return;
    contentDrag = 1;
    dragClaimed = 0;
    dragStartOffset = -axis.currentPosition;
    grabOffset[0] = point[0];
    grabOffset[1] = point[1];
    dragState = Dragging;
    if (ResponseManager* r = ResponseManager::getInstance()) {
        r->setDrag(false, nullptr, 0);
        r->setDrag(true, this, 1);
    }
}

void ScrollPane::onArrowPush(u64 index, u64) {
    if (param->getData().hidden != 0 || index > 1) return;
    const bool held = buttons[index] != nullptr && buttons[index]->pressed != 0;
    axis.resetWindow();
    if (wrapped != 0 && held) return;
    const bool back = index == 0;
    const bool moved = axis.stepBy(back, false, boundToList == 0);
    if (moved) {
        notifyGlobal([this](GlobalResponseEventHandler& h) { h.onDecide(*this); });
        wrapped = 0;
    }
    if (moved || held || wrapEnabled == 0 || axis.canStep(back)) return;
    f32 d = back ? std::max(-axis.origin, axis.contentExtent + axis.endMargin - axis.viewExtent) : -axis.origin;
    if (boundToList != 0) d = axis.snapDistance(d);
    if (axis.startTo(-d, 12.0f, axis.curve)) {
        lastTarget = d;
        notifyGlobal([this](GlobalResponseEventHandler& h) { h.onDecide(*this); });
        wrapped = 1;
    }
}

void ScrollPane::onArrowSelect(u64, u64) {
    notifyGlobal([](GlobalResponseEventHandler& h) { h.onGlobalReserved3(); });
}

void ScrollPane::updateChildren(UpdateContext& context) {
    UpdateContext moved = context;
    if (scrollParam != nullptr) {
        const u32 i = scrollParam->isHorizontal() ? 0 : 1;
        moved.parentOffset[i] += axis.currentPosition * param->globalScale[i];
    }
    const f32 step = static_cast<f32>(countDescendants()) + 1.0f;
    for (PaneBase* c = firstChild; c != nullptr; c = c->getNext()) {
        if (c->getParam()->getData().hidden != 0) continue;
        const bool fixed = c == buttons[0] || c == buttons[1] || c->getType() == static_cast<u32>(PaneType::Scroll);
        UpdateContext& use = fixed ? context : moved;
        ++use.counter;
        c->update(use);
        use.depth += step;
    }
}

bool ScrollPane::playReserve(u32 k) {
    if (reserveAvailable[k] == 0) return false;
    for (const char* name : ReserveAnimNames)
        stopPaneAnim(animState, name);
    const char* name = ReserveAnimNames[k];
    const struct {
        u32 target;
        f32 value;
    } keys[] = {{19, thumbColor[3]}, {27, thumbScale[0]}, {28, thumbScale[1]},
                {23, trackColor[3]}, {29, trackScale[0]}, {30, trackScale[1]}};
    for (const auto& key : keys)
        setPaneAnimTrackKeyValue(animState, name, key.target, key.value);
    startPaneAnim(animState, name, -1, 2, 0.0f, 1.0f);
    return true;
}

bool ScrollPane::reserveBusy() {
    for (u32 k = 0; k < 4; ++k)
        if (reserveAvailable[k] != 0 && isPaneAnimPlaying(animState, ReserveAnimNames[k])) return true;
    return false;
}

void ScrollPane::updateReserve(const UpdateContext& context) {
    static const PointerInput none{};
    const PointerInput& in = context.input != nullptr ? *context.input : none;
    const Geometry g = geometry();
    const PaneParamData& d = param->getData();
    const f32 ox = context.parentOffset[0], oy = context.parentOffset[1];
    f32 a[2];
    anchor(g, ox, oy, a);
    const f32 m[4] = {scrollParam->getF32(R::HoverMargin), scrollParam->getF32(R::HoverMargin + 4),
                      scrollParam->getF32(R::HoverMargin + 8), scrollParam->getF32(R::HoverMargin + 12)};
    const f32 left = a[0] - align(g.trackW, g.barOriginX) - g.sx * m[0];
    const f32 top = a[1] - align(g.trackH, g.barOriginY) - g.sy * m[1];
    f32 rect[4];
    trackRect(ox, oy, rect);
    const bool overBar =
        strictlyInside(in.x, in.y, left, top, g.trackW + g.sx * (m[0] + m[2]), g.trackH + g.sy * (m[1] + m[3])) ||
        strictlyInside(in.x, in.y, rect[0], rect[1], rect[2], rect[3]);
    const f32 areaLeft = g.x0 + ox - g.sx * align(g.w, d.originX), areaTop = g.y0 + oy - g.sy * align(g.h, d.originY);
    const bool overArea = strictlyInside(in.x, in.y, areaLeft, areaTop, g.w, g.h);
    const auto grown = [&] {
        reserveTimer += context.step;
        if (reserveTimer < 15.0f || reserveBusy()) return false;
        reserveTimer = 0.0f;
        return true;
    };
    switch (reserveState) {
    case 0:
        if (overBar) {
            if (grown() && playReserve(2)) reserveState = 2;
        } else {
            reserveTimer = 0.0f;
            if (overArea && playReserve(0)) reserveState = 1;
        }
        break;
    case 1:
        if (overBar) {
            if (grown()) {
                playReserve(2);
                reserveState = 2;
            }
        } else if (!overArea) {
            reserveTimer = 0.0f;
            playReserve(1);
            reserveState = 0;
        }
        break;
    case 2:
        if (overBar) {
            reserveTimer = 0.0f;
        } else if (grown()) {
            if (overArea) {
                playReserve(3);
                reserveState = 1;
            } else {
                if (!playReserve(1)) playReserve(3);
                reserveState = 0;
            }
        }
        break;
    default:
        break;
    }
}

void ScrollPane::drawUnit(SliceUnit* unit, const f32 translation[2], const f32 scale[2], const f32 color[4],
                          const DrawContext& context) {
    LytNineSliceSprite* sprite = unit->getSprite();
    if (sprite == nullptr) return;
    LytNineSliceSpriteRenderer* r = LytNineSliceSpriteRenderer::create();
    if (r == nullptr) {
        ++context.batchCount;
        return;
    }
    // The renderer is filed now and read when the frame renders: its values are set first.
    const PaneParamData& d = param->getData();
    for (u32 i = 0; i < 3; ++i)
        r->colorCorrection[i] = d.color2[i];
    r->colorCorrection[3] = d.correctionW;
    r->colorCorrectionFactors[0] = colorCorrectionFactors[0];
    r->colorCorrectionFactors[1] = colorCorrectionFactors[1];
    r->attach(sprite);
    r->translation[0] = translation[0];
    r->translation[1] = translation[1];
    r->scale[0] = scale[0];
    r->scale[1] = scale[1];
    if (!nearZero(param->globalRotation)) r->rotation = param->globalRotation * kDegToRad;
    for (u32 i = 0; i < 2; ++i) {
        r->viewScale[i] = context.viewScale[i];
        r->viewOffset[i] = context.viewOffset[i];
    }
    r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    for (u32 i = 0; i < 4; ++i)
        r->renderState.modifierColor[i] = color[i];
    r->renderState.blendMode = d.spriteMode;
    if (context.screen != -1 && context.layer < ks::gfx::Layer::Count)
        ks::gfx::submitDrawingBatch(r, {static_cast<u8>(context.layer), context.subLayer},
                                    ks::gfx::makeScreenId(context.screen));
    ++context.batchCount;
}

void ScrollPane::drawSelf(const DrawContext& context) {
    if (scrollParam == nullptr) return;
    if (layoutDirty != 0) {
        positionButtons();
        layoutDirty = 0;
    }
    if (!axis.canScroll()) return;
    const Geometry g = geometry();
    if (track != nullptr && track->textureId != -1) {
        f32 a[2], s[2];
        anchor(g, context.offset[0], context.offset[1], a);
        spriteOrigin(g, trackScale, s);
        const f32 at[2] = {a[0] + s[0], a[1] + s[1]};
        f32 color[4];
        for (u32 i = 0; i < 4; ++i)
            color[i] = param->globalColor[i] * trackColor[i];
        drawUnit(track, at, trackScale, color, context);
    }
    if (thumb != nullptr && thumb->textureId != -1 && thumb->getSprite() != nullptr) {
        f32 t[2];
        thumbPosition(t);
        // The sprite hangs on its origins: from the thumb's corner to that point.
        const LytNineSliceSprite& s = *thumb->getSprite();
        const f32 at[2] = {t[0] + context.offset[0] + align(s.size[0] * thumbScale[0], g.barOriginX),
                           t[1] + context.offset[1] + align(s.size[1] * thumbScale[1], g.barOriginY)};
        u32 entry = 0;
        if (const ResponseManager* r = ResponseManager::getInstance()) {
            if (r->dragTarget == this && r->dragPending != 0 && contentDrag == 0)
                entry = 2;
            else if (r->pressedTarget == this && pressPart == 2)
                entry = 1;
        }
        f32 factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (const GlobalManager* gm = GlobalManager::getInstance()) {
            const f32* f = gm->stateColors[entry];
            // Factors the game never set would hide the thumb.
            if (f[0] != 0.0f || f[1] != 0.0f || f[2] != 0.0f || f[3] != 0.0f) std::memcpy(factor, f, sizeof factor);
        }
        f32 color[4];
        for (u32 i = 0; i < 4; ++i)
            color[i] = param->globalColor[i] * thumbColor[i] * factor[i];
        drawUnit(thumb, at, thumbScale, color, context);
    }
}

void ScrollPane::drawHoverArea(const DrawContext& context) {
    if (scrollParam == nullptr || context.layer >= ks::gfx::Layer::Count) return;
    const Geometry g = geometry();
    f32 a[2];
    anchor(g, 0.0f, 0.0f, a);
    const f32 m[4] = {scrollParam->getF32(R::HoverMargin), scrollParam->getF32(R::HoverMargin + 4),
                      scrollParam->getF32(R::HoverMargin + 8), scrollParam->getF32(R::HoverMargin + 12)};
    const f32 left = a[0] - align(g.trackW, g.barOriginX) - g.sx * m[0];
    const f32 top = a[1] - align(g.trackH, g.barOriginY) - g.sy * m[1];
    f32 rect[4];
    trackRect(0.0f, 0.0f, rect);
    const f32 areas[2][4] = {
        {left, top, left + g.trackW + g.sx * (m[0] + m[2]), top + g.trackH + g.sy * (m[1] + m[3])},
        {rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]}};
    const u32 colors[2] = {0xFFFFFF00u, 0xFF00FFFFu};
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix[0] = context.viewScale[0];
    matrix[5] = context.viewScale[1];
    matrix[12] = context.offset[0] * context.viewScale[0] + context.viewOffset[0];
    matrix[13] = context.offset[1] * context.viewScale[1] + context.viewOffset[1];
    for (u32 i = 0; i < 2; ++i) {
        ks::gfx::RectRenderer r;
        r.cornerOrder = 2;
        r.setRect(areas[i][0], areas[i][1], areas[i][2], areas[i][3]);
        r.wireframe = 1;
        r.noDepth = 1;
        r.setVertexColor(colors[i]);
        const ks::gfx::LayerPosition at{static_cast<u8>(context.layer), context.subLayer};
        if (r.createDrawingBatch(matrix, at, ks::gfx::makeScreenId(context.screen)) != nullptr) ++context.batchCount;
    }
}

void ScrollPane::resetBarLook() {
    for (u32 i = 0; i < 4; ++i)
        thumbColor[i] = trackColor[i] = 1.0f;
    thumbScale[0] = thumbScale[1] = trackScale[0] = trackScale[1] = 1.0f;
}

} // namespace ks::lyt
