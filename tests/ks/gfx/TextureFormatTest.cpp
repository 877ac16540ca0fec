// The texture format table, row pitches, and BTX images written by the writer: read, refused
// when damaged, and made into textures whose texels read back as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureFormat.h"
#include "nvn/Texture.h"
#include "writers/BtxWriter.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

TEST(TextureFormatTest, TheTableHasFortyOneFormatsWithTheirBlockRules) {
    EXPECT_STREQ(getTextureFormatInfo(0)->name, "R8G8B8A8");
    EXPECT_STREQ(getTextureFormatInfo(13)->name, "BC7");
    EXPECT_STREQ(getTextureFormatInfo(40)->name, "B4G4G4A4");
    EXPECT_EQ(getTextureFormatInfo(41), nullptr);
    for (u32 f = 0; f < kTextureFormatCount; ++f)
        EXPECT_EQ(getTextureFormatInfo(f)->compressed != 0, f >= 7 && f <= 13) << f;
    EXPECT_TRUE(getTextureFormatInfo(5)->paletted && getTextureFormatInfo(6)->paletted);
    EXPECT_EQ(getTextureFormatInfo(28)->bitsPerPixel, 128u);
}

TEST(TextureFormatTest, RowPitchesFollowTheFormatAndTheAlignment) {
    struct Case {
        u32 format, width, alignment, kind, layout, pitch;
    };
    const Case cases[] = {
        {7, 10, 0, 0, 0, 24},  // BC1: 3 blocks of 8 bytes
        {1, 10, 16, 0, 0, 32}, // R8G8B8: 30 bytes to 16
        {0, 5, 0, 0, 0, 32},   // R8G8B8A8: 20 bytes to the table's 16
        {0, 5, 4, 0, 0, 20},   // an alignment of 4
        {0, 5, 0, 3, 0, 32},   // kind 3 with layout 0 takes 32
        {0, 9, 0, 3, 0, 64},   // 36 bytes to 32
        {0, 5, 0, 0, 2, 128},  // layout 2: the width rounds up to 32 first
        {13, 6, 0, 0, 0, 32},  // BC7: 2 blocks of 16 bytes
        {10, 1, 0, 0, 0, 8},   // BC4: one block
        {6, 7, 0, 0, 0, 16},   // P4: 3.5 bytes to 16
        {28, 3, 0, 0, 0, 48},  // 128-bit texels
        {99, 8, 0, 0, 0, 0},   // unknown format
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeRowPitch(c.format, c.width, c.alignment, c.kind, c.layout), c.pitch)
            << "format " << c.format << ", width " << c.width << ", alignment " << c.alignment;
}

// Mip data sizes come from each level's own width and height.
TEST(TextureFormatTest, MipDataSizesFollowTheFormatTable) {
    struct Case {
        u16 w, h;
        u8 format, layout;
        u32 level, bytes;
    };
    const Case cases[] = {
        {64, 32, 0, 0, 0, 8192}, {64, 32, 0, 0, 1, 2048},                     // a 32 x 16 level
        {64, 32, 0, 0, 6, 0},                                                 // a level of height 0
        {10, 10, 1, 0, 0, 320},                                               // 30-byte rows to 32
        {64, 64, 7, 0, 0, 2048}, {64, 64, 7, 0, 2, 128},  {2, 2, 7, 0, 0, 8}, // BC1 blocks
        {6, 6, 13, 0, 0, 64},                                                 // BC7: 2 x 2 blocks
        {64, 8, 0, 2, 0, 8192},                                               // layout 2 pads the height to 32
        {64, 64, 6, 0, 0, 2048},                                              // P4: half a byte a texel
        {64, 64, 41, 0, 0, 0},   {64, 64, 0, 0, 40, 0},                       // no such format or level
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeMipDataSize({c.w, c.h, c.format, c.layout}, c.level), c.bytes)
            << c.w << "x" << c.h << " format " << int(c.format) << " level " << c.level;
}

