#include "ov/util/FormatString.h"

#include <gtest/gtest.h>

#include <string>

#include "AreaZeroPool.h"

namespace {

TEST(FormatString, InlineUpTo22CharactersThenABlockFromAreaZero) {
    AreaZeroPool sys;
    const u32 baseline = sys.get()->getAllocationCount();

    Ov::String inline22 = Ov::FormatString("%s-%08d", "abcdefghijklm", 42); // 13 + 1 + 8
    EXPECT_EQ(std::string(inline22.view()), "abcdefghijklm-00000042");
    EXPECT_EQ(inline22.size(), 22u);
    EXPECT_TRUE(inline22.isInline());
    EXPECT_EQ(sys.get()->getAllocationCount(), baseline);

    {
        Ov::String heap23 = Ov::FormatString("%s-%09d", "abcdefghijklm", 42);
        EXPECT_EQ(heap23.size(), 23u);
        EXPECT_FALSE(heap23.isInline());
        EXPECT_EQ(heap23.capacity() + 1, 32u); // 24 bytes rounded up to 16
        EXPECT_TRUE(sys.get()->contains(heap23.c_str()));
        EXPECT_EQ(sys.get()->getAllocationCount(), baseline + 1);
        EXPECT_EQ(heap23.c_str()[23], 0);
    }
    EXPECT_EQ(sys.get()->getAllocationCount(), baseline);
}

TEST(FormatString, LongTextsAndTheFirstZeroByte) {
    AreaZeroPool sys;
    const std::string long_(1000, 'q');
    Ov::String s = Ov::FormatString("[%s]", long_.c_str());
    EXPECT_EQ(std::string(s.view()), "[" + long_ + "]");
    EXPECT_EQ((s.capacity() + 1) % 16, 0u);

    // A zero character ends the text.
    Ov::String cut = Ov::FormatString("ab%cde", 0);
    EXPECT_EQ(std::string(cut.view()), "ab");
    EXPECT_TRUE(Ov::FormatString("%s", "").empty());
}

TEST(FormatString, AreaWithoutRoomKeepsTheStringEmpty) {
    // A pool too small for the block: the area's failure path runs and nothing throws.
    AreaZeroPool tiny(4096);
    const std::string text(3000, 'x');
    Ov::String s = Ov::FormatString("%s%s", text.c_str(), text.c_str());
    EXPECT_TRUE(s.empty());
    Ov::String small = Ov::FormatString("%d", 7);
    EXPECT_EQ(std::string(small.view()), "7");
}

TEST(BasicString, CopyMoveAndAppendAcrossTheInlineLimit) {
    AreaZeroPool sys;
    const u32 baseline = sys.get()->getAllocationCount();
    Ov::String s;
    for (int i = 0; i < 100; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(s.size(), 100u);
    EXPECT_EQ(s[99], 'a' + 99 % 26);
    Ov::String copy(s);
    EXPECT_TRUE(copy == s);
    Ov::String moved(std::move(copy));
    EXPECT_TRUE(moved == s);
    EXPECT_TRUE(copy.empty());
    moved = Ov::String("short");
    EXPECT_TRUE(moved == "short");
    s = moved;
    EXPECT_TRUE(s == "short");
    s.clear();
    moved = Ov::String();
    EXPECT_EQ(sys.get()->getAllocationCount(), baseline + 1); // s keeps its block until it goes
}

} // namespace
