#include "ks/lyt/Pane.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/Surface.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/GroupPane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/MaskPane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextPane.h"
#include "ks/lyt/TextPaneInitializer.h"
#include "ks/lyt/WindowPane.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {

// A root of state 255 leaves the choice to the instance manager.
u8 initialPaneState(const RootPane* root) {
    const u8 start = root->getInitialStateIndex();
    if (start != 255) return start;
    const InstanceManager* im = InstanceManager::getInstance();
    return im != nullptr ? im->globalDefaultState : 255;
}

// The text is fed to the CRC piece by piece, so a path of any depth is hashed whole.
uLong crcPath(const PaneIdPath* path, bool& first) {
    uLong crc = path->outer != nullptr ? crcPath(path->outer, first) : crc32(0L, Z_NULL, 0);
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, first ? "%d" : "_%d", static_cast<int>(path->id));
    first = false;
    return crc32(crc, reinterpret_cast<const Bytef*>(digits), static_cast<uInt>(n));
}

u32 maxSerial(const PaneParamBase* block) {
    u32 m = 0;
    for (const PaneParamBase* c = block->getFirstChild(); c != nullptr; c = c->getNext()) {
        const u32 s = c->getData().serial;
        if (s > m) m = s;
        const u32 below = maxSerial(c);
        if (below > m) m = below;
    }
    return m;
}

template <class T, class... Args> T* make(ks::memory::MemoryPool* pool, Args&&... args) {
    void* p = pool != nullptr ? pool->allocate(sizeof(T), 16) : nullptr;
    return p != nullptr ? ::new (p) T(static_cast<Args&&>(args)...) : nullptr;
}

} // namespace

PaneHashList::~PaneHashList() {
    if (hashes != nullptr) pool->free(hashes);
}

bool PaneHashList::append(u32 hash) {
    if (count == capacity) {
        if (pool == nullptr) return false;
        const u32 grown = capacity == 0 ? 32 : capacity * 2;
        auto* bigger = static_cast<u32*>(pool->allocate(sizeof(u32) * u64(grown), 4));
        if (bigger == nullptr) return false;
        if (hashes != nullptr) {
            std::memcpy(bigger, hashes, sizeof(u32) * count);
            pool->free(hashes);
        }
        hashes = bigger;
        capacity = grown;
    }
    hashes[count++] = hash;
    return true;
}

u32 hashPaneIdPath(const PaneIdPath* path) {
    if (path == nullptr) return 0;
    bool first = true;
    return static_cast<u32>(crcPath(path, first));
}

namespace {

constexpr f32 kDegToRad = 0.017453294f;

void rotate(f32 out[2], const f32 v[2], f32 degrees) {
    if (degrees > -1e-5f && degrees < 1e-5f) {
        out[0] = v[0];
        out[1] = v[1];
        return;
    }
    const f32 r = degrees * kDegToRad;
    const f32 c = std::cos(r), s = std::sin(r);
    const f32 x = v[0], y = v[1];
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
}

// Truncated to whole pixels; values no pixel can hold (and NaN) are clamped.
i32 toPixels(f32 v) {
    if (!(v > -2147483520.0f)) return v != v ? 0 : -2147483647 - 1;
    if (!(v < 2147483520.0f)) return 2147483647;
    return static_cast<i32>(v);
}

f32 originOffset(u32 origin, f32 extent) {
    return origin == 1 ? extent * 0.5f : origin == 2 ? extent : 0.0f;
}

// One transform set of a block: position, scale, rotation.
struct TransformSet {
    f32* position;
    f32* scale;
    f32* rotation;
};

// Places `local` under a parent set, or at `base` without one.
void compose(TransformSet out, const f32 base[2], const f32 local[2], const f32 scale[2], f32 r, f32 r2,
             const PaneTransformInput& input, const TransformSet* parent) {
    f32 placed[2];
    if (parent == nullptr) {
        rotate(placed, local, r2);
        out.position[0] = base[0] + placed[0];
        out.position[1] = base[1] + placed[1];
        out.scale[0] = scale[0];
        out.scale[1] = scale[1];
        *out.rotation = r;
        return;
    }
    if (local[0] == 0.0f && local[1] == 0.0f) {
        placed[0] = parent->position[0];
        placed[1] = parent->position[1];
    } else {
        const f32 scaled[2] = {local[0] * input.scale[0] * parent->scale[0],
                               local[1] * input.scale[1] * parent->scale[1]};
        rotate(placed, scaled, input.rotation + *parent->rotation);
        placed[0] += parent->position[0];
        placed[1] += parent->position[1];
    }
    out.position[0] = base[0] + placed[0];
    out.position[1] = base[1] + placed[1];
    out.scale[0] = scale[0] * parent->scale[0];
    out.scale[1] = scale[1] * parent->scale[1];
    *out.rotation = r + *parent->rotation;
}

} // namespace

PaneBase::~PaneBase() {
    // Every responder that lists this pane forgets it before the pane goes.
    removeFromAllResponders(this);
    if (ResponseManager* responses = ResponseManager::getInstance()) responses->forgetPane(this);
    if (responder != nullptr) responder->releaseReference();
    responder = nullptr;
    if (drawList != nullptr && allocator != nullptr) allocator->free(drawList);
}

bool PaneBase::setResponseEnable(bool enable) {
    if (!enable) {
        flags &= ~FlagResponses;
        return true;
    }
    if (responder == nullptr) {
        ks::memory::MemoryPool* pool =
            allocator != nullptr ? allocator : (owner != nullptr ? owner->getAllocator() : nullptr);
        if (pool == nullptr) return false;
        void* block = pool->allocate(sizeof(Responder), 16);
        if (block == nullptr) return false;
        const bool shown = param == nullptr || param->getData().hidden == 0;
        responder = ::new (block) Responder(this, pool, paramId, shown);
        responder->addReference();
        responder->transactor.addListener(this);
        refreshHitShape();
    }
    flags |= FlagResponses;
    return true;
}

