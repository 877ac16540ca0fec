#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <ctime>

#include "nn/time/Time.h"
#include "ov/util/ByteWriter.h"
#include "ov/util/CalendarTime.h"
#include "ov/util/Transform.h"

namespace {

TEST(PadToAlignment, WritesZerosUpToTheNextMultiple) {
    struct Case {
        u64 position;
        u64 alignment;
        u64 padding;
    };
    const Case cases[] = {{13, 8, 3}, {16, 8, 0}, {0, 16, 0}, {1, 4, 3}, {17, 16, 15}, {5, 1, 0}};
    for (const Case& c : cases) {
        u8 buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        Ov::ByteWriter writer{buffer};
        EXPECT_EQ(Ov::PadToAlignment(writer, c.position, c.alignment), c.padding);
        EXPECT_EQ(writer.cursor, buffer + c.padding);
        for (u64 i = 0; i < c.padding; ++i)
            EXPECT_EQ(buffer[i], 0);
        EXPECT_EQ(buffer[c.padding], 0xEE) << "wrote past the padding";
    }
}

TEST(ComposeTransform, TranslationRotationScale) {
    // 90 degrees about z, scale (2, 3, 4), translation (10, 20, 30).
    const f32 h = std::sqrt(0.5f);
    const Ov::TransformRecord t{{2, 3, 4, 1}, {0, 0, h, h}, {10, 20, 30}};
    Ov::Matrix44 m{};
    Ov::ComposeTransform(m, t);
    const f32 expected[4][4] = {{0, -3, 0, 10}, {2, 0, 0, 20}, {0, 0, 4, 30}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5f) << r << "," << c;

    // First column of the rotation, as given by the quaternion formula.
    const f32 x = 0.1f, y = 0.7f, z = 0.1f, w = std::sqrt(1 - 0.51f);
    Ov::ComposeTransform(m, Ov::TransformRecord{{1, 1, 1, 1}, {x, y, z, w}, {0, 0, 0}});
    EXPECT_NEAR(m.m[0][0], 1 - 2 * (y * y + z * z), 1e-6f);
    EXPECT_NEAR(m.m[1][0], 2 * (x * y + z * w), 1e-6f);
    EXPECT_NEAR(m.m[2][0], 2 * (x * z - y * w), 1e-6f);
}

TEST(GetLocalCalendarTime, MatchesTheHostClock) {
    nn::time::Initialize();
    Ov::LocalCalendarTime now{};
    // The precise clock: time() reads a coarse one that may still show the last second.
    const auto seconds = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const std::time_t before = seconds();
    Ov::GetLocalCalendarTime(now);
    const std::time_t after = seconds();
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    // Back to a time stamp through the host's own local-time conversion.
    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

} // namespace
