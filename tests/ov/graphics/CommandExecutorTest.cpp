#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ov/graphics/CommandContext.h"
#include "ov/graphics/RecordingGraphicsManager.h"
#include "support/RegisteredPool.h"

using kivo::test::HexBytes;
using kivo::test::RecordingGraphicsManager;
using Ov::Graphics::CommandContext;
using Ov::Graphics::CommandListState;
using Ov::Graphics::ExecuteCommandList;
using Ov::Graphics::ksGraphics::CommandContextBufferKesto;
using Log = std::vector<std::string>;

namespace {

// Little-endian payload bytes, field by field.
struct Payload {
    std::vector<u8> bytes;
    template <typename T> Payload& Put(T v) {
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &v, sizeof(T));
        return *this;
    }
    Payload& I(i32 v) { return Put(v); }
    Payload& U(u32 v) { return Put(v); }
    Payload& F(f32 v) { return Put(v); }
    Payload& P(u64 v) { return Put(v); }
    Payload& Fill(std::size_t n, u8 start) {
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<u8>(start + i));
        return *this;
    }
    u32 Size() const { return static_cast<u32>(bytes.size()); }
    const u8* Data() const { return bytes.data(); }
};

std::string Hex(const Payload& p, std::size_t offset, std::size_t n) {
    return HexBytes(p.Data() + offset, n);
}

class CommandExecutorTest : public ::testing::Test {
protected:
    CommandExecutorTest()
        : pool(1 << 20, "cmd test"), buffer(std::make_shared<CommandContextBufferKesto>(pool.get(), 64 * 1024)) {
        list.SetAllocator(buffer);
        state.Reset();
    }

    void Add(u32 op, const Payload& p) { ASSERT_NE(list.Append(op, p.Size(), p.Data()), nullptr); }

    Log Run() {
        graphics.log.clear();
        ExecuteCommandList(state, graphics, list.GetFirst());
        return graphics.log;
    }

    kivo::test::RegisteredPool pool;
    std::shared_ptr<CommandContextBufferKesto> buffer;
    CommandContext list;
    CommandListState state;
    RecordingGraphicsManager graphics;
};

struct OpcodeCase {
    u32 op;
    Payload payload;
    Log expected;
};

