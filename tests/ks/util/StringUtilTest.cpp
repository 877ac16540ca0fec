#include "ks/util/StringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ks::util::convertUtf8ToUtf16;
using ks::util::formatDecimal;
using ks::util::formatNumberString;
using ks::util::NumberStringOutput;

struct Conversion {
    std::vector<u8> input;
    u32 result;
    std::vector<char16_t> units; // up to and including the terminating 0 unit
};

TEST(ConvertUtf8ToUtf16, Table) {
    const Conversion cases[] = {
        {{0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}, 4, {0x0041, 0xD83D, 0xDE00, 0x0042, 0}},
        {{}, 0, {0}},
        {{0xE3, 0x81, 0x82, 0xC3, 0xA9}, 2, {0x3042, 0x00E9, 0}},
        {{0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, 3, {0xFFFF, 0xDBFF, 0xDFFF, 0}},
        {{0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}, 3, {0x0800, 0xD800, 0xDC00, 0}},
        // Illegal sequences stop at once with 1, the output terminated where conversion stopped.
        {{0x41, 0xED, 0xA0, 0x80}, 1, {0x0041, 0}},           // encoded surrogate
        {{0xC0, 0x80}, 1, {0}},                               // overlong NUL
        {{0x41, 0x42, 0xE0, 0x9F, 0xBF}, 1, {0x41, 0x42, 0}}, // overlong three-byte form
        {{0xF0, 0x8F, 0xBF, 0xBF}, 1, {0}},                   // overlong four-byte form
        {{0xF4, 0x90, 0x80, 0x80}, 1, {0}},                   // beyond U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 1, {0}},             // five-byte lead
        {{0x41, 0x80}, 1, {0x41, 0}},                         // stray trail byte
        {{0x41, 0xE3, 0x81}, 1, {0x41, 0}},                   // truncated by the terminator
        {{0xC3, 0x41}, 1, {0}},                               // trail byte missing
    };
    for (const Conversion& c : cases) {
        std::string in(c.input.begin(), c.input.end());
        std::vector<char16_t> out(in.size() + 4, 0x7777);
        EXPECT_EQ(convertUtf8ToUtf16(out.data(), in.c_str()), c.result) << testing::PrintToString(c.input);
        const std::vector<char16_t> head(out.begin(), out.begin() + static_cast<long>(c.units.size()));
        EXPECT_EQ(head, c.units) << testing::PrintToString(c.input);
        EXPECT_EQ(out[c.units.size()], 0x7777) << "wrote past the terminator";
    }
}

struct Decimal {
    int value;
    int digits;
    u32 flags;
    const char* text;
};

TEST(FormatDecimal, Table) {
    const Decimal cases[] = {
        {7, 3, 1, "007"},
        {7, 3, 0, "7"},
        {-105, 3, 0, "-105"},
        {-7, 3, 1, "-007"},
        {105, 3, 0, "105"},
        {1005, 4, 0, "1005"},
        {0, 3, 0, "0"},
        {0, 3, 1, "000"},
        {0, 1, 0, "0"},
        {9, 1, 1, "9"},
        {42, 2, 0, "42"},
        {2147483647, 10, 0, "2147483647"},
        {-2147483647 - 1, 10, 0, "-2147483648"},
        {5, 12, 1, "000000000005"},
        // More digits than places: the first character runs past '9'.
        {123, 2, 0, "<3"},
    };
    for (const Decimal& c : cases) {
        char out[32];
        formatDecimal(out, c.value, c.digits, c.flags);
        EXPECT_STREQ(out, c.text) << c.value << " digits " << c.digits << " flags " << c.flags;
    }
}

struct Grouping {
    const char* number;
    char separator;
    char mark;
    u32 groupSize;
    u32 minimum;
    const char* text;
};

TEST(FormatNumberString, Table) {
    const Grouping cases[] = {
        {"1234567.89", ',', '.', 3, 4, "1,234,567.89"},
        {"-123", ',', '.', 3, 4, "-123"},
        {"-1234", ',', '.', 3, 4, "-1,234"},
        {"1234", ',', '.', 3, 4, "1,234"},
        {"123", ',', '.', 3, 3, "123"},
        {"123456", ',', '.', 3, 4, "123,456"},
        {"1234567.89", '.', ',', 3, 4, "1.234.567,89"},
        {"12345678", ' ', '.', 4, 5, "1234 5678"},
        {"9999.5", '\'', '.', 3, 5, "9999.5"}, // below the minimum: only the mark changes
        {"1.2.3", ',', ';', 3, 1, "1.2;3"},    // only the last "." is the decimal mark
        {".5", ',', ',', 3, 1, ",5"},
        {"1234", ',', '.', 0, 1, "1234"}, // no groups without a group size
    };
    for (const Grouping& c : cases) {
        char buffer[64];
        NumberStringOutput out{buffer, sizeof buffer};
        const u32 result = formatNumberString(&out, c.number, c.separator, c.mark, c.groupSize, c.minimum);
        EXPECT_STREQ(buffer, c.text) << c.number;
        EXPECT_EQ(result, std::string(c.text).size() + 1) << c.number;
    }
}

TEST(FormatNumberString, EmptyNullAndSmallBuffers) {
    char buffer[8] = "xxxxxxx";
    NumberStringOutput out{buffer, sizeof buffer};
    EXPECT_EQ(formatNumberString(&out, "", ',', '.', 3, 4), 0u);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'x';
    EXPECT_EQ(formatNumberString(&out, nullptr, ',', '.', 3, 4), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(formatNumberString(nullptr, "1234", ',', '.', 3, 4), 0u);

    // A buffer too small for the result is cut and still terminated.
    char small[6];
    NumberStringOutput cut{small, sizeof small};
    EXPECT_EQ(formatNumberString(&cut, "1234567", ',', '.', 3, 4), 6u);
    EXPECT_STREQ(small, "1,234");
}

} // namespace