// Image sizes worked out by hand from the format table: pitch x padded rows.
TEST(TextureFormatTest, ImageSizesOfLinearAndBlockFormats) {
    struct Case {
        u32 format, width, height, pitch, heightAlignment, tiling, kind;
        u32 bytes;
    };
    const Case cases[] = {
        {0, 100, 50, 0, 0, 0, 0, 20000}, // pitch 400
        {0, 101, 50, 0, 0, 0, 0, 20800}, // 404 to 416
        {7, 100, 50, 0, 0, 0, 0, 2600},  // BC1: 25 blocks x 8 bytes, 13 block rows
        {9, 100, 50, 0, 0, 0, 0, 5200},  // BC3: 16-byte blocks
        {7, 5, 5, 0, 0, 0, 0, 32},       // 2 x 2 blocks
        {13, 1, 1, 0, 0, 0, 0, 16},      // one BC7 block
        {0, 10, 10, 0, 0, 2, 0, 4096},   // tiling 2: 32 x 4 bytes x 32 rows
        {0, 10, 10, 64, 0, 2, 0, 2048},  // tiling 2 with a pitch: only the height pads
        {1, 7, 3, 0, 0, 0, 0, 96},       // R8G8B8: 21 bytes to 32
        {2, 9, 3, 0, 0, 0, 0, 96},       // 16-bit: 18 to 32
        {16, 3, 5, 0, 4, 0, 0, 128},     // L8 rows to 16, height to 8
        {6, 7, 3, 0, 0, 0, 0, 48},       // P4: 3 bytes to 16
        {0, 5, 3, 0, 0, 0, 3, 96},       // kind 3 aligns rows to 32
        {0, 5, 3, 24, 0, 0, 0, 72},      // a given pitch
        {0, 0, 50, 0, 0, 0, 0, 0},       // no texels
        {0, 50, 0, 0, 0, 0, 0, 0},
        {41, 4, 4, 0, 0, 0, 0, 0},       // no such format
        {28, 65535, 65535, 0, 0, 0, 0, 0}, // past 4 GiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeTextureDataSize(c.format, c.width, c.height, c.pitch, c.heightAlignment, c.tiling, c.kind),
                  c.bytes)
            << "format " << c.format << " " << c.width << "x" << c.height;
}

TEST(TextureFormatTest, MipChainsHoldTheLevelsWithTexels) {
    // 256 x 1 with 9 levels: level 1 is 128 x 0, so the chain is one level of data.
    EXPECT_EQ(computeMipChainByteOffset(0, 256, 1, 9, 0, 9, 1, false, 0, 0), 1024u);
    EXPECT_EQ(computeMipChainByteOffset(0, 256, 1, 1, 0, 9, 1, false, 0, 0), 1024u);
    // Two layers of a 4 x 4 RGBA8 image of one level: layer 1 starts at 64.
    EXPECT_EQ(computeMipChainByteOffset(0, 4, 4, 0, 1, 1, 2, false, 0, 0), 64u);
    // 8 x 8 with 4 levels (256, 64, 32 and 16 bytes: rows of 16 at least): layer after layer.
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 2, 0, 4, 6, false, 0, 0), 320u);
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 1, 3, 4, 6, false, 0, 0), 3u * 368u + 256u);
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 4, 5, 4, 6, false, 0, 0), 6u * 368u);
    // 3D, 8 x 8 x 4 with 3 levels: level after level, 4, 2 and 1 slices.
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 1, 0, 3, 4, true, 0, 0), 4u * 256u);
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 2, 0, 3, 4, true, 0, 0), 4u * 256u + 2u * 64u);
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 1, 1, 3, 4, true, 0, 0), 4u * 256u + 64u);
    EXPECT_EQ(computeMipChainByteOffset(0, 8, 8, 3, 0, 3, 4, true, 0, 0), 4u * 256u + 2u * 64u + 32u);
    const u8 base[4] = {};
    EXPECT_EQ(computeMipChainOffset(0, 4, 4, base, 0, 0, 1, 1, false, 0, 0), base);
    // BC1 8 x 8 with 3 levels: 32, 8 and 8 bytes.
    EXPECT_EQ(computeMipChainByteOffset(7, 8, 8, 3, 0, 3, 1, false, 0, 0), 48u);
}

kivo::tools::Bytes pixels(u32 w, u32 h, u32 bytesPerPixel) {
    kivo::tools::Bytes p(u64{w} * h * bytesPerPixel);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<u8>(i * 37 + 11);
    return p;
}