// Every command type once: the call (or calls) it makes and the values it passes.
std::vector<OpcodeCase> AllOpcodes() {
    const Payload matrix = Payload().Fill(64, 1);
    const Payload block96 = Payload().Fill(96, 7);
    const Payload block160 = Payload().Fill(160, 9);
    std::vector<OpcodeCase> c = {
        {0x00, {}, {"ApplyLayoutColorOffset()"}},
        {0x01, Payload().U(5), {}},
        {0x02, Payload().P(0x1200), {"ChangeRenderTarget(0x1200)"}},
        {0x03, Payload().P(0x1300), {"SetAuxResource(0x1300)"}},
        {0x04, Payload().F(0.25f).F(0.5f).F(0.75f).F(1), {"SetClearColor([0.25,0.5,0.75,1])"}},
        {0x05, Payload().F(0.5f), {"SetClearDepth(0.5)"}},
        {0x06, Payload().I(-3), {"SetClearStencil(-3)"}},
        {0x07, Payload().I(7), {"ClearSurface(7)"}},
        {0x08, Payload().I(3).P(0x123456789A), {"SetTextureSlot(3,0x123456789a)"}},
        {0x09, Payload().P(0x900), {"SetVertexData(0x900)"}},
        {0x0A, Payload().P(0xA00), {"SetIndexData(0xa00)"}},
        {0x0B, Payload().P(0xB00), {"SetAuxDataA(0xb00)"}},
        {0x0C, Payload().P(0xC00), {"SetAuxDataB(0xc00)"}},
        {0x0D, Payload().I(2), {"SetActiveTextureSlot(2)"}},
        {0x0E, Payload().P(0xD1).P(0x51), {"CopyTexture(0xd1,0x51)"}},
        {0x0F, Payload().P(0xD2).P(0x52), {"CopyTextureChain(0xd2,0x52)"}},
        {0x10,
         Payload().P(0xD3).P(0x53).I(1).I(2).I(3).I(4).I(5).I(6),
         {"CopyTextureRegion(0xd3,1,2,0x53,3,4,5,6,false)"}},
        {0x11, Payload().P(0x1100).I(12), {"SetColorTable(0x1100,12)"}},
        {0x12, Payload().I(1).I(99), {"SetUserParam(1,99)"}},
        {0x13, Payload().I(1).I(0), {"SetDepthFlags(1,0)"}},
        {0x14, matrix, {"SetProjectionMatrix(" + Hex(matrix, 0, 64) + ")"}},
        {0x15, matrix, {"SetViewMatrix(" + Hex(matrix, 0, 64) + ")"}},
        {0x16, matrix, {"SetModelMatrix(" + Hex(matrix, 0, 64) + ")"}},
        {0x17, matrix, {"SetTextureMatrix(" + Hex(matrix, 0, 64) + ")"}},
        {0x18, Payload().I(4).F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8), {"SetBlendOperation(4,[1,2,3,4],[5,6,7,8])"}},
        {0x19, Payload().F(1).F(0.5f).F(0).F(1), {"SetConstantColor([1,0.5,0,1])"}},
        {0x1A, Payload().F(0.125f), {"SetAlphaReference(0.125)"}},
        {0x1B, Payload().I(7), {"SetAlphaFunction(7)"}},
        {0x1C, Payload().I(0).I(1), {"SetTextureMapMode(0,1)"}},
        {0x1D, Payload().F(2).F(3), {"SetTexCoordScaleU(2)", "SetTexCoordScaleV(3)"}},
        {0x1E, Payload().F(-1).F(4), {"SetTexCoordOffsetU(-1)", "SetTexCoordOffsetV(4)"}},
        {0x1F, Payload().I(1), {"SetTextureFilter(1)"}},
        {0x20, Payload().F(1).F(2).F(3).F(4), {"SetDepthRange(1,2)", "SetDepthScaleBias(3,4)"}},
        {0x21, Payload().F(1).F(0), {"SetDepthRange(0,1)", "SetDepthScaleBias(-0.5,0.5)"}},
        {0x22, Payload().F(4), {"SetDepthRange(0,65535)", "SetDepthScaleBias(32767.5,32771.5)"}},
        {0x23, Payload().F(10).F(20).F(480).F(270), {"SetScreenViewport(10,20,480,270)"}},
        {0x24, Payload().I(4).I(6), {"Draw(4,6)"}},
        {0x25, Payload().U(1), {}},
        {0x26, Payload().P(0x2600), {"DrawModel(0x2600)"}},
        {0x27, Payload().U(1), {}},
        {0x28, Payload().F(1.5f).U(1).I(3).I(-4).F(2.5f), {"ApplyDepthOfField(true,3,-4,1.5,2.5)"}},
        {0x29, Payload().P(0), {}},
        {0x2A, Payload().I(0x61), {"SetVertexFormat(97)"}},
        {0x2B, Payload().U(0xFF), {}},
        {0x2C, {}, {}}, // a pop with no level open is ignored
        {0x2D, Payload().U(0x30).U(1), {"SetStateFlags(48)"}},
        {0x2E, Payload().I(1).I(2).I(3).I(4).U(5).U(255).I(7), {"SetStencil(1,2,3,4,5,255,7)"}},
        {0x2F, Payload().U(1), {}},
        {0x30, Payload().P(0x3000), {"DrawText(0x3000)"}},
        {0x31, Payload().I(10), {"SetShaderType(10)"}},
        {0x32, block96, {"SetUnitEffectColors(" + Hex(block96, 0, 96) + ")"}},
        {0x33, block96, {"SetBgParams(" + Hex(block96, 0, 96) + ")"}},
        {0x34, Payload().I(77), {"SetReservedWord(77)"}},
        {0x35, {}, {"BeginDistortion()"}},
        {0x36, {}, {"EndDistortion()"}},
        {0x37,
         Payload().P(0xD7).P(0x57).P(0x77).I(1).I(2).I(3).I(4).I(5).F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8),
         {"DrawRipple(0xd7,0x57,1,2,3,4,[1,2,3,4],0x77,[5,6,7,8],5)"}},
        {0x38, Payload().F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8), {"SetRippleParams([1,2,3,4],[5,6,7,8])"}},
        {0x39, Payload().F(4).F(3).F(2).F(1), {"SetSecondaryColor([4,3,2,1])"}},
        {0x3A, Payload().U(42).U(1).U(0).U(0), {"DrawDunmar(42,true)"}},
        {0x3B, Payload().I(3).I(0), {"SetStencilPreset(3)"}},
        {0x3C, Payload().I(0x0F), {"SetColorWriteMask(15)"}},
        {0x3D, block160, {"SetEffectParameter(" + Hex(block160, 0, 160) + ")"}},
        {0x3E, Payload().P(0xE1).P(0xE2), {"DrawMovieFrame(0xe1,0xe2)"}},
        {0x3F, Payload().F(0.5f).F(0.25f).F(1).F(1), {"DrawBlurredBackground([0.5,0.25,1,1])"}},
    };
    return c;
}

