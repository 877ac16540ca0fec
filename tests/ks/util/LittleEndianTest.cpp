#include "ks/util/LittleEndian.h"

#include <gtest/gtest.h>

namespace {

using namespace ks::util;

TEST(LittleEndian, LoadsReadLowByteFirstAtAnyAlignment) {
    const u8 bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    // One byte in, so every load is unaligned.
    EXPECT_EQ(loadLE16(bytes + 1), 0x0201u);
    EXPECT_EQ(loadLE32(bytes + 1), 0x04030201u);
    EXPECT_EQ(loadLE64(bytes + 1), 0x8807060504030201ull);
    const u8 one[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(loadLEF32(one), 1.0f);
}

TEST(LittleEndian, StoresWriteOnlyTheirWidthAndReadBack) {
    u8 b[10];
    for (u8& x : b)
        x = 0xAA;
    storeLE16(b + 1, 0xBEEF);
    EXPECT_EQ(b[0], 0xAA);
    EXPECT_EQ(b[1], 0xEF);
    EXPECT_EQ(b[2], 0xBE);
    EXPECT_EQ(b[3], 0xAA);

    storeLE32(b + 1, 0xFEEDC0DEu);
    EXPECT_EQ(loadLE32(b + 1), 0xFEEDC0DEu);
    EXPECT_EQ(b[1], 0xDE);
    EXPECT_EQ(b[5], 0xAA);

    storeLE64(b + 1, 0x0102030405060708ull);
    EXPECT_EQ(b[1], 0x08);
    EXPECT_EQ(b[8], 0x01);
    EXPECT_EQ(b[9], 0xAA);
    EXPECT_EQ(loadLE64(b + 1), 0x0102030405060708ull);

    storeLEF32(b, -2.5f);
    EXPECT_EQ(loadLEF32(b), -2.5f);
    EXPECT_EQ(b[3], 0xC0);
}

} // namespace
