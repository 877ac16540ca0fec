#pragma once
// Views of the loaded effect records. A loaded payload keeps its records where they lie, with
// every reference turned into an address and checked against the payload; these read their
// fields by offset.
#include <cstddef>
#include <cstring>

#include "common/Types.h"
#include "ks/efx/Random.h"
#include "ks/timeline/TimelineListener.h"

namespace ks::efx {

class Base;

// Node kinds as records carry them.
constexpr u32 KindRootId = 0, KindEmitterId = 1, KindParticleId = 2, KindGroupId = 3;

namespace detail {
template <class T> inline T loadAt(const void* p, u32 offset) {
    T v;
    std::memcpy(&v, static_cast<const u8*>(p) + offset, sizeof(T));
    return v;
}
} // namespace detail

// Receives the timeline events of the nodes built from a record.
class NodeCallback {
public:
    virtual void onPoint(Base& node, const ks::timeline::TimelineEvent& event) = 0;
    virtual void onSpan(Base& node, const ks::timeline::TimelineEvent& event) = 0;

protected:
    ~NodeCallback() = default;
};

// The bytes a header occupies.
class NodeHeader {
public:
    static constexpr u32 Size = 64;
    u8 spawnEventBit() const { return bytes()[0]; }
    bool isDisabled() const { return bytes()[1] != 0; }
    u8 blendLayerByte() const { return bytes()[3]; }
    i32 startTrigger() const { return detail::loadAt<i32>(this, 8); }
    i32 stopMode() const { return detail::loadAt<i32>(this, 12); }
    bool delayedStart() const { return (bytes()[25] & 1) != 0; }
    i32 layerBit() const { return detail::loadAt<i32>(this, 48); }
    u32 layerMask() const { return detail::loadAt<u32>(this, 52); }

private:
    const u8* bytes() const { return reinterpret_cast<const u8*>(this); }
};

class EffectRecord;

// Node record: kind id at 0 (the kind operation reads it), its size at 4, next sibling at 8,
// timeline block at 16, header at 24, timeline block size at 32, name at 40, effect record at
// 48, first child at 56, callback object at 64 (set at registration), child count at 72.
class NodeRecord {
public:
    static constexpr u32 Size = 80;
    static constexpr u32 OffKind = 0, OffSize = 4, OffNext = 8, OffTimeline = 16, OffHeader = 24, OffTimelineSize = 32,
                         OffName = 40, OffEffect = 48, OffFirstChild = 56, OffCallback = 64, OffChildCount = 72;
    // Group records: the delay range follows the node part.
    static constexpr u32 OffGroupDelay = 80;
    static constexpr u32 GroupSize = 104;

    u32 kind() const { return detail::loadAt<u32>(this, OffKind); }
    u32 size() const { return detail::loadAt<u32>(this, OffSize); }
    const NodeRecord* next() const { return ptr<NodeRecord>(OffNext); }
    const u8* timelineBlock() const { return ptr<u8>(OffTimeline); }
    u32 timelineSize() const { return detail::loadAt<u32>(this, OffTimelineSize); }
    const NodeHeader* header() const { return ptr<NodeHeader>(OffHeader); }
    const char* name() const {
        const char* n = ptr<char>(OffName);
        return n != nullptr ? n : "";
    }
    const EffectRecord* effect() const { return ptr<EffectRecord>(OffEffect); }
    const NodeRecord* firstChild() const { return ptr<NodeRecord>(OffFirstChild); }
    NodeCallback* callback() const { return const_cast<NodeCallback*>(ptr<NodeCallback>(OffCallback)); }
    i32 childCount() const { return detail::loadAt<i32>(this, OffChildCount); }
    RandomRange groupDelay() const { return detail::loadAt<RandomRange>(this, OffGroupDelay); }
    const u8* bytes() const { return reinterpret_cast<const u8*>(this); }

private:
    template <class T> const T* ptr(u32 offset) const {
        return reinterpret_cast<const T*>(detail::loadAt<u64>(this, offset));
    }
};

// A 48-byte resource list of the effect record.
struct ResourceList {
    u64 reserved0;
    const void* first; // entries link through their pointer at 8
    u64 reserved1;
    i32 total;
    u32 reserved2;
    const void* const* direct;
    i32 directCount;
    u32 reserved3;
};
static_assert(sizeof(ResourceList) == 48 && offsetof(ResourceList, first) == 8 && offsetof(ResourceList, total) == 24 &&
                  offsetof(ResourceList, direct) == 32 && offsetof(ResourceList, directCount) == 40,
              "resource lists are 48 bytes");

// The effect record: also the root's node record (its node part holds the root's timeline and
// its children), then the effect's own fields.
class EffectRecord : public NodeRecord {
public:
    static constexpr u32 OffScale = 608, OffDrawGroup = 640, OffDrawPriority = 642, OffHueFlags = 660,
                         OffHueRange = 664, OffHueTargets = 688, OffLevels = 732, OffLevelCount = 796,
                         OffLevelInterval = 804, OffWarmUpHold = 908, OffVisibility = 912, OffResourceLists = 1040;
    static constexpr u32 ResourceListCount = 4;
    static constexpr u32 Size = OffResourceLists + 48 * ResourceListCount;

    void scale(f32 out[3]) const { std::memcpy(out, bytes() + OffScale, 12); }
    u16 drawGroup() const { return detail::loadAt<u16>(this, OffDrawGroup); }
    i16 drawPriority() const { return detail::loadAt<i16>(this, OffDrawPriority); }
    u32 hueFlags() const { return detail::loadAt<u32>(this, OffHueFlags); }
    RandomRange hueRange() const { return detail::loadAt<RandomRange>(this, OffHueRange); }
    u32 hueTargets() const { return detail::loadAt<u32>(this, OffHueTargets); }
    f32 levelThreshold(u32 k) const { return detail::loadAt<f32>(this, OffLevels + 16 * k); }
    i32 levelCount() const { return detail::loadAt<i32>(this, OffLevelCount); }
    f32 levelInterval() const { return detail::loadAt<f32>(this, OffLevelInterval); }
    u8 warmUpHold() const { return bytes()[OffWarmUpHold]; }
    // The camera test's parameters: test flags (bit 1 frustum, bit 2 far, bit 3 near), the
    // sphere's offset from the root and its radius, the near and the far fade ranges.
    u32 visibilityFlags() const { return detail::loadAt<u32>(this, OffVisibility); }
    void visibilityOffset(f32 out[3]) const { std::memcpy(out, bytes() + OffVisibility + 4, 12); }
    f32 visibilityValue(u32 k) const { return detail::loadAt<f32>(this, OffVisibility + 16 + 4 * k); }
    const ResourceList* resourceLists() const {
        return reinterpret_cast<const ResourceList*>(bytes() + OffResourceLists);
    }
};

// The effect record's node record has the root's kind; the emitter records hold the fields of
// the emitters from here on.
constexpr u32 EmitterRecordSize = 11680;
constexpr u32 EmitterSeedOffset = 380;
constexpr u32 EmitterTransformOffset = 1064;
// A reference to the record's curve block (0: none).
constexpr u32 EmitterCurveOffset = 11656;
// The texture-layer block; a record with slot records keeps them after its fixed fields.
constexpr u32 EmitterTextureLayerOffset = 11664;

} // namespace ks::efx