void PaneBase::refreshHitShape() {
    if (responder == nullptr || param == nullptr) return;
    const PaneDrawParams d = getDrawParams();
    const f32 source[9] = {d.position[0],
                           d.position[1],
                           d.size[0],
                           d.size[1],
                           d.scale[0],
                           d.scale[1],
                           static_cast<f32>(d.origin[0]),
                           static_cast<f32>(d.origin[1]),
                           d.rotation};
    if (responder->shapeSource[2] != 0.0f && std::memcmp(source, responder->shapeSource, sizeof source) == 0) return;
    std::memcpy(responder->shapeSource, source, sizeof source);
    const f32 w = d.size[0] * d.scale[0], h = d.size[1] * d.scale[1];
    const f32 left = -originOffset(d.origin[0], w), top = -originOffset(d.origin[1], h);
    HitShape& shape = responder->shape;
    if (d.rotation == 0.0f) {
        shape.kind = HitShape::Rectangle;
        shape.values[0] = d.position[0] + left;
        shape.values[1] = d.position[1] + top;
        shape.values[2] = d.position[0] + left + w;
        shape.values[3] = d.position[1] + top + h;
        return;
    }
    // Turned about the pane's position, corners in the order the edge test walks them.
    shape.kind = HitShape::Quadrilateral;
    const f32 c = std::cos(d.rotation), sn = std::sin(d.rotation);
    const f32 corners[4][2] = {{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
    for (u32 i = 0; i < 4; ++i) {
        shape.corners[i][0] = d.position[0] + c * corners[i][0] - sn * corners[i][1];
        shape.corners[i][1] = d.position[1] + sn * corners[i][0] + c * corners[i][1];
    }
}

namespace {
bool clipsChildren(const PaneBase* p) {
    return p != nullptr && p->getParam() != nullptr && p->getParam()->getData().childDrawMode == 1;
}
} // namespace

void PaneBase::getStoredRect(f32 out[4]) const {
    for (u32 i = 0; i < 4; ++i)
        out[i] = layoutRect[i];
    if (!clipsChildren(parent)) return;
    f32 up[4];
    parent->getStoredRect(up);
    if (!clipsChildren(this)) {
        for (u32 i = 0; i < 4; ++i)
            out[i] = up[i];
        return;
    }
    for (u32 i = 0; i < 4; ++i) {
        const f32 lo = i < 2 ? up[i] : up[i - 2], hi = i < 2 ? up[i + 2] : up[i];
        out[i] = out[i] < lo ? lo : out[i] > hi ? hi : out[i];
    }
}

bool PaneBase::hitTest(f32 x, f32 y, f32 margin) const {
    if (responder == nullptr || !ks::lyt::hitTest(responder->shape, x, y, margin, margin)) return false;
    if (parent == nullptr || responder->ignoresParentClip != 0) return true;
    f32 r[4];
    parent->getStoredRect(r);
    const f32* own = parent->layoutRect;
    const bool cut = r[0] != own[0] || r[1] != own[1] || r[2] != own[2] || r[3] != own[3];
    if (!cut && !clipsChildren(parent)) return true;
    return r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3];
}

void PaneBase::enumResponders(ResponderContext& context) {
    if (responder != nullptr && (flags & FlagResponses) != 0) context.push(responder);
}

void RootPane::enumResponders(ResponderContext& context) {
    if (firstChild == nullptr || (param != nullptr && param->getData().hidden != 0)) return;
    struct Walk : PaneTraverser {
        ResponderContext& context;
        const ResponseManager* responses;
        explicit Walk(ResponderContext& c) : context(c), responses(ResponseManager::getInstance()) {}
        static bool shown(PaneBase& p) { return p.getParam() == nullptr || p.getParam()->getData().hidden == 0; }
        bool canEnter(PaneBase& p) override { return (p.getFlags() & FlagEnumerateChildren) != 0 && shown(p); }
        bool visit(PaneBase& p) override {
            const PaneParamBase* b = p.getParam();
            if (b != nullptr && (b->getData().hidden != 0 || b->getData().excluded != 0)) return false;
            if (responses != nullptr && responses->dragPending) {
                if (responses->dragTarget == nullptr) return false;
                if (&p != responses->dragTarget && &p != responses->dragTarget->getNext()) return false;
            }
            p.enumResponders(context);
            return false;
        }
    } walk(context);
    traverse(walk);
}

void PaneBase::appendChild(PaneBase* child) {
    if (lastChild != nullptr)
        lastChild->next = child;
    else
        firstChild = child;
    lastChild = child;
    ++childCount;
    invalidateDescendantCount();
}

PaneBase* PaneBase::appendCopyOf(const PaneBase& source) {
    if (param == nullptr || source.param == nullptr || owner == nullptr) return nullptr;
    const u32 type = static_cast<u32>(source.param->getType());
    if (type == static_cast<u32>(PaneType::Root)) return nullptr;
    PaneParamBase* block = param->addChild(type);
    if (block == nullptr) return nullptr;
    block->copyFrom(*source.param, 1, ~0ull);
    PaneBase* pane = createPane(type, allocator);
    if (pane == nullptr) return nullptr; // the block stays, unused, until the layout goes
    pane->initialize(owner, block, this);
    appendChild(pane);
    return pane;
}

void PaneBase::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    createChildren(block);
}

void PaneBase::bind(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    owner = ownerPane;
    allocator = owner->getAllocator();
    animState.setPool(allocator);
    param = block;
    paramId = block->getId();
    PaneParamData& d = block->getData();
    baseScale[0] = d.scale[0];
    baseScale[1] = d.scale[1];
    if (d.drawPass > owner->largestDrawPass) owner->largestDrawPass = d.drawPass;
    if (parentPane != nullptr) {
        block->setParent(parentPane->param);
        parent = parentPane;
    }
    setState(initialPaneState(owner));
    block->runtimeOrigin[0] = static_cast<f32>(d.originX);
    block->runtimeOrigin[1] = static_cast<f32>(d.originY);
    const f32 none[2] = {0.0f, 0.0f};
    updateGlobalTransform(*block, transform, none, contextScale, flags);
    for (u32 i = 0; i < 4; ++i)
        baseColor[i] = currentColor[i] = targetColor[i] = d.color[i];
    transformValid = 0;
    for (const PaneAnimation* a = block->getFirstAnimation(); a != nullptr; a = a->next) {
        if (a->autoPlay == 1) startPaneAnimByKey(animState, a->key, -1, 0.0f, 1.0f);
    }
    if ((d.flags & 0x6000u) == 0)
        flags |= FlagActive;
    else
        flags &= ~FlagActive;
}

void PaneBase::createChildren(PaneParamBase* parentBlock) {
    for (PaneParamBase* c = parentBlock->getFirstChild(); c != nullptr; c = c->getNext()) {
        if (c->getData().excluded != 0) continue;
        PaneBase* child = createPane(static_cast<u32>(c->getType()), allocator);
        if (child == nullptr) continue;
        child->initialize(owner, c, c->getType() != PaneType::Root ? this : nullptr);
        appendChild(child);
    }
}

void PaneBase::finalize() {
    destroyChildren();
}

void PaneBase::destroyChildren() {
    while (firstChild != nullptr) {
        PaneBase* c = firstChild;
        firstChild = c->next;
        c->finalize();
        RootPane::destroy(c);
    }
    lastChild = nullptr;
    childCount = 0;
    drawCount = 0;
    invalidateDescendantCount();
}

