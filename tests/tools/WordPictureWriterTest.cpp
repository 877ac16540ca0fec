// Word pictures: words set in outline fonts into RGBA label pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "writers/WordPictureWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::WordPictureDesc;

Bytes ReadFont(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Bytes& Latin() {
    static const Bytes font = ReadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return font;
}

const Bytes& Hangul() {
    static const Bytes font = ReadFont("/usr/share/fonts/truetype/nanum/NanumSquareR.ttf");
    return font;
}

u8 Alpha(const Bytes& rgba, u32 width, u32 x, u32 y) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

// The left and right edges of the columns any letter covers; -1, -1 for an empty picture.
std::pair<int, int> InkColumns(const Bytes& rgba, u32 width, u32 height) {
    int left = -1, right = -1;
    for (u32 x = 0; x < width; ++x)
        for (u32 y = 0; y < height; ++y)
            if (Alpha(rgba, width, x, y) > 128) {
                if (left < 0) left = static_cast<int>(x);
                right = static_cast<int>(x);
            }
    return {left, right};
}

WordPictureDesc Desc(std::string text, std::vector<Bytes> fonts, u8 align) {
    WordPictureDesc d;
    d.text = std::move(text);
    d.fonts = std::move(fonts);
    d.width = 200;
    d.height = 40;
    d.pixelSize = 24;
    d.colour[0] = 250, d.colour[1] = 200, d.colour[2] = 100, d.colour[3] = 255;
    d.align = align;
    return d;
}

TEST(WordPictureWriter, LettersAreInkedInTheColourWhereTheAlignmentPutsThem) {
    ASSERT_GT(Latin().size(), 1000u) << "DejaVuSans.ttf is missing";
    ASSERT_GT(Hangul().size(), 1000u) << "NanumSquareR.ttf is missing";
    struct Case {
        const char* text;
        bool withHangul;
        u8 align;
        int leftFrom, leftTo;   // where the first inked column falls
        int rightFrom, rightTo; // and the last
    };
    const Case cases[] = {
        {"Load", false, 0, 0, 4, 40, 70},
        {"Load", false, 2, 130, 160, 195, 199},
        {"Load", false, 1, 60, 90, 110, 140},
        // The Hangul letters come from the second font, the space between them from the first.
        {"새 게임", true, 1, 40, 80, 120, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Bytes> fonts{Latin()};
        if (c.withHangul) fonts.push_back(Hangul());
        Bytes rgba;
        std::string error;
        ASSERT_TRUE(kivo::tools::renderWordPicture(Desc(c.text, fonts, c.align), rgba, error)) << error;
        ASSERT_EQ(rgba.size(), 200u * 40u * 4u);
        const auto [left, right] = InkColumns(rgba, 200, 40);
        EXPECT_GE(left, c.leftFrom);
        EXPECT_LE(left, c.leftTo);
        EXPECT_GE(right, c.rightFrom);
        EXPECT_LE(right, c.rightTo);
        // Letters and ground alike carry the colour; the ground is clear, the top row untouched.
        EXPECT_EQ(rgba[0], 250);
        EXPECT_EQ(rgba[1], 200);
        EXPECT_EQ(rgba[2], 100);
        for (u32 x = 0; x < 200; ++x)
            EXPECT_EQ(Alpha(rgba, 200, x, 0), 0) << x;
        EXPECT_EQ(Alpha(rgba, 200, 199, 39), 0);
    }
}

TEST(WordPictureWriter, WhatCannotBeSetIsRefusedWithItsReason) {
    ASSERT_GT(Latin().size(), 1000u) << "DejaVuSans.ttf is missing";
    struct Case {
        const char* name;
        WordPictureDesc desc;
        const char* error;
    };
    WordPictureDesc wide = Desc("A line far wider than its picture", {Latin()}, 1);
    WordPictureDesc broken = Desc("ab\xC3", {Latin()}, 1);
    WordPictureDesc twoLines = Desc("a\nb", {Latin()}, 1);
    WordPictureDesc badFont = Desc("a", {Bytes(64, 7)}, 1);
    WordPictureDesc noFont = Desc("a", {}, 1);
    WordPictureDesc empty = Desc("a", {Latin()}, 1);
    empty.height = 0;
    const Case cases[] = {
        {"Hangul without its font", Desc("새", {Latin()}, 1), "no font has a letter for U+C0C8"},
        {"too wide", wide, "pixels wide, wider than the picture (200)"},
        {"broken UTF-8", broken, "not one line of UTF-8"},
        {"two lines", twoLines, "not one line of UTF-8"},
        {"not a font", badFont, "font 1 cannot be read"},
        {"no font", noFont, "no font is given"},
        {"no height", empty, "size must be 1 to 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgba;
        std::string error;
        EXPECT_FALSE(kivo::tools::renderWordPicture(c.desc, rgba, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
