#pragma once
// The decompressors behind "cmp" blocks: zlib (zlib or gzip streams) and LZMA (5 property
// bytes and a raw stream). Each is a lazily built singleton; callers try zlib, then LZMA.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::archive {

constexpr u32 kCompressTagZlib = 'z' | ('l' << 8) | ('i' << 16) | (static_cast<u32>('b') << 24);
constexpr u32 kCompressTagLzma = 'l' | ('z' << 8) | ('m' << 16) | (static_cast<u32>('a') << 24);

struct DataSpan {
    const void* data;
    u64 size;
};

// The work memory of one decompression: blocks from `pool`, or from the C heap when it is null.
// It travels with each call (never through a shared pointer), so decompressors may run on
// several threads at once.
struct WorkAllocator {
    ks::memory::MemoryPool* pool;

    void* allocate(u64 size, u32 alignment) const;
    void free(void* ptr) const;
};

class CompressorZlib {
public:
    static constexpr u32 tag = kCompressTagZlib;
    static const char* name() { return "zlib"; }
    // One inflate over the whole source into the whole destination; a gzip header (1F 8B 08,
    // flag byte below 0x20) selects the gzip wrapper. Fails on any zlib error, among them a
    // stream that needs more room than the destination has.
    static bool decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                           const WorkAllocator& work);
};

class CompressorLzma {
public:
    static constexpr u32 tag = kCompressTagLzma;
    static const char* name() { return "lzma"; }
    // Decodes until the end marker or a full destination (both succeed); a stream that ends
    // early or is corrupt fails. The source starts with the 5 property bytes.
    static bool decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                           const WorkAllocator& work);
};

class decompressor_internal_base {
public:
    virtual const char* name() const = 0;
    virtual bool accepts(u32 tag) const = 0;
    virtual bool decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                            const WorkAllocator& work) const = 0;

protected:
    decompressor_internal_base() = default;
    ~decompressor_internal_base() = default;
};

template <class Compressor, u32 CompressionType> class decompressor_internal final : public decompressor_internal_base {
public:
    static constexpr u32 compressionType = CompressionType;

    // Built on first use under the thread-safe static guard.
    static const decompressor_internal* getInstance() {
        static const decompressor_internal instance;
        return &instance;
    }

    const char* name() const override { return Compressor::name(); }
    bool accepts(u32 tag) const override { return tag == Compressor::tag; }
    bool decompress(const DataSpan& source, u64* produced, void* destination, u64 capacity,
                    const WorkAllocator& work) const override {
        return Compressor::decompress(source, produced, destination, capacity, work);
    }
};

using ZlibDecompressor = decompressor_internal<CompressorZlib, 1>;
using LzmaDecompressor = decompressor_internal<CompressorLzma, 2>;

} // namespace ks::archive
