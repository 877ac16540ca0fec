#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/archive/CompressibleData.h"
#include "ks/archive/TestPool.h"
#include "writers/CmpWriter.h"

namespace {

using kivo::test::TestPool;
using kivo::tools::Bytes;
using ks::archive::CompressibleData;

Bytes sample(std::size_t n) {
    Bytes b(n);
    u32 x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<u8>(i % 97 < 60 ? 'a' + (i % 7) : (x >> 16));
    }
    return b;
}

ks::archive::DataSpan spanOf(const Bytes& b) {
    return {b.empty() ? nullptr : b.data(), b.size()};
}

TEST(CompressibleData, InflatesZlibGzipAndLzmaBlocksIntoThePool) {
    TestPool pool;
    struct Case {
        const char* what;
        Bytes (*make)(const Bytes&);
    };
    const Case cases[] = {
        {"zlib", [](const Bytes& d) { return kivo::tools::cmpZlib(d); }},
        {"gzip", [](const Bytes& d) { return kivo::tools::cmpGzip(d); }},
        {"lzma", [](const Bytes& d) { return kivo::tools::cmpLzma(d); }},
        {"lzma, small dictionary", [](const Bytes& d) { return kivo::tools::cmpLzma(d, 1u << 12, 1); }},
    };
    for (std::size_t n : {std::size_t{1}, std::size_t{4096}, std::size_t{300000}}) {
        const Bytes data = sample(n);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " n=" + std::to_string(n));
            const Bytes block = c.make(data);
            const u32 before = pool->getAllocationCount();
            {
                CompressibleData d(spanOf(block), true, pool.get());
                ASSERT_TRUE(d.isDecompressed());
                EXPECT_TRUE(d.isOwned());
                EXPECT_EQ(d.getDataSize(), n);
                EXPECT_EQ(0, std::memcmp(d.getData(), data.data(), n));
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.getData()) % 128, 0u);
                EXPECT_TRUE(pool->contains(d.getData()));
                EXPECT_EQ(d.getPayload(), block.data());
            }
            EXPECT_EQ(pool->getAllocationCount(), before);
        }
    }
}

