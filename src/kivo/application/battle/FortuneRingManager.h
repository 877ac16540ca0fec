#pragma once
// The battle's fortune-ring heap and the state that owns it: the ring menus work inside one
// block of their own, which the battle manager sets up and releases with the battle.
#include <cstddef>

#include "common/Types.h"

namespace Kivo::Application {

struct FortuneRingRoot;

struct FortuneRingState {
    FortuneRingRoot* root = nullptr;
    FortuneRingRoot* current = nullptr; // the ring object in use
    void* aux = nullptr;
    u64 auxValue = 0;
    u32 word = 0;
    u8 deferredA = 0; // a set-up was held back; the next release only clears it
    u8 deferredB = 0;
};

// One of the slot records at the heap's end; a free slot has id -1.
struct FortuneRingSlot {
    u64 wordA;
    u64 wordB;
    u32 word32;
    u64 wordC;
    u64 wordD;
    i16 id;
    u8 flag;
};
static_assert(sizeof(FortuneRingSlot) == 48);
static_assert(offsetof(FortuneRingSlot, wordC) == 24 && offsetof(FortuneRingSlot, id) == 40);

constexpr u64 FortuneRingHeapSize = 1503864;
constexpr int FortuneRingSlotCount = 51;
constexpr u64 FortuneRingSlotsOffset = FortuneRingHeapSize - sizeof(FortuneRingSlot) * FortuneRingSlotCount;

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
    // The slot records of `heap`.
    static FortuneRingSlot* Slots(u8* heap) {
        return reinterpret_cast<FortuneRingSlot*>(heap + FortuneRingSlotsOffset);
    }
};

} // namespace Kivo::Application
