#include "ks/fnd/BinaryTree.h"

#include "ks/memory/MemoryPool.h"

namespace ks::util {

void* allocateTreeNode(ks::memory::MemoryPool* allocator, std::size_t size, u32 alignment) {
    return allocator ? allocator->allocate(size, alignment) : nullptr;
}

void releaseTreeNode(ks::memory::MemoryPool* allocator, void* node) {
    if (allocator && node) allocator->free(node);
}

} // namespace ks::util
