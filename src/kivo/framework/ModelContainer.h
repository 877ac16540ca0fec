#pragma once
// The world map's model container. Filled in when the world map exists.
#include "common/Types.h"

namespace Kivo::Framework {

class ModelContainer {
public:
    static constexpr int SlotCount = 32;
    // Counters zeroed, every model slot released and cleared.
    void Clear() {
        for (void*& s : slots)
            s = nullptr;
        counters[0] = counters[1] = 0;
        ++clearCount;
    }

    void* slots[SlotCount] = {};
    u32 counters[2] = {};
    u32 clearCount = 0;
};

extern ModelContainer* g_modelContainer;

} // namespace Kivo::Framework