TEST_F(CommandExecutorTest, EveryCommandTypeMakesItsCallsWithItsPayload) {
    const std::vector<OpcodeCase> cases = AllOpcodes();
    ASSERT_EQ(cases.size(), 64u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OpcodeCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << c.op);
        ASSERT_EQ(c.op, i);
        buffer->Rewind();
        list.Clear();
        state.Reset();
        // A skipped 20-byte record first, so the case's 8-byte fields sit off 8-byte alignment.
        Add(0x01, Payload().U(0));
        Add(c.op, c.payload);
        ASSERT_NE(reinterpret_cast<uintptr_t>(list.GetFirst() + 36) % 8, 0u);
        EXPECT_EQ(Run(), c.expected);
    }
}

TEST_F(CommandExecutorTest, BlockPayloadsArriveAsCopiesOutsideTheRecord) {
    const u8* begin = buffer->begin;
    const u8* end = buffer->begin + buffer->capacity;
    Add(0x04, Payload().F(1).F(2).F(3).F(4));
    Add(0x14, Payload().Fill(64, 0));
    Add(0x37, Payload().Fill(76, 0));
    Add(0x3D, Payload().Fill(160, 0));
    Run();
    ASSERT_EQ(graphics.blocks.size(), 5u);
    for (const void* b : graphics.blocks) {
        const u8* p = static_cast<const u8*>(b);
        EXPECT_TRUE(p < begin || p >= end);
    }
}

TEST_F(CommandExecutorTest, SkippedTypesAndUnknownTypesContinueWithTheirLink) {
    for (u32 op : {0x01u, 0x25u, 0x27u, 0x2Fu, 0x40u, 0x41u, 0xFFFFu}) {
        Add(op, Payload().U(0xDEAD));
        Add(0x06, Payload().I(static_cast<i32>(op)));
    }
    EXPECT_EQ(Run(), (Log{"SetClearStencil(1)", "SetClearStencil(37)", "SetClearStencil(39)", "SetClearStencil(47)",
                          "SetClearStencil(64)", "SetClearStencil(65)", "SetClearStencil(65535)"}));
}

TEST_F(CommandExecutorTest, AnEmptyListAndAShortRecordDoNothing) {
    ExecuteCommandList(state, graphics, nullptr);
    EXPECT_TRUE(graphics.log.empty());
    // A record declaring less than its type reads is skipped instead of read past its end.
    ASSERT_NE(list.Append(0x14, 8, Payload().Fill(8, 0).Data()), nullptr);
    ASSERT_NE(list.Append(0x04, 0, nullptr), nullptr);
    Add(0x07, Payload().I(1));
    EXPECT_EQ(Run(), (Log{"ClearSurface(1)"}));
}

TEST_F(CommandExecutorTest, SubListsRunWithTheSameStateAndKeepTheirChanges) {
    CommandContext sub;
    sub.SetAllocator(buffer);
    sub.PushStateMask(0xF0);
    sub.SetStateFlag(0x10, true);
    sub.SetDepthValue(7);
    CommandContext empty;

    list.SetStateFlag(0x01, true);
    list.PushSubList(sub);
    list.PushSubList(empty); // null first command: nothing
    list.SetStateFlag(0x02, true);
    list.PopStateMask();
    list.ClearSurface(3);

    EXPECT_EQ(Run(), (Log{"SetStateFlags(1)", "SetStateFlags(17)", "SetDepthRange(0,65535)",
                          "SetDepthScaleBias(32767.5,32774.5)",
                          "SetStateFlags(19)", // the push of the sub-list is still open
                          "SetStateFlags(3)",  // bit 4 restored by its mask, bit 1 kept
                          "ClearSurface(3)"}));
    EXPECT_EQ(state.level, 0);
    EXPECT_EQ(state.rangeOffset, 7.0f);
}

TEST_F(CommandExecutorTest, AListThatReachesItselfStops) {
    list.SetStateFlag(0x01, true);
    list.PushSubList(list.GetFirst());
    list.ClearSurface(1);
    const Log log = Run();
    ASSERT_GT(log.size(), 2u);
    EXPECT_LT(log.size(), 200u);
    EXPECT_EQ(log.back(), "ClearSurface(1)");
}

