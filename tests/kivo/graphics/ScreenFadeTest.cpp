#include "kivo/graphics/ScreenFade.h"

#include <gtest/gtest.h>

#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "support/CommandRecords.h"

namespace {

using namespace Kivo::Graphics;

class ScreenFadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_screenFades = ScreenFadeTable{};
        ResetScreenFades();
    }
};

TEST_F(ScreenFadeTest, AfterTheResetEveryChannelIsFinishedAndEnabled) {
    EXPECT_EQ(GetScreenFadeState(ScreenFadeAllChannels), 1);
    for (const ScreenFadeChannel& c : g_screenFades.channels) {
        EXPECT_EQ(c.enabled, 1);
        EXPECT_EQ(c.priority, 128u);
    }
}

TEST_F(ScreenFadeTest, AtOnceShowsTheColourFinishedUnlessAHigherPriorityHoldsTheChannel) {
    SetScreenFade(2, {0xFF000000u, 30, 128});
    SetScreenFadeAtOnce(2, 0x7F102030u);
    EXPECT_EQ(g_screenFades.startColour[2], 0x7F102030u);
    EXPECT_EQ(g_screenFades.currentColour[2], 0x7F102030u);
    EXPECT_EQ(GetScreenFadeTarget(2), 0x7F102030u);
    EXPECT_EQ(GetScreenFadeState(2), 1);
    UpdateScreenFades(ScreenFadeAllChannels);
    EXPECT_EQ(g_screenFades.currentColour[2], 0x7F102030u) << "nothing left to run";

    SetScreenFade(5, {0xFF000000u, 30, 200});
    SetScreenFadeAtOnce(5, 0);
    EXPECT_EQ(GetScreenFadeTarget(5), 0xFF000000u);
    EXPECT_EQ(GetScreenFadeState(5), 0);
    SetScreenFadeAtOnce(5, 0, 200); // the same priority takes it
    EXPECT_EQ(GetScreenFadeState(5), 1);
    SetScreenFadeAtOnce(16, 0); // no such channel: ignored
}

TEST_F(ScreenFadeTest, AFadeOfDurationNReachesItsTargetOnFrameNAndFinishes) {
    // From opaque black to transparent black over 30 frames: finished after 31 updates.
    g_screenFades.currentColour[2] = 0xFF000000u;
    SetScreenFade(2, {0x00000000u, 30, 128});
    EXPECT_EQ(GetScreenFadeStart(2), 0xFF000000u);
    EXPECT_EQ(GetScreenFadeTarget(2), 0u);
    for (int frame = 0; frame <= 30; ++frame) {
        EXPECT_EQ(GetScreenFadeState(2), 0) << frame;
        EXPECT_EQ(GetScreenFadeState(ScreenFadeAllChannels), 0) << frame;
        UpdateScreenFades(ScreenFadeAllChannels);
        const u32 alpha = g_screenFades.currentColour[2] >> 24;
        EXPECT_EQ(alpha, static_cast<u32>((1.0f - static_cast<f32>(frame) / 30.0f) * 255.0f)) << frame;
    }
    EXPECT_EQ(g_screenFades.currentColour[2], 0u);
    EXPECT_EQ(GetScreenFadeState(2), 1);
    EXPECT_EQ(GetScreenFadeState(ScreenFadeAllChannels), 1);
    EXPECT_EQ(GetScreenFadeStart(2), 0u) << "the start follows the target at the end";
}

TEST_F(ScreenFadeTest, PriorityDecidesWhetherARequestIsTaken) {
    SetScreenFade(1, {0xFF0000FFu, 10, 200});
    SetScreenFade(1, {0xFFFFFFFFu, 5, 199}); // lower: refused
    EXPECT_EQ(GetScreenFadeTarget(1), 0xFF0000FFu);
    EXPECT_EQ(g_screenFades.channels[1].duration, 10u);
    SetScreenFadeColour(false, 1, {0x123456u, 4, 200}); // equal: replaces, alpha 0
    EXPECT_EQ(GetScreenFadeTarget(1), 0x00123456u);
    SetScreenFadeColour(true, 1, {0xAB123456u, 4, 200}); // only the low 24 bits of the colour
    EXPECT_EQ(GetScreenFadeTarget(1), 0xFF123456u);
    EXPECT_EQ(g_screenFades.channels[1].elapsed, 0u);
    SetScreenFade(16, {1, 1, 255}); // no such channel
    SetScreenFade(-1, {1, 1, 255});
}

