// The graphics manager's texture factories: one texture per description and content while it
// is held, and no texture for descriptions it cannot make.
#include <gtest/gtest.h>

#include <vector>

#include "ov/graphics/TextureFactory.h"

namespace {

using Ov::Graphics::FactoryTexture;

TEST(TextureFactoryTest, TheSameDescriptionGivesTheSameTextureWhileItIsHeld) {
    const std::vector<u8> pixels(2 * 2 * 4, 0x7f);
    Ov::Graphics::TextureDescription d;
    d.width = 2, d.height = 2, d.rowPitch = 8, d.pixels = pixels.data();
    const u32 before = Ov::Graphics::GetFactoryTextureCount();
    auto a = Ov::Graphics::GetPixelTexture(d);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<FactoryTexture*>(a.get())->bytes, pixels);
    EXPECT_EQ(Ov::Graphics::GetPixelTexture(d), a);
    std::vector<u8> other = pixels;
    other[3] = 1;
    d.pixels = other.data();
    auto b = Ov::Graphics::GetPixelTexture(d);
    EXPECT_NE(b, a) << "other pixels, another texture";
    EXPECT_EQ(Ov::Graphics::GetFactoryTextureCount(), before + 2);
    a.reset();
    b.reset();
    EXPECT_EQ(Ov::Graphics::GetFactoryTextureCount(), before);

    const u8 btx[8] = {'b', 't', 'x', 0, 1, 2, 3, 4};
    auto t = Ov::Graphics::GetBtxTexture(btx, sizeof btx, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(static_cast<FactoryTexture*>(t.get())->btx);
    EXPECT_EQ(Ov::Graphics::GetBtxTexture(btx, sizeof btx, 0), t);
}

TEST(TextureFactoryTest, DescriptionsItCannotMakeGiveNoTexture) {
    const std::vector<u8> pixels(64, 0);
    Ov::Graphics::TextureDescription d;
    d.width = 2, d.height = 2, d.rowPitch = 8, d.pixels = pixels.data();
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

} // namespace
