#include "ks/archive/Compressor.h"

#include <lzma.h>
#include <zlib.h>

#include <climits>
#include <cstring>

#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"

namespace ks::archive {

void* WorkAllocator::allocate(u64 size, u32 alignment) const {
    if (pool != nullptr) return pool->allocate(size, alignment);
    return ks::memory::cheap::Malloc(size);
}

void WorkAllocator::free(void* ptr) const {
    if (ptr == nullptr) return;
    if (pool != nullptr) {
        pool->free(ptr);
    } else {
        ks::memory::cheap::Free(ptr);
    }
}

namespace {

voidpf zlibAlloc(voidpf opaque, uInt items, uInt size) {
    const u64 bytes = static_cast<u64>(items) * size;
    void* p = static_cast<const WorkAllocator*>(opaque)->allocate(bytes, 16);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

void zlibFree(voidpf opaque, voidpf ptr) {
    static_cast<const WorkAllocator*>(opaque)->free(ptr);
}

void* lzmaAlloc(void* opaque, size_t count, size_t size) {
    if (count != 0 && size > SIZE_MAX / count) return nullptr;
    const u64 bytes = static_cast<u64>(count) * size;
    if (bytes == 0) return nullptr;
    return static_cast<const WorkAllocator*>(opaque)->allocate(bytes, 16);
}

void lzmaFree(void* opaque, void* ptr) {
    static_cast<const WorkAllocator*>(opaque)->free(ptr);
}

constexpr u64 kLzmaPropsSize = 5;

} // namespace

bool CompressorZlib::decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                                const WorkAllocator& work) {
    if (source.data == nullptr || destination == nullptr) return false;
    const u8* in = static_cast<const u8*>(source.data);
    const bool gzip = source.size >= 4 && in[0] == 0x1F && in[1] == 0x8B && in[2] == 0x08 && in[3] < 0x20;

    z_stream z{};
    z.zalloc = zlibAlloc;
    z.zfree = zlibFree;
    z.opaque = const_cast<WorkAllocator*>(&work);
    if (inflateInit2(&z, gzip ? 31 : 15) != Z_OK) return false;
    // The counts are 32-bit, as the block format has it.
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(source.size > UINT_MAX ? UINT_MAX : source.size);
    z.next_out = static_cast<Bytef*>(destination);
    z.avail_out = static_cast<uInt>(capacity > UINT_MAX ? UINT_MAX : capacity);
    const int r = inflate(&z, Z_FINISH);
    const u64 out = z.total_out;
    inflateEnd(&z);
    if (r < 0) return false;
    if (produced != nullptr) *produced = out;
    return true;
}

bool CompressorLzma::decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                                const WorkAllocator& work) {
    if (source.data == nullptr || destination == nullptr || source.size < kLzmaPropsSize) return false;
    const u8* in = static_cast<const u8*>(source.data);

    const lzma_allocator allocator{lzmaAlloc, lzmaFree, const_cast<WorkAllocator*>(&work)};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &allocator, in, kLzmaPropsSize) != LZMA_OK) return false;
    // The whole output lies in one buffer, so no match reaches further back than its size: a
    // larger dictionary would only cost memory.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const u64 dictionaryLimit = capacity < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : capacity;
    if (options->dict_size > dictionaryLimit) options->dict_size = static_cast<u32>(dictionaryLimit);

    lzma_stream s = LZMA_STREAM_INIT;
    s.allocator = &allocator;
    lzma_ret r = lzma_raw_decoder(&s, filters);
    lzmaFree(allocator.opaque, filters[0].options);
    if (r != LZMA_OK) {
        lzma_end(&s);
        return false;
    }
    s.next_in = in + kLzmaPropsSize;
    s.avail_in = source.size - kLzmaPropsSize;
    s.next_out = static_cast<u8*>(destination);
    s.avail_out = capacity;
    for (;;) {
        const u64 before = s.total_in + s.total_out;
        r = lzma_code(&s, LZMA_RUN);
        if (r != LZMA_OK || s.avail_out == 0 || s.avail_in == 0) break;
        if (s.total_in + s.total_out == before) break;
    }
    const u64 out = s.total_out;
    const bool full = s.avail_out == 0;
    lzma_end(&s);
    if (!(r == LZMA_STREAM_END || (r == LZMA_OK && full))) return false;
    if (produced != nullptr) *produced = out;
    return true;
}

} // namespace ks::archive
