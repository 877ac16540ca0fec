// Storage buffers and stream-output pairs on the real render device (headless): where their
// memory lies, what the GPU holds after a clear, the pair's brackets and the delayed release.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/RenderDev.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Commands.h"
#include "nvn/Device.h"
#include "nvn/GlContext.h"
#include "support/RegisteredPool.h"
#include "support/RenderDevice.h"

namespace {

using ks::gfx::RenderDev;

class GpuBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        core = std::make_unique<kivo::test::GfxCore>();
        dev().beginFrame();
    }
    RenderDev& dev() { return RenderDev::getInstance(); }
    // Replays what was recorded and starts the next frame's recording.
    void submit() {
        dev().endCommandRecording();
        dev().present();
        dev().measureGpuTime();
        dev().beginFrame();
    }
    // What the GPU's copy of the buffer memory holds.
    std::vector<u8> gpuBytes(u64 address, u32 size) {
        const RenderDev::GpuPool& p = dev().getPool(RenderDev::PoolLargeBuffer);
        std::vector<u8> out(size);
        nvn::detail::gl.GetNamedBufferSubData(p.pool->glBuffer(),
                                              static_cast<GLintptr>(address - p.pool->getBufferAddress()),
                                              static_cast<GLsizeiptr>(size), out.data());
        return out;
    }
    u32 recordedCommands() {
        dev().endCommandRecording();
        u32 n = 0;
        nvn::CommandBuffer::forEachCommand(dev().getClosedCommands(), [&](nvn::CommandOp op, const void*, u32) {
            n += op == nvn::CommandOp::BeginTransformFeedback || op == nvn::CommandOp::EndTransformFeedback ||
                         op == nvn::CommandOp::SetRasterizerDiscard
                     ? 1
                     : 0;
        });
        dev().present();
        dev().measureGpuTime();
        dev().beginFrame();
        return n;
    }

    // A pair over `stream` of `bytes` a buffer.
    ks::gfx::Sob* makePair(const ks::gfx::VertexStreamFlexible& stream, u32 bytes, u32 flags) {
        ks::gfx::SobDesc d;
        d.bufferBytes = bytes;
        d.flags = flags;
        return ks::gfx::createSob(d, stream, pool.get());
    }

    std::unique_ptr<kivo::test::GfxCore> core;
    kivo::test::RegisteredPool pool{4u << 20, "gpu-buffers"};
    // Particle records of 176 bytes as one attribute.
    ks::gfx::VertexLayout recordLayout = [] {
        ks::gfx::VertexLayout l;
        l.append(0, 4, 176, 0);
        return l;
    }();
};

TEST_F(GpuBufferTest, StorageBuffersTakeAlignedMemoryOnlyForData) {
    ks::gfx::SsboDesc empty;
    ks::gfx::Ssbo* none = ks::gfx::createSsbo(empty, pool.get());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->address, 0u);
    EXPECT_EQ(none->allocatedBytes, 0u);
    EXPECT_EQ(none->block, 0u);
    ks::gfx::releaseSsbo(none);

    const u32 alignment = static_cast<u32>(
        std::max(16, dev().getNvnDevice().getInteger(nvn::DeviceInfo::ShaderStorageBufferAlignment)));
    const f32 points[5] = {1, 2, 3, 4, 5};
    ks::gfx::Ssbo* a = nullptr;
    ks::gfx::Ssbo* b = nullptr;
    ks::gfx::SsboDesc d;
    d.size = 20;
    d.data = points;
    ks::gfx::assignSsbo(a, ks::gfx::createSsbo(d, pool.get()));
    ks::gfx::assignSsbo(b, ks::gfx::createSsbo(d, pool.get()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getReferenceCount(), 2) << "the creator's and the slot's";
    for (const ks::gfx::Ssbo* s : {a, b}) {
        EXPECT_EQ(s->offset % alignment, 0u);
        EXPECT_EQ(s->address % alignment, 0u);
    }
    submit();
    const std::vector<u8> back = gpuBytes(b->address, 20);
    EXPECT_EQ(std::memcmp(back.data(), points, 20), 0);
    for (ks::gfx::Ssbo* s : {a, b}) {
        s->releaseReference();
        ks::gfx::Ssbo* slot = s;
        ks::gfx::releaseSsbo(slot);
        EXPECT_EQ(slot, nullptr);
    }
    core->gfx->flushDelayDisposables(true);
}