TEST(TextureFormatTest, BtxImagesReadTheirHeaderNameAndLevels) {
    kivo::tools::BtxSpec spec;
    spec.name = "menu/cursor";
    spec.format = 0;
    spec.width = 5;
    spec.height = 3;
    spec.wrap = 1;
    spec.minFilter = 5;
    spec.levels = {pixels(5, 3, 4), pixels(2, 1, 4)};
    const kivo::tools::Bytes file = kivo::tools::btxImage(spec);
    BtxImage img;
    std::string error;
    ASSERT_TRUE(img.parse(file.data(), file.size(), &error)) << error;
    EXPECT_STREQ(img.name(), "menu/cursor");
    EXPECT_EQ(img.format(), 0u);
    EXPECT_EQ(img.levelCount(), 2u);
    EXPECT_EQ(img.levelWidth(1), 2u);
    EXPECT_EQ(img.levelHeight(1), 1u);
    EXPECT_EQ(img.levelPitch(0), 32u);
    EXPECT_EQ(img.levelSize(0), 96u);
    EXPECT_EQ(img.levelData(1), img.levelData(0) + 96);
    EXPECT_EQ(img.levelData(2), nullptr);
    EXPECT_EQ(std::memcmp(img.levelData(0) + 32, spec.levels[0].data() + 20, 20), 0) << "rows at the pitch";
    EXPECT_EQ(img.minFilter(), 5);
    EXPECT_EQ(img.wrap(), 1);
    EXPECT_TRUE(img.allowsSrgb());

    // 256 x 1 with 9 levels: level 1 is 128 x 0, so only level 0 has data.
    kivo::tools::BtxSpec line;
    line.name = "line";
    line.width = 256;
    line.height = 1;
    line.levels.assign(9, {});
    line.levels[0] = pixels(256, 1, 4);
    const kivo::tools::Bytes lineFile = kivo::tools::btxImage(line);
    ASSERT_TRUE(img.parse(lineFile.data(), lineFile.size(), &error)) << error;
    EXPECT_EQ(img.levelCount(), 1u);
    EXPECT_EQ(img.levelData(0) + 1024, lineFile.data() + lineFile.size());

    struct Version {
        u16 version;
        bool accepted;
    };
    for (const Version v :
         {Version{0x100, true}, Version{0x103, true}, Version{0x104, false}, Version{0xFFFF, false}}) {
        spec.version = v.version;
        const kivo::tools::Bytes f = kivo::tools::btxImage(spec);
        EXPECT_EQ(isBtxSupported(f.data(), f.size()), v.accepted) << v.version;
        EXPECT_EQ(img.parse(f.data(), f.size(), &error), v.accepted) << v.version;
    }
}

