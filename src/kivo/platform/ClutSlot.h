#pragma once
// The palette slots. Filled in with the game platform services.
#include <memory>

#include "common/Types.h"

namespace Kivo::Platform {

struct ClutSlot {
    static constexpr int Count = 233;
    void* buffers[2] = {};
    u8 index = 0xFF;
    u8 flags = 1;
};

inline ClutSlot g_clutSlots[ClutSlot::Count];
inline u32 g_clutUsed = 0;
inline std::shared_ptr<void> g_clutShared;

inline void ReleaseClutSlot(int slot) {
    if (slot < 0 || slot >= ClutSlot::Count) return;
    g_clutSlots[slot] = ClutSlot{};
}

// Every slot empty, the bookkeeping cleared.
inline void ResetClutSlots() {
    for (int i = 0; i < ClutSlot::Count; ++i)
        ReleaseClutSlot(i);
    g_clutUsed = 0;
}

} // namespace Kivo::Platform
