#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ov/graphics/CommandContext.h"
#include "ov/graphics/RecordingGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "support/RegisteredPool.h"

using kivo::test::RecordingGraphicsManager;
using Ov::Graphics::CommandContext;
using Ov::Graphics::CommandListState;
using Ov::Graphics::ExecuteCommandList;
using Ov::Graphics::ReadCommandHeader;
using Ov::Graphics::ReadCommandOpcode;
using Ov::Graphics::NextCommand;
using Ov::Graphics::ksGraphics::CommandContextBufferKesto;
using Log = std::vector<std::string>;

namespace {

template <typename T> T At(const u8* p, u32 offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}

class CommandContextTest : public ::testing::Test {
protected:
    CommandContextTest() : pool(1 << 20, "cmd context test") {}

    std::shared_ptr<CommandContextBufferKesto> MakeBuffer(u64 capacity) {
        return std::make_shared<CommandContextBufferKesto>(pool.get(), capacity);
    }

    Log Run(const CommandContext& list) {
        CommandListState state;
        state.Reset();
        graphics.log.clear();
        ExecuteCommandList(state, graphics, list.GetFirst());
        return graphics.log;
    }

    kivo::test::RegisteredPool pool;
    RecordingGraphicsManager graphics;
};

TEST_F(CommandContextTest, ThreeBuildersPackTheirRecordsBackToBack) {
    auto buffer = MakeBuffer(4096);
    CommandContext list;
    list.SetAllocator(buffer);
    u8 block[160];
    for (int i = 0; i < 160; ++i)
        block[i] = static_cast<u8>(i * 3);

    list.PushScreenEffect(true, 5, -6, 1.5f, 2.5f);
    list.PushDunmarDraw(77, true);
    list.PushParameterBlock(block);

    EXPECT_EQ(buffer->GetUsedSize(), 244u);
    const u8* first = list.GetFirst();
    ASSERT_EQ(first, buffer->begin);
    const u8* second = NextCommand(first);
    const u8* third = second != nullptr ? NextCommand(second) : nullptr;
    EXPECT_EQ(second, first + 36);
    ASSERT_EQ(third, first + 68);
    EXPECT_EQ(NextCommand(third), nullptr);
    EXPECT_EQ(reinterpret_cast<const u8*>(list.tail), third);

    EXPECT_EQ(ReadCommandHeader(first), 0x00140028u);
    EXPECT_EQ(ReadCommandHeader(second), 0x0010003Au);
    EXPECT_EQ(ReadCommandHeader(third), 0x00A0003Du);
    const u8* p = first + 16;
    EXPECT_EQ(At<f32>(p, 0), 1.5f);
    EXPECT_EQ(At<u32>(p, 4), 1u);
    EXPECT_EQ(At<i32>(p, 8), 5);
    EXPECT_EQ(At<i32>(p, 12), -6);
    EXPECT_EQ(At<f32>(p, 16), 2.5f);
    EXPECT_EQ(At<u32>(second + 16, 0), 77u);
    EXPECT_EQ(At<u32>(second + 16, 4), 1u);
    EXPECT_EQ(std::memcmp(third + 16, block, 160), 0);

    EXPECT_EQ(Run(list), (Log{"ApplyDepthOfField(true,5,-6,1.5,2.5)", "DrawDunmar(77,true)",
                              "SetEffectParameter(" + kivo::test::HexBytes(block, 160) + ")"}));
}

TEST_F(CommandContextTest, TheTwoBufferPairsCarryBothTexturesForTheirCopies) {
    auto buffer = MakeBuffer(4096);
    CommandContext list;
    list.SetAllocator(buffer);
    auto a = std::make_shared<Ov::Graphics::Texture>();
    auto b = std::make_shared<Ov::Graphics::Texture>();
    list.PushBufferPair(a, b);
    list.PushScreenBufferPair(b, a);
    const u8* first = list.GetFirst();
    const u8* second = NextCommand(first);
    ASSERT_EQ(second, first + 32) << "a 32-byte record";
    EXPECT_EQ(ReadCommandHeader(second), 0x0010000Fu);
    EXPECT_EQ(At<const void*>(second + 16, 0), b.get());
    EXPECT_EQ(At<const void*>(second + 16, 8), a.get());
    const Log log = Run(list);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("CopyTexture(", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("CopyTextureChain(", 0), 0u) << log[1];
}

// Only a kind-1 texture with exactly two palettes binds one: the second, on slot 2.
TEST_F(CommandContextTest, APaletteBindTakesTheSecondOfExactlyTwoPalettes) {
    auto buffer = MakeBuffer(4096);
    auto palette = [] { return std::make_shared<Ov::Graphics::Texture>(); };
    struct Case {
        int kind;
        int palettes;
        bool binds;
    };
    for (const Case c : {Case{1, 2, true}, Case{1, 3, false}, Case{1, 1, false}, Case{0, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.palettes << " palettes");
        Ov::Graphics::Texture texture;
        texture.kind = c.kind;
        for (int i = 0; i < c.palettes; ++i)
            texture.palettes.push_back(palette());
        CommandContext list;
        list.SetAllocator(buffer);
        list.PushPaletteBind(texture);
        const u8* first = list.GetFirst();
        if (!c.binds) {
            EXPECT_EQ(first, nullptr);
            continue;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ReadCommandOpcode(first), 0x31);
        EXPECT_EQ(At<i32>(Ov::Graphics::CommandPayload(first), 0), 1) << "shader type 1";
        const u8* second = NextCommand(first);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ReadCommandOpcode(second), 0x08);
        EXPECT_EQ(At<i32>(Ov::Graphics::CommandPayload(second), 0), 2);
        EXPECT_EQ(At<const void*>(Ov::Graphics::CommandPayload(second), 4), texture.palettes[1].get());
    }
}

TEST_F(CommandContextTest, RecordsPastTheCapacityAreRefusedAndCounted) {
    auto buffer = MakeBuffer(100);
    CommandContext list;
    list.SetAllocator(buffer);
    list.ClearSurface(1);          // 20 bytes
    list.PushDunmarDraw(2, false); // 32 bytes: 52 used
    u8 block[160] = {};
    list.PushParameterBlock(block); // 176 bytes: refused
    list.ClearSurface(3);           // would fit, but the frame's tail is already lost
    list.AddQuad(0, 0, 0, 0, 1, 1, 0, 0, 1, 1);

    EXPECT_EQ(buffer->GetUsedSize(), 52u);
    EXPECT_EQ(buffer->refusedCount, 3u);
    EXPECT_EQ(list.CountCommands(), 2u);
    EXPECT_EQ(Run(list), (Log{"ClearSurface(1)", "DrawDunmar(2,false)"}));

    // The next frame starts over.
    buffer->Rewind();
    list.SetAllocator(buffer);
    EXPECT_EQ(buffer->refusedCount, 0u);
    list.ClearSurface(4);
    EXPECT_EQ(Run(list), (Log{"ClearSurface(4)"}));
}

TEST_F(CommandContextTest, ABufferWithoutBlockRefusesEverything) {
    // A pool too small for the block: start, cursor and block stay null.
    kivo::test::RegisteredPool small(64 * 1024, "small");
    auto buffer = std::make_shared<CommandContextBufferKesto>(small.get(), 1 << 20);
    EXPECT_EQ(buffer->begin, nullptr);
    EXPECT_EQ(buffer->current, nullptr);
    EXPECT_EQ(buffer->block, nullptr);
    EXPECT_EQ(buffer->capacity, 1u << 20);
    CommandContext list;
    list.SetAllocator(buffer);
    list.ClearSurface(1);
    CommandContext noBuffer;
    noBuffer.ClearSurface(1);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(noBuffer.GetFirst(), nullptr);
    EXPECT_EQ(buffer->refusedCount, 1u);
}

TEST_F(CommandContextTest, SetAllocatorEmptiesTheListAndDropsTheOldBuffer) {
    auto a = MakeBuffer(256);
    auto b = MakeBuffer(256);
    CommandContext list;
    list.SetAllocator(a);
    list.ClearSurface(1);
    EXPECT_EQ(a.use_count(), 2);
    list.SetAllocator(b);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.tail, &list.first);
    EXPECT_EQ(a->GetUsedSize(), 20u); // the cursor is not touched
    list.ClearSurface(2);
    EXPECT_EQ(Run(list), (Log{"ClearSurface(2)"}));
}

