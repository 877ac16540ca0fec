// The fortune-ring block reader over a ring heap of its own, and the action-log reader alone.
// The first four bytes are the save version. A block read whole is written again and must read
// back; a failed read must leave the store without a tree.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/fortunering/FortuneRingSave.h"

using namespace Kivo::Application;

namespace {

FortuneRingRoot& Ring() {
    // aligned_alloc takes only whole multiples of the alignment; zeroed as the ring's own heap is.
    static void* heap = [] {
        constexpr u64 size = (FortuneRingHeapSize + 15) & ~u64(15);
        void* p = std::aligned_alloc(16, size);
        if (p != nullptr) std::memset(p, 0, size);
        return p;
    }();
    static FortuneRingRoot root = [] {
        FortuneRingRoot r;
        r.heap = heap;
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    fuzz::memoryAreas();
    if (size < 5) return 0;
    u32 version;
    std::memcpy(&version, data + 1, 4);
    const bool logOnly = (data[0] & 1) != 0;
    data += 5;
    size -= 5;
    SaveReadCursor in(data, size);
    if (logOnly) {
        ActionLogRecord log{};
        if (ReadLog(log, version, in) && (log.used < 0 || log.used > 240 || log.count > log.used)) __builtin_trap();
        return 0;
    }
    FortuneRingRoot& ring = Ring();
    const bool ok = ReadFortuneRingBlock(ring, version, in);
    if (!ok) {
        if (ring.rootNode != nullptr) __builtin_trap();
        return 0;
    }
    if (ring.rootNode == nullptr) return 0;
    static std::vector<u8> buffer(4u << 20);
    SaveWriteStream out(buffer.data(), buffer.size());
    WriteFortuneRingBlock(ring, 0x81000102u, out);
    SaveReadCursor again(buffer.data(), GetSaveStreamSize(out));
    if (out.failed || !ReadFortuneRingBlock(ring, 0x81000102u, again)) __builtin_trap();
    return 0;
}