void PaneBase::setState(u8 newState) {
    state = newState;
    PaneParamData& d = param->getData();
    const StateOverride* e = param->findStateOverride(newState);
    if (e != nullptr) {
        param->currentSize[0] = d.size[0] + e->sizeDelta[0];
        param->currentSize[1] = d.size[1] + e->sizeDelta[1];
        d.scale[0] = baseScale[0] * e->scaleFactor[0];
        d.scale[1] = baseScale[1] * e->scaleFactor[1];
    } else {
        param->currentSize[0] = d.size[0];
        param->currentSize[1] = d.size[1];
    }
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->setState(newState);
    if ((param->getStateMask() & (1u << (newState % 32))) != 0)
        flags |= FlagStateEnabled;
    else
        flags &= ~FlagStateEnabled;
}

void PaneBase::updateGlobalTransform(PaneParamBase& p, const PaneTransformInput& input, const f32 parentOffset[2],
                                     const f32 scale[2], u32 paneFlags) {
    const PaneParamData& d = p.getData();
    const PaneParamBase* up = p.getParent();
    const f32 base[2] = {parentOffset[0] + input.offset[0][0] + input.offset[1][0],
                         parentOffset[1] + input.offset[0][1] + input.offset[1][1]};
    const f32 local[2] = {d.position[0] + p.absolutePosition[0], d.position[1] + p.absolutePosition[1]};
    TransformSet layout{p.globalPosition, p.globalScale, &p.globalRotation};
    TransformSet drawn{p.drawPosition, p.drawScale, &p.drawRotation};
    const bool hasParent = up != nullptr && up->getId() != p.getId();
    if ((paneFlags & FlagPositionOnly) != 0 && hasParent) {
        for (u32 i = 0; i < 2; ++i) {
            p.globalPosition[i] = up->globalPosition[i] + base[i] + local[i];
            p.drawPosition[i] = up->drawPosition[i] + base[i] + local[i];
            p.globalScale[i] = up->globalScale[i];
            p.drawScale[i] = up->drawScale[i];
        }
        p.globalRotation = up->globalRotation;
        p.drawRotation = up->drawRotation;
    } else {
        const f32 r = input.rotation + d.rotation;
        const f32 r2 = r + p.absoluteRotation;
        const f32 s[2] = {input.scale[0] * d.scale[0] * scale[0], input.scale[1] * d.scale[1] * scale[1]};
        TransformSet parentLayout{const_cast<f32*>(up != nullptr ? up->globalPosition : nullptr),
                                  const_cast<f32*>(up != nullptr ? up->globalScale : nullptr),
                                  const_cast<f32*>(up != nullptr ? &up->globalRotation : nullptr)};
        TransformSet parentDraw{const_cast<f32*>(up != nullptr ? up->drawPosition : nullptr),
                                const_cast<f32*>(up != nullptr ? up->drawScale : nullptr),
                                const_cast<f32*>(up != nullptr ? &up->drawRotation : nullptr)};
        compose(layout, base, local, s, r, r2, input, hasParent ? &parentLayout : nullptr);
        const bool drawFromParent = hasParent && !up->usesSeparateTarget();
        compose(drawn, base, local, s, r, r2, input, drawFromParent ? &parentDraw : nullptr);
    }
    // The point of the parent the pane hangs on.
    if (hasParent) {
        const PaneParamData& pd = up->getData();
        const f32 ox = originOffset(pd.originX, up->currentSize[0]);
        const f32 oy = originOffset(pd.originY, up->currentSize[1]);
        if (ox != 0.0f || oy != 0.0f || d.parentAnchor[0] != 0.0f || d.parentAnchor[1] != 0.0f) {
            const f32 point[2] = {(d.parentAnchor[0] * up->currentSize[0] - ox) * up->globalScale[0],
                                  (d.parentAnchor[1] * up->currentSize[1] - oy) * up->globalScale[1]};
            f32 turned[2];
            rotate(turned, point, up->globalRotation);
            for (u32 i = 0; i < 2; ++i) {
                p.globalPosition[i] += turned[i];
                p.drawPosition[i] += turned[i];
            }
        }
    }
    for (u32 i = 0; i < 2; ++i) {
        p.globalPosition[i] += p.positionOffset[i];
        p.drawPosition[i] += p.positionOffset[i];
        p.globalScale[i] *= p.scaleFactors[i];
        p.drawScale[i] *= p.scaleFactors[i];
    }
    p.globalRotation += p.rotationOffset;
    p.drawRotation += p.rotationOffset;
    p.finalDepth = d.depth + p.depthOffset + input.depthOffset;
    if ((paneFlags & FlagPositionOnly) != 0 && hasParent) return;
    // Scaling and rotation act about the pivot instead of the origin.
    if (p.drawRotation != 0.0f || p.drawScale[0] != 1.0f || p.drawScale[1] != 1.0f) {
        const f32 pivot[2] = {d.pivot[0] * p.currentSize[0], d.pivot[1] * p.currentSize[1]};
        const f32 parentRotation = hasParent ? up->drawRotation : 0.0f;
        f32 unit[2], scaled[2];
        rotate(unit, pivot, parentRotation);
        const f32 grown[2] = {pivot[0] * p.drawScale[0], pivot[1] * p.drawScale[1]};
        rotate(scaled, grown, p.drawRotation);
        for (u32 i = 0; i < 2; ++i) {
            p.globalPosition[i] += unit[i] - scaled[i];
            p.drawPosition[i] += unit[i] - scaled[i];
        }
    }
}

void PaneBase::computeRects() {
    const PaneParamData& d = param->getData();
    const f32 w = param->currentSize[0] * param->globalScale[0];
    const f32 h = param->currentSize[1] * param->globalScale[1];
    const f32 left = param->globalPosition[0] - originOffset(d.originX, w);
    const f32 top = param->globalPosition[1] - originOffset(d.originY, h);
    layoutRect[0] = left;
    layoutRect[1] = top;
    layoutRect[2] = left + w;
    layoutRect[3] = top + h;
    const f32 px = owner != nullptr ? owner->pixelsPerUnit[0] : 1.0f;
    const f32 py = owner != nullptr ? owner->pixelsPerUnit[1] : 1.0f;
    screenRect[0] = toPixels(layoutRect[0] * px);
    screenRect[1] = toPixels(layoutRect[1] * py);
    screenRect[2] = toPixels(layoutRect[2] * px - layoutRect[0] * px);
    screenRect[3] = toPixels(layoutRect[3] * py - layoutRect[1] * py);
}

void PaneBase::setInArea(const f32 rect[4]) {
    computeRects();
    const f32 px = owner != nullptr ? owner->pixelsPerUnit[0] : 1.0f;
    const f32 py = owner != nullptr ? owner->pixelsPerUnit[1] : 1.0f;
    const f32 l = layoutRect[0] * px, t = layoutRect[1] * py, r = layoutRect[2] * px, b = layoutRect[3] * py;
    inArea = (r >= rect[0] && b >= rect[1] && l <= rect[2] && t <= rect[3]) ? 1 : 0;
}

void PaneBase::setInArea(const UpdateContext& context) {
    setInArea(context.clipRect);
}

