#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nvn/CommandBuffer.h"
#include "nvn/Device.h"
#include "nvn/MemoryPool.h"
#include "nvn/Program.h"
#include "nvn/Queue.h"
#include "nvn/Texture.h"

namespace {

// One device, queue and a CPU-visible pool for the whole process (one GL context per process).
struct Host {
    nvn::Device device;
    nvn::Queue queue;
    nvn::MemoryPool pool;
    bool ok = false;

    Host() {
        nvn::DeviceBuilder b;
        b.setDefaults();
        if (!device.initialize(b)) {
            std::fprintf(stderr, "%s\n", device.getError());
            return;
        }
        nvn::MemoryPoolBuilder pb;
        pb.setDefaults();
        pb.setDevice(&device);
        pb.setStorage(nullptr, 16u << 20);
        pb.setFlags(nvn::kPoolCpuUncached | nvn::kPoolGpuCached);
        ok = queue.initialize(&device) && pool.initialize(pb);
    }
    static Host& get() {
        static Host h;
        return h;
    }
    // Replays one recording and waits for it.
    void run(nvn::CommandBuffer& cb) {
        const nvn::CommandHandle h = cb.endRecording();
        queue.submitCommands(1, &h);
        nvn::Sync s;
        s.initialize(&device);
        queue.fenceSync(&s, nvn::SyncCondition::AllGpuCommandsComplete, nvn::kSyncFlagFlushForCpu);
        const nvn::SyncWaitResult r = s.wait(~u64{0});
        EXPECT_TRUE(r == nvn::SyncWaitResult::AlreadySignaled || r == nvn::SyncWaitResult::ConditionSatisfied);
    }
    u8* cpu(u64 offset) { return static_cast<u8*>(pool.map()) + offset; }
    nvn::BufferAddress gpu(u64 offset) { return pool.getBufferAddress() + offset; }
};

class NvnTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Host::get().ok); }
    Host& host() { return Host::get(); }

    void makeTarget(nvn::Texture& t, u32 w, u32 h) {
        nvn::TextureBuilder b;
        b.setDefaults();
        b.setDevice(&host().device);
        b.setFormat(nvn::Format::RGBA8);
        b.setSize2D(w, h);
        ASSERT_TRUE(t.initialize(b));
    }
};

TEST(NvnStartup, AContextThatCannotBeMadeNamesTheEglCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // No EGL vendor library: no display can be opened.
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
            setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
            nvn::Device d;
            nvn::DeviceBuilder b;
            const bool ok = d.initialize(b);
            std::fprintf(stderr, "%s\n", ok ? "made" : d.getError());
            std::exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "egl[A-Za-z]+.* failed|found no");
}

TEST_F(NvnTest, PoolsAnswerSyntheticAddresses) {
    nvn::MemoryPool other;
    nvn::MemoryPoolBuilder pb;
    pb.setDefaults();
    pb.setDevice(&host().device);
    pb.setStorage(nullptr, 1u << 20);
    ASSERT_TRUE(other.initialize(pb));
    EXPECT_NE(other.getBufferAddress(), 0u);
    EXPECT_NE(other.getBufferAddress(), host().pool.getBufferAddress());
    EXPECT_EQ(host().device.findPool(other.getBufferAddress() + 100), &other);
    EXPECT_EQ(host().device.findPool(other.getBufferAddress() + (1u << 20)), nullptr); // past its end
    EXPECT_EQ(host().device.findPool(0), nullptr);
    nvn::Buffer buffer;
    nvn::BufferBuilder bb;
    bb.setDefaults();
    bb.setStorage(&other, 4096, 256);
    ASSERT_TRUE(buffer.initialize(bb));
    EXPECT_EQ(buffer.getAddress(), other.getBufferAddress() + 4096);
    bb.setStorage(&other, (1u << 20) - 16, 32);
    EXPECT_FALSE(buffer.initialize(bb));
    other.finalize();
    EXPECT_EQ(host().device.findPool(other.getBufferAddress()), nullptr);
}

TEST_F(NvnTest, CopiesMoveTexelsBetweenPoolsAndTextures) {
    nvn::Texture t;
    makeTarget(t, 8, 4);
    for (u32 i = 0; i < 8 * 4 * 4; ++i)
        host().cpu(0)[i] = static_cast<u8>(i * 7);
    nvn::CommandBuffer cb;
    cb.initialize(&host().device);
    cb.beginRecording();
    cb.copyBufferToTexture(host().gpu(0), &t, 0, nvn::CopyRegion{0, 0, 0, 8, 4, 1});
    cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{2, 1, 0, 4, 2, 1}, host().gpu(4096));
    host().run(cb);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 16; ++x)
            EXPECT_EQ(host().cpu(4096)[y * 16 + x], host().cpu(0)[(y + 1) * 32 + 8 + x]) << x << "," << y;
}

