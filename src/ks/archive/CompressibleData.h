#pragma once
// One archive payload that may be a "cmp" block: inflated into its own buffer at construction
// when a decompressor takes it, otherwise used where it lies.
#include "common/Types.h"
#include "ks/archive/Compressor.h"
#include "ks/gfx/GraphicsConstants.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::archive {

// The 16-byte block header: "cmp\0", the compression tag, an unused word, the decompressed size.
constexpr u32 kCompressedHeaderMagic = ks::gfx::kTagCmp;
constexpr u64 kCompressedHeaderSize = 16;
constexpr u64 kLzmaMinimumBlockSize = kCompressedHeaderSize + 5;

struct CompressedSource {
    const void* data; // the stream after the header
    u64 size;
    const void* header; // the 16 header bytes
};

class CompressibleData {
public:
    CompressibleData(const DataSpan& payload, bool decompress, ks::memory::MemoryPool* pool);
    virtual ~CompressibleData();

    CompressibleData(const CompressibleData&) = delete;
    CompressibleData& operator=(const CompressibleData&) = delete;

    // Allocates the header's decompressed size from `pool` (the temporary area's pool when
    // null) and inflates the stream into it, trying zlib, then LZMA. Null on any failure; the
    // destination pool's allocation-failure hook is told (argument 0).
    static void* decompress(const CompressedSource& source, u64* produced, ks::memory::MemoryPool* pool, u32 alignment);

    // Releases owned data, takes the new payload and decompresses it as construction does.
    void reset(const DataSpan& payload, ks::memory::MemoryPool* pool);
    // Releases owned data and takes the other record's payload; a decompressed buffer the other
    // one owns moves over (the other keeps its payload, without the buffer).
    void adopt(CompressibleData& other);

    // True when the payload is a "cmp" block of a tag some decompressor takes and long enough
    // to hold its header (and the LZMA properties).
    static bool isCompressedBlock(const DataSpan& payload);

    // The bytes to use: the decompressed data when there is some, else the payload.
    const void* getData() const { return decompressedData != nullptr ? decompressedData : payload; }
    u64 getDataSize() const { return decompressedData != nullptr ? decompressedSize : payloadSize; }
    bool isDecompressed() const { return decompressedData != nullptr; }

    const void* getPayload() const { return payload; }
    u64 getPayloadSize() const { return payloadSize; }
    bool isOwned() const { return owned != 0; }

protected:
    void release();
    void take(const DataSpan& payload, bool decompress, ks::memory::MemoryPool* pool);

    const void* payload = nullptr;
    u64 payloadSize = 0;
    void* decompressedData = nullptr;
    u64 decompressedSize = 0;
    u8 owned = 0;
};

} // namespace ks::archive
