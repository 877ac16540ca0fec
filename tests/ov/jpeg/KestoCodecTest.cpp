#include "ov/jpeg/KestoCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

namespace {

using Ov::Jpeg::JpegDecodeParams;
using Ov::Jpeg::JpegEncodeParams;
using Ov::Jpeg::JpegImageInfo;
using Ov::Jpeg::Kesto::KestoCodec;

constexpr i32 kArea = 18; // "SAVELOAD", where the save screens make their thumbnails

// A registered pool laid under the codec's memory area for the test's lifetime.
class AreaPool {
public:
    explicit AreaPool(u64 size = 8u << 20) : m_block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "jpeg test";
        desc.flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe;
        m_pool = ks::memory::createMemoryPool(desc);
        ks::memory::MemoryArea& area = ks::memory::GetMemoryAreaTable()[kArea];
        m_saved = area.pool;
        area.pool = m_pool;
    }
    ~AreaPool() {
        ks::memory::GetMemoryAreaTable()[kArea].pool = m_saved;
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    u32 allocations() const { return m_pool->getAllocationCount(); }

private:
    void* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
    ks::memory::MemoryPool* m_saved = nullptr;
};

// A gradient with some texture, so lower qualities give clearly smaller files.
std::vector<u8> makeImage(u32 w, u32 h) {
    std::vector<u8> rgba(u64{w} * h * 4);
    u32 noise = 12345;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            u8* p = &rgba[(u64{y} * w + x) * 4];
            p[0] = static_cast<u8>(x * 255 / (w - 1));
            p[1] = static_cast<u8>(y * 255 / (h - 1));
            p[2] = static_cast<u8>(128 + ((noise >> 16) & 31));
            p[3] = static_cast<u8>(x + y); // dropped by the encoder
        }
    return rgba;
}

JpegEncodeParams encodeParams(const std::vector<u8>& rgba, u32 w, u32 h, std::vector<u8>& out, u8 quality, u8 step) {
    JpegEncodeParams p;
    p.pixels = rgba.data();
    p.output = out.data();
    p.outputCapacity = static_cast<u32>(out.size());
    p.width = w;
    p.height = h;
    p.stride = w * 4;
    p.memorySpace = kArea;
    p.quality = quality;
    p.qualityStep = step;
    return p;
}

// A single attempt at one quality (a step larger than the quality stops after it).
std::vector<u8> encodeAt(KestoCodec& codec, const std::vector<u8>& rgba, u32 w, u32 h, u8 quality) {
    std::vector<u8> out(1u << 20);
    const int n = codec.Encode(encodeParams(rgba, w, h, out, quality, 101));
    EXPECT_GT(n, 0) << "quality " << int{quality};
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

int decode(KestoCodec& codec, const std::vector<u8>& jpeg, std::vector<u8>& pixels, JpegImageInfo* info, u32 capacity) {
    JpegDecodeParams p;
    p.data = jpeg.data();
    p.dataSize = static_cast<u32>(jpeg.size());
    p.pixels = pixels.data();
    p.pixelsCapacity = capacity;
    p.memorySpace = kArea;
    return codec.Decode(p, info);
}

// Fixtures in forms the codec itself never writes, made with the library directly.
std::vector<u8> libraryJpeg(u32 w, u32 h, int components, J_COLOR_SPACE space, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<u8> row(u64{w} * components);
    for (u32 y = 0; y < h; ++y) {
        for (u32 i = 0; i < row.size(); ++i)
            row[i] = static_cast<u8>((i + y * 3) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<u8> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Offset of the first byte after a marker (FF xx) of the given kind, or 0.
size_t findMarker(const std::vector<u8>& jpeg, u8 kind) {
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == kind) return i + 2;
    return 0;
}

TEST(KestoCodec, PublishesItselfWhileItExists) {
    EXPECT_EQ(Ov::Jpeg::Codec::GetInstance(), nullptr);
    {
        KestoCodec codec;
        EXPECT_EQ(Ov::Jpeg::Codec::GetInstance(), &codec);
    }
    EXPECT_EQ(Ov::Jpeg::Codec::GetInstance(), nullptr);
}

TEST(KestoCodec, RoundTripStaysCloseToTheSource) {
    AreaPool area;
    const u32 baseline = area.allocations();
    KestoCodec codec;
    constexpr u32 w = 64, h = 48;
    const std::vector<u8> rgba = makeImage(w, h);
    std::vector<u8> jpeg(64 * 1024);
    const int n = codec.Encode(encodeParams(rgba, w, h, jpeg, 90, 10));
    ASSERT_GT(n, 0);
    jpeg.resize(static_cast<size_t>(n));
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[n - 2], 0xFF);
    EXPECT_EQ(jpeg[n - 1], 0xD9);

    std::vector<u8> pixels(w * h * 4, 0);
    JpegImageInfo info;
    ASSERT_EQ(decode(codec, jpeg, pixels, &info, static_cast<u32>(pixels.size())), static_cast<int>(w * h * 4));
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.size, w * h * 4);

    u64 total = 0;
    int worst = 0;
    for (u32 i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int{pixels[i * 4 + c]} - int{rgba[i * 4 + c]});
            total += static_cast<u64>(d);
            worst = std::max(worst, d);
        }
        ASSERT_EQ(pixels[i * 4 + 3], 0xFF) << "pixel " << i;
    }
    EXPECT_LT(static_cast<double>(total) / (w * h * 3), 4.0);
    EXPECT_LT(worst, 48);
    EXPECT_EQ(area.allocations(), baseline);
}

