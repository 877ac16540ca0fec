// Getting pictures out of the renderer: tiles joined into a large picture (a table of screen and
// picture sizes, scaled down from a 1280 x 720 screen) and the read-back of the set's scene.
#include <gtest/gtest.h>

#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ov/graphics/CaptureTiles.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "support/ContentShaderGroups.h"
#include "shaders/ShaderTool.h"
#include "support/RenderDevice.h"

namespace {

using Ov::Graphics::CopyCaptureTile;
using Ov::Graphics::TileCopy;

// A tile file of w x h pixels whose every pixel holds (tile, x, y, 0xAA).
std::vector<u8> TileFile(u8 tile, u32 w, u32 h) {
    std::vector<u8> file(128 + u64{w} * h * 4);
    file[0] = 'B';
    file[1] = 'M';
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            u8* p = &file[128 + (u64{y} * w + x) * 4];
            p[0] = tile;
            p[1] = static_cast<u8>(x);
            p[2] = static_cast<u8>(y);
            p[3] = 0xAA;
        }
    return file;
}

TEST(CaptureTiles, TilesLandByColumnAndRowAndAreClippedToThePicture) {
    // A screen of 8 x 5 stands for 1280 x 720: the cases of a 5120 x 2880 picture, a width of
    // 4000 (the last column 160 of 1280 wide) or 3840 (no last column), a height of 2000.
    constexpr u32 w = 8, h = 5;
    struct Case {
        const char* what;
        u32 W, H, index;
        TileCopy result;
        u32 firstX, firstY; // where the tile's pixel (0, 0) lands
        u32 rowsCopied, columnsCopied;
    };
    const Case cases[] = {
        {"tile 6 of a whole picture", 32, 20, 5, TileCopy::Copied, 8, 5, 5, 8},
        {"the last column cut to its part", 25, 20, 12, TileCopy::Copied, 24, 0, 5, 1},
        {"the last column past the edge", 24, 20, 15, TileCopy::OutsidePicture, 0, 0, 0, 0},
        {"tile 3 stops at the picture's foot", 32, 13, 2, TileCopy::Copied, 0, 10, 3, 8},
        {"tile 4 starts below the picture", 32, 13, 3, TileCopy::Copied, 0, 15, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> picture(u64{c.W} * c.H * 4, 0);
        const std::vector<u8> file = TileFile(static_cast<u8>(c.index + 1), w, h);
        EXPECT_EQ(CopyCaptureTile(file.data(), file.size(), c.index, w, h, picture.data(), c.W, c.H), c.result);
        u32 rows = 0, columns = 0;
        for (u32 y = 0; y < c.H; ++y)
            for (u32 x = 0; x < c.W; ++x) {
                const u8* p = &picture[(u64{y} * c.W + x) * 4];
                if (p[3] != 0xAA) continue;
                EXPECT_EQ(p[0], c.index + 1);
                EXPECT_EQ(p[1], x - c.firstX);
                EXPECT_EQ(p[2], y - c.firstY);
                if (x == c.firstX) ++rows;
                if (y == c.firstY) ++columns;
            }
        EXPECT_EQ(rows, c.rowsCopied);
        if (c.rowsCopied > 0) {
            EXPECT_EQ(columns, c.columnsCopied);
        }
    }
}

TEST(CaptureTiles, AShortOrMissingTileIsNotRead) {
    std::vector<u8> picture(32u * 20 * 4, 0);
    std::vector<u8> file = TileFile(1, 8, 5);
    file.pop_back();
    EXPECT_EQ(CopyCaptureTile(file.data(), file.size(), 0, 8, 5, picture.data(), 32, 20), TileCopy::Short);
    EXPECT_EQ(CopyCaptureTile(nullptr, 0, 0, 8, 5, picture.data(), 32, 20), TileCopy::Short);
    EXPECT_EQ(CopyCaptureTile(file.data(), 100, 0, 8, 5, picture.data(), 32, 20), TileCopy::Short);
    for (u8 b : picture)
        ASSERT_EQ(b, 0);
}

TEST(KestoCapture, TheSetsSceneIsReadBackAsRgbIntoABufferLargeEnough) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    constexpr u32 FW = 1280, FH = 720;
    kivo::test::GfxCore core;
    const kivo::tools::Bytes copy = kivo::tools::shaderArchive(kivo::test::ContentShaderGroup("copy"));
    ASSERT_TRUE(core->getShaderDb()->registerArchive(8, copy.data(), 0, false, copy.size()));
    Ov::Graphics::ksGraphics::KestoGraphicsManager g(FW, FH, FW, FH, core.pool.get());
    g.Initialize();
    g.LoadShaderArchive();
    const std::shared_ptr<Ov::Graphics::Texture> target = g.GetReadbackTarget();
    ASSERT_TRUE(target);
    std::vector<u8> rgba(u64{FW} * FH * 4);
    ASSERT_TRUE(g.ReadTexturePixels(target.get(), rgba.data(), rgba.size()));

    int width = 0, height = 0;
    std::vector<u8> out(u64{FW} * FH * 4 - 1, 0x5C);
    EXPECT_FALSE(g.ReadMainRenderTarget(out.data(), out.size(), &width, &height));
    EXPECT_EQ(width, int(FW));
    EXPECT_EQ(height, int(FH));
    for (u8 b : out)
        ASSERT_EQ(b, 0x5C) << "a buffer too small is left as it was";

    out.assign(u64{FW} * FH * 4, 0x5C);
    ASSERT_TRUE(g.ReadMainRenderTarget(out.data(), out.size(), &width, &height));
    for (u64 i = 0; i < u64{FW} * FH; i += 997)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out[i * 3 + c], rgba[i * 4 + c]) << "pixel " << i;
}

} // namespace