void PaneBase::refreshTransform(const f32 parentOffset[2], const f32 scale[2]) {
    updateGlobalTransform(*param, transform, parentOffset, scale, flags);
    if (const StateOverride* e = param->findStateOverride(state)) {
        for (u32 i = 0; i < 2; ++i) {
            param->globalPosition[i] += e->offset[i];
            param->drawPosition[i] += e->offset[i];
        }
    }
    transformValid = 1;
}

bool PaneBase::canUpdate() const {
    const PaneParamData& d = param->getData();
    return (param->getStateMask() & (1u << (state % 32))) != 0 && d.excluded == 0 && d.hidden == 0 &&
           (flags & FlagActive) != 0;
}

bool PaneBase::canDraw() const {
    const PaneParamData& d = param->getData();
    return (flags & FlagVisible) != 0 && (flags & (FlagStateEnabled | FlagActive)) == (FlagStateEnabled | FlagActive) &&
           param->animVisible != 0 && d.excluded == 0 && d.hidden == 0;
}

void PaneBase::update(UpdateContext& context) {
    for (u32 i = 0; i < 4; ++i)
        clipRect[i] = context.clipRect[i];
    parentColorCorrectionFactors[0] = context.colorCorrectionFactors[0];
    parentColorCorrectionFactors[1] = context.colorCorrectionFactors[1];
    if (!canUpdate()) return;
    if ((flags & FlagOncePerFrame) != 0) {
        if (updatedFrame == context.frame) return;
        updatedFrame = context.frame;
    }
    if (animState.getCount() != 0) updatePaneAnimState(animState, context.step, context.seconds);
    depth = (flags & FlagKeepDepth) != 0 ? context.depth : context.depth + 1.0f + param->depthOffset;
    if (param->animVisible != 0) {
        if (transformFrozen == 0) {
            contextScale[0] = context.scale[0];
            contextScale[1] = context.scale[1];
            refreshTransform(context.parentOffset, contextScale);
        }
        // A list places its items itself (a frozen transform), but whether they lie inside this
        // frame's clip still has to be known: presses under an item that is out of area are refused.
        setInArea(context);
        transformFrozen = 0;
        const bool calcBefore = needsCalc != 0;
        updateColor(context);
        if (calcBefore || needsCalc != 0) {
            calcSelf(context);
            if ((flags & FlagButtonEnabled) != 0)
                flags |= FlagResponses;
            else
                flags &= ~FlagResponses;
        }
        if ((flags & FlagResponses) != 0) refreshHitShape();
    }
    UpdateContext child = context;
    child.parentOffset[0] = child.parentOffset[1] = 0.0f;
    child.depth = depth;
    child.level = context.level + 1;
    child.parentColor = param->globalColor;
    child.colorCorrectionFactors[0] = colorCorrectionFactors[0];
    child.colorCorrectionFactors[1] = colorCorrectionFactors[1];
    computeRects();
    if (param->getData().childDrawMode == 1) {
        child.clipRect[0] = static_cast<f32>(screenRect[0]);
        child.clipRect[1] = static_cast<f32>(screenRect[1]);
        child.clipRect[2] = static_cast<f32>(screenRect[0] + screenRect[2]);
        child.clipRect[3] = static_cast<f32>(screenRect[1] + screenRect[3]);
    }
    updateChildren(child);
}

void PaneBase::updateChildren(UpdateContext& context) {
    const f32 step = static_cast<f32>(countDescendants()) + 1.0f;
    for (PaneBase* c = firstChild; c != nullptr; c = c->next) {
        ++context.counter;
        c->update(context);
        context.depth += step;
    }
}

void PaneBase::updateColor(const UpdateContext& context) {
    const PaneParamData& d = param->getData();
    for (u32 i = 0; i < 4; ++i) {
        baseColor[i] = d.color[i];
        param->globalColor[i] = d.color[i] * param->animColor[i];
    }
    if (context.parentColor != nullptr) {
        if ((d.flags & 0x1) != 0) {
            for (u32 i = 0; i < 3; ++i)
                param->globalColor[i] *= context.parentColor[i];
        }
        if ((d.flags & 0x2) != 0) param->globalColor[3] *= context.parentColor[3];
    }
    for (u32 i = 0; i < 4; ++i)
        currentColor[i] = targetColor[i] = param->globalColor[i];
    colorCorrectionFactors[0] =
        ((d.flags & 0x400) != 0 ? parentColorCorrectionFactors[0] : d.colorCorrectionFactors[0]) +
        param->colorCorrectionOffset[0];
    colorCorrectionFactors[1] =
        ((d.flags & 0x800) != 0 ? parentColorCorrectionFactors[1] : d.colorCorrectionFactors[1]) +
        param->colorCorrectionOffset[1];
}

void PaneBase::draw(const DrawContext& context) {
    if (!canDraw()) return;
    if (getType() != 0 && transformValid == 0) {
        const f32 none[2] = {0.0f, 0.0f};
        refreshTransform(none, contextScale);
        setInArea(clipRect);
        // The descendants' transforms follow this one.
        struct Refresh final : PaneTraverser {
            bool visit(PaneBase& p) override {
                const f32 zero[2] = {0.0f, 0.0f};
                p.refreshTransform(zero, p.contextScale);
                p.setInArea(p.clipRect);
                return false;
            }
        } refresh;
        traverse(refresh);
    }
    if (colorFrozen == 0) {
        UpdateContext colors;
        colors.parentColor = parent != nullptr ? parent->param->globalColor : nullptr;
        colors.colorCorrectionFactors[0] = parentColorCorrectionFactors[0];
        colors.colorCorrectionFactors[1] = parentColorCorrectionFactors[1];
        updateColor(colors);
    }
    if (param->globalColor[3] == 0.0f) return;
    if (needsCalc != 0 &&
        (getType() == static_cast<u32>(PaneType::Parts) || context.pass == param->getData().drawPass)) {
        drawSelf(context);
        Profiler::count(&Profiler::Counters::panesDrawn);
    }
    if (param->getData().childDrawMode == 1)
        drawChildrenClipped(context);
    else
        drawChildren(context);
    afterDrawChildrenHook(context);
}

void PaneBase::scissorRect(const DrawContext& context, i32 out[4]) const {
    i32 r[4];
    for (u32 i = 0; i < 2; ++i) {
        const f32 a = (layoutRect[i] + context.offset[i]) * context.viewScale[i] + context.viewOffset[i];
        const f32 b = (layoutRect[2 + i] + context.offset[i]) * context.viewScale[i] + context.viewOffset[i];
        r[i] = toPixels(a);
        r[2 + i] = toPixels(b) - r[i];
    }
    if (context.scissor[2] > 0) {
        // Inside the scissor already in force.
        const i64 l = std::max<i64>(r[0], context.scissor[0]), t = std::max<i64>(r[1], context.scissor[1]);
        const i64 rr = std::min<i64>(i64{r[0]} + r[2], i64{context.scissor[0]} + context.scissor[2]);
        const i64 bb = std::min<i64>(i64{r[1]} + r[3], i64{context.scissor[1]} + context.scissor[3]);
        r[0] = static_cast<i32>(l);
        r[1] = static_cast<i32>(t);
        r[2] = static_cast<i32>(std::max<i64>(0, rr - l));
        r[3] = static_cast<i32>(std::max<i64>(0, bb - t));
    }
    for (u32 i = 0; i < 4; ++i)
        out[i] = r[i] < 0 && i >= 2 ? 0 : r[i];
}

