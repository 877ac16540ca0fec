#include <gtest/gtest.h>

#include <cstring>

#include "ov/framework/KestoFramework.h"
#include "ov/platform/PlatformManager.h"

using Ov::Platform::Kesto::LanguageIndexFromCode;

TEST(PlatformManager, LanguageCodeToIndexMatchesWholeCodesOnly) {
    struct Case {
        const char* code;
        int index;
    };
    const Case cases[] = {{"ja", 0},     {"en-US", 1},    {"en-GB", 1}, {"fr", 2},     {"fr-CA", 1},
                          {"es", 3},     {"es-419", 1},   {"de", 6},    {"zh-CN", 10}, {"zh-Hans", 10},
                          {"zh-TW", 11}, {"zh-Hant", 11}, {"ko", 13},   {"it", 1},     {"", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIndexFromCode(c.code), c.index) << c.code;
    EXPECT_EQ(LanguageIndexFromCode(nullptr), 1);
}

TEST(PlatformManager, IndexToTwoLetterCodeAndRegion) {
    struct Case {
        int index;
        const char* code;
        const char* region; // null: the region buffer is left as it was
    };
    const Case cases[] = {{0, "ja", nullptr},  {1, "en", nullptr},  {2, "fr", nullptr},  {3, "es", nullptr},
                          {4, "en", nullptr},  {5, "en", nullptr},  {6, "de", nullptr},  {7, "en", nullptr},
                          {8, "en", nullptr},  {9, "en", nullptr},  {10, "zh", "cn"},    {11, "zh", "tw"},
                          {12, "en", nullptr}, {13, "ko", nullptr}, {14, "en", nullptr}, {-1, "en", nullptr}};
    for (const Case& c : cases) {
        char code[3] = {'?', '?', '?'};
        char region[3] = {'x', 'x', 'x'};
        ASSERT_TRUE(Ov::Kesto::LanguageCodeFromIndex(c.index, code, region));
        EXPECT_STREQ(code, c.code) << c.index;
        if (c.region != nullptr)
            EXPECT_STREQ(region, c.region) << c.index;
        else
            EXPECT_EQ(std::memcmp(region, "xxx", 3), 0) << c.index;
    }
    char code[3] = {};
    EXPECT_TRUE(Ov::Kesto::LanguageCodeFromIndex(10, code, nullptr)); // no region buffer
    EXPECT_STREQ(code, "zh");
    EXPECT_FALSE(Ov::Kesto::LanguageCodeFromIndex(0, nullptr, nullptr));
}
