#include <gtest/gtest.h>

#include "kivo/application/text/NameTextEncoding.h"

using namespace Kivo::Application;

namespace {

TEST(NameTextEncoding, TheStrictDecoderStopsAtTheFirstBadSequence) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"ascii", "abc", U"abc"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"C0 leads nothing", "\xC0\x80", U""},
        {"overlong three bytes", "\xE0\x80\x80", U""},
        {"smallest three bytes", "\xE0\xA0\x80", U"\u0800"},
        {"cut off at the end", "ab\xE3\x81", U"ab"},
        {"bad byte mid-name", "ab\xFF" "cd", U"ab"},
        {"smallest four bytes", "\xF0\x90\x80\x80", std::u32string(1, char32_t(0x10000))},
        {"overlong four bytes", "x\xF0\x8F\xBF\xBF", U"x"},
        {"a surrogate passes", "\xED\xA0\x80", std::u32string(1, char32_t(0xD800))},
        {"above the last code point passes", "\xF4\x90\x80\x80", std::u32string(1, char32_t(0x110000))},
        {"lone F8", "\xF8", U""},
        {"bad continuation", "a\xC3(", U"a"},
        {"stray continuation", "\x80", U""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8ToUtf32(c.bytes), c.expected) << c.what;
}

TEST(NameTextEncoding, EncodersRoundTripAndEndAboveTheLastCodePoint) {
    const std::string name = "Ari\xC3\xA9 \xE3\x81\x82\xF0\x9F\x98\x80";
    EXPECT_EQ(EncodeUtf32ToUtf8(DecodeUtf8ToUtf32(name)), name);
    EXPECT_EQ(EncodeUtf16ToUtf8(DecodeUtf8ToUtf16(name)), name);
    EXPECT_EQ(DecodeUtf8ToUtf16(name).size(), 8u) << "the emoji is a surrogate pair";
    std::u32string beyond = U"ab";
    beyond.push_back(char32_t(0x110000));
    beyond += U"cd";
    EXPECT_EQ(EncodeUtf32ToUtf8(beyond), "ab");
}

} // namespace