void PaneBase::drawChildrenClipped(const DrawContext& context) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Screen* screen = screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(context.screen)) : nullptr;
    ks::gfx::Surface* surface =
        screen == nullptr ? nullptr
                          : (screen->currentGroup.count != 0 ? screen->currentGroup.colors[0] : screen->defaultSurface);
    if (surface == nullptr || context.layer >= ks::gfx::Layer::Count) {
        drawChildren(context);
        return;
    }
    const ks::gfx::LayerPosition at{static_cast<u8>(context.layer), context.subLayer};
    DrawContext inner = context;
    scissorRect(context, inner.scissor);
    // An empty clip shows none of the children (a zero width would read as "no scissor" below).
    if (inner.scissor[2] <= 0 || inner.scissor[3] <= 0) return;
    ks::gfx::ScreenViewportBatch* narrow = ks::gfx::ScreenViewportBatch::create(surface, 2);
    if (narrow != nullptr) {
        narrow->setScissor(inner.scissor);
        narrow->flags |= ks::gfx::DrawingBatch::FlagNoCulling | ks::gfx::DrawingBatch::FlagKeepDepth;
        ks::gfx::submitDrawingBatch(narrow, at, ks::gfx::makeScreenId(context.screen));
    }
    drawChildren(inner);
    context.batchCount = inner.batchCount;
    if (narrow == nullptr) return;
    if (ks::gfx::ScreenViewportBatch* b = ks::gfx::ScreenViewportBatch::create(surface, 2)) {
        if (context.scissor[2] > 0) b->setScissor(context.scissor);
        b->flags |= ks::gfx::DrawingBatch::FlagNoCulling | ks::gfx::DrawingBatch::FlagKeepDepth;
        ks::gfx::submitDrawingBatch(b, at, ks::gfx::makeScreenId(context.screen));
    }
}

void PaneBase::drawChildren(const DrawContext& context) {
    if (childCount > drawCapacity) {
        auto* grown = static_cast<PaneBase**>(allocator->allocate(sizeof(PaneBase*) * u64(childCount), 8));
        if (grown == nullptr) return;
        if (drawList != nullptr) allocator->free(drawList);
        drawList = grown;
        drawCapacity = childCount;
    }
    drawCount = 0;
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        drawList[drawCount++] = c;
    // Insertion sort: stable, and child lists are short.
    for (u32 i = 1; i < drawCount; ++i) {
        PaneBase* c = drawList[i];
        u32 j = i;
        while (j > 0 && drawList[j - 1]->param->depthOffset > c->param->depthOffset) {
            drawList[j] = drawList[j - 1];
            --j;
        }
        drawList[j] = c;
    }
    // The masks copy the frame under them before the panes they cut are drawn.
    for (u32 i = 0; i < drawCount; ++i) {
        PaneBase* c = drawList[i];
        if (c->getType() != static_cast<u32>(PaneType::Mask) || !c->canDraw()) continue;
        if (c->param->getData().drawPass != context.pass || c->param->globalColor[3] == 0.0f) continue;
        static_cast<MaskPane*>(c)->prepareMask(context);
    }
    for (u32 i = 0; i < drawCount; ++i)
        drawList[i]->draw(context);
}

void PaneBase::copyFrom(const PaneBase& source, u32 copyFlags) {
    param->copyAnimationsFrom(*source.param, copyFlags);
    copyPaneValues(source, true);
    const PaneBase* s2 = source.firstChild;
    for (PaneBase* c = firstChild; c != nullptr && s2 != nullptr; c = c->next, s2 = s2->next)
        c->copyFrom(*s2, 0);
}

void PaneBase::copyPaneValues(const PaneBase& source, bool withExtraColor) {
    param->currentSize[0] = source.param->currentSize[0];
    param->currentSize[1] = source.param->currentSize[1];
    transform = source.transform;
    constexpr u32 copied = FlagVisible | FlagIgnoreDecideWhilePressed | FlagEnumerateChildren;
    flags = (flags & ~copied) | (source.flags & copied);
    if (withExtraColor) {
        for (u32 i = 0; i < 4; ++i)
            extraColor[i] = source.extraColor[i];
    }
    PaneParamData& d = param->getData();
    const PaneParamData& s = source.param->getData();
    d.userFloats[0] = s.userFloats[0];
    d.userFloats[1] = s.userFloats[1];
    d.userWord = s.userWord;
    d.userByte = s.userByte;
    std::memset(d.userText, 0, sizeof d.userText);
    std::memcpy(d.userText, s.userText, strnlen(s.userText, sizeof s.userText - 1));
    param->templateHashId = source.param->templateHashId != 0 ? source.param->templateHashId : source.param->hashId;
    state = source.state;
    transformValid = 0;
    colorFrozen = 0;
    updatedFrame = 0;
}

void PaneBase::setSize(const f32 wh[2]) {
    param->currentSize[0] = wh[0];
    param->currentSize[1] = wh[1];
}

bool PaneBase::traverse(PaneTraverser& traverser) {
    for (PaneBase* c = firstChild; c != nullptr; c = c->next) {
        if (traverser.visit(*c)) return true;
        if (traverser.canEnter(*c) && c->traverse(traverser)) return true;
    }
    return false;
}

bool PaneBase::traverse(const std::function<bool(PaneBase&)>& visit) {
    for (PaneBase* c = firstChild; c != nullptr; c = c->next) {
        if (visit(*c) || c->traverse(visit)) return true;
    }
    return false;
}

u32 PaneBase::countDescendants() const {
    if (descendantCountValid != 0) return descendantCount;
    u32 n = 0;
    for (const PaneBase* c = firstChild; c != nullptr; c = c->next)
        n += 1 + c->countDescendants();
    descendantCount = n;
    descendantCountValid = 1;
    return n;
}

void PaneBase::invalidateDescendantCount() {
    for (PaneBase* p = this; p != nullptr; p = p->parent)
        p->descendantCountValid = 0;
}

PaneBase* PaneBase::getDescendantByIndex(u32 index) {
    int counter = 0;
    return getDescendantByIndexImpl(index, counter);
}

