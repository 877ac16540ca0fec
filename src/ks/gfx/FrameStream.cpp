#include "ks/gfx/FrameStream.h"

#include "ks/gfx/FrameMemory.h"
#include "ks/gfx/Gfx.h"
#include "ks/memory/DMATransfer.h"

namespace ks::gfx {

void* allocateFrameStream(FrameStreamSet& set, const void* source, u64 size, u32 alignment) {
    if (set.enabled == 0 || set.memory == nullptr || set.copies == nullptr || source == nullptr || size == 0)
        return nullptr;
    void* block = set.memory->getA().allocate(size, alignment);
    if (block == nullptr) return nullptr;
    set.copies->queueCopy(block, source, size);
    return block;
}

FrameStreamSet* getFrameStreamSet() {
    Gfx* gfx = Gfx::getInstance();
    return gfx != nullptr ? &gfx->getFrameStreamSet() : nullptr;
}

} // namespace ks::gfx