TEST_F(NvnTest, ClearsUseTheirOwnChannelMask) {
    nvn::Texture t;
    makeTarget(t, 4, 4);
    const nvn::Texture* targets[1] = {&t};
    nvn::CommandBuffer cb;
    cb.initialize(&host().device);
    cb.beginRecording();
    cb.setRenderTargets(1, targets, nullptr);
    nvn::ChannelMaskState none;
    none.setChannelMask(0, false, false, false, false);
    cb.bindChannelMaskState(&none);
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const f32 white[4] = {1, 1, 1, 1};
    cb.clearColor(0, grey, nvn::kClearColorAll);
    cb.clearColor(0, white, 0x1); // red only
    cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{0, 0, 0, 4, 4, 1}, host().gpu(8192));
    host().run(cb);
    const u8* p = host().cpu(8192);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST_F(NvnTest, QuadsAreDrawnAsTwoTriangles) {
    nvn::Program program;
    program.initialize(&host().device);
    const nvn::ShaderData stages[2] = {
        {nvn::ShaderStage::Vertex, "#version 450\nlayout(location = 0) in vec2 p;\n"
                                   "out gl_PerVertex { vec4 gl_Position; };\n"
                                   "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n"},
        {nvn::ShaderStage::Fragment,
         "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"},
    };
    ASSERT_TRUE(program.setShaders(2, stages)) << program.getInfoLog();
    const f32 quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    std::memcpy(host().cpu(65536), quad, sizeof quad);
    host().pool.flushMappedRange(65536, sizeof quad);

    nvn::Texture t;
    makeTarget(t, 8, 8);
    const nvn::Texture* targets[1] = {&t};
    nvn::CommandBuffer cb;
    cb.initialize(&host().device);
    cb.beginRecording();
    cb.setRenderTargets(1, targets, nullptr);
    cb.setViewport(0, 0, 8, 8);
    cb.setScissor(0, 0, 8, 8);
    const f32 black[4] = {0, 0, 0, 1};
    cb.clearColor(0, black, nvn::kClearColorAll);
    nvn::ChannelMaskState all;
    cb.bindChannelMaskState(&all);
    nvn::DepthStencilState depth;
    cb.bindDepthStencilState(&depth);
    nvn::PolygonState polygon;
    cb.bindPolygonState(&polygon);
    cb.bindProgram(&program, program.getStageBits());
    nvn::VertexStreamState stream;
    stream.setStride(8);
    cb.bindVertexStreamState(1, &stream);
    nvn::VertexAttribState attrib;
    attrib.setFormat(nvn::Format::VertexRG32F, 0);
    cb.bindVertexAttribState(1, &attrib);
    cb.bindVertexBuffer(0, host().gpu(65536), sizeof quad);
    cb.drawArrays(nvn::DrawPrimitive::Quads, 0, 4);
    cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{0, 0, 0, 8, 8, 1}, host().gpu(12288));
    host().run(cb);
    const u8* p = host().cpu(12288);
    for (u32 i = 0; i < 64; ++i)
        EXPECT_EQ(p[i * 4 + 1], 255) << i;
}

TEST_F(NvnTest, CountersReportTimestampsInOrder) {
    nvn::CommandBuffer cb;
    cb.initialize(&host().device);
    std::memset(host().cpu(16384), 0, 32);
    cb.beginRecording();
    cb.reportCounter(nvn::CounterType::TimestampTop, host().gpu(16384));
    cb.reportCounter(nvn::CounterType::Timestamp, host().gpu(16400));
    host().run(cb);
    u64 a[2], b[2];
    std::memcpy(a, host().cpu(16384), 16);
    std::memcpy(b, host().cpu(16400), 16);
    EXPECT_NE(a[1], 0u);
    EXPECT_GE(b[1], a[1]);
    EXPECT_GT(host().device.getTimestampInNanoseconds(), 0u);
}

TEST_F(NvnTest, ASyncThatWasNeverFencedFailsAtOnce) {
    nvn::Sync s;
    s.initialize(&host().device);
    EXPECT_EQ(s.wait(~u64{0}), nvn::SyncWaitResult::Failed);
}

TEST_F(NvnTest, AProgramThatDoesNotCompileKeepsTheLog) {
    nvn::Program p;
    p.initialize(&host().device);
    const nvn::ShaderData bad{nvn::ShaderStage::Fragment, "#version 450\nvoid main() { undefined_call(); }\n"};
    EXPECT_FALSE(p.setShaders(1, &bad));
    EXPECT_FALSE(p.isReady());
    EXPECT_GT(std::strlen(p.getInfoLog()), 0u);
}

} // namespace
