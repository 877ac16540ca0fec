// The writers checked against the formats' own rules and the codec libraries directly, so the
// readers' tests can rely on their fixtures.
#include <gtest/gtest.h>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "writers/ArcWriter.h"
#include "writers/CmpWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/ZipWriter.h"
#include "ks/util/LittleEndian.h"

namespace {

using namespace kivo::tools;

u16 rd16(const Bytes& b, u64 at) {
    return ks::util::loadLE16(&b.at(at));
}
u32 rd32(const Bytes& b, u64 at) {
    return ks::util::loadLE32(&b.at(at));
}

Bytes sample(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>("kivo archive "[i % 13] + (i / 1000));
    return b;
}

TEST(ArcWriter, NameHashAndRecordSize) {
    EXPECT_EQ(arcNameHash(""), 0u);
    EXPECT_EQ(arcNameHash("a"), 100u);
    EXPECT_EQ(arcNameHash("add"), 112440u);
    struct {
        u32 nameLength, bytes;
    } const sizes[] = {{1, 32}, {12, 32}, {13, 64}, {44, 64}, {45, 96}, {255, 288}};
    for (auto s : sizes)
        EXPECT_EQ(arcRecordSize(s.nameLength), s.bytes) << s.nameLength;
}

TEST(ArcWriter, LaysOutHeaderDirectoryAndAlignedPayloads) {
    ArcWriter w("sample");
    w.add("tex", 7, "", toBytes("first"));
    w.addLongId("bin", 70000, "twelve_chars", toBytes("second")).flag = 3;
    ArcEntry& third = w.add("pac", 9, "x", toBytes("third"));
    third.alignment = 4096;
    const Bytes a = w.build();

    EXPECT_EQ(0, std::memcmp(a.data(), "ARC\0", 4));
    EXPECT_EQ(rd16(a, 4), 0x0100);
    EXPECT_EQ(rd16(a, 6), 3);
    EXPECT_EQ(rd16(a, 8), 3);
    EXPECT_EQ(0, std::memcmp(a.data() + 16, "sample", 7));

    // Records: a 1-byte name takes 32 bytes, a 13-byte one 64.
    const u64 dir = ArcWriter::directoryAt(3);
    EXPECT_EQ(dir, 64u);
    EXPECT_EQ(rd32(a, dir), fourCC("tex"));
    EXPECT_EQ(rd16(a, dir + 4), 7);
    EXPECT_EQ(a[dir + 14], 1);
    const u64 second = dir + 32;
    EXPECT_EQ(rd32(a, second), fourCC("bin"));
    EXPECT_EQ(a[second + 13], 1);
    EXPECT_EQ(rd32(a, second + 16), 70000u);
    EXPECT_EQ(rd32(a, second + 8), arcNameHash("twelve_chars"));
    EXPECT_EQ(0, std::memcmp(a.data() + second + 20, "twelve_chars", 13));
    const u64 thirdAt = second + 64;
    EXPECT_EQ(rd32(a, thirdAt), fourCC("pac"));
    EXPECT_EQ(rd16(a, thirdAt + 6), 2);

    const char* payloads[] = {"first", "second", "third"};
    const u16 alignments[] = {128, 128, 4096};
    for (int i = 0; i < 3; ++i) {
        const u32 header = rd32(a, ArcWriter::offsetTableAt(i));
        EXPECT_EQ(header % alignments[i], 0u);
        EXPECT_EQ(rd16(a, header + 4), alignments[i]);
        EXPECT_EQ(rd32(a, header), std::strlen(payloads[i]));
        EXPECT_EQ(0, std::memcmp(a.data() + header + alignments[i], payloads[i], std::strlen(payloads[i])));
    }
    EXPECT_EQ(a[rd32(a, ArcWriter::offsetTableAt(1)) + 6], 3);
}

TEST(CmpWriter, HeaderAndStreamsDecodeWithTheLibraries) {
    const Bytes data = sample(100000);
    for (bool gzip : {false, true}) {
        const Bytes block = gzip ? cmpGzip(data) : cmpZlib(data);
        EXPECT_EQ(0, std::memcmp(block.data(), "cmp\0zlib", 8));
        EXPECT_EQ(rd32(block, 12), data.size());
        if (gzip) {
            EXPECT_EQ(block[16], 0x1F);
        }
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, gzip ? 31 : 15), Z_OK);
        Bytes out(data.size());
        z.next_in = const_cast<Bytef*>(block.data() + 16);
        z.avail_in = static_cast<uInt>(block.size() - 16);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        inflateEnd(&z);
        EXPECT_EQ(out, data);
    }

    const Bytes lz = cmpLzma(data, 1u << 16);
    EXPECT_EQ(0, std::memcmp(lz.data(), "cmp\0lzma", 8));
    EXPECT_EQ(lz[16], (2 * 5 + 0) * 9 + 3); // pb=2, lp=0, lc=3
    EXPECT_EQ(rd32(lz, 17), 1u << 16);
    lzma_filter f[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    ASSERT_EQ(lzma_properties_decode(&f[0], nullptr, lz.data() + 16, 5), LZMA_OK);
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_raw_decoder(&s, f), LZMA_OK);
    free(f[0].options);
    Bytes out(data.size() + 16);
    s.next_in = lz.data() + 21;
    s.avail_in = lz.size() - 21;
    s.next_out = out.data();
    s.avail_out = out.size();
    EXPECT_EQ(lzma_code(&s, LZMA_RUN), LZMA_STREAM_END);
    EXPECT_EQ(s.total_out, data.size());
    lzma_end(&s);
    out.resize(data.size());
    EXPECT_EQ(out, data);
}

TEST(ZipWriter, LocalHeaderFieldsAndBodies) {
    const Bytes data = sample(5000);
    const Bytes extra = {1, 2, 3};
    for (ZipMethod m : {ZipMethod::Stored, ZipMethod::Deflate}) {
        const Bytes e = zipLocalEntry(data, m, "dir/a.bin", extra);
        EXPECT_EQ(rd32(e, 0), 0x04034B50u);
        EXPECT_EQ(rd16(e, 8), static_cast<u16>(m));
        EXPECT_EQ(rd32(e, 14), crc32(0, data.data(), static_cast<uInt>(data.size())));
        EXPECT_EQ(rd32(e, kZipUncompressedSizeAt), data.size());
        EXPECT_EQ(rd16(e, kZipNameLengthAt), 9);
        EXPECT_EQ(rd16(e, kZipExtraLengthAt), 3);
        const u64 body = 30 + 9 + 3;
        EXPECT_EQ(e.size(), body + rd32(e, kZipCompressedSizeAt));
        Bytes out(data.size());
        if (m == ZipMethod::Stored) {
            std::memcpy(out.data(), e.data() + body, out.size());
        } else {
            z_stream z{};
            ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
            z.next_in = const_cast<Bytef*>(e.data() + body);
            z.avail_in = static_cast<uInt>(e.size() - body);
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
            inflateEnd(&z);
        }
        EXPECT_EQ(out, data);
    }
}

TEST(Lz4Writer, HeaderAndBlock) {
    const Bytes data = sample(20000);
    const Bytes e = lz4Entry(data, 0x12345678);
    EXPECT_EQ(rd32(e, 0), 0x12345678u);
    EXPECT_EQ(rd32(e, 4), data.size());
    Bytes out(data.size());
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(e.data() + 8), reinterpret_cast<char*>(out.data()),
                                  static_cast<int>(e.size() - 8), static_cast<int>(out.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(out, data);
}

} // namespace