TEST(TextureFormatTest, DamagedBtxImagesAreRefused) {
    kivo::tools::BtxSpec spec;
    spec.name = "damaged";
    spec.format = 7;
    spec.width = 8;
    spec.height = 8;
    spec.levels = {pixels(2, 2, 8)};
    const kivo::tools::Bytes good = kivo::tools::btxImage(spec);
    BtxImage img;
    std::string error;
    ASSERT_TRUE(img.parse(good.data(), good.size(), &error)) << error;
    for (u64 n = 0; n < good.size(); ++n)
        EXPECT_FALSE(img.parse(good.data(), n, &error)) << n << " bytes";
    struct Case {
        u64 at;
        u32 value;
        u32 width;
        const char* message;
    };
    const Case cases[] = {
        {0x0C, 0xFFFFFF00u, 4, "name is outside"}, {0x18, 0xFFFFFFF0u, 4, "data is outside"},
        {0x10, 41, 1, "unknown texture format"},   {0x12, 15, 1, "data is outside"}, // 16 levels do not fit
        {0x12, 16, 1, "more mip levels"},          {0x08, 0, 2, "without texels"},
        {0x11, 3, 1, "GPU's own layout"},          {0x17, 1, 1, "data is outside"}, // a cube map needs six faces
        {0x28, 2, 2, "data is outside"}, // a depth of 2 is a 3D image of two slices
    };
    for (const Case& c : cases) {
        kivo::tools::Bytes bad = good;
        if (c.width == 4) kivo::tools::putU32(bad, c.at, c.value);
        if (c.width == 2) kivo::tools::putU16(bad, c.at, static_cast<u16>(c.value));
        if (c.width == 1) bad[c.at] = static_cast<u8>(c.value);
        EXPECT_FALSE(img.parse(bad.data(), bad.size(), &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(img.name(), nullptr);
    }
    // The name must end inside the file.
    kivo::tools::Bytes bad = good;
    bad.resize(0x40 + 3);
    EXPECT_FALSE(img.parse(bad.data(), bad.size(), &error));
}

TEST(TextureFormatTest, BtxTexturesReadBackTheTexelsTheyWereWrittenWith) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev.isReady()) << "no OpenGL 4.5 context";
    struct Case {
        u8 format;
        u32 bytesPerPixel;
        u8 tiling; // 2: rows padded to 32 texels, heights to 32 rows
        u64 fileData;
    };
    for (const Case c :
         {Case{0, 4, 0, 32 * 3}, Case{1, 3, 0, 16 * 3}, Case{0, 4, 2, 128 * 32}, Case{1, 3, 2, 96 * 32}}) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " tiling " << int(c.tiling));
        kivo::tools::BtxSpec spec;
        spec.name = "readback";
        spec.tiling = c.tiling;
        spec.format = c.format;
        spec.width = 5; // rows of 20 bytes: not a multiple of the 32-byte staging stride
        spec.height = 3;
        spec.levels = {pixels(5, 3, c.bytesPerPixel)};
        const kivo::tools::Bytes file = kivo::tools::btxImage(spec);
        BtxImage img;
        std::string error;
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error)) << error;
        EXPECT_EQ(img.levelSize(0), c.fileData);
        EXPECT_FALSE(img.parse(file.data(), file.size() - 1, &error)) << "the padding is part of the level";
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error));
        nvn::Texture texture;
        ASSERT_TRUE(img.createTexture(dev.getNvnDevice(), texture, &error)) << error;
        std::vector<u8> out(5 * 3 * 4, 0xEE);
        ASSERT_TRUE(dev.readPixels(texture, 0, 0, 5, 3, out.data(), out.size()));
        for (u32 i = 0; i < 15; ++i)
            for (u32 k = 0; k < 4; ++k) {
                const u8 expected = k < c.bytesPerPixel ? spec.levels[0][i * c.bytesPerPixel + k] : 0xFF;
                ASSERT_EQ(out[i * 4 + k], expected) << "texel " << i << " byte " << k;
            }
    }
    // Paletted images need their palette, which a BTX alone does not carry.
    kivo::tools::BtxSpec p8;
    p8.name = "paletted";
    p8.format = 5;
    p8.width = p8.height = 4;
    p8.levels = {pixels(4, 4, 1)};
    const kivo::tools::Bytes file = kivo::tools::btxImage(p8);
    BtxImage img;
    std::string error;
    ASSERT_TRUE(img.parse(file.data(), file.size(), &error));
    nvn::Texture texture;
    EXPECT_FALSE(img.createTexture(dev.getNvnDevice(), texture, &error));
    EXPECT_NE(error.find("cannot store"), std::string::npos) << error;
}

// Decodes one texel of a BC1 colour block (four-colour mode when c0 > c1, else three colours
// and transparent black) and of a BC3 alpha block.
void decodeColour(const u8* block, u32 texel, bool bc3, u8 out[4]) {
    const u16 c0 = static_cast<u16>(block[0] | block[1] << 8), c1 = static_cast<u16>(block[2] | block[3] << 8);
    int p[4][4];
    auto unpack = [](u16 v, int* c) {
        c[0] = (v >> 11 & 31) * 255 / 31, c[1] = (v >> 5 & 63) * 255 / 63, c[2] = (v & 31) * 255 / 31, c[3] = 255;
    };
    unpack(c0, p[0]);
    unpack(c1, p[1]);
    const bool four = bc3 || c0 > c1;
    for (int c = 0; c < 4; ++c) {
        p[2][c] = four ? (2 * p[0][c] + p[1][c]) / 3 : (p[0][c] + p[1][c]) / 2;
        p[3][c] = four ? (p[0][c] + 2 * p[1][c]) / 3 : 0;
    }
    const u32 bits = static_cast<u32>(block[4] | block[5] << 8 | block[6] << 16 | block[7] << 24);
    const u32 index = bits >> (2 * texel) & 3;
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<u8>(p[index][c]);
}

