// The colour animation of the map's render colours and the parts' blend weights.
#include <gtest/gtest.h>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/MapColours.h"

using namespace Kivo::Application;

namespace {

class MapColoursTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBgLoadState(); }
    void TearDown() override { ResetBgLoadState(); }
};

TEST_F(MapColoursTest, EachOffsetMovesItsOwnChannelAndClampsIt) {
    // Offsets apply to bits 24-31, 8-15, 16-23 and 0-7, in that order.
    const struct {
        u32 colour;
        ColourOffset offset;
        u32 expected;
    } cases[] = {
        {0xC8000030u, {{100, 0, 0, -50}}, 0xFF000000u}, // 200 + 100 and 48 - 50 clamp
        {0x10203040u, {{1, 2, 3, 4}}, 0x11233244u},
        {0x00FF00FFu, {{-1, 1, 0, 1}}, 0x00FF01FFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetColour(c.colour, c.offset), c.expected) << std::hex << c.colour;
}

TEST_F(MapColoursTest, TheMapColoursBlendTheirClampedOffsetsAndTheSkyColourOnlyItsOwn) {
    BgSkyColors& sky = g_bgLoadState.map.sky;
    sky.top = sky.bottom = sky.base = 0xC8000030u;
    sky.haze = 0x10101010u;
    const ColourOffset a{{100, 0, 0, -50}}, b{{0, 0, 0, 0}};
    AnimateMapColours(a, b, 0.0f);
    EXPECT_EQ(sky.top, 0xFF000000u);
    EXPECT_EQ(sky.bottom, 0xFF000000u);
    EXPECT_EQ(sky.base, 0xFF000000u);
    EXPECT_EQ(sky.haze, 0x10101010u) << "the sky colour has its own animation";
    AnimateSkyColour(b, ColourOffset{{16, 16, 16, 16}}, 1.0f);
    EXPECT_EQ(sky.haze, 0x20202020u);
}

TEST_F(MapColoursTest, ThePartBlendWeighsLevelsTwoToFourAndTheSecondLaneWins) {
    const struct {
        int from, to;
        f32 t;
        f32 expected[4];
    } cases[] = {
        {2, 4, 0.25f, {0.75f, 0.0f, 0.25f, 0.0f}},
        {3, 3, 0.25f, {0.0f, 0.25f, 0.0f, 0.0f}},
        {0, 1, 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {4, 2, 1.5f, {1.0f, 0.0f, 0.0f, 0.0f}}, // t clamped: 1 - t gives 0, t gives 1
    };
    for (const auto& c : cases) {
        f32 w[4];
        MapPartBlendWeights(c.from, c.to, c.t, w);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(w[i], c.expected[i]) << c.from << " to " << c.to << " lane " << i;
    }
}

} // namespace
