// The screenshot comparison: box downscaling, the tolerance and its boundary, the diff
// picture, and PNG files in and out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "imgdiff/ImageDiff.h"
#include "support/ScratchDir.h"

namespace kivo::tools {
namespace {

RgbaImage Filled(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a = 255) {
    RgbaImage img{w, h, std::vector<u8>(u64{w} * h * 4)};
    for (u64 i = 0; i < u64{w} * h; ++i) {
        img.pixels[i * 4 + 0] = r;
        img.pixels[i * 4 + 1] = g;
        img.pixels[i * 4 + 2] = b;
        img.pixels[i * 4 + 3] = a;
    }
    return img;
}

TEST(ImageDiff, BoxesAverageWhatTheyCoverRoundedAndUnevenRatiosSpreadTheRemainder) {
    // One row: 0, 10, 21, 255, 100, 101.
    RgbaImage row = Filled(6, 1, 0, 0, 0);
    const u8 reds[6] = {0, 10, 21, 255, 100, 101};
    for (int i = 0; i < 6; ++i)
        row.pixels[i * 4] = reds[i];
    struct Case {
        u32 width;
        std::vector<u8> expected;
    } cases[] = {
        {6, {0, 10, 21, 255, 100, 101}},
        {3, {5, 138, 101}},     // (0+10)/2 = 5, (21+255)/2 = 138, 100.5 rounds to 101
        {4, {0, 16, 255, 101}}, // boxes 0, 1-2, 3, 4-5
        {1, {81}},
    };
    for (const Case& c : cases) {
        const RgbaImage out = boxDownscale(row, c.width, 1);
        ASSERT_EQ(out.width, c.width);
        for (u32 i = 0; i < c.width; ++i)
            EXPECT_EQ(out.pixels[i * 4], c.expected[i]) << c.width << " wide, pixel " << i;
        EXPECT_EQ(out.pixels[3], 255);
    }
    // Larger or empty outputs are refused.
    EXPECT_TRUE(boxDownscale(row, 7, 1).pixels.empty());
    EXPECT_TRUE(boxDownscale(row, 3, 2).pixels.empty());
    EXPECT_TRUE(boxDownscale(row, 0, 1).pixels.empty());
}

TEST(ImageDiff, PixelsBeyondTheToleranceAreCountedAndMarkedInTheDiff) {
    const RgbaImage expected = Filled(4, 1, 100, 100, 100);
    RgbaImage actual = expected;
    actual.pixels[0 * 4 + 0] = 108; // at the tolerance: within
    actual.pixels[1 * 4 + 1] = 91;  // one beyond
    actual.pixels[2 * 4 + 3] = 200; // alpha counts too
    const DiffResult r = compareImages(expected, actual, 8);
    EXPECT_EQ(r.pixels, 4u);
    EXPECT_EQ(r.beyond, 2u);
    EXPECT_EQ(r.largest, 55u);
    ASSERT_EQ(r.diff.pixels.size(), 16u);
    EXPECT_EQ(r.diff.pixels[0], 25); // within: the expected, dimmed
    EXPECT_EQ(r.diff.pixels[1 * 4 + 0], 128 + 9);
    EXPECT_EQ(r.diff.pixels[2 * 4 + 0], 128 + 55);
    EXPECT_EQ(r.diff.pixels[2 * 4 + 1], 0);
    // Different sizes compare nothing.
    EXPECT_EQ(compareImages(expected, Filled(2, 2, 100, 100, 100), 8).pixels, 0u);
}

TEST(ImageDiff, RegionsAreCutWhollyInsideTheImageOrNotAtAll) {
    RgbaImage img = Filled(4, 3, 0, 0, 0);
    for (u32 i = 0; i < 12; ++i)
        img.pixels[i * 4] = static_cast<u8>(i); // red = the pixel's index
    const RgbaImage part = cropImage(img, 1, 1, 2, 2);
    ASSERT_EQ(part.width, 2u);
    ASSERT_EQ(part.height, 2u);
    const u8 reds[4] = {5, 6, 9, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(part.pixels[i * 4], reds[i]);
    EXPECT_EQ(cropImage(img, 0, 0, 4, 3).pixels, img.pixels);
    struct Case {
        u32 x, y, w, h;
    } outside[] = {{3, 0, 2, 1}, {0, 2, 1, 2}, {0, 0, 0, 1}, {4, 0, 1, 1}, {0xFFFFFFFFu, 0, 2, 1}};
    for (const Case& c : outside)
        EXPECT_TRUE(cropImage(img, c.x, c.y, c.w, c.h).pixels.empty()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST(ImageDiff, PngFilesRoundTripAndUnreadableOnesAreReported) {
    const std::filesystem::path dir = test_support::ScratchPath("kivo-imgdiff-test");
    std::filesystem::create_directories(dir);
    RgbaImage img = Filled(3, 2, 1, 2, 3, 4);
    img.pixels[5 * 4] = 250;
    std::string error;
    ASSERT_TRUE(writePng((dir / "a.png").string(), img, &error)) << error;
    RgbaImage back;
    ASSERT_TRUE(readPng((dir / "a.png").string(), &back, &error)) << error;
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, img.pixels);
    std::FILE* f = std::fopen((dir / "junk.png").c_str(), "wb");
    std::fputs("not a png", f);
    std::fclose(f);
    for (const char* name : {"junk.png", "missing.png"}) {
        error.clear();
        EXPECT_FALSE(readPng((dir / name).string(), &back, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    RgbaImage broken = img;
    broken.pixels.pop_back();
    EXPECT_FALSE(writePng((dir / "b.png").string(), broken, &error));
    std::filesystem::remove_all(dir);
}

// BMP files as the capture writes them (32-bit, rows top first, blue first) and as other tools
// do (24-bit rows bottom first, padded to four bytes); a cut file is refused.
TEST(ImageDiff, BmpFilesReadEitherWayUpAndCutOnesAreRefused) {
    const std::filesystem::path dir = test_support::ScratchPath("kivo-imgdiff-bmp-test");
    std::filesystem::create_directories(dir);
    const auto bmp = [](u32 w, i32 h, u32 bits, u32 offset) {
        const u32 rows = static_cast<u32>(h < 0 ? -h : h);
        const u32 stride = (w * bits / 8 + 3) / 4 * 4;
        std::vector<u8> b(offset + stride * rows, 0);
        const auto le32 = [&b](u32 at, u32 v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = static_cast<u8>(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        le32(10, offset);
        le32(14, 40);
        le32(18, w);
        le32(22, static_cast<u32>(h));
        b[26] = 1;
        b[28] = static_cast<u8>(bits);
        // Pixel (x, stored row r) = blue x, green r, red 200.
        for (u32 r = 0; r < rows; ++r)
            for (u32 x = 0; x < w; ++x) {
                u8* p = &b[offset + r * stride + x * bits / 8];
                p[0] = static_cast<u8>(x);
                p[1] = static_cast<u8>(r);
                p[2] = 200;
                if (bits == 32) p[3] = 77;
            }
        return b;
    };
    const auto put = [&dir](const char* name, const std::vector<u8>& b) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return (dir / name).string();
    };
    std::string error;
    RgbaImage img;
    ASSERT_TRUE(readImage(put("top.bmp", bmp(3, -2, 32, 128)), &img, &error)) << error;
    ASSERT_EQ(img.width, 3u);
    ASSERT_EQ(img.height, 2u);
    const u8* last = &img.pixels[(1 * 3 + 2) * 4];
    EXPECT_EQ((std::vector<u8>{last[0], last[1], last[2], last[3]}), (std::vector<u8>{200, 1, 2, 77}));

    ASSERT_TRUE(readImage(put("bottom.bmp", bmp(3, 2, 24, 54)), &img, &error)) << error;
    const u8* first = &img.pixels[0];
    // The first stored row is the picture's foot.
    EXPECT_EQ((std::vector<u8>{first[0], first[1], first[2], first[3]}), (std::vector<u8>{200, 1, 0, 255}));

    std::vector<u8> cut = bmp(3, -2, 32, 128);
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(readImage(put("cut.bmp", cut), &img, &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kivo::tools
