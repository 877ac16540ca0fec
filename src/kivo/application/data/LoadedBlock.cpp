#include "kivo/application/data/LoadedBlock.h"

#include <cstring>

namespace Kivo::Application {

bool LoadedBlock::Assign(const void* bytes, u64 size, Ov::Memory::MemorySpaces area, const char* file, int line) {
    Reset();
    if (!bytes && size) return false;
    auto* block = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, area, file, line));
    if (!block) return false;
    if (size) std::memcpy(block, bytes, size);
    block[size] = 0;
    data_ = block;
    size_ = size;
    return true;
}

u8* LoadedBlock::Allocate(u64 size, Ov::Memory::MemorySpaces area, const char* file, int line) {
    Reset();
    auto* block = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, area, file, line));
    if (!block) return nullptr;
    block[size] = 0;
    data_ = block;
    size_ = size;
    return block;
}

void LoadedBlock::Shrink(u64 size) {
    if (!data_ || size >= size_) return;
    size_ = size;
    data_[size] = 0;
}

void LoadedBlock::Reset() {
    if (data_) Ov::Memory::Free(data_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace Kivo::Application
