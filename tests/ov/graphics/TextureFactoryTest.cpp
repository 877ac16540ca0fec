// The effect library's texture factories: textures made by the graphics manager (one per
// content while it is alive), and no texture for descriptions it cannot make or without a
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/graphics/TextureKesto.h"
#include "writers/BtxWriter.h"
#include "support/RenderDevice.h"

namespace {

using Ov::Graphics::ksGraphics::EngineOf;

Ov::Graphics::TextureDescription Pixels(const std::vector<u8>& pixels) {
    Ov::Graphics::TextureDescription d;
    d.name = "spark";
    d.width = 2, d.height = 2, d.rowPitch = 8, d.pixels = pixels.data();
    return d;
}

TEST(TextureFactoryTest, TheManagerMakesTheTexturesAndHandsTheSameContentOutAgain) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    Ov::Graphics::ksGraphics::KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    const std::vector<u8> pixels(2 * 2 * 4, 0x7f);
    auto a = Ov::Graphics::GetPixelTexture(Pixels(pixels));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(EngineOf(a.get()), nullptr);
    EXPECT_EQ(EngineOf(a.get())->getWidth(), 2u);
    EXPECT_EQ(a->name, "kivos_img(spark)");
    std::vector<u8> back(16, 0);
    ASSERT_TRUE(EngineOf(a.get())->readBack(back.data(), back.size()));
    EXPECT_EQ(back, pixels);
    EXPECT_EQ(Ov::Graphics::GetPixelTexture(Pixels(pixels)), a);
    std::vector<u8> other = pixels;
    other[3] = 1;
    auto b = Ov::Graphics::GetPixelTexture(Pixels(other));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a) << "other pixels, another texture";

    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("flare", 4, 4, std::vector<u8>(64, 9));
    auto t = Ov::Graphics::GetBtxTexture(btx.data(), btx.size(), 0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(EngineOf(t.get()), nullptr);
    EXPECT_EQ(t->name, "flare");
    EXPECT_EQ(Ov::Graphics::GetBtxTexture(btx.data(), btx.size(), 0), t);
    // A damaged block: a texture without an engine texture.
    auto cut = Ov::Graphics::GetBtxTexture(btx.data(), 40, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(cut->IsValid());
}

TEST(TextureFactoryTest, DescriptionsItCannotMakeGiveNoTexture) {
    const std::vector<u8> pixels(64, 0);
    const Ov::Graphics::TextureDescription d = Pixels(pixels);
    EXPECT_EQ(Ov::Graphics::GetPixelTexture(d), nullptr) << "no graphics manager";
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    Ov::Graphics::ksGraphics::KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    Ov::Graphics::TextureDescription bad[4] = {d, d, d, d};
    bad[0].format = 5;
    bad[1].width = 0;
    bad[2].rowPitch = 4;
    bad[3].pixels = nullptr;
    for (const auto& b : bad)
        EXPECT_EQ(Ov::Graphics::GetPixelTexture(b), nullptr);
    const u8 notBtx[4] = {'p', 'n', 'g', 0};
    EXPECT_EQ(Ov::Graphics::GetBtxTexture(notBtx, 4, 0), nullptr);
    EXPECT_EQ(Ov::Graphics::GetBtxTexture(notBtx, 2, 0), nullptr);
}

// A paletted texture carries its colours as a 256 x 1 palette texture in its second palette
// entry, the one the palette bind hands to the draw; pictures sharing indices but not colours
// get textures of their own.
TEST(TextureFactoryTest, APalettedTextureCarriesItsColoursForThePaletteBind) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    Ov::Graphics::ksGraphics::KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    const std::vector<u8> indices = {0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255, 1, 0, 0, 255};
    const u8 warm[12] = {0, 0, 0, 0, 160, 110, 60, 255, 235, 220, 170, 255};
    const u8 cold[12] = {0, 0, 0, 0, 60, 110, 160, 255, 170, 220, 235, 255};
    auto a = Ov::Graphics::GetPalettedTexture(Pixels(indices), warm, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, 1);
    const std::shared_ptr<Ov::Graphics::Texture>* palette = a->PaletteTexture();
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(EngineOf(palette->get()), nullptr);
    EXPECT_EQ(EngineOf(palette->get())->getWidth(), 256u);
    std::vector<u8> back(256 * 4, 0xEE);
    ASSERT_TRUE(EngineOf(palette->get())->readBack(back.data(), back.size()));
    EXPECT_TRUE(std::equal(warm, warm + 12, back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 12, back.end(), [](u8 b) { return b == 0; }))
        << "indices past the colours read transparent black";

    EXPECT_EQ(Ov::Graphics::GetPalettedTexture(Pixels(indices), warm, 3), a);
    auto b = Ov::Graphics::GetPalettedTexture(Pixels(indices), cold, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(a->PaletteTexture()->get(), palette->get()) << "the other colours left this texture's alone";
    EXPECT_EQ(Ov::Graphics::GetPalettedTexture(Pixels(indices), nullptr, 0), nullptr);
}

} // namespace