TEST_F(ScreenFadeTest, ANewFadeStartsFromTheCurrentColour) {
    SetScreenFade(0, {0xFF000000u, 4, 128});
    UpdateScreenFades(0);
    UpdateScreenFades(0);
    UpdateScreenFades(0); // t = 2/4
    const u32 halfway = g_screenFades.currentColour[0];
    EXPECT_EQ(halfway >> 24, 127u);
    SetScreenFade(0, {0x00000000u, 2, 128});
    EXPECT_EQ(GetScreenFadeStart(0), halfway);
    UpdateScreenFades(0);
    EXPECT_EQ(g_screenFades.currentColour[0], halfway) << "t = 0 shows the start";
    UpdateScreenFades(0);
    UpdateScreenFades(0);
    EXPECT_EQ(g_screenFades.currentColour[0], 0u);
    EXPECT_EQ(GetScreenFadeState(0), 1);
}

TEST_F(ScreenFadeTest, OnlyTheNamedChannelAdvancesAndDisabledOrEqualFadesDoNot) {
    SetScreenFade(4, {0xFF000000u, 2, 128});
    SetScreenFade(5, {0xFF000000u, 2, 128});
    UpdateScreenFades(4);
    EXPECT_EQ(g_screenFades.channels[4].elapsed, 1u);
    EXPECT_EQ(g_screenFades.channels[5].elapsed, 0u);
    // A fade whose start equals its target finishes on its first update, colour unchanged.
    g_screenFades.currentColour[7] = 0x80FFFFFFu;
    SetScreenFade(7, {0x80FFFFFFu, 20, 128});
    g_screenFades.channels[8].enabled = 0;
    SetScreenFade(8, {0xFF000000u, 2, 128});
    UpdateScreenFades(ScreenFadeAllChannels);
    EXPECT_EQ(GetScreenFadeState(7), 1);
    EXPECT_EQ(g_screenFades.currentColour[7], 0x80FFFFFFu);
    EXPECT_EQ(g_screenFades.channels[8].elapsed, 0u);
    EXPECT_EQ(GetScreenFadeState(ScreenFadeAllChannels), 0);
}

TEST_F(ScreenFadeTest, TheCompositeDrawsOneQuadWithTheMixedColour) {
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 16 * 1024));
    CompositeScreenFades(context, 0, 2);
    EXPECT_EQ(context.GetFirst(), nullptr) << "nothing shows, nothing is drawn";

    // Two channels of alpha 128: red under, blue over (lower channels lie over higher ones).
    g_screenFades.currentColour[0] = 0x80FF0000u;
    g_screenFades.currentColour[2] = 0x800000FFu;
    CompositeScreenFades(context, 0, 2);
    const u32 red = 255 * 128 / 255 * 127 / 255;
    const u32 blue = 255 * 128 / 255;
    EXPECT_EQ(g_screenFades.compositeColour, 0xFF000000u | blue << 16 | red);
    EXPECT_EQ(g_screenFades.compositeKeep[0], 63);
    EXPECT_EQ(g_screenFades.compositeKeep[3], 255);

    const auto records = kivo::test::ReadCommandRecords(context.GetFirst());
    ASSERT_EQ(records.size(), 8u);
    const u16 opcodes[] = {0x2D, 0x2D, 0x2D, 0x18, 0x19, 0x2A, 0x09, 0x24};
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].opcode, opcodes[i]) << i;
    EXPECT_EQ(records[0].I32(0), 2);
    EXPECT_EQ(records[0].I32(4), 0);
    EXPECT_EQ(records[2].I32(0), 128);
    EXPECT_EQ(records[2].I32(4), 1);
    EXPECT_EQ(records[3].I32(0), 6);
    EXPECT_FLOAT_EQ(records[3].At<f32>(4), static_cast<f32>(red) / 255.0f);
    EXPECT_FLOAT_EQ(records[3].At<f32>(16), 1.0f);
    EXPECT_FLOAT_EQ(records[3].At<f32>(20), 63.0f / 255.0f);
    // The quad's corners span the 480 by 270 screen.
    const u8* vertices = records[6].Pointer(0);
    f32 xs[4], ys[4];
    for (int v = 0; v < 4; ++v) {
        std::memcpy(&xs[v], vertices + v * 16 + 4, 4);
        std::memcpy(&ys[v], vertices + v * 16 + 8, 4);
    }
    EXPECT_FLOAT_EQ(*std::min_element(xs, xs + 4), 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(xs, xs + 4), 480.0f);
    EXPECT_FLOAT_EQ(*std::max_element(ys, ys + 4), 270.0f);
    EXPECT_EQ(records[7].I32(4), 4);

    // Channels 3 to 5 are a group of their own.
    Ov::Graphics::CommandContext other;
    other.SetAllocator(context.buffer);
    CompositeScreenFades(other, 3, 5);
    EXPECT_EQ(other.GetFirst(), nullptr);
}

} // namespace