TEST_F(CommandContextTest, AddQuadPlacesFourVerticesAndRecordsFormatDataAndDraw) {
    struct Case {
        i32 orientation;
        i16 uv[4][2];
    };
    // u = 0.9 and uw = 1.0 truncate to L = 0, R = 1; v = 2.5 and vh = 3.7 to T = 2, B = 6.
    constexpr i16 L = 0, R = 1, T = 2, B = 6;
    const Case cases[] = {
        {0, {{L, T}, {L, B}, {R, T}, {R, B}}}, {1, {{R, T}, {L, T}, {R, B}, {L, B}}},
        {2, {{R, B}, {R, T}, {L, B}, {L, T}}}, {3, {{L, B}, {R, B}, {L, T}, {R, T}}},
        {4, {{L, T}, {L, B}, {R, T}, {R, B}}}, {-1, {{L, T}, {L, B}, {R, T}, {R, B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto buffer = MakeBuffer(1024);
        CommandContext list;
        list.SetAllocator(buffer);
        list.AddQuad(c.orientation, 10, 20, 0.5f, 30, 40, 0.9f, 2.5f, 1.0f, 3.7f);

        const u8* v = buffer->begin; // the 64 vertex bytes come first, with no header
        const f32 pos[4][2] = {{10, 20}, {10, 60}, {40, 20}, {40, 60}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(At<i16>(v, 16 * i + 0), c.uv[i][0]) << "vertex " << i;
            EXPECT_EQ(At<i16>(v, 16 * i + 2), c.uv[i][1]) << "vertex " << i;
            EXPECT_EQ(At<f32>(v, 16 * i + 4), pos[i][0]);
            EXPECT_EQ(At<f32>(v, 16 * i + 8), pos[i][1]);
            EXPECT_EQ(At<f32>(v, 16 * i + 12), 0.5f);
        }
        EXPECT_EQ(list.GetFirst(), v + 64);
        char data[64];
        std::snprintf(data, sizeof data, "SetVertexData(0x%llx)",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        EXPECT_EQ(Run(list), (Log{"SetVertexFormat(97)", data, "Draw(4,4)"}));
    }
}

TEST_F(CommandContextTest, SetModeReplacesBitsOneToEightOnly) {
    auto buffer = MakeBuffer(1024);
    CommandContext list;
    list.SetAllocator(buffer);
    list.SetStateFlag(0x601, true); // bits 0, 9 and 10 lie outside the mode bits
    list.SetStateFlag(0x08, true);
    list.SetMode(0x10);
    EXPECT_EQ(list.CountCommands(), 4u);
    const Log log = Run(list);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "SetStateFlags(1537)"); // 0x1FE cleared
    EXPECT_EQ(log[3], "SetStateFlags(1553)"); // then 0x10 set: 0x611
    const u32 flags = graphics.GetRenderState().stateFlags;
    EXPECT_EQ(flags & 0x08u, 0u);
    EXPECT_EQ(flags & 0x10u, 0x10u);
    EXPECT_EQ(flags & ~0x1FEu, 0x601u);
}

} // namespace

namespace {

TEST_F(CommandContextTest, AClipRectangleKeepsToTheScreen) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct {
        f32 rect[4];
        bool none;
        const char* logged;
    } cases[] = {
        {{10, 20, 100, 50}, false, "SetScreenViewport(10,20,100,50)"},
        {{0, 0, 480, 270}, false, "SetScreenViewport(0,0,480,270)"},
        // An origin off the screen falls back to 0, an extent beyond it to the whole side.
        {{-5, 300, 600, -1}, false, "SetScreenViewport(0,0,480,270)"},
        {{nan, 4, 20, nan}, false, "SetScreenViewport(0,4,20,270)"},
        {{}, true, "SetScreenViewport(0,0,480,270)"},
    };
    for (const auto& c : cases) {
        auto buffer = MakeBuffer(256);
        CommandContext list;
        list.SetAllocator(buffer);
        list.SetClipRect(c.none ? nullptr : c.rect);
        EXPECT_EQ(Run(list), Log{c.logged}) << c.logged;
    }
}

} // namespace
