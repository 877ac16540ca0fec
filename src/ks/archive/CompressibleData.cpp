#include "ks/archive/CompressibleData.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"

namespace ks::archive {
namespace {

u32 loadU32(const void* p, u64 at) {
    return ks::util::loadLE32(static_cast<const u8*>(p) + at);
}

} // namespace

bool CompressibleData::isCompressedBlock(const DataSpan& p) {
    // Shorter payloads cannot hold the header: they are used as they lie.
    if (p.data == nullptr || p.size < kCompressedHeaderSize) return false;
    if (loadU32(p.data, 0) != kCompressedHeaderMagic) return false;
    const u32 tag = loadU32(p.data, 4);
    if (ZlibDecompressor::getInstance()->accepts(tag)) return true;
    if (LzmaDecompressor::getInstance()->accepts(tag)) return p.size >= kLzmaMinimumBlockSize;
    return false;
}

CompressibleData::CompressibleData(const DataSpan& p, bool decompress, ks::memory::MemoryPool* pool) {
    take(p, decompress, pool);
}

CompressibleData::~CompressibleData() {
    release();
}

void CompressibleData::take(const DataSpan& p, bool decompress, ks::memory::MemoryPool* pool) {
    payload = p.data;
    payloadSize = p.size;
    decompressedData = nullptr;
    decompressedSize = 0;
    owned = 0;
    if (!decompress || !isCompressedBlock(p)) return;
    const CompressedSource source{static_cast<const u8*>(p.data) + kCompressedHeaderSize,
                                  p.size - kCompressedHeaderSize, p.data};
    u64 produced = 0;
    void* out = CompressibleData::decompress(source, &produced, pool, 128);
    if (out != nullptr) {
        decompressedData = out;
        decompressedSize = produced;
        owned = 1;
    }
}

void CompressibleData::release() {
    if (owned != 0 && decompressedData != nullptr) ks::memory::free(decompressedData);
    decompressedData = nullptr;
    decompressedSize = 0;
    owned = 0;
}

void CompressibleData::adopt(CompressibleData& other) {
    if (&other == this) return;
    release();
    payload = other.payload;
    payloadSize = other.payloadSize;
    decompressedData = other.decompressedData;
    decompressedSize = other.decompressedSize;
    owned = other.owned;
    if (owned != 0) {
        other.decompressedData = nullptr;
        other.decompressedSize = 0;
        other.owned = 0;
    }
}

void CompressibleData::reset(const DataSpan& p, ks::memory::MemoryPool* pool) {
    release();
    take(p, true, pool);
}

void* CompressibleData::decompress(const CompressedSource& source, u64* produced, ks::memory::MemoryPool* pool,
                                   u32 alignment) {
    if (source.header == nullptr) return nullptr;
    ks::memory::MemoryPool* temp = ks::memory::MemorySys::getInstance().getTempPool();
    ks::memory::MemoryPool* destinationPool = pool != nullptr ? pool : temp;
    if (destinationPool == nullptr) return nullptr;

    const u32 size = loadU32(source.header, 12);
    void* out = destinationPool->allocate(size, alignment);
    if (out == nullptr) {
        destinationPool->onAllocationFailure(0);
        return nullptr;
    }

    const WorkAllocator work{temp};
    const u32 tag = loadU32(source.header, 4);
    const DataSpan stream{source.data, source.size};
    const decompressor_internal_base* decompressors[] = {ZlibDecompressor::getInstance(),
                                                         LzmaDecompressor::getInstance()};
    for (const decompressor_internal_base* d : decompressors) {
        if (!d->accepts(tag)) continue;
        if (d->decompress(stream, produced, out, size, work)) return out;
        destinationPool->onAllocationFailure(0);
    }
    // Nothing took it: the buffer goes back rather than staying allocated with no owner.
    destinationPool->free(out);
    return nullptr;
}

} // namespace ks::archive
