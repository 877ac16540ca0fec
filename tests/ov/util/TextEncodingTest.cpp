#include "ov/util/TextEncoding.h"

#include <gtest/gtest.h>

#include "AreaZeroPool.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

struct Sequence {
    std::string text;
    bool ok;
    u32 codePoint;
};

TEST(TextEncoding, DecodeUtf8Sequence) {
    const Sequence cases[] = {
        {"A", true, 0x41},
        {bytes({0xC2, 0x80}), true, 0x80},
        {bytes({0xDF, 0xBF}), true, 0x7FF},
        {bytes({0xE0, 0xA0, 0x80}), true, 0x800},
        {bytes({0xE0, 0x9F, 0xBF}), false, 0},     // overlong
        {bytes({0xED, 0xA0, 0x80}), true, 0xD800}, // surrogates pass here
        {bytes({0xF0, 0x9F, 0x98, 0x80}), true, 0x1F600},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, 0}, // overlong
        {bytes({0xF4, 0x90, 0x80, 0x80}), true, 0x110000},
        {bytes({0xC0, 0x80}), false, 0},
        {bytes({0xC1, 0xBF}), false, 0},
        {bytes({0x80}), false, 0},
        {bytes({0xF8, 0x88, 0x80, 0x80}), false, 0},
        {bytes({0xE3, 0x81}), false, 0}, // cut by the terminator
        {bytes({0xC3, 0x41}), false, 0},
    };
    for (const Sequence& c : cases) {
        u32 cp = 0;
        EXPECT_EQ(Ov::DecodeUtf8Sequence(c.text.c_str(), cp), c.ok) << testing::PrintToString(c.text);
        if (c.ok) {
            EXPECT_EQ(cp, c.codePoint) << testing::PrintToString(c.text);
        }
    }
}

TEST(TextEncoding, CodePointToUtf16) {
    char16_t units[2] = {1, 1};
    ASSERT_TRUE(Ov::CodePointFromUtf8ToUtf16(bytes({0xF0, 0x9F, 0x98, 0x80}).c_str(), units));
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    ASSERT_TRUE(Ov::CodePointFromUtf8ToUtf16(bytes({0xF4, 0x8F, 0xBF, 0xBF}).c_str(), units));
    EXPECT_EQ(units[0], 0xDBFF);
    EXPECT_EQ(units[1], 0xDFFF);
    ASSERT_TRUE(Ov::CodePointFromUtf8ToUtf16("z", units));
    EXPECT_EQ(units[0], u'z');
    EXPECT_EQ(units[1], 0);
    EXPECT_FALSE(Ov::CodePointFromUtf8ToUtf16(bytes({0xF4, 0x90, 0x80, 0x80}).c_str(), units));
    EXPECT_FALSE(Ov::CodePointFromUtf8ToUtf16(bytes({0xE0, 0x9F, 0xBF}).c_str(), units));
}

TEST(TextEncoding, Utf8ToUtf16StopsAndKeepsWhatCameBefore) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"A" + bytes({0xC0, 0x80}) + "B", u"A"},
        {"x" + bytes({0xF0, 0x9F, 0x98, 0x80}) + "y", u"x\xD83D\xDE00y"},
        {bytes({0xE3, 0x81, 0x82, 0xE3}), u"\x3042"},          // runs past the end
        {"ab" + bytes({0xF4, 0x90, 0x80, 0x80}) + "c", u"ab"}, // beyond U+10FFFF
        {"a" + bytes({0xFF}) + "b", u"a"},
        {"", u""},
    };
    for (const Case& c : cases) {
        std::u16string out = u"<";
        Ov::AppendUtf8AsUtf16(c.in, out);
        EXPECT_EQ(out, u"<" + c.out) << testing::PrintToString(c.in);
    }
    // The end of the view counts, not a terminator: a sequence cut by the view's end stops.
    const std::string text = bytes({'a', 0xC3, 0xA9});
    std::u16string cut;
    Ov::AppendUtf8AsUtf16(std::string_view(text.data(), 2), cut);
    EXPECT_EQ(cut, u"a");
}

TEST(TextEncoding, Utf16AndUtf32ToUtf8) {
    AreaZeroPool sys;
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"\xD83D\xDE00", bytes({0xF0, 0x9F, 0x98, 0x80})},
        {std::u16string(u"A\0B", 3), "AB"},
        {u"\x00E9\x0800", bytes({0xC3, 0xA9, 0xE0, 0xA0, 0x80})},
        {u"a\xDC00", "a" + bytes({0xED, 0xB0, 0x80})},                             // lone low surrogate
        {u"a\xD800", "a"},                                                         // high surrogate last
        {u"a\xD800z", "a"},                                                        // high surrogate, no low
        {std::u16string(u"a\xD800\0b", 4), "a" + bytes({0xED, 0xA0, 0x80}) + "b"}, // followed by 0
    };
    for (const Case& c : cases) {
        Ov::String out("<");
        Ov::AppendUtf16AsUtf8(c.in, out);
        EXPECT_EQ(std::string(out.view()), "<" + c.out);
    }

    Ov::String out;
    const char32_t wide[] = {U'A', 0, 0x1F600, 0x10FFFF, 0x110000, U'B'};
    Ov::AppendUtf32AsUtf8(std::u32string_view(wide, 6), out);
    EXPECT_EQ(std::string(out.view()), "A" + bytes({0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}));
    Ov::U32String framework(U"\x7FF");
    Ov::String two;
    Ov::AppendUtf32AsUtf8(framework, two);
    EXPECT_EQ(std::string(two.view()), bytes({0xDF, 0xBF}));
}

TEST(TextEncoding, Utf8ToUtf32) {
    EXPECT_EQ(Utf8ToUtf32(""), U"");
    EXPECT_EQ(Utf8ToUtf32("ab" + bytes({0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80})), U"ab\x3042\x1F600");
    EXPECT_EQ(Utf8ToUtf32("a" + bytes({0x80}) + "b"), U"a"); // cannot begin a sequence
    EXPECT_EQ(Utf8ToUtf32("a" + bytes({0xF8}) + "b"), U"a");
    EXPECT_EQ(Utf8ToUtf32("a" + bytes({0xE3, 0x81})), U"a"); // cut by the end
    EXPECT_EQ(Utf8ToUtf32("a" + bytes({0xC3, 0x41})), U"a"); // trail byte missing
}

} // namespace
