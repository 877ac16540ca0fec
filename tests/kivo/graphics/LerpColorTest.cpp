// The one colour blend: channel by channel, clamped instead of wrapped.
#include "kivo/graphics/LerpColor.h"

#include <gtest/gtest.h>

namespace {

using Kivo::Graphics::LerpColor;

TEST(LerpColorTest, BlendsEachChannelAndClampsPastBothColours) {
    const u32 a = 0x10FF2080u, b = 0x90004080u;
    const struct {
        u32 from, to;
        f32 t;
        u32 expected;
    } cases[] = {
        {a, b, 0.0f, a},
        {0x00FF00FFu, 0xFF00FF00u, 1.0f, 0xFF00FF00u},
        // 0x10 -> 0x90 half way is 0x50, 0xFF -> 0x00 is 127.5 truncated, 0x20 -> 0x40 is 0x30.
        {a, b, 0.5f, 0x507F3080u},
        // Past the target a channel stops at 255 (it never wraps to 44) and at 0 below.
        {0x00000000u, 0x000000C8u, 1.5f, 0x000000FFu},
        {0x000000C8u, 0x00000000u, 1.5f, 0x00000000u},
        {0x000000FFu, 0x0000FF00u, -1.0f, 0x000000FFu},
        {0, 60, 0.65f, 38u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LerpColor(c.from, c.to, c.t), c.expected) << std::hex << c.from << " " << c.to << " " << c.t;
}

} // namespace
