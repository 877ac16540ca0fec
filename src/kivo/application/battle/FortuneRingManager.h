#pragma once
// The battle's fortune-ring heap and the state that owns it: the ring menus work inside one
// block of their own, which the battle manager sets up and releases with the battle.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"

namespace Kivo::Application {

struct FortuneRingState {
    FortuneRingRoot* root = nullptr;
    FortuneRingRoot* current = nullptr; // the ring object in use
    void* aux = nullptr;
    u64 auxValue = 0;
    u32 word = 0;
    u8 deferredA = 0; // a set-up was held back; the next release only clears it
    u8 deferredB = 0;
};

constexpr int FortuneRingSlotCount = FortuneRingNodeCount;
constexpr u64 FortuneRingSlotsOffset = FortuneRingNodesOffset;

// The heap in use and the state that owns it; both null while the ring is released.
extern u8* g_fortuneRingHeap;
extern FortuneRingState* g_fortuneRingState;

class FortuneRingManager {
public:
    // Allocates and clears the heap, frees its slots and makes a new root, unless one of the
    // event system's hold bytes is set: then only the matching deferred byte is set.
    static void Setup(FortuneRingState& state);
    // Drops the root and frees the heap; a held-back set-up is only forgotten.
    static void Release(FortuneRingState& state);
    // The tree nodes at the end of `heap`.
    static FortuneRingNode* Slots(u8* heap) {
        return reinterpret_cast<FortuneRingNode*>(heap + FortuneRingSlotsOffset);
    }
};

// Whether the ring in use holds a first moment with its data and a moment after it: a lost
// battle can then go on from the ring instead of starting over.
bool HasChildBattleRecord();

// The lost battle goes on from the ring's latest moment, as a rewind to it would; false when
// the ring holds no moment after its first or no battle is set up.
bool RestartBattleFromRing();

} // namespace Kivo::Application
