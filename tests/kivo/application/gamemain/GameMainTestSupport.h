#pragma once
// Shared by the game main tests: a content directory with a file table, and an allocator that
// records every request of the game main.
#include <map>
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/core/GameMain.h"

namespace gamemain_test {

struct AllocationRecord {
    Ov::Memory::MemorySpaces area;
    std::string tag;
    int line;
    u64 alignment;
};

// Installs itself for its lifetime; blocks come from the process heap.
class RecordingAllocator {
public:
    RecordingAllocator();
    ~RecordingAllocator();
    std::vector<AllocationRecord> records;
    u32 liveBlocks = 0;
    // Each returned block as "tag:line", in the order of return.
    std::vector<std::string> freed;
    std::map<void*, std::string> live;
};

// A fresh directory under the temp dir, removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }

private:
    std::string dir;
};

// The content directory that the environment made (it holds an empty file table).
const std::string& ContentDir();
// Brings the memory areas up unless the process already has them.
void EnsureMemoryAreas();

} // namespace gamemain_test
