#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>

#include "ov/zip/Zip.h"
#include "writers/Lz4Writer.h"
#include "writers/ZipWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::ZipMethod;

constexpr u8 kGuard = 0xA5;

// Compressible, non-trivial content.
Bytes sampleData(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>((i * 7) ^ (i >> 5));
    return b;
}

Ov::Zip::PackedEntry entryOf(const Bytes& b, u32 format) {
    return {b.data(), b.size(), format};
}

// A destination with guard bytes behind the capacity, so writes past it show.
struct Destination {
    explicit Destination(u32 capacity) : capacity(capacity), bytes(capacity + 64, kGuard) {}
    bool guardIntact() const {
        for (std::size_t i = capacity; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
    u32 capacity;
    Bytes bytes;
};

TEST(ReadEntry, DecodesStoredDeflateAndLz4Entries) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> make;
        u32 format;
    };
    const Case cases[] = {
        {"stored", [](const Bytes& d) { return kivo::tools::zipLocalEntry(d, ZipMethod::Stored); }, 1},
        {"deflate", [](const Bytes& d) { return kivo::tools::zipLocalEntry(d, ZipMethod::Deflate); }, 1},
        {"deflate with name and extra",
         [](const Bytes& d) {
             const Bytes extra(37, 0x11);
             return kivo::tools::zipLocalEntry(d, ZipMethod::Deflate, "some/long/path/name.dat", extra);
         },
         1},
        {"lz4", [](const Bytes& d) { return kivo::tools::lz4Entry(d, 0xDEADBEEF); }, 2},
    };
    for (std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{70000}}) {
        const Bytes data = sampleData(n);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " n=" + std::to_string(n));
            const Bytes packed = c.make(data);
            const Ov::Zip::PackedEntry e = entryOf(packed, c.format);
            u64 decoded = 0;
            ASSERT_TRUE(Ov::Zip::GetDecodedSize(e, &decoded));
            EXPECT_EQ(decoded, n);
            Destination dst(static_cast<u32>(n));
            EXPECT_TRUE(Ov::Zip::ReadEntry(e, dst.bytes.data(), dst.capacity));
            EXPECT_EQ(0, std::memcmp(dst.bytes.data(), data.data(), n));
            EXPECT_TRUE(dst.guardIntact());
        }
    }
}

TEST(ReadEntry, StoredEntryOfSizeZeroCopiesNothing) {
    const Bytes packed = kivo::tools::zipLocalEntry({}, ZipMethod::Stored);
    Destination dst(16);
    EXPECT_TRUE(Ov::Zip::ReadEntry(entryOf(packed, 1), dst.bytes.data(), dst.capacity));
    EXPECT_EQ(dst.bytes, Bytes(16 + 64, kGuard));
}

TEST(ReadEntry, DeflateOutputLargerThanCapacityStopsAtCapacity) {
    const Bytes data = sampleData(50000);
    const Bytes packed = kivo::tools::zipLocalEntry(data, ZipMethod::Deflate);
    Destination dst(1000);
    EXPECT_TRUE(Ov::Zip::ReadEntry(entryOf(packed, 1), dst.bytes.data(), dst.capacity));
    EXPECT_EQ(0, std::memcmp(dst.bytes.data(), data.data(), 1000));
    EXPECT_TRUE(dst.guardIntact());
}

TEST(ReadEntry, DamagedEntriesFailWithoutWritingPastCapacity) {
    const Bytes data = sampleData(3000);
    const Bytes stored = kivo::tools::zipLocalEntry(data, ZipMethod::Stored, "n.bin");
    const Bytes deflated = kivo::tools::zipLocalEntry(data, ZipMethod::Deflate, "n.bin");
    const Bytes lz4 = kivo::tools::lz4Entry(data);

    auto with = [](Bytes b, std::function<void(Bytes&)> edit) {
        edit(b);
        return b;
    };
    auto setU16 = [](Bytes& b, std::size_t at, u16 v) { kivo::tools::putU16(b, at, v); };
    auto setU32 = [](Bytes& b, std::size_t at, u32 v) { kivo::tools::putU32(b, at, v); };

    struct Case {
        const char* what;
        Bytes bytes;
        u32 format;
        u32 capacity;
    };
    const Case cases[] = {
        {"empty zip entry", {}, 1, 3000},
        {"zip header cut at 29 bytes", Bytes(stored.begin(), stored.begin() + 29), 1, 3000},
        {"stored data cut short", Bytes(stored.begin(), stored.end() - 1), 1, 3000},
        {"deflate data cut short", Bytes(deflated.begin(), deflated.end() - 1), 1, 3000},
        {"name length past the entry", with(stored, [&](Bytes& b) { setU16(b, 26, 0xFFFF); }), 1, 3000},
        {"extra length past the entry", with(stored, [&](Bytes& b) { setU16(b, 28, 0xFFFF); }), 1, 3000},
        {"compressed size past the entry", with(stored, [&](Bytes& b) { setU32(b, 18, 0xFFFFFFFF); }), 1, 3000},
        {"stored data larger than the capacity", stored, 1, 2999},
        {"deflate stream corrupt",
         with(deflated, [](Bytes& b) { std::fill(b.begin() + 35, b.begin() + 60, u8{0xFF}); }), 1, 3000},
        {"lz4 entry of 7 bytes", Bytes(lz4.begin(), lz4.begin() + 7), 2, 3000},
        {"lz4 entry of 0 bytes", {}, 2, 3000},
        {"lz4 block cut short", Bytes(lz4.begin(), lz4.end() - 5), 2, 3000},
        {"lz4 block larger than the capacity", lz4, 2, 2000},
        {"lz4 stated size disagrees", with(lz4, [&](Bytes& b) { setU32(b, 4, 2999); }), 2, 3000},
        {"unknown format 0", stored, 0, 3000},
        {"unknown format 3", stored, 3, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy so any read past the entry leaves its allocation.
        Bytes exact(c.bytes);
        Destination dst(c.capacity);
        const Ov::Zip::PackedEntry e{exact.empty() ? nullptr : exact.data(), exact.size(), c.format};
        EXPECT_FALSE(Ov::Zip::ReadEntry(e, dst.bytes.data(), dst.capacity));
        EXPECT_TRUE(dst.guardIntact());
    }
}

TEST(ReadEntry, DecodedSizeNeedsAWholeHeader) {
    const Bytes lz4 = kivo::tools::lz4Entry(sampleData(10));
    const Bytes zip = kivo::tools::zipLocalEntry(sampleData(10), ZipMethod::Stored);
    u64 size = 0;
    EXPECT_FALSE(Ov::Zip::GetDecodedSize({lz4.data(), 7, 2}, &size));
    EXPECT_FALSE(Ov::Zip::GetDecodedSize({zip.data(), 29, 1}, &size));
    EXPECT_FALSE(Ov::Zip::GetDecodedSize({zip.data(), zip.size(), 9}, &size));
    EXPECT_TRUE(Ov::Zip::GetDecodedSize({lz4.data(), 8, 2}, &size));
    EXPECT_EQ(size, 10u);
}

} // namespace