u8 decodeAlpha(const u8* block, u32 texel) {
    u64 bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= u64{block[2 + k]} << (8 * k);
    const u32 index = static_cast<u32>(bits >> (3 * texel) & 7);
    const int a0 = block[0], a1 = block[1];
    if (index < 2) return static_cast<u8>(index == 0 ? a0 : a1);
    if (a0 > a1) return static_cast<u8>(((8 - index) * a0 + (index - 1) * a1) / 7);
    if (index >= 6) return index == 6 ? 0 : 255;
    return static_cast<u8>(((6 - index) * a0 + (index - 1) * a1) / 5);
}

// The writer's block and mip encoders from one RGBA8 picture: each 4x4 block of two colours
// (and, for BC3, two alphas) decodes to its colours within the 5:6:5 steps and BC1 makes
// texels under half alpha transparent black; the GPU takes both formats with their chains; a
// mip level averages 2x2 texels; a 256 x 1 picture has one level.
TEST(TextureFormatTest, BlockImagesAndMipChainsComeFromOneRgbaPicture) {
    constexpr u16 W = 8, H = 4;
    kivo::tools::Bytes rgba(W * H * 4);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            u8* t = &rgba[(y * W + x) * 4];
            const bool left = x < 4, dark = (x + y) % 2 == 0;
            t[0] = left ? (dark ? 16 : 240) : 200;
            t[1] = dark ? 32 : 224;
            t[2] = left ? 64 : (dark ? 8 : 248);
            t[3] = left ? 255 : (dark ? 40 : 255);
        }
    const std::vector<kivo::tools::Bytes> chain = kivo::tools::rgbaMipChain(W, H, rgba);
    ASSERT_EQ(chain.size(), 3u) << "8x4, 4x2, 2x1";
    EXPECT_EQ(chain[1].size(), 4u * 2 * 4);
    EXPECT_EQ(chain[1][0], (16 + 240 + 240 + 16 + 2) / 4) << "2x2 average";
    EXPECT_EQ(chain[2].size(), 2u * 4);
    EXPECT_EQ(kivo::tools::rgbaMipChain(256, 1, kivo::tools::Bytes(256 * 4, 9)).size(), 1u);
    EXPECT_EQ(kivo::tools::encodeBc1(5, 5, kivo::tools::Bytes(5 * 5 * 4, 0)).size(), 4u * 8) << "partial blocks";

    for (const bool bc3 : {false, true}) {
        SCOPED_TRACE(bc3 ? "BC3" : "BC1");
        const kivo::tools::Bytes blocks = bc3 ? kivo::tools::encodeBc3(W, H, rgba) : kivo::tools::encodeBc1(W, H, rgba);
        ASSERT_EQ(blocks.size(), 2u * (bc3 ? 16 : 8));
        for (u32 i = 0; i < W * H; ++i) {
            const u32 x = i % W, y = i / W;
            const u8* block = blocks.data() + (x / 4) * (bc3 ? 16 : 8);
            u8 got[4];
            decodeColour(block + (bc3 ? 8 : 0), (y % 4) * 4 + x % 4, bc3, got);
            if (bc3) got[3] = decodeAlpha(block, (y % 4) * 4 + x % 4);
            const u8* want = &rgba[i * 4];
            const bool cleared = !bc3 && want[3] < 128;
            for (u32 k = 0; k < 4; ++k) {
                const int expected = cleared ? 0 : !bc3 && k == 3 ? 255 : want[k];
                ASSERT_NEAR(got[k], expected, k == 3 ? 0 : 8) << "texel " << i << " channel " << k;
            }
        }
    }
    {
        SCOPED_TRACE("R8G8B8");
        const kivo::tools::Bytes file = kivo::tools::btxFromRgba("rgb", W, H, rgba, 1, false);
        BtxImage img;
        std::string error;
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error)) << error;
        ASSERT_EQ(img.format(), 1u);
        ASSERT_EQ(img.levelSize(0), 32u * H) << "24-byte rows padded to 16-byte multiples";
        const u8* texels = img.levelData(0);
        for (u32 i = 0; i < W * H; ++i)
            for (u32 k = 0; k < 3; ++k)
                ASSERT_EQ(texels[i / W * 32 + i % W * 3 + k], rgba[i * 4 + k]) << "texel " << i << ": the alpha byte goes";
    }
    EXPECT_THROW(kivo::tools::btxFromRgba("bad", W, H, rgba, 8, false), std::invalid_argument);
    EXPECT_THROW(kivo::tools::encodeBc1(W, H, kivo::tools::Bytes(3)), std::invalid_argument);

    RenderDev& dev = kivo::test::GfxDevice::get();
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev.isReady()) << "no OpenGL 4.5 context";
    for (const u8 format : {u8{7}, u8{9}}) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        const kivo::tools::Bytes file = kivo::tools::btxFromRgba("blocks", W, H, rgba, format, true);
        BtxImage img;
        std::string error;
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error)) << error;
        EXPECT_EQ(img.levelCount(), 3u);
        EXPECT_EQ(img.minFilter(), 5) << "sampled between levels";
        nvn::Texture texture;
        ASSERT_TRUE(img.createTexture(dev.getNvnDevice(), texture, &error)) << error;
        EXPECT_EQ(texture.getLevels(), 3u);
    }
}