TEST_F(GpuBufferTest, PairsSwapOnEachBracketAndPairsWithoutABlockIgnoreThem) {
    const f32 record[44] = {7.0f};
    ks::gfx::VertexStreamFlexible stream(recordLayout, 1, record);
    ks::gfx::Sob* broken = makePair(stream, 200u << 20, 6);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->ready, 0);
    broken->beginStreamOut();
    broken->endStreamOut();
    EXPECT_EQ(broken->readIndex, 0u);
    EXPECT_EQ(broken->writeIndex, 1u);
    EXPECT_EQ(broken->written, 0);
    EXPECT_EQ(broken->getReadView(), nullptr);
    EXPECT_EQ(recordedCommands(), 0u) << "no capture is recorded for it";
    ks::gfx::dropSob(broken);

    ks::gfx::SobDesc d;
    d.bufferBytes = 176 * 100;
    d.flags = 6;
    ks::gfx::Sob* pair = ks::gfx::createSob(d, stream, pool.get());
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->ready, 1);
    EXPECT_EQ(pair->blockBytes, 35264u) << "(2 x 17,600 + 94), rounded down to a multiple of 32";
    EXPECT_GE(pair->blockBytes, 64 + 2 * ks::gfx::Sob::dataStride(d.bufferBytes));
    EXPECT_EQ(pair->readRecord().feedback, 0) << "the first pass draws the initial record";
    EXPECT_EQ(pair->readRecord().vertexCount, 1u);
    // Frames of 3 and then 2 passes: the draw after an odd count reads the other buffer.
    const u32 before = pair->readIndex;
    for (u32 pass = 0; pass < 3; ++pass) {
        pair->beginStreamOut();
        pair->endStreamOut();
    }
    EXPECT_NE(pair->readIndex, before);
    const u32 afterOdd = pair->readIndex;
    for (u32 pass = 0; pass < 2; ++pass) {
        pair->beginStreamOut();
        pair->endStreamOut();
    }
    EXPECT_EQ(pair->readIndex, afterOdd);
    EXPECT_EQ(pair->readRecord().feedback, 1);
    EXPECT_EQ(pair->readRecord().controlAddress, pair->buffers[pair->readIndex].controlAddress);
    ks::gfx::Ssbo* view = pair->getReadView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->view, 1);
    EXPECT_EQ(view->size, d.bufferBytes);
    EXPECT_EQ(view->address, pair->dataAddress(pair->readIndex));
    view->releaseReference();
    EXPECT_EQ(recordedCommands(), 5u * 4u) << "begin, discard on, end, discard off a pass";
    ks::gfx::dropSob(pair);
    core->gfx->flushDelayDisposables(true);
}

TEST_F(GpuBufferTest, ClearingBehindTheInitialDataReachesTheGpu) {
    f32 record[44];
    for (u32 i = 0; i < 44; ++i)
        record[i] = static_cast<f32>(i + 1);
    ks::gfx::VertexStreamFlexible stream(recordLayout, 1, record);
    ks::gfx::SobDesc d;
    d.bufferBytes = 176 * 1000;
    ks::gfx::Sob* pair = makePair(stream, d.bufferBytes, ks::gfx::SobDesc::FlagClear);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->ready, 1);
    // Stale bytes behind the record in both the CPU copy and the GPU's.
    for (u32 i = 0; i < 2; ++i) {
        u8* cpu = static_cast<u8*>(pair->buffers[i].buffer.map());
        std::memset(cpu + 176, 0xCD, d.bufferBytes - 176);
        dev().getPool(RenderDev::PoolLargeBuffer)
            .pool->flushMappedRange(pair->buffers[i].buffer.getMemoryOffset() + 176, d.bufferBytes - 176);
    }
    pair->applyPendingClear();
    pair->applyPendingClear(); // once only
    submit();
    for (u32 i = 0; i < 2; ++i) {
        const std::vector<u8> back = gpuBytes(pair->dataAddress(i), d.bufferBytes);
        EXPECT_EQ(std::memcmp(back.data(), record, 176), 0) << "buffer " << i;
        u32 nonZero = 0;
        for (u32 k = 176; k < d.bufferBytes; ++k)
            nonZero += back[k] != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 0u) << "buffer " << i;
    }
    ks::gfx::dropSob(pair);
    core->gfx->flushDelayDisposables(true);
}