TEST_F(CommandExecutorTest, PopRestoresTheMaskedBitsOnly) {
    struct Case {
        u32 before, mask, set, clear, expected;
    };
    const Case cases[] = {
        {0x00FF, 0x000F, 0x0F00, 0x000F, 0x0FFF}, // bits 0-3 restored, bits 8-11 kept
        {0x0000, 0x0040, 0x0041, 0x0000, 0x0001}, // bit 6 back to clear, bit 0 stays set
        {0x0040, 0x0040, 0x0000, 0x0040, 0x0040},
        {0x1234, 0x0000, 0xFFFF, 0x0000, 0xFFFF}, // an empty mask keeps everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        buffer->Rewind();
        list.Clear();
        state.Reset();
        list.SetStateFlag(static_cast<i32>(c.before), true);
        list.PushStateMask(c.mask);
        list.SetStateFlag(static_cast<i32>(c.set), true);
        list.SetStateFlag(static_cast<i32>(c.clear), false);
        list.PopStateMask();
        const Log log = Run();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "SetStateFlags(" + std::to_string(c.expected) + ")");
        EXPECT_EQ(state.CurrentFlags(), c.expected);
        EXPECT_EQ(graphics.GetRenderState().stateFlags, c.expected);
    }
}

TEST_F(CommandExecutorTest, TheFlagStackStaysInsideItsFourLevels) {
    // Four pushes: the fourth finds no level left and is ignored.
    list.SetStateFlag(0x100, true);
    for (u32 mask : {0x1u, 0x2u, 0x4u, 0x8u})
        list.PushStateMask(mask);
    list.SetStateFlag(0xF, true);
    Run();
    EXPECT_EQ(state.level, 3);
    EXPECT_EQ(state.stack[3].mask, 0x4u);
    EXPECT_EQ(state.stack[3].flags, 0x10Fu);

    // Five pops: three close a level each, the other two find none open and call nothing.
    buffer->Rewind();
    list.Clear();
    for (int i = 0; i < 5; ++i)
        list.PopStateMask();
    EXPECT_EQ(Run(), (Log{"SetStateFlags(267)", "SetStateFlags(265)", "SetStateFlags(264)"}));
    EXPECT_EQ(state.level, 0);
    EXPECT_EQ(state.CurrentFlags(), 0x108u);

    // A state that was never reset may carry any level; it is brought inside the stack.
    for (i32 level : {7, -2}) {
        buffer->Rewind();
        list.Clear();
        state.level = level;
        list.SetStateFlag(0x1, true);
        Run();
        EXPECT_GE(state.level, 0);
        EXPECT_LE(state.level, 3);
    }
}

TEST_F(CommandExecutorTest, RangeStepDerivesBoundsScaleAndOffset) {
    struct Step {
        bool isRange; // 0x21 (start, end) or 0x22 (offset)
        f32 a, b;
        Log expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"offset after reset", {{false, 3, 0, {"SetDepthRange(0,65535)", "SetDepthScaleBias(32767.5,32770.5)"}}}},
        {"downward unit range",
         {{false, 2, 0, {"SetDepthRange(0,65535)", "SetDepthScaleBias(32767.5,32769.5)"}},
          {true, 1, 0, {"SetDepthRange(0,1)", "SetDepthScaleBias(-0.5,2.5)"}}}},
        {"frame prologue",
         {{true, 50000, 10000, {"SetDepthRange(10000,50000)", "SetDepthScaleBias(-20000,30000)"}},
          {false, 5, 0, {"SetDepthRange(10000,50000)", "SetDepthScaleBias(-20000,30005)"}}}},
        {"equal bounds", {{true, 3, 3, {"SetDepthRange(3,3)", "SetDepthScaleBias(0,3)"}}}},
        {"upward range", {{true, 10, 30, {"SetDepthRange(10,30)", "SetDepthScaleBias(10,20)"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.Reset();
        for (const Step& s : c.steps) {
            buffer->Rewind();
            list.Clear();
            if (s.isRange)
                list.SetDepthRange(s.a, s.b);
            else
                list.SetDepthValue(static_cast<i32>(s.a));
            EXPECT_EQ(Run(), s.expected);
        }
    }
}

TEST_F(CommandExecutorTest, ResetLeavesRangeEndAt65535) {
    state.rangeStart = 9;
    state.rangeEnd = 65536.0f;
    state.rangeOffset = 3;
    state.level = 2;
    state.stack[1] = {5, 6};
    state.Reset();
    EXPECT_EQ(state.rangeStart, 0.0f);
    EXPECT_EQ(state.rangeEnd, 65535.0f);
    u32 bits;
    std::memcpy(&bits, &state.rangeEnd, 4);
    EXPECT_EQ(bits, 0x477FFF00u);
    EXPECT_EQ(state.rangeOffset, 0.0f);
    EXPECT_EQ(state.level, 0);
    for (const auto& l : state.stack) {
        EXPECT_EQ(l.mask, 0u);
        EXPECT_EQ(l.flags, 0u);
    }
}

} // namespace
