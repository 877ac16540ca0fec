#pragma once
// The fortune ring's root object: the branch tree of saved battle moments over the ring heap.
// It starts empty; the tree's nodes live in the heap's slot records.
#include "common/Types.h"

namespace Kivo::Application {

struct FortuneRingSlot;

struct FortuneRingRoot {
    void* heap = nullptr;
    FortuneRingSlot* rootNode = nullptr;
    FortuneRingSlot* currentNode = nullptr;
    FortuneRingSlot* viewedNode = nullptr;
    i32 total = 0;
    u8 rewindCount = 0;
    u8 secondByte = 0;
};

// A root over `heap`, allocated in the "RING" area.
FortuneRingRoot* CreateFortuneRingRoot(void* heap);
// Frees a root made by CreateFortuneRingRoot; null is ignored.
void ReleaseFortuneRingRoot(FortuneRingRoot* root);

} // namespace Kivo::Application
