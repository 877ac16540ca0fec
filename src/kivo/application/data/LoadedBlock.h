#pragma once
// A file's bytes copied into a block of a memory area, followed by one zero byte so that any
// label inside the file is terminated before the block ends.
#include "common/Types.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

class LoadedBlock {
public:
    LoadedBlock() = default;
    LoadedBlock(const LoadedBlock&) = delete;
    LoadedBlock& operator=(const LoadedBlock&) = delete;
    ~LoadedBlock() { Reset(); }

    // Copies the bytes; false (and empty) when the area has no room.
    bool Assign(const void* bytes, u64 size, Ov::Memory::MemorySpaces area, const char* file, int line);
    // An uninitialised block of `size` bytes (plus the zero byte) for a reader to fill in place;
    // null when the area has no room.
    u8* Allocate(u64 size, Ov::Memory::MemorySpaces area, const char* file, int line);
    // Keeps only the first `size` bytes (a reader that delivered fewer than it asked for).
    void Shrink(u64 size);
    void Reset();

    const u8* data() const { return data_; }
    u8* data() { return data_; }
    u64 size() const { return size_; }
    bool empty() const { return data_ == nullptr; }

private:
    u8* data_ = nullptr;
    u64 size_ = 0;
};

} // namespace Kivo::Application
