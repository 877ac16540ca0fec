#include "kivo/application/fortunering/FortuneRingRoot.h"

#include <new>

#include "ov/memory/Memory.h"

namespace Kivo::Application {

FortuneRingRoot* CreateFortuneRingRoot(void* heap) {
    void* block = Ov::Memory::Allocate(sizeof(FortuneRingRoot), alignof(FortuneRingRoot), Ov::Memory::MS_RING,
                                       "Kivo/Application/FortuneRing/FortuneRingRoot", __LINE__);
    if (block == nullptr) return nullptr;
    auto* root = new (block) FortuneRingRoot();
    root->heap = heap;
    return root;
}

void ReleaseFortuneRingRoot(FortuneRingRoot* root) {
    if (root == nullptr) return;
    root->~FortuneRingRoot();
    Ov::Memory::Free(root);
}

} // namespace Kivo::Application
