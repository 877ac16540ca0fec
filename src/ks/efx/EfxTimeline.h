#pragma once
// A node's timeline: the "BTL" block of its record, played with the node's accumulated frames.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

class Base;
class NodeRecord;
struct TimelineBinding;

// Nothing when the record has no block; a block that fails to load leaves the node without one.
void createTimeline(TimelineBinding& binding, const NodeRecord* record, ks::memory::MemoryPool* pool, Base* node);
// `lock` false: the destructors' release, which takes no lock.
void releaseTimeline(TimelineBinding& binding, bool lock = true);
// Every track to accumulated frames / divisor.
void advanceTimeline(TimelineBinding& binding, f32 accumulatedFrames, f32 divisor);

} // namespace ks::efx