PaneBase* PaneBase::getDescendantByIndexImpl(u32 index, int& counter) {
    for (PaneBase* c = firstChild; c != nullptr; c = c->next) {
        if (static_cast<i64>(counter) == static_cast<i64>(index)) return c;
        ++counter;
        if (PaneBase* found = c->getDescendantByIndexImpl(index, counter)) return found;
    }
    return nullptr;
}

PaneBase* PaneBase::getChildPaneAll(const char* name) {
    if (name == nullptr) return nullptr;
    PaneBase* found = nullptr;
    traverse([&](PaneBase& p) {
        const char* own = p.param->getData().name;
        if (own[0] != name[0] || std::strcmp(own, name) != 0) return false;
        found = &p;
        return true;
    });
    return found;
}

PaneBase::FoundPane PaneBase::findChildPaneByName(const char* name) {
    PaneBase* c = firstChild;
    if (c == nullptr || name == nullptr) return {c, false};
    for (;; c = c->next) {
        if (c->param != nullptr && std::strcmp(c->param->getData().name, name) == 0) return {c, true};
        const FoundPane below = c->findChildPaneByName(name);
        if (below.found) return below;
        if (c->next == nullptr) return {c, false};
    }
}

PaneBase* PaneBase::getChildPaneAllByHashId(u32 id) {
    PaneBase* found = nullptr;
    traverse([&](PaneBase& p) {
        if (p.param->templateHashId != id && p.param->hashId != id) return false;
        found = &p;
        return true;
    });
    return found;
}

PaneBase* PaneBase::getChildFromAllByHashId(u32 id) {
    struct ById final : PaneTraverser {
        u32 id;
        PaneBase* found = nullptr;
        explicit ById(u32 i) : id(i) {}
        bool visit(PaneBase& p) override {
            if (p.param->hashId != id) return false;
            found = &p;
            return true;
        }
    } walk(id);
    traverse(walk);
    return walk.found;
}

PaneBase* PaneBase::findChildBySerial(u32 serial) {
    // Serials belong to one layout: the walk stays out of parts content.
    for (PaneBase* c = firstChild; c != nullptr; c = c->next) {
        if (c->param->getData().serial == serial) return c;
        if (PaneBase* found = c->findChildBySerial(serial)) return found;
    }
    return nullptr;
}

u32 PaneBase::getType() const {
    return param != nullptr ? static_cast<u32>(param->getType()) : 0;
}

const char* PaneBase::getTypeName() const {
    return getPaneTypeName(getType());
}

void PaneBase::setButtonEnable(bool enable) {
    setResponseEnable(enable);
    if (((flags & FlagButtonEnabled) != 0) != enable) {
        if (enable)
            flags |= FlagButtonEnabled;
        else
            flags &= ~FlagButtonEnabled;
        needsCalc = 1;
        if (responder != nullptr) responder->active = enable ? 1 : 0;
        if (!enable)
            if (ResponseManager* responses = ResponseManager::getInstance()) responses->dropButton(this);
    }
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->setButtonEnable(enable);
}

void PaneBase::onPointerUp(const PointerEvent&, u64, u64) {
    pressed = 0;
    onPushCallback();
}

void PaneBase::onPointerDown(const PointerEvent&, u64, u64) {
    pressed = 1;
    onPushCallback();
}

void PaneBase::onDecide(const PointerEvent& event, u64, u64) {
    if ((flags & FlagIgnoreDecideWhilePressed) != 0 && pressed != 0) return;
    if (const ResponseManager* r = ResponseManager::getInstance())
        if (r->dragTimer > 0.0f && r->dragActive != 0 && r->dragDistance > 10.0f) return;
    if (event.eventFlag != 0) return;
    onDecideCallback();
}

void PaneBase::onHoverIn(const PointerEvent&, u64, u64) {
    onSelectCallback();
    hovered = 1;
}

void PaneBase::onHoverOut(const PointerEvent&, u64, u64) {
    onLeaveCallback();
    if (ResponseManager* r = ResponseManager::getInstance()) {
        r->removeHovered(this);
        r->forgetHoveredPane(this);
    }
    hovered = 0;
}

namespace {

// Layout units to the context's pixels, as the layout renderers place their sprites.
void outlineMatrix(const DrawContext& c, f32 m[16]) {
    const f32 id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, id, sizeof id);
    m[0] = c.viewScale[0];
    m[5] = c.viewScale[1];
    m[12] = c.offset[0] * c.viewScale[0] + c.viewOffset[0];
    m[13] = c.offset[1] * c.viewScale[1] + c.viewOffset[1];
}

template <class R> void fileOutline(R& r, u32 color, const DrawContext& c, u32 layer) {
    if (layer >= ks::gfx::Layer::Count) return;
    r.wireframe = 1;
    r.noDepth = 1;
    r.setVertexColor(color);
    f32 m[16];
    outlineMatrix(c, m);
    const ks::gfx::LayerPosition at{static_cast<u8>(layer), c.subLayer};
    if (r.createDrawingBatch(m, at, ks::gfx::makeScreenId(c.screen)) != nullptr) ++c.batchCount;
}

void outlineRect(const f32 v[4], u32 color, const DrawContext& c, u32 layer) {
    ks::gfx::RectRenderer r;
    r.cornerOrder = 2;
    r.setRect(v[0], v[1], v[2], v[3]);
    fileOutline(r, color, c, layer);
}

void outlineShape(const HitShape& shape, u32 color, const DrawContext& c, u32 layer) {
    switch (shape.kind) {
    case HitShape::Rectangle:
        outlineRect(shape.values, color, c, layer);
        break;
    case HitShape::Circle: {
        ks::gfx::Circle2DRenderer r;
        r.cx = shape.values[0];
        r.cy = shape.values[1];
        r.radius = shape.values[2];
        fileOutline(r, color, c, layer);
        break;
    }
    case HitShape::Quadrilateral:
        for (u32 i = 0; i < 4; ++i) {
            const f32 from[3] = {shape.corners[i][0], shape.corners[i][1], 0.0f};
            const f32 to[3] = {shape.corners[(i + 1) % 4][0], shape.corners[(i + 1) % 4][1], 0.0f};
            ks::gfx::LineRenderer r;
            r.setLine(from, to);
            fileOutline(r, color, c, layer);
        }
        break;
    default:
        break;
    }
}

u32 outlineColor(const Responder& r) {
    return r.state == 1 ? 0xFFFFFF00u : 0xFF0000FFu;
}

} // namespace

void PaneBase::drawResponderShapes(const DrawContext& context) {
    if (param == nullptr || !canDraw() || param->animColor[3] == 0.0f) return;
    responderShapesHook(context, param->animColor[3]);
    if (responder != nullptr) outlineShape(responder->shape, outlineColor(*responder), context, context.layer);
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->drawResponderShapes(context);
}

