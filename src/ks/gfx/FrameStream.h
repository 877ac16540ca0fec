#pragma once
// The per-frame stream copy: CPU data written while a frame is recorded reaches frame memory
// through the graphics system's copy queue, once per change, before the frame is drawn.
#include "common/Types.h"
#include "ks/gfx/Primitive.h"

namespace ks::memory {
class DMATransfer;
}

namespace ks::gfx {

class FrameMemory;

struct FrameStreamSet {
    u8 enabled = 1;
    FrameMemory* memory = nullptr;             // its recording half gives this frame's blocks
    ks::memory::DMATransfer* copies = nullptr; // flushed at the frame's copy points
};

// `size` bytes of this frame's memory with a copy from `source` queued into them; null when the
// set is disabled or the frame has no room. The source must stay as it is until the copy point.
void* allocateFrameStream(FrameStreamSet& set, const void* source, u64 size, u32 alignment);
// The graphics system's set; null before it exists.
FrameStreamSet* getFrameStreamSet();

// Run by a stream's holder before its data is bound: false while nothing was written since the
// last call. Otherwise clears the dirty byte and, when a copy is pending, points the stream at
// this frame's copy of its data (the data stays where it was when no copy can be had).
template <class Element> bool updateFrameStream(StreamBuffer<Element>& buffer) {
    if (buffer.dirty == 0) return false;
    buffer.dirty = 0;
    if (buffer.data != nullptr && buffer.copyPending != 0) {
        buffer.copyPending = 0;
        FrameStreamSet* set = getFrameStreamSet();
        if (set != nullptr)
            if (void* copy = allocateFrameStream(*set, buffer.data, u64{buffer.count} * sizeof(Element), 32))
                buffer.data = static_cast<Element*>(copy);
    }
    return true;
}

} // namespace ks::gfx
