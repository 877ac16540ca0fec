// The effects' screen capture: which channels record their copy, what they keep, and the counts.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "kivo/application/effect/CaptureScreenHook.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application::Effect;
using draw_test::ReadRecords;
using draw_test::Record;

namespace {

class CaptureScreenHookTest : public testing::Test {
protected:
    void SetUp() override {
        buffer = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 14);
        list.SetAllocator(buffer);
        g_captureState = CaptureState{};
        for (auto& t : {&device.screen, &device.pairs[0], &device.pairs[1]})
            *t = std::make_shared<Ov::Graphics::Texture>();
    }
    void TearDown() override { g_captureState = CaptureState{}; }

    // The {destination, source} of each buffer-pair record.
    std::vector<std::pair<const void*, const void*>> Pairs() const {
        std::vector<std::pair<const void*, const void*>> out;
        for (const Record& r : ReadRecords(list.GetFirst()))
            if (r.opcode == 0x0E) out.emplace_back(r.Pointer(0), r.Pointer(8));
        return out;
    }

    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext list;
    CaptureBuffers device;
};

TEST_F(CaptureScreenHookTest, WhileDisabledNothingIsRecordedAndTheHeldBuffersStay) {
    const auto held = std::make_shared<Ov::Graphics::Texture>();
    g_captureState.capturedA = held;
    g_captureState.requestA = g_captureState.requestB = 1;
    EXPECT_EQ(CaptureScreenHook(list, device), 0u);
    EXPECT_TRUE(Pairs().empty());
    EXPECT_EQ(g_captureState.capturedA, held);
    EXPECT_EQ(g_captureState.countA, 0u);
}

TEST_F(CaptureScreenHookTest, ChannelBTakesChannelAWithItAndTheCountsStopAtTwo) {
    struct Case {
        u32 requestA, requestB, channels;
    };
    for (const Case c : {Case{1, 0, 1}, Case{0, 1, 3}, Case{1, 1, 3}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.requestA << " " << c.requestB);
        SetUp();
        g_captureState.captureEnabled = 1;
        g_captureState.requestA = c.requestA;
        g_captureState.requestB = c.requestB;
        EXPECT_EQ(CaptureScreenHook(list, device), c.channels);
        const auto pairs = Pairs();
        ASSERT_EQ(pairs.size(), static_cast<std::size_t>((c.channels & 1) + (c.channels >> 1)));
        if ((c.channels & 1) != 0) {
            EXPECT_EQ(pairs[0], (std::pair<const void*, const void*>{device.pairs[0].get(), device.screen.get()}));
            EXPECT_EQ(g_captureState.capturedA, device.pairs[0]);
        }
        if ((c.channels & 2) != 0) {
            EXPECT_EQ(pairs[1], (std::pair<const void*, const void*>{device.pairs[1].get(), device.pairs[0].get()}));
            EXPECT_EQ(g_captureState.capturedB, device.pairs[1]);
        }
    }
    for (int frame = 0; frame < 5; ++frame)
        CaptureScreenHook(list, device);
    EXPECT_EQ(g_captureState.countA, 0u) << "nothing requested";
    g_captureState.requestB = 1;
    for (int frame = 0; frame < 5; ++frame)
        CaptureScreenHook(list, device);
    EXPECT_EQ(g_captureState.countA, 2u);
    EXPECT_EQ(g_captureState.countB, 2u);
}

TEST_F(CaptureScreenHookTest, APairTheDeviceLacksCapturesNothingOnItsChannel) {
    g_captureState.captureEnabled = 1;
    g_captureState.requestB = 1;
    device.pairs[1].reset();
    EXPECT_EQ(CaptureScreenHook(list, device), 1u);
    EXPECT_EQ(Pairs().size(), 1u);
    EXPECT_EQ(g_captureState.countB, 0u);
}

} // namespace