// The drawable draws the pair's read side: the stream's own record as points until a capture
// was made, then the captured count from the transform-feedback result of the other buffer.
TEST_F(GpuBufferTest, AStreamOutputDrawsTheRecordsItsPairCapturedLast) {
    const f32 record[44 * 3] = {1.0f}; // three records of 176 bytes
    ks::gfx::VertexStreamFlexible stream(recordLayout, 3, record);
    ks::gfx::Sob* pair = makePair(stream, 176 * 16, 6);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->ready, 1);
    ks::gfx::DrawContext ctx;
    ctx.device = &dev();
    ks::gfx::StreamOutput output(*pair);
    const u64 initial = pair->dataAddress(pair->readIndex);
    output.draw(ctx);
    pair->beginStreamOut();
    pair->endStreamOut();
    const u64 captured = pair->dataAddress(pair->readIndex);
    ASSERT_NE(captured, initial);
    output.draw(ctx);

    dev().endCommandRecording();
    std::vector<u64> buffers;
    u32 points = 0, feedback = 0;
    nvn::CommandBuffer::forEachCommand(dev().getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32) {
        if (op == nvn::CommandOp::BindVertexBuffer)
            buffers.push_back(static_cast<const nvn::cmd::VertexBuffer*>(p)->address);
        if (op == nvn::CommandOp::DrawArrays) {
            const auto* draw = static_cast<const nvn::cmd::Draw*>(p);
            points += draw->primitive == nvn::DrawPrimitive::Points && draw->count == 3 ? 1 : 0;
        }
        feedback += op == nvn::CommandOp::DrawTransformFeedback ? 1 : 0;
    });
    dev().present();
    dev().measureGpuTime();
    dev().beginFrame();
    EXPECT_EQ(points, 1u) << "the stream's three records before the first capture";
    EXPECT_EQ(feedback, 1u) << "the captured count afterwards";
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0], initial);
    EXPECT_EQ(buffers[1], captured);
    ks::gfx::dropSob(pair);
    core->gfx->flushDelayDisposables(true);
}

// Counts its destructions.
struct CountedSsbo : ks::gfx::Ssbo {
    explicit CountedSsbo(const ks::gfx::SsboDesc& d, int* count) : Ssbo(d), destroyed(count) {}
    ~CountedSsbo() override { ++*destroyed; }
    int* destroyed;
};

TEST_F(GpuBufferTest, TheLastReleaseIsDelayedOnceAndTheDisposerDestroysAtOnce) {
    int destroyed = 0;
    ks::gfx::SsboDesc d;
    d.size = 64;
    auto* raw = new (pool.get(), 16u) CountedSsbo(d, &destroyed);
    ASSERT_NE(raw, nullptr);
    raw->addReference();
    ASSERT_TRUE(raw->setData(d));
    ks::gfx::Ssbo* slot = raw;
    ks::gfx::Ssbo* second = nullptr;
    ks::gfx::assignSsbo(second, raw);
    ks::gfx::releaseSsbo(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(core->gfx->hasPendingDisposals()) << "not the last reference: released at once";
    EXPECT_EQ(raw->released, 0);
    ks::gfx::releaseSsbo(slot);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(raw->released, 1);
    EXPECT_TRUE(core->gfx->hasPendingDisposals());
    core->gfx->flushDelayDisposables(true);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(core->gfx->hasPendingDisposals()) << "the disposer's release is not queued again";
}

} // namespace