void PaneBase::drawHighlightedResponderShapes(const DrawContext& context) {
    if (param == nullptr || !canDraw() || param->animColor[3] == 0.0f) return;
    if (responder != nullptr && responder->highlight != 0) {
        outlineShape(responder->shape, outlineColor(*responder), context, context.layer + 1);
        if (parent != nullptr && parent->param != nullptr && parent->param->getData().childDrawMode == 1)
            outlineRect(parent->layoutRect, outlineColor(*responder), context, context.layer + 1);
    }
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->drawHighlightedResponderShapes(context);
}

void PaneBase::setOffset(const f32 xy[2]) {
    if (transform.offset[0][0] == xy[0] && transform.offset[0][1] == xy[1]) return;
    transform.offset[0][0] = xy[0];
    transform.offset[0][1] = xy[1];
    transformValid = 0;
}

void PaneBase::setAnimationLength(const char* animationName, f32 length) {
    PaneAnimation* a = param != nullptr ? param->getAnimations() : nullptr;
    while (a != nullptr && std::strncmp(a->getName(), animationName, 64) != 0)
        a = a->next;
    if (a != nullptr) {
        a->length = length;
        for (u32 i = 0; i < animState.getCount(); ++i) {
            PaneAnimEntry* e = animState.getEntry(i);
            if (e->key != a->key || e->animation != a) continue;
            // Again from the start at rate 1, ending at the new length.
            e->playState = AnimPlaying;
            e->length = length;
            e->elapsed = 0.0f;
            e->remaining = length;
            e->previousRemaining = length;
            e->speed = 1.0f;
        }
    }
    if (getType() == static_cast<u32>(PaneType::Parts))
        if (RootPane* content = static_cast<PartsPane*>(this)->getContent())
            content->setAnimationLength(animationName, length);
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->setAnimationLength(animationName, length);
}

PaneDrawParams PaneBase::getDrawParams() const {
    const PaneParamData& d = param->getData();
    return {{param->globalPosition[0], param->globalPosition[1]},
            {param->currentSize[0], param->currentSize[1]},
            {param->globalScale[0], param->globalScale[1]},
            {d.originX, d.originY},
            param->globalRotation * kDegToRad};
}

void PaneBase::restoreHashIds(PaneIdCursor& cursor) {
    if (param->hashId != 0) return;
    if (param->getType() != PaneType::Root) {
        if (cursor.index >= cursor.count) return;
        param->hashId = param->templateHashId = cursor.ids[cursor.index++];
    }
    for (PaneBase* c = firstChild; c != nullptr && cursor.index < cursor.count; c = c->next)
        c->restoreHashIds(cursor);
}

void PaneBase::visitChildrenForHash(const PaneIdPath* path, PaneHashList& list) {
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->assignHashIds(path, list);
}

void PaneBase::assignHashIds(const PaneIdPath* path, PaneHashList& list) {
    if (param->hashId == 0 && param->getType() != PaneType::Root) {
        const PaneIdPath own{param->getData().serial, path};
        param->hashId = hashPaneIdPath(&own);
        list.append(param->hashId);
    }
    visitChildrenForHash(path, list);
}

PartsPane::~PartsPane() {
    releaseContent();
}

void PartsPane::releaseContent() {
    if (content != nullptr) {
        content->finalize();
        RootPane::destroy(content);
        content = nullptr;
    }
    if (resource != nullptr) {
        resource->releaseReference();
        resource = nullptr;
    }
    invalidateDescendantCount();
}

namespace {

constexpr u32 kMaxLayoutNesting = 16;
thread_local const char* layoutChain[kMaxLayoutNesting];
thread_local u32 layoutChainDepth = 0;

} // namespace

bool layoutChainRefuses(const char* kind, const char* name) {
    bool onChain = false;
    for (u32 i = 0; i < layoutChainDepth && !onChain; ++i)
        onChain = std::strcmp(layoutChain[i], name) == 0;
    if (!onChain && layoutChainDepth < kMaxLayoutNesting) return false;
    std::string chain;
    for (u32 i = 0; i < layoutChainDepth; ++i) {
        chain += layoutChain[i];
        chain += " > ";
    }
    chain += name;
    nn::diag::LogVerbose(0, "kivo: lyt: %s layout chain %s %s; it is not built again", kind, chain.c_str(),
                         onChain ? "embeds itself" : "nests too deep");
    return true;
}

LayoutChainEntry::LayoutChainEntry(const char* name) {
    layoutChain[layoutChainDepth++] = name;
}

LayoutChainEntry::~LayoutChainEntry() {
    --layoutChainDepth;
}

void PartsPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseContent();
    if (block->getType() != PaneType::Parts) return;
    auto* parts = static_cast<PartsParam*>(block);
    const u8 state = initialPaneState(owner);
    RootParam* contentRoot = parts->getContentRoot();
    ResourceManager* manager = ResourceManager::getInstance();
    const u32 registered = manager != nullptr ? manager->getPartsDataCount() : 0;
    const char* layoutName = parts->getPartsLayoutName();
    if (registered != 0 && layoutName[0] != '\0' && layoutChainRefuses("parts", layoutName)) {
        createChildren(block);
        return;
    }
    for (u32 i = 0; i < registered; ++i) {
        const ResourceManager::PartsDataRecord* r = manager->getPartsData(i);
        if (std::strcmp(r->name, parts->getPartsLayoutName()) != 0) continue;
        ResourceLoadDesc d;
        d.archive = r->archive.data;
        d.archiveSize = r->archive.size;
        d.allocator = allocator;
        d.rootTag = 1;
        d.registerTextures = 1;
        d.archiveName = r->name;
        void* p = allocator->allocate(sizeof(Resource), 16);
        if (p == nullptr) break;
        resource = ::new (p) Resource(manager, d);
        resource->addReference();
        if (resource->getRootParam() != nullptr) contentRoot = resource->getRootParam();
        break;
    }
    if (contentRoot != nullptr) {
        LayoutChainEntry onChain(layoutName);
        content = RootPane::create({contentRoot, allocator, state});
    }
    if (content != nullptr) {
        content->parent = this;
        contentRoot->setParent(block);
        contentRoot->ownsAssets = 1;
        if (content->largestDrawPass > owner->largestDrawPass) owner->largestDrawPass = content->largestDrawPass;
        invalidateDescendantCount();
    }
    createChildren(block);
}

void PartsPane::finalize() {
    releaseContent();
    if (ResponseManager* responses = ResponseManager::getInstance()) responses->forgetPane(this);
    PaneBase::finalize();
}

void PartsPane::assignHashIds(const PaneIdPath* path, PaneHashList& list) {
    if (param->hashId != 0) return;
    const PaneIdPath own{param->getData().serial, path};
    param->hashId = hashPaneIdPath(&own);
    param->templateHashId = param->hashId;
    list.append(param->hashId);
    if (content != nullptr) content->assignHashIds(&own, list);
}

