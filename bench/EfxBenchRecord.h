#pragma once
// Emitter records of the effect benchmarks, made in memory: the fields every drawn emitter needs
// (unit scales, white colours at full alpha, the transform's channels, no texture), the rest for
// each benchmark to set.
#include <cstring>
#include <vector>

#include "ks/efx/Base.h"
#include "ks/efx/Root.h"

namespace kivo::bench {

inline void putF(std::vector<u64>& w, u32 off, f32 v) {
    std::memcpy(reinterpret_cast<u8*>(w.data()) + off, &v, 4);
}
inline void putU(std::vector<u64>& w, u32 off, u32 v) {
    std::memcpy(reinterpret_cast<u8*>(w.data()) + off, &v, 4);
}

// A zeroed emitter record with its kind, size and node header in place.
inline std::vector<u64> emptyEmitterRecord() {
    using ks::efx::EmitterRecordSize;
    std::vector<u64> w((EmitterRecordSize + ks::efx::NodeHeader::Size) / 8, 0);
    putU(w, 0, ks::efx::KindEmitterId);
    putU(w, 4, EmitterRecordSize);
    const u64 header = reinterpret_cast<uintptr_t>(reinterpret_cast<u8*>(w.data()) + EmitterRecordSize);
    std::memcpy(reinterpret_cast<u8*>(w.data()) + 24, &header, 8);
    return w;
}

inline std::vector<u64> baseEmitterRecord() {
    std::vector<u64> w = emptyEmitterRecord();
    for (u32 i = 0; i < 3; ++i) {
        putF(w, 744 + 4 * i, 1.0f);
        putF(w, 1064 + 144 + 24 * i, 1.0f);
        putF(w, 7912 + 392 + 4 * i, 1.0f);
        putF(w, 1724 + 4 * i, 1.0f);
        putF(w, 1772 + 4 * i, 1.0f);
    }
    putF(w, 1748, 1.0f);
    putF(w, 1784, 1.0f);
    putU(w, 2308, 0xFFFFFFFFu);
    putU(w, 1064 + 272, 7);
    return w;
}

// Binds the update to one effect root with its seed and parent transform, and answers the
// context that attaches and starts that root's emitters.
inline ks::efx::NodeContext bindEffectRoot(ks::efx::Root& root, u32& seed, ks::efx::ParentTransform& parent,
                                           ks::efx::UpdateContext& update) {
    update.root = &root;
    update.seed = &seed;
    update.transform = &parent;
    ks::efx::NodeContext context;
    context.root = &root;
    context.seed = &seed;
    return context;
}

} // namespace kivo::bench
