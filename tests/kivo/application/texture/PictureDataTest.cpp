#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kivo/application/texture/PictureData.h"
#include "writers/PictureWriter.h"

using Kivo::Application::ConvertedImage;
using Kivo::Application::ConvertIndexedImage;
using Kivo::Application::DecompressPicture;
using Kivo::Application::MaxPictureSide;
using Kivo::Application::PaletteView;
using Kivo::Application::PictureDecodeResult;
using kivo::tools::Bytes;
using kivo::tools::pictureBlock;
using kivo::tools::pictureBlockRaw;

namespace {

// Decodes into a destination of `capacity` bytes followed by guard bytes that must stay 0xEE.
struct Decoded {
    PictureDecodeResult result;
    Bytes out;
    bool guardIntact = true;
};

Decoded Decode(const Bytes& block, u64 capacity, u64 sourceLength) {
    Bytes destination(capacity + 16, 0xEE);
    Decoded d;
    d.result = DecompressPicture(destination.data(), capacity, block.data(), sourceLength);
    d.out.assign(destination.begin(), destination.begin() + static_cast<long>(capacity));
    for (u64 i = capacity; i < destination.size(); ++i)
        d.guardIntact = d.guardIntact && destination[i] == 0xEE;
    return d;
}

Decoded Decode(const Bytes& block) { return Decode(block, 4096, block.size()); }

Bytes Prefix(const Bytes& b, u64 n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Picture-like content: noise, runs of one byte and spans repeated from up to 300 bytes back,
// so every coding path is used.
Bytes SampleContent(u64 size) {
    Bytes data;
    u32 state = 12345;
    auto roll = [&state]() {
        state = state * 214013 + 2531011;
        return (state >> 16) & 0x7FFF;
    };
    while (data.size() < size) {
        const u32 kind = roll() % 3;
        if (kind == 0 || data.size() < 8) {
            for (u32 n = 1 + roll() % 8; n > 0; --n)
                data.push_back(static_cast<u8>(roll()));
        } else if (kind == 1) {
            data.insert(data.end(), 3 + roll() % 60, static_cast<u8>(roll()));
        } else {
            const u64 distance = 1 + roll() % std::min<u64>(data.size(), 300);
            for (u32 n = 3 + roll() % 40; n > 0; --n)
                data.push_back(data[data.size() - distance]);
        }
    }
    data.resize(size);
    return data;
}

} // namespace

TEST(PictureDecompress, RunLengthRepeatsAndCopies) {
    struct Case {
        const char* what;
        Bytes coded;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"repeat pair", {0x82, 0x41}, {0x41, 0x41, 0x41}},
        {"literal run", {0x02, 0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}},
        {"both", {0x80, 0x07, 0x01, 0x08, 0x09, 0x81, 0x00}, {0x07, 0x08, 0x09, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(pictureBlockRaw(1, 0, static_cast<u32>(c.expected.size()), c.coded));
        EXPECT_TRUE(d.result.complete);
        ASSERT_EQ(d.result.written, c.expected.size());
        EXPECT_EQ(Prefix(d.out, c.expected.size()), c.expected);
    }
}

TEST(PictureDecompress, WindowPairsCopyFromEarlierOutput) {
    // s = 4: 0x80 0x13 is v = 0x13, 4 bytes from 4 back; 0x81 0x00 is v = 0x100, 19 bytes from 1
    // back, a run of the last byte. A zero control byte is skipped.
    const Bytes coded = {0x04, 'a', 'b', 'c', 'd', 0x80, 0x13, 0x00, 0x81, 0x00};
    Bytes expected = {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'};
    expected.insert(expected.end(), 19, 'd');
    const Decoded d = Decode(pictureBlockRaw(2, 4, static_cast<u32>(expected.size()), coded));
    EXPECT_TRUE(d.result.complete);
    ASSERT_EQ(d.result.written, expected.size());
    EXPECT_EQ(Prefix(d.out, expected.size()), expected);
}

TEST(PictureDecompress, ARunThatCrossesTheDecompressedSizeIsCut) {
    const Decoded d = Decode(pictureBlockRaw(1, 0, 2, Bytes{0x85, 0x41, 0x82, 0x42}));
    EXPECT_TRUE(d.result.complete);
    EXPECT_EQ(d.result.written, 2u);
    EXPECT_EQ(d.out[2], 0xEE);
}

TEST(PictureDecompress, AnUnknownMethodLeavesTheDestinationUntouched) {
    const Decoded d = Decode(pictureBlockRaw(3, 0, 8, Bytes{0x07, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(d.result.complete);
    EXPECT_EQ(d.result.written, 0u);
    EXPECT_EQ(d.out, Bytes(4096, 0xEE));
}

TEST(PictureDecompress, DamagedBlocksStopCleanly) {
    const Bytes literals = pictureBlockRaw(1, 0, 6, Bytes{0x05, 1, 2, 3, 4, 5, 6});
    Bytes storedPastSource = literals;
    kivo::tools::putU32(storedPastSource, 4, 4096); // claims more than was handed in
    struct Case {
        const char* what;
        Bytes block;
        u64 capacity;
        u64 sourceLength;
        u64 written;
    };
    const std::vector<Case> cases = {
        {"stored size past the source", storedPastSource, 64, literals.size() - 2, 4},
        {"decompressed size past the destination", pictureBlockRaw(1, 0, 300, Bytes{0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55}),
         100, 22, 100},
        {"stored data longer than the destination", pictureBlock(0, Bytes(64, 0x33)), 10, 80, 10},
        {"window distance before the start", pictureBlockRaw(2, 4, 8, Bytes{0x01, 'x', 0x80, 0x13}), 64, 20, 1},
        {"window pair cut after its first byte", pictureBlockRaw(2, 4, 8, Bytes{0x01, 'x', 0x80}), 64, 19, 1},
        {"truncated literal run", pictureBlockRaw(1, 0, 6, Bytes{0x05, 1, 2}), 64, 19, 2},
        {"repeat pair without its byte", pictureBlockRaw(1, 0, 6, Bytes{0x01, 9, 9, 0x85}), 64, 20, 2},
        {"stored size shorter than the header", pictureBlockRaw(0, 0, 4, Bytes{}), 64, 16, 0},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "stored size shorter than the header") kivo::tools::putU32(c.block, 4, 12);
        const Decoded d = Decode(c.block, c.capacity, c.sourceLength);
        EXPECT_FALSE(d.result.complete);
        EXPECT_EQ(d.result.written, c.written);
        EXPECT_TRUE(d.guardIntact);
    }
}

TEST(PictureDecompress, AHeaderShorterThanSixteenBytesIsRefused) {
    const Bytes block = pictureBlock(0, Bytes{1, 2, 3});
    const Decoded d = Decode(block, 64, 15);
    EXPECT_EQ(d.result.written, 0u);
    EXPECT_FALSE(d.result.complete);
}

TEST(PictureDecompress, WriterRoundTripsEveryMethod) {
    const Bytes content = SampleContent(20000);
    struct Case {
        u8 method;
        u8 bits;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{2, 4}, Case{2, 8}, Case{2, 12}, Case{2, 15}}) {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " s " << int(c.bits));
        const Bytes block = pictureBlock(c.method, content, c.bits);
        if (c.method == 2 && c.bits >= 4 && c.bits <= 12) {
            EXPECT_LT(block.size(), content.size() * 9 / 10);
        }
        const Decoded d = Decode(block, content.size(), block.size());
        EXPECT_TRUE(d.result.complete);
        EXPECT_EQ(d.out, content);
    }
}

TEST(PictureDecompress, TheRunLengthWriterCodesRunsAsPairs) {
    const Bytes content(1000, 7);
    const Bytes block = pictureBlock(1, content);
    EXPECT_EQ(block.size(), 16u + 2 * 8); // 7 runs of 128 and one of 104
    const Decoded d = Decode(block, content.size(), block.size());
    EXPECT_TRUE(d.result.complete);
    EXPECT_EQ(d.out, content);
}

TEST(PictureDecompress, ABlockInTwoSegmentsReadsOnFromTheSecond) {
    const Bytes content = SampleContent(3000);
    const Bytes block = pictureBlock(2, content, 10);
    for (u64 split : {u64{5}, u64{16}, u64{17}, block.size() / 2, block.size() - 1}) {
        SCOPED_TRACE(split);
        const Bytes first = Prefix(block, split);
        const Bytes second(block.begin() + static_cast<long>(split), block.end());
        Bytes out(content.size(), 0);
        const PictureDecodeResult r =
            DecompressPicture(out.data(), out.size(), first.data(), first.size(), second.data(), second.size());
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(out, content);
    }
}

TEST(ImageConversion, TiledEightBitConvertsWholeTilesOnly) {
    // 40 x 20 pixels: two tiles across (32 pixels) and two down (16 rows); the rest stays 0.
    Bytes pixels(40 * 20, 0);
    for (u64 i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<u8>(1 + i % 251);
    ConvertedImage out;
    ASSERT_TRUE(ConvertIndexedImage(40, 20, 8, pixels.data(), true, nullptr, pixels.size(), out));
    EXPECT_EQ(out.format, 5u);
    EXPECT_EQ(out.pitch, 40u);
    for (u32 y = 0; y < 20; ++y) {
        for (u32 x = 0; x < 40; ++x) {
            u8 expected = 0;
            if (x < 32 && y < 16) {
                const u32 tile = (y / 8) * 2 + x / 16;
                expected = pixels[tile * 128 + (y % 8) * 16 + x % 16];
            }
            ASSERT_EQ(out.pixels[y * 40 + x], expected) << x << "," << y;
        }
    }
}

TEST(ImageConversion, TiledFourBitPutsTheLowNibbleLeft) {
    // 64 x 8: two 32 x 8 tiles. Byte value b at tile t, row r, column c.
    Bytes pixels(256);
    for (u32 i = 0; i < 256; ++i)
        pixels[i] = static_cast<u8>(((i * 5) & 0x0F) | (((i * 3 + 1) & 0x0F) << 4));
    ConvertedImage out;
    ASSERT_TRUE(ConvertIndexedImage(64, 8, 4, pixels.data(), true, nullptr, 0x1000, out));
    for (u32 y = 0; y < 8; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const u8 b = pixels[(x / 32) * 128 + y * 16 + (x % 32) / 2];
            ASSERT_EQ(out.pixels[y * 64 + x], (x % 2 == 0) ? (b & 0x0F) : (b >> 4)) << x << "," << y;
        }
    }
}

TEST(ImageConversion, PaletteLookUpGivesFourBytesPerPixel) {
    const u32 colors[4] = {0x11223344, 0xAABBCCDD, 0x01020304, 0xFFFFFFFF};
    const PaletteView palette{reinterpret_cast<const u8*>(colors), 3};
    // Linear 4-bit, 4 x 2: row 0 = 0 1 2 3, row 1 = 1 0 3 3 (index 3 lies past the palette).
    const Bytes pixels = {0x10, 0x32, 0x01, 0x33};
    ConvertedImage out;
    ASSERT_TRUE(ConvertIndexedImage(4, 2, 4, pixels.data(), false, &palette, pixels.size(), out));
    EXPECT_EQ(out.format, 2u);
    EXPECT_EQ(out.pitch, 16u);
    const u32 expected[8] = {colors[0], colors[1], colors[2], 0, colors[1], colors[0], 0, 0};
    for (int i = 0; i < 8; ++i) {
        u32 got;
        std::memcpy(&got, out.pixels + 4 * i, 4);
        EXPECT_EQ(got, expected[i]) << i;
    }
}

TEST(ImageConversion, LinearPixelsAreBoundedByTheDataSize) {
    Bytes pixels(16 * 4, 7);
    ConvertedImage out;
    ASSERT_TRUE(ConvertIndexedImage(16, 4, 8, pixels.data(), false, nullptr, 20, out));
    for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(out.pixels[i], i < 20 ? 7 : 0) << i;
    // Tiled reads stop there too.
    ASSERT_TRUE(ConvertIndexedImage(16, 8, 8, pixels.data(), true, nullptr, 40, out));
    EXPECT_EQ(out.pixels[2 * 16 + 7], 7);
    EXPECT_EQ(out.pixels[2 * 16 + 8], 0);
}

TEST(ImageConversion, ThirtyTwoBitPixelsAreNotCopiedAndOtherDepthsFail) {
    Bytes pixels(8 * 2 * 4, 9);
    ConvertedImage out;
    ASSERT_TRUE(ConvertIndexedImage(8, 2, 32, pixels.data(), false, nullptr, pixels.size(), out));
    EXPECT_EQ(out.pixels, pixels.data());
    EXPECT_EQ(out.format, 2u);
    EXPECT_EQ(out.pitch, 32u);
    EXPECT_FALSE(out.buffer);
    EXPECT_FALSE(ConvertIndexedImage(8, 2, 16, pixels.data(), false, nullptr, pixels.size(), out));
    EXPECT_FALSE(ConvertIndexedImage(0, 2, 8, pixels.data(), false, nullptr, pixels.size(), out));
}

TEST(PictureDecompress, EveryCutOfAValidBlockStopsWithinIt) {
    const Bytes content = SampleContent(600);
    for (u8 method : {u8{0}, u8{1}, u8{2}}) {
        const Bytes block = pictureBlock(method, content, 9);
        for (u64 n = 0; n < block.size(); ++n) {
            const Bytes cut = Prefix(block, n);
            Bytes out(content.size(), 0);
            const PictureDecodeResult r = DecompressPicture(out.data(), out.size(), cut.data(), cut.size());
            ASSERT_FALSE(r.complete) << int(method) << " " << n;
            ASSERT_LE(r.written, content.size());
            // What was written is the start of the content.
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(r.written), content.begin()));
        }
    }
}

TEST(ImageConversion, ASideBeyondTheLargestPictureIsRefusedBeforeAnyAllocation) {
    const Bytes pixels(64, 1);
    struct Case {
        u32 width, height, bpp;
        bool accepted;
    };
    const Case cases[] = {
        {MaxPictureSide, 1, 8, true}, {MaxPictureSide + 1, 1, 8, false}, {1, MaxPictureSide + 1, 4, false},
        {0xFFFF, 0xFFFF, 8, false},   {0xFFFF, 2, 32, false},
    };
    for (const Case& c : cases) {
        ConvertedImage out;
        EXPECT_EQ(ConvertIndexedImage(c.width, c.height, c.bpp, pixels.data(), false, nullptr, pixels.size(), out),
                  c.accepted)
            << c.width << "x" << c.height;
        if (!c.accepted) {
            EXPECT_EQ(out.buffer, nullptr);
        }
    }
}