TEST(KestoCodec, EncodeLowersTheQualityUntilTheImageFits) {
    AreaPool area;
    KestoCodec codec;
    constexpr u32 w = 96, h = 64;
    const std::vector<u8> rgba = makeImage(w, h);
    const std::vector<u8> q90 = encodeAt(codec, rgba, w, h, 90);
    const std::vector<u8> q80 = encodeAt(codec, rgba, w, h, 80);
    const std::vector<u8> q70 = encodeAt(codec, rgba, w, h, 70);
    const std::vector<u8> q60 = encodeAt(codec, rgba, w, h, 60);
    const std::vector<u8> q50 = encodeAt(codec, rgba, w, h, 50);
    ASSERT_GT(q90.size(), q80.size());
    ASSERT_GT(q80.size(), q70.size());
    ASSERT_GT(q70.size(), q60.size());
    ASSERT_GT(q60.size(), q50.size());

    const u32 baseline = area.allocations();
    // Room for exactly the quality-60 image: 90, 80 and 70 overflow, 60 fits to the byte (and
    // 50, which would also fit, is never tried).
    std::vector<u8> out(q60.size() + 16, 0xEE);
    JpegEncodeParams p = encodeParams(rgba, w, h, out, 90, 10);
    p.outputCapacity = static_cast<u32>(q60.size());
    ASSERT_EQ(codec.Encode(p), static_cast<int>(q60.size()));
    EXPECT_TRUE(std::equal(q60.begin(), q60.end(), out.begin()));
    EXPECT_EQ(out[q60.size()], 0xEE) << "wrote past the capacity";
    EXPECT_EQ(area.allocations(), baseline);
}

TEST(KestoCodec, EncodeFailsWhenNoQualityFits) {
    AreaPool area;
    const u32 baseline = area.allocations();
    KestoCodec codec;
    constexpr u32 w = 64, h = 48;
    const std::vector<u8> rgba = makeImage(w, h);
    for (u8 step : {u8{10}, u8{0}, u8{95}}) {
        std::vector<u8> out(200);
        EXPECT_EQ(codec.Encode(encodeParams(rgba, w, h, out, 90, step)), -1) << "step " << int{step};
    }
    EXPECT_EQ(area.allocations(), baseline);
}

TEST(KestoCodec, EncodeRejectsBadArgumentsAndLibraryErrors) {
    AreaPool area;
    const u32 baseline = area.allocations();
    KestoCodec codec;
    const std::vector<u8> rgba = makeImage(16, 16);
    std::vector<u8> out(16 * 1024);
    const JpegEncodeParams good = encodeParams(rgba, 16, 16, out, 90, 10);
    ASSERT_GT(codec.Encode(good), 0);

    struct Case {
        const char* what;
        void (*edit)(JpegEncodeParams&);
    } cases[] = {
        {"no pixels", [](JpegEncodeParams& p) { p.pixels = nullptr; }},
        {"no output", [](JpegEncodeParams& p) { p.output = nullptr; }},
        {"no capacity", [](JpegEncodeParams& p) { p.outputCapacity = 0; }},
        {"zero width", [](JpegEncodeParams& p) { p.width = 0; }},
        {"short stride", [](JpegEncodeParams& p) { p.stride = 16 * 4 - 1; }},
        {"quality 0", [](JpegEncodeParams& p) { p.quality = 0; }},
        {"area without pool", [](JpegEncodeParams& p) { p.memorySpace = 127; }},
    };
    for (const Case& c : cases) {
        JpegEncodeParams p = good;
        c.edit(p);
        EXPECT_EQ(codec.Encode(p), -1) << c.what;
    }

    // Wider than the format allows: the library stops with a fatal error at every quality.
    constexpr u32 wide = 65501;
    std::vector<u8> row(u64{wide} * 4, 0x80);
    JpegEncodeParams p = good;
    p.pixels = row.data();
    p.width = wide;
    p.height = 1;
    p.stride = wide * 4;
    EXPECT_EQ(codec.Encode(p), -1);
    EXPECT_GT(codec.Encode(good), 0) << "the codec works again after a fatal error";
    EXPECT_EQ(area.allocations(), baseline);
}

TEST(KestoCodec, DecodeIntoATooSmallBufferReportsTheNeededSize) {
    AreaPool area;
    KestoCodec codec;
    constexpr u32 w = 40, h = 30;
    const std::vector<u8> jpeg = encodeAt(codec, makeImage(w, h), w, h, 90);
    const u32 baseline = area.allocations();

    std::vector<u8> pixels(w * h * 4, 0x5A);
    JpegImageInfo info;
    EXPECT_EQ(decode(codec, jpeg, pixels, &info, w * h * 4 - 1), -1);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.size, w * h * 4);
    for (u8 b : pixels)
        ASSERT_EQ(b, 0x5A) << "the destination is untouched";

    EXPECT_EQ(decode(codec, jpeg, pixels, nullptr, w * h * 4), static_cast<int>(w * h * 4));
    EXPECT_EQ(area.allocations(), baseline);
}

