#include "ks/text/TextTag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextTag, SkipsTheTagAndItsRecordChain) {
    const std::string tag = "\xEF\xA3\xBC";
    struct Case {
        const char* what;
        std::string text;
        std::string rest;
    } cases[] = {
        {"no tag", "Hello", "Hello"},
        {"empty", "", ""},
        {"one record",
         tag + "\x02"
               "abcd"
               "Hi",
         "Hi"},
        {"three records",
         tag + "\x01"
               "abcd"
               "\x03"
               "abcde"
               "\x02"
               "abcde"
               "Hi",
         "Hi"},
        {"record cut by the end",
         tag + "\x01"
               "ab",
         ""},
        {"chain cut by the end",
         tag + "\x01"
               "abcd"
               "\x01"
               "ab",
         ""},
        {"other private-use character",
         "\xEF\xA3\xBD"
         "x",
         "\xEF\xA3\xBD"
         "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ks::text::skipTextTag(c.text.c_str())), c.rest) << c.what;
    EXPECT_EQ(ks::text::skipTextTag(nullptr), nullptr);
}

TEST(TextTag, DecodesTextWithoutItsTag) {
    const std::string text = "\xEF\xA3\xBC\x02"
                             "abcd"
                             "A\xE2\x94\x80\xF4\x80\xB0\x8D"
                             "\xFF"
                             "z";
    std::vector<u32> out(16, 0xDEAD);
    ASSERT_EQ(ks::text::decodeText(text.c_str(), out.data(), 16), 5u);
    EXPECT_EQ(out[0], u32{'A'});
    EXPECT_EQ(out[1], 0x2500u);
    EXPECT_EQ(out[2], 0x100C0Du);
    EXPECT_EQ(out[3], 0xFFFDu);
    EXPECT_EQ(out[4], u32{'z'});
    EXPECT_EQ(out[5], 0u);

    std::vector<u32> small(3, 0xDEAD);
    EXPECT_EQ(ks::text::decodeText("abcdef", small.data(), 3), 2u);
    EXPECT_EQ(small[2], 0u);
}

} // namespace