TEST(CompressibleData, PayloadsNoDecompressorTakesStayRaw) {
    TestPool pool;
    const Bytes data = sample(2000);
    const Bytes zlib = kivo::tools::cmpZlib(data);
    const Bytes lzma = kivo::tools::cmpLzma(data);
    auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    auto edited = [](Bytes b, std::size_t at, u8 v) {
        b[at] = v;
        return b;
    };

    struct Case {
        const char* what;
        Bytes payload;
        bool decompress;
    };
    const Case cases[] = {
        {"not asked to decompress", zlib, false},
        {"no header", data, true},
        {"unknown tag", kivo::tools::cmpBlock("zstd", 2000, Bytes(zlib.begin() + 16, zlib.end())), true},
        {"magic without its zero byte", edited(zlib, 3, 'x'), true},
        {"header cut to 8 bytes", cut(zlib, 8), true},
        {"header cut to 15 bytes", cut(zlib, 15), true},
        {"lzma block of 16 bytes", cut(lzma, 16), true},
        {"lzma block of 20 bytes", cut(lzma, 20), true},
        {"empty payload", Bytes{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes exact(c.payload);
        const u32 before = pool->getAllocationCount();
        CompressibleData d(spanOf(exact), c.decompress, pool.get());
        EXPECT_FALSE(d.isDecompressed());
        EXPECT_FALSE(d.isOwned());
        EXPECT_EQ(d.getData(), exact.empty() ? nullptr : exact.data());
        EXPECT_EQ(d.getDataSize(), exact.size());
        EXPECT_EQ(pool->getAllocationCount(), before);
    }
}

TEST(CompressibleData, FailingStreamsLeaveThePayloadRawAndFreeTheBuffer) {
    TestPool pool;
    const Bytes data = sample(50000);
    const Bytes zlib = kivo::tools::cmpZlib(data);
    const Bytes gzip = kivo::tools::cmpGzip(data);
    const Bytes lzma = kivo::tools::cmpLzma(data);
    auto claim = [](Bytes b, u32 size) {
        kivo::tools::putU32(b, 12, size);
        return b;
    };
    auto cut = [](const Bytes& b, std::size_t drop) { return Bytes(b.begin(), b.end() - static_cast<long>(drop)); };
    Bytes gzipHighFlags = gzip;
    gzipHighFlags[16 + 3] = 0x20; // not taken as gzip: the zlib wrapper then rejects 1F 8B

    struct Case {
        const char* what;
        Bytes payload;
    };
    const Case cases[] = {
        {"zlib stream longer than the header's size", claim(zlib, 49999)},
        {"gzip stream longer than the header's size", claim(gzip, 100)},
        {"gzip flag byte 0x20", gzipHighFlags},
        {"zlib stream cut short", cut(zlib, 10)},
        {"lzma stream cut short", cut(lzma, lzma.size() / 2)},
        {"zlib stream of garbage", kivo::tools::cmpBlock("zlib", 100, sample(300))},
        {"lzma properties out of range",
         [&] {
             Bytes b = lzma;
             b[16] = 225;
             return b;
         }()},
        {"size larger than the pool", claim(zlib, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 before = pool->getAllocationCount();
        const u64 freeBefore = pool->getTotalFreeSize();
        CompressibleData d(spanOf(c.payload), true, pool.get());
        EXPECT_FALSE(d.isDecompressed());
        EXPECT_EQ(d.getData(), c.payload.data());
        EXPECT_EQ(pool->getAllocationCount(), before);
        EXPECT_EQ(pool->getTotalFreeSize(), freeBefore);
    }
}

// LZMA decoding stops at the output size: a stream holding more than the header says keeps
// the bytes that fit.
TEST(CompressibleData, LzmaStopsAtTheHeaderSize) {
    TestPool pool;
    const Bytes data = sample(10000);
    Bytes lzma = kivo::tools::cmpLzma(data);
    kivo::tools::putU32(lzma, 12, 9000);
    CompressibleData d(spanOf(lzma), true, pool.get());
    ASSERT_TRUE(d.isDecompressed());
    EXPECT_EQ(d.getDataSize(), 9000u);
    EXPECT_EQ(0, std::memcmp(d.getData(), data.data(), 9000));
}

TEST(CompressibleData, ResetReleasesOwnedDataAndTakesTheNewPayload) {
    TestPool pool;
    const Bytes a = sample(3000);
    const Bytes b = sample(5000);
    const Bytes blockA = kivo::tools::cmpLzma(a);
    const Bytes blockB = kivo::tools::cmpGzip(b);
    const u32 before = pool->getAllocationCount();

    CompressibleData d(spanOf(blockA), true, pool.get());
    ASSERT_TRUE(d.isDecompressed());
    EXPECT_EQ(pool->getAllocationCount(), before + 1);

    d.reset(spanOf(b), pool.get());
    EXPECT_FALSE(d.isDecompressed());
    EXPECT_EQ(d.getData(), b.data());
    EXPECT_EQ(pool->getAllocationCount(), before);

    d.reset(spanOf(blockB), pool.get());
    ASSERT_TRUE(d.isDecompressed());
    EXPECT_EQ(d.getDataSize(), b.size());
    EXPECT_EQ(0, std::memcmp(d.getData(), b.data(), b.size()));
    EXPECT_EQ(pool->getAllocationCount(), before + 1);
}

TEST(CompressibleData, DecompressEntryPoint) {
    TestPool pool;
    const Bytes data = sample(777);
    const Bytes block = kivo::tools::cmpZlib(data);
    const ks::archive::CompressedSource source{block.data() + 16, block.size() - 16, block.data()};
    u64 produced = 0;
    void* out = CompressibleData::decompress(source, &produced, pool.get(), 256);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(produced, data.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(out) % 256, 0u);
    EXPECT_EQ(0, std::memcmp(out, data.data(), data.size()));
    pool->free(out);

    EXPECT_EQ(CompressibleData::decompress({block.data() + 16, block.size() - 16, nullptr}, &produced, pool.get(), 128),
              nullptr);
    // The decoders themselves refuse sources too short for their own headers.
    const ks::archive::WorkAllocator work{nullptr};
    u8 dst[16];
    EXPECT_FALSE(ks::archive::CompressorLzma::decompress({block.data(), 4}, &produced, dst, sizeof dst, work));
    EXPECT_FALSE(ks::archive::CompressorZlib::decompress({block.data(), 0}, &produced, dst, sizeof dst, work));
}

} // namespace