TEST(KestoCodec, DecodeRejectsWhatIsNotACompleteJpeg) {
    AreaPool area;
    KestoCodec codec;
    const std::vector<u8> good = encodeAt(codec, makeImage(32, 32), 32, 32, 80);
    const size_t sof = findMarker(good, 0xC0);
    const size_t sos = findMarker(good, 0xDA);
    ASSERT_NE(sof, 0u);
    ASSERT_NE(sos, 0u);

    std::vector<u8> precision12 = good;
    precision12[sof + 2] = 12; // sample precision the library was not built for
    std::vector<u8> zeroWidth = good;
    zeroWidth[sof + 5] = 0;
    zeroWidth[sof + 6] = 0;
    std::vector<u8> badMarkerLength = good;
    badMarkerLength[sof] = 0;
    badMarkerLength[sof + 1] = 1;
    std::vector<u8> bmp = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};

    struct Case {
        const char* what;
        std::vector<u8> data;
    } cases[] = {
        {"bitmap bytes", bmp},
        {"start marker only", {0xFF, 0xD8}},
        {"single byte", {0xFF}},
        {"cut inside the header", std::vector<u8>(good.begin(), good.begin() + static_cast<long>(sof + 4))},
        {"cut before the scan", std::vector<u8>(good.begin(), good.begin() + static_cast<long>(sos - 2))},
        {"precision 12", precision12},
        {"zero width", zeroWidth},
        {"bogus marker length", badMarkerLength},
    };
    const u32 baseline = area.allocations();
    for (const Case& c : cases) {
        std::vector<u8> pixels(32 * 32 * 4);
        JpegImageInfo info{7, 7, 7};
        EXPECT_EQ(decode(codec, c.data, pixels, &info, static_cast<u32>(pixels.size())), -1) << c.what;
        EXPECT_EQ(info.width, 0u) << c.what;
        EXPECT_EQ(info.height, 0u) << c.what;
        EXPECT_EQ(info.size, 0u) << c.what;
    }
    JpegDecodeParams none;
    none.memorySpace = kArea;
    JpegImageInfo info{7, 7, 7};
    EXPECT_EQ(codec.Decode(none, &info), -1);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(area.allocations(), baseline);
}

// A scan cut short is what the library mends with warnings: the missing rows come out grey.
TEST(KestoCodec, DecodeOfACutScanCompletesTheImage) {
    AreaPool area;
    KestoCodec codec;
    constexpr u32 w = 64, h = 64;
    const std::vector<u8> good = encodeAt(codec, makeImage(w, h), w, h, 90);
    const size_t sos = findMarker(good, 0xDA);
    const std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(sos + (good.size() - sos) / 3));
    std::vector<u8> pixels(w * h * 4);
    JpegImageInfo info;
    EXPECT_EQ(decode(codec, cut, pixels, &info, static_cast<u32>(pixels.size())), static_cast<int>(w * h * 4));
    EXPECT_EQ(info.width, w);
}

TEST(KestoCodec, DecodesOtherEncodingsOfTheLibrary) {
    AreaPool area;
    KestoCodec codec;
    struct Case {
        const char* what;
        std::vector<u8> data;
        int expected;
    } cases[] = {
        {"progressive", libraryJpeg(48, 40, 3, JCS_RGB, true), 48 * 40 * 4},
        {"greyscale", libraryJpeg(48, 40, 1, JCS_GRAYSCALE, false), 48 * 40 * 4},
        {"four-channel CMYK", libraryJpeg(48, 40, 4, JCS_CMYK, false), -1},
        // Buffered arrays beyond the run's budget.
        {"large progressive", libraryJpeg(1600, 1200, 3, JCS_RGB, true), -1},
    };
    const u32 baseline = area.allocations();
    for (const Case& c : cases) {
        std::vector<u8> pixels(1600 * 1200 * 4);
        EXPECT_EQ(decode(codec, c.data, pixels, nullptr, static_cast<u32>(pixels.size())), c.expected) << c.what;
    }
    // A greyscale image comes out with equal channels.
    const std::vector<u8> grey = libraryJpeg(8, 8, 1, JCS_GRAYSCALE, false);
    std::vector<u8> pixels(8 * 8 * 4);
    ASSERT_EQ(decode(codec, grey, pixels, nullptr, 8 * 8 * 4), 8 * 8 * 4);
    for (u32 i = 0; i < 64; ++i) {
        EXPECT_EQ(pixels[i * 4], pixels[i * 4 + 1]);
        EXPECT_EQ(pixels[i * 4], pixels[i * 4 + 2]);
    }
    EXPECT_EQ(area.allocations(), baseline);
}

} // namespace