void PartsPane::restoreHashIds(PaneIdCursor& cursor) {
    if (param->hashId != 0 || cursor.index >= cursor.count) return;
    param->hashId = param->templateHashId = cursor.ids[cursor.index++];
    if (content != nullptr) content->restoreHashIds(cursor);
}

void PartsPane::setState(u8 newState) {
    PaneBase::setState(newState);
    if (content != nullptr) content->setState(newState);
}

bool PartsPane::traverse(PaneTraverser& traverser) {
    if (content != nullptr && content->traverse(traverser)) return true;
    return PaneBase::traverse(traverser);
}

bool PartsPane::traverse(const std::function<bool(PaneBase&)>& visit) {
    if (content != nullptr && content->traverse(visit)) return true;
    return PaneBase::traverse(visit);
}

u32 PartsPane::countDescendants() const {
    if (descendantCountValid != 0) return descendantCount;
    const u32 own = PaneBase::countDescendants();
    descendantCount = own + (content != nullptr ? content->countDescendants() : 0);
    return descendantCount;
}

PaneBase* PartsPane::getDescendantByIndexImpl(u32 index, int& counter) {
    if (content != nullptr)
        if (PaneBase* found = content->getDescendantByIndexImpl(index, counter)) return found;
    return PaneBase::getDescendantByIndexImpl(index, counter);
}

void PartsPane::updateChildren(UpdateContext& context) {
    if (content != nullptr) content->update(context);
    PaneBase::updateChildren(context);
}

void PartsPane::drawChildren(const DrawContext& context) {
    if (content != nullptr) content->draw(context);
    PaneBase::drawChildren(context);
}

RootPane* RootPane::create(const Desc& desc) {
    if (desc.root == nullptr) return nullptr;
    return make<RootPane>(desc.allocator, desc);
}

void RootPane::destroy(PaneBase* pane) {
    if (pane == nullptr) return;
    ks::memory::MemoryPool* pool = pane->getOwner() != nullptr ? pane->getOwner()->getAllocator() : nullptr;
    if (auto* root = dynamic_cast<RootPane*>(pane)) pool = root->rootAllocator;
    pane->~PaneBase();
    if (pool != nullptr) pool->free(pane);
}

RootPane::RootPane(const Desc& desc)
    : rootAllocator(desc.allocator), rootParam(desc.root), initialStateIndex(desc.initialStateIndex),
      hashes(desc.allocator) {
    u32 top = maxSerial(rootParam);
    if (top < 1) top = 1;
    rootParam->setIdCounter(top + 1);
    bind(this, rootParam, nullptr);
    if (rootParam->getData().excluded == 0) createChildren(rootParam);
}

RootPane::~RootPane() {
    PaneBase::finalize();
}

void RootPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    // Only the record: the parameter children stay, since this tree's panes are built on them.
    PaneParamData& d = rootParam->getData();
    const u32 serial = d.serial;
    copyCommonRecord(d, source.getParam()->getData(), static_cast<i32>(copyFlags));
    d.serial = serial;
    copyPaneValues(source, false);
    const PaneBase* s = source.firstChild;
    for (PaneBase* c = firstChild; c != nullptr && s != nullptr; c = c->next, s = s->next)
        c->copyFrom(*s, copyFlags);
}

void RootPane::initializePostConstruction() {
    assignHashIds(nullptr, hashes);
    traverse([](PaneBase& p) {
        p.postConstructionHook();
        return false;
    });
}

void RootPane::run() {
    UpdateContext context;
    context.step = lastStep[0];
    context.seconds = lastStep[1];
    update(context);
}

void RootPane::update(UpdateContext& context) {
    lastStep[0] = context.step;
    lastStep[1] = context.seconds;
    depth = context.depth + 1.0f;
    transformValid = 1;
    const PaneParamData& d = param->getData();
    if (d.excluded != 0 || d.hidden != 0) return;
    flags |= FlagKeepDepth;
    // Pixels per layout unit from what screen 0 draws into (its render-target group, else its
    // frame buffer) when graphics is up; otherwise the scale last set stays.
    if (ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance()) {
        ks::gfx::ScreenManager* screens = gfx->getScreenManager();
        ks::gfx::Screen* s = screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
        const ks::gfx::Surface* target = nullptr;
        if (s != nullptr)
            target = s->currentGroup.count != 0 && s->currentGroup.colors[0] != nullptr ? s->currentGroup.colors[0]
                                                                                        : s->defaultSurface;
        if (target != nullptr && target->getWidth() != 0 && target->getHeight() != 0) {
            pixelsPerUnit[0] = static_cast<f32>(target->getWidth()) / layoutBaseSize[0];
            pixelsPerUnit[1] = static_cast<f32>(target->getHeight()) / layoutBaseSize[1];
        }
    }
    const f32 screen[2] = {layoutBaseSize[0] * pixelsPerUnit[0], layoutBaseSize[1] * pixelsPerUnit[1]};
    UpdateContext own = context;
    own.depth = depth;
    own.frame = ++frameCounter;
    // A parts pane's content reads the input of the tree it hangs in.
    if (own.input == nullptr) own.input = &input;
    own.parentOffset[0] = own.parentOffset[1] = 0.0f;
    own.clipRect[0] = own.clipRect[1] = 0.0f;
    own.clipRect[2] = screen[0] > layoutBaseSize[0] ? screen[0] : layoutBaseSize[0];
    own.clipRect[3] = screen[1] > layoutBaseSize[1] ? screen[1] : layoutBaseSize[1];
    updateColor(own);
    PaneBase::update(own);
}

void RootPane::releaseReference() {
    if (--refCount > 0) return;
    RootPane::destroy(this);
}

namespace {
std::atomic<u8> textCounter{0};
} // namespace

u8 takeTextNumber() {
    u8 current = textCounter.load(std::memory_order_relaxed);
    u8 next;
    do {
        next = current >= 254 ? 1 : static_cast<u8>(current + 1);
    } while (!textCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

PaneBase* createPane(u32 type, ks::memory::MemoryPool* pool) {
    switch (static_cast<PaneType>(type)) {
    case PaneType::Parts:
        return make<PartsPane>(pool);
    case PaneType::List:
        return make<ListPane>(pool, pool);
    case PaneType::Scroll:
        return make<ScrollPane>(pool);
    case PaneType::Text:
        return make<TextPane>(pool);
    case PaneType::Numeric:
        return make<NumericPane>(pool);
    case PaneType::Gauge:
        return make<GaugePane>(pool);
    case PaneType::Image:
        return make<ImagePane>(pool);
    case PaneType::Mask:
        return make<MaskPane>(pool);
    case PaneType::Button:
        return make<ButtonPane>(pool);
    case PaneType::Window:
        return make<WindowPane>(pool);
    case PaneType::Group:
        return make<GroupPane>(pool);
    case PaneType::Slider:
        return make<SliderPane>(pool);
    default:
        return nullptr;
    }
}

} // namespace ks::lyt
