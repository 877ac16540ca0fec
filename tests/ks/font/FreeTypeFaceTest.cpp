// The FreeType face over the system's sample font (scripts/setup.sh installs fonts-dejavu-core).
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "ks/font/FreeTypeFace.h"

namespace {

std::vector<u8> ReadSampleFont() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FreeTypeFace, MeasuresAndRendersTheSampleFont) {
    std::vector<u8> bytes = ReadSampleFont();
    ASSERT_GT(bytes.size(), 1000u) << "DejaVuSans.ttf is missing";
    auto face = ks::font::FreeTypeFace::open(std::move(bytes));
    ASSERT_NE(face, nullptr);
    face->setPixelSize26d6(24 * 64);
    EXPECT_TRUE(face->hasGlyph('W'));
    EXPECT_FALSE(face->hasGlyph(0xF8FF));
    const i32 w = face->getAdvance26d6('W');
    const i32 i = face->getAdvance26d6('i');
    EXPECT_GT(w, i);
    EXPECT_GT(w, 16 * 64);
    EXPECT_LT(w, 32 * 64);
    EXPECT_EQ(face->getAdvance26d6(0xF8FF), 0);
    // Half the size, half the advance (within hinting).
    face->setPixelSize26d6(12 * 64);
    EXPECT_NEAR(face->getAdvance26d6('W'), w / 2, 64);
    ks::font::FreeTypeFace::Bitmap glyph;
    ASSERT_TRUE(face->renderGlyph('W', glyph));
    EXPECT_GT(glyph.width, 4u);
    EXPECT_GT(glyph.height, 4u);
    u32 inked = 0;
    for (u8 c : glyph.coverage)
        inked += c > 128 ? 1 : 0;
    EXPECT_GT(inked, 10u);
}

TEST(FreeTypeFace, RefusesBytesThatAreNoFont) {
    EXPECT_EQ(ks::font::FreeTypeFace::open({}), nullptr);
    EXPECT_EQ(ks::font::FreeTypeFace::open(std::vector<u8>(4096, 0x41)), nullptr);
    std::vector<u8> cut = ReadSampleFont();
    cut.resize(cut.size() / 50);
    auto face = ks::font::FreeTypeFace::open(std::move(cut));
    if (face != nullptr) { // a cut face may open; measuring it never crashes
        EXPECT_GE(face->getAdvance26d6('A'), 0);
    }
}

} // namespace
