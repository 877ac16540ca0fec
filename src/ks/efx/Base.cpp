#include "ks/efx/Base.h"

#include <new>

#include "ks/efx/EfxTimeline.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/timeline/Timeline.h"

namespace ks::efx {

const char* nodeKindName(u64 kind) {
    switch (kind) {
    case KindRoot: return "root";
    case KindEmitter: return "instance";
    case KindParticle: return "particle";
    case KindGroup: return "group";
    default: return "?";
    }
}

const DefaultParameterBlock& defaultParameterBlock() {
    static const DefaultParameterBlock block = {
        {1, 1, 1, 1, 1, 1},
        RandomRange{1.0f, 0.0f, 0, RandomRange::FlagClampMin | RandomRange::FlagClampMax, 0.0f, 1.0f},
        RandomRange{1.0f, 0.0f, 0, 0, 0.0f, 0.0f},
        RandomRange{1.0f, 0.0f, 0, 0, 0.0f, 0.0f},
        7,
    };
    return block;
}

void createTimeline(TimelineBinding& binding, const NodeRecord* record, ks::memory::MemoryPool* pool, Base* node) {
    if (record == nullptr || record->timelineBlock() == nullptr || pool == nullptr) return;
    SysLock lock;
    auto* set = new (pool, 8u) ks::timeline::TimelineSet(pool);
    if (set == nullptr) return;
    if (!set->load(record->timelineBlock(), record->timelineSize(), 1)) {
        set->~TimelineSet();
        ks::memory::free(set);
        return;
    }
    set->setListener(node);
    binding.set = set;
    binding.owner = node;
}

namespace {
void destroySet(TimelineBinding& binding) {
    binding.owner = nullptr;
    ks::timeline::TimelineSet* set = binding.set;
    binding.set = nullptr;
    using ks::timeline::TimelineSet;
    set->~TimelineSet();
    ks::memory::free(set);
}
} // namespace

void releaseTimeline(TimelineBinding& binding, bool lock) {
    if (binding.set == nullptr) return;
    if (!lock) {
        destroySet(binding);
        return;
    }
    SysLock guard;
    destroySet(binding);
}

void advanceTimeline(TimelineBinding& binding, f32 accumulatedFrames, f32 divisor) {
    if (binding.set == nullptr) return;
    binding.set->advance(divisor != 0.0f ? accumulatedFrames / divisor : accumulatedFrames);
}

Base::Base(u64 kind) : kindId(kind), kindName(nodeKindName(kind)) {
    warmUpEntry.node = this;
}

Base::~Base() {
    releaseTimeline(timeline, false);
}

void Base::onTimelinePoint(const ks::timeline::TimelineEvent& event) {
    if (record != nullptr)
        if (NodeCallback* cb = record->callback()) cb->onPoint(*this, event);
}

void Base::onTimelineSpan(const ks::timeline::TimelineEvent& event) {
    if (record != nullptr)
        if (NodeCallback* cb = record->callback()) cb->onSpan(*this, event);
}

void Base::attach(const NodeContext& context, const NodeRecord* rec, Base* own) {
    root = context.root;
    pool = root != nullptr ? root->pool : nullptr;
    owner = own;
    record = rec;
    state = StateAttached;
}

void Base::kill() {
    killChildren();
    releaseTimeline(timeline);
    leaveWarmUp();
    root = nullptr;
    owner = nullptr;
    state = StateDead;
    remaining = 0.0f;
    previousRemaining = 0.0f;
    progress = 1.0f;
}

void Base::update(const UpdateContext& context) {
    updateChildren(context);
}

bool Base::isEnabled() const {
    if (record == nullptr || root == nullptr) return false;
    const NodeHeader* h = record->header();
    const u32 mask = h->layerMask();
    const i32 bit = h->layerBit();
    const bool layer = mask == 0 || (root->layerWord & mask) != 0;
    const bool enabled = bit >= 0 && bit < 32 && (root->layerEnableWord & (1u << bit)) != 0;
    return layer && enabled;
}

void Base::draw(DrawContext& context) {
    for (Base& c : children)
        c.draw(context);
}

void Base::prepareDraw(const NodeContext& context) {
    for (Base& c : children)
        c.prepareDraw(context);
}

void Base::start(const NodeContext& context, i32 trigger) {
    if (state != StateAttached || startDelay > 0.0f) return;
    state = StateRunning;
    alpha.link = (trigger != 0 && owner != nullptr) ? &owner->alpha : (root != nullptr ? &root->alpha : nullptr);
    if (record != nullptr && record->childCount() >= 1) startChildren(context, trigger);
}

void Base::killChildren() {
    while (Base* c = children.popFront()) {
        c->kill();
        releaseNode(c);
    }
}

void Base::onParentEnding(const NodeContext& context, Base* parent, bool flag) {
    for (Base& c : children)
        c.onParentEnding(context, parent, flag);
}

void Base::finish(i32 a, i32 b) {
    for (Base& c : children)
        c.finish(a, b);
}

void Base::onSuspend() {
    for (Base& c : children)
        c.onSuspend();
}

void Base::reload(const NodeContext& context) {
    for (Base& c : children)
        c.reload(context);
}

void Base::broadcast(i32 value) {
    for (Base& c : children)
        c.broadcast(value);
}

void Base::refreshModel(bool flag) {
    for (Base& c : children)
        c.refreshModel(flag);
}

void Base::createChildren(const NodeContext& context, i32 trigger, u32 eventMask) {
    if (record == nullptr || record->childCount() < 1 || record->header()->isDisabled()) return;
    Base* spawner = record->header()->spawnEventBit() != 0 ? this : nullptr;
    const NodeRecord* child = record->firstChild();
    for (i32 i = 0; i < record->childCount() && child != nullptr; ++i, child = child->next()) {
        const NodeHeader* h = child->header();
        const u32 bit = h->spawnEventBit();
        if (h->isDisabled() || bit >= 32 || (eventMask & (1u << bit)) == 0) continue;
        Base* node = allocateNode(child->kind());
        if (node == nullptr) continue;
        node->attach(context, child, spawner);
        children.pushBack(node);
    }
    if (trigger != -1) startChildren(context, trigger);
}

void Base::startChildren(const NodeContext& context, i32 trigger) {
    for (Base& c : children) {
        if (c.record == nullptr || c.record->header()->startTrigger() != trigger) continue;
        if (c.isEnabled())
            c.start(context, trigger);
        else
            c.state = StateDead;
    }
}

void Base::beginEnd(const NodeContext& context) {
    if (state == StateEnding) return;
    progress = 1.0f;
    state = StateEnding;
    remaining = 0.0f;
    previousRemaining = 0.0f;
    flags |= 1u << 9;
    for (Base& c : children)
        c.onParentEnding(context, this, false);
    startChildren(context, 0);
}

void Base::updateChildren(const UpdateContext& context) {
    Base* c = children.front();
    while (c != nullptr) {
        c->update(context);
        Base* next = c->getNext();
        if (c->state == StateDead) {
            children.remove(c);
            c->kill();
            releaseNode(c);
        }
        c = next;
    }
}

void Base::registerWarmUp(f32 duration) {
    if (root == nullptr) return;
    if (warmUpEntry.registered != 0) {
        if (duration > warmUpEntry.duration) warmUpEntry.duration = duration;
        return;
    }
    warmUpEntry.total = 0.0f;
    warmUpEntry.duration = duration;
    warmUpEntry.registered = 1;
    root->getWarmUpList().pushBack(&warmUpEntry);
}

void Base::warmUpTimer(f32 amount) {
    if (warmUpEntry.registered == 0) return;
    warmUpEntry.total += amount;
    if (warmUpEntry.total >= warmUpEntry.duration) leaveWarmUp();
}

void Base::leaveWarmUp() {
    if (warmUpEntry.registered == 0) return;
    if (root != nullptr) root->getWarmUpList().remove(&warmUpEntry);
    warmUpEntry.registered = 0;
}

bool Base::lifeTick(f32 f) {
    dt = f;
    elapsed += f;
    ++frameCount;
    if (progress >= 1.0f) return true;
    if (infinite != 0) return false;
    previousRemaining = remaining;
    remaining -= f;
    progress = life > 0.0f ? (life - remaining) / life : 1.0f;
    if (progress >= 1.0f) {
        progress = 1.0f;
        remaining = 0.0f;
        return true;
    }
    return false;
}

Group::Group() : Base(KindGroup) {}

Group::~Group() {
    Group::kill();
}

void Group::attach(const NodeContext& context, const NodeRecord* rec, Base* own) {
    Base::attach(context, rec, own);
    state = StateAttached;
    countedUpdates = 0;
    if (rec->header()->delayedStart()) {
        delaySeed = context.seed;
        const RandomRange delay = rec->groupDelay();
        f32 r = 0.0f;
        if (delay.amplitude != 0.0f && delaySeed != nullptr) r = nextSigned(*delaySeed);
        delaySample = r;
        const f32 factor = root != nullptr ? root->timeFactor : 1.0f;
        startDelay = factor * (delay.amplitude != 0.0f ? delay.Evaluate(delay.base, r) : delay.base);
        dt = life = elapsed = remaining = previousRemaining = progress = 0.0f;
        frameCount = 0;
        infinite = 1;
    }
    // An animated or constrained transform of the record comes with the emitter transforms.
    createChildren(context, -1, 0xFFFFFFFFu);
}

void Group::kill() {
    dt = 0.0f;
    startDelay = 0.0f;
    life = elapsed = remaining = previousRemaining = 0.0f;
    frameCount = 0;
    infinite = 1;
    progress = 1.0f;
    if (state != StateDead || root != nullptr || !children.empty()) Base::kill();
}

void Group::update(const UpdateContext& context) {
    stepFrames = context.stepFrames;
    stepSeconds = context.stepSeconds;
    if ((state == StateRunning || state == StateEnding) && children.empty()) {
        state = StateDead;
        return;
    }
    if (state == StateDead) return;
    const f32 f = context.stepFrames;
    if (f > 0.0f) {
        if (record != nullptr && record->header()->delayedStart()) {
            if (startDelay > 0.0f) {
                startDelay -= f;
            } else {
                lifeTick(f);
                if (countedUpdates == 0) elapsed = 0.0f;
                ++countedUpdates;
                if (state == StateAttached) {
                    start(context, 1);
                    elapsed = 0.0f;
                }
            }
        } else {
            elapsed += f;
            ++frameCount;
            if (countedUpdates == 0) elapsed = 0.0f;
            ++countedUpdates;
        }
    }
    updateChildren(context);
}

void Group::reload(const NodeContext& context) {
    Base::reload(context);
}

void Group::warmUp(const UpdateContext& context) {
    if (warmUpEntry.duration <= 0.0f) return;
    f32 sum = 0.0f;
    do {
        update(context);
        sum += context.stepFrames;
    } while (sum < warmUpEntry.duration && context.stepFrames > 0.0f);
    warmUpTimer(warmUpEntry.duration);
}

void Group::warmUpGpu(const UpdateContext& context, DrawContext& drawContext) {
    if (warmUpEntry.duration <= 0.0f || root == nullptr || root->lastStepFrames <= 0.0f) return;
    f32 sum = 0.0f;
    do {
        update(context);
        draw(drawContext);
        sum += root->lastStepFrames;
    } while (sum < warmUpEntry.duration);
}

} // namespace ks::efx