// Cube maps hold six faces of their whole chain, 3D images their slices level by level; every
// face and slice reads back as written. Cube wins when the header says both.
TEST(TextureFormatTest, CubeMapAndThreeDimensionalBtxImagesKeepEveryFaceAndSlice) {
    struct Case {
        const char* what;
        u8 flags;
        u16 depth;
        u32 layers; // faces or level-0 slices
        nvn::TextureTarget target;
    };
    const Case cases[] = {
        {"cube", 1, 1, 6, nvn::TextureTarget::TargetCubemap},
        {"cube and 3D", 5, 1, 6, nvn::TextureTarget::TargetCubemap},
        {"3D by flag", 4, 3, 3, nvn::TextureTarget::Target3D},
        {"3D by depth", 0, 2, 2, nvn::TextureTarget::Target3D},
    };
    RenderDev& dev = kivo::test::GfxDevice::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool cube = c.layers == 6 && c.depth == 1;
        kivo::tools::BtxSpec spec;
        spec.name = c.what;
        const u32 h = cube ? 4 : 2; // cube faces are square
        spec.width = 4;
        spec.height = static_cast<u16>(h);
        spec.flags = c.flags;
        spec.depth = c.depth;
        // Two levels, per face or with the slices of each level.
        std::vector<kivo::tools::Bytes> faces;
        for (u32 f = 0; f < (cube ? 6u : 1u); ++f) {
            kivo::tools::Bytes level0 = pixels(4, h * (cube ? 1 : c.depth), 4);
            for (u8& b : level0)
                b = static_cast<u8>(b + f * 50);
            spec.levels.push_back(level0);
            spec.levels.push_back(pixels(2, h / 2 * (cube ? 1 : std::max(1, c.depth / 2)), 4));
        }
        const kivo::tools::Bytes file = kivo::tools::btxImage(spec);
        BtxImage img;
        std::string error;
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error)) << error;
        EXPECT_EQ(img.isCubeMap(), cube);
        EXPECT_EQ(img.is3D(), !cube);
        EXPECT_EQ(img.faceCount() * img.levelDepth(0), c.layers);
        EXPECT_EQ(img.levelDepth(1), cube ? 1u : std::max(1u, c.depth / 2u));
        EXPECT_FALSE(img.parse(file.data(), file.size() - 1, &error)) << "the last face or slice is cut";
        ASSERT_TRUE(img.parse(file.data(), file.size(), &error));
        if (!dev.isReady()) continue;
        nvn::Texture texture;
        ASSERT_TRUE(img.createTexture(dev.getNvnDevice(), texture, &error)) << error;
        EXPECT_EQ(texture.getTarget(), c.target);
        for (u32 layer = 0; layer < c.layers; ++layer) {
            std::vector<u8> out(4 * h * 4);
            ASSERT_TRUE(
                dev.readPixels(texture, 0, 0, 4, static_cast<i32>(h), out.data(), out.size(), static_cast<i32>(layer)));
            const u8* expected = cube ? spec.levels[layer * 2].data() : spec.levels[0].data() + layer * out.size();
            EXPECT_EQ(std::memcmp(out.data(), expected, out.size()), 0) << "layer " << layer;
        }
    }
}

} // namespace
} // namespace ks::gfx
