#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nn/host/HostOptions.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Device.h"
#include "nvn/GlContext.h"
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

    // A program that paints green wherever its vertices put it, at clip depth `z`, and the
    // full-screen quad it draws (at 65536 of the pool).
    void makeGreenQuad(nvn::Program& program, const char* z) {
        program.initialize(&host().device);
        const std::string vertex = std::string("#version 450\nlayout(location = 0) in vec2 p;\n"
                                               "out gl_PerVertex { vec4 gl_Position; };\n"
                                               "void main() { gl_Position = vec4(p, ") +
                                   z + ", 1.0); }\n";
        const nvn::ShaderData stages[2] = {
            {nvn::ShaderStage::Vertex, vertex.c_str()},
            {nvn::ShaderStage::Fragment,
             "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"},
        };
        ASSERT_TRUE(program.setShaders(2, stages)) << program.getInfoLog();
        const f32 quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
        std::memcpy(host().cpu(65536), quad, sizeof quad);
        host().pool.flushMappedRange(65536, sizeof quad);
    }
    // Records the pass before the quad's draw: the square target cleared to black, default
    // states, the program and the quad's vertex stream.
    void beginQuadPass(nvn::CommandBuffer& cb, nvn::Program& program, const nvn::Texture* targets[1], u32 size) {
        cb.initialize(&host().device);
        cb.beginRecording();
        cb.setRenderTargets(1, targets, nullptr);
        cb.setViewport(0, 0, size, size);
        cb.setScissor(0, 0, size, size);
        const f32 black[4] = {0, 0, 0, 1};
        cb.clearColor(0, black, nvn::kClearColorAll);
        cb.bindChannelMaskState(&channels);
        cb.bindDepthStencilState(&depth);
        cb.bindPolygonState(&polygon);
        cb.bindProgram(&program, program.getStageBits());
        stream.setStride(8);
        cb.bindVertexStreamState(1, &stream);
        attrib.setFormat(nvn::Format::VertexRG32F, 0);
        cb.bindVertexAttribState(1, &attrib);
        cb.bindVertexBuffer(0, host().gpu(65536), 8 * sizeof(f32));
    }
    nvn::ChannelMaskState channels;
    nvn::DepthStencilState depth;
    nvn::PolygonState polygon;
    nvn::VertexStreamState stream;
    nvn::VertexAttribState attrib;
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

// A frame that is not drawn leaves its draws and clears out, except those into targets that
// keep their content: what they hold is read in later frames (a picture made from an image).
TEST_F(NvnTest, AFrameNotDrawnStillDrawsIntoTargetsThatKeepTheirContent) {
    struct OptionsGuard {
        nn::host::HostOptions saved = nn::host::Options();
        ~OptionsGuard() { nn::host::Options() = saved; }
    } guard;
    const f32 red[4] = {1, 0, 0, 1};
    const f32 green[4] = {0, 1, 0, 1};
    struct Case {
        const char* name;
        u32 flags;
        u8 green; // the green channel after the left-out frame's clear
    };
    const Case cases[] = {{"a plain target", 0, 0},
                          {"a target that keeps its content", nvn::kTextureFlagKeepsContent, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvn::TextureBuilder b;
        b.setDefaults();
        b.setDevice(&host().device);
        b.setFormat(nvn::Format::RGBA8);
        b.setSize2D(4, 4);
        b.setFlags(c.flags);
        nvn::Texture t;
        ASSERT_TRUE(t.initialize(b));
        EXPECT_EQ(t.keepsContent(), c.flags != 0);
        const nvn::Texture* targets[1] = {&t};
        auto clear = [&](const f32 colour[4]) {
            nvn::CommandBuffer cb;
            cb.initialize(&host().device);
            cb.beginRecording();
            cb.setRenderTargets(1, targets, nullptr);
            cb.clearColor(0, colour, nvn::kClearColorAll);
            host().run(cb);
        };
        nn::host::Options().drawCapturedOnly = false;
        clear(red);
        // No frame is captured: every frame from here on is left out.
        nn::host::Options().drawCapturedOnly = true;
        clear(green);
        // A read back runs its own submission in full.
        nvn::CommandBuffer cb;
        cb.initialize(&host().device);
        cb.beginRecording();
        cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{0, 0, 0, 4, 4, 1}, host().gpu(16384));
        host().run(cb);
        const u8* p = host().cpu(16384);
        EXPECT_EQ(p[0], c.green == 255 ? 0 : 255);
        EXPECT_EQ(p[1], c.green);
        EXPECT_EQ(p[15 * 4 + 1], c.green);
    }
}

// A fence is placed over rasteriser work only: a frame left undrawn gives none, and the sync
// fenced last then still stands for everything before it (no fresh fence wakes the rasteriser).
// Work since then, or another sync, gets a fence of its own, which is not known to be signalled
// until it is waited for.
TEST_F(NvnTest, AFenceIsPlacedOnlyOverRasteriserWork) {
    struct OptionsGuard {
        nn::host::HostOptions saved = nn::host::Options();
        ~OptionsGuard() { nn::host::Options() = saved; }
    } guard;
    nvn::Texture t;
    makeTarget(t, 4, 4);
    const nvn::Texture* targets[1] = {&t};
    const f32 green[4] = {0, 1, 0, 1};
    nvn::Sync frame, other;
    frame.initialize(&host().device);
    other.initialize(&host().device);
    // A frame's clear and its fence; true when the fence was found signalled before any wait.
    auto clearAndFence = [&](nvn::Sync& sync) {
        nvn::CommandBuffer cb;
        cb.initialize(&host().device);
        cb.beginRecording();
        cb.setRenderTargets(1, targets, nullptr);
        cb.clearColor(0, green, nvn::kClearColorAll);
        const nvn::CommandHandle h = cb.endRecording();
        host().queue.submitCommands(1, &h);
        host().queue.fenceSync(&sync, nvn::SyncCondition::AllGpuCommandsComplete, nvn::kSyncFlagFlushForCpu);
        host().queue.flush();
        const bool known = sync.signaled;
        const nvn::SyncWaitResult r = sync.wait(~u64{0});
        EXPECT_TRUE(r == nvn::SyncWaitResult::AlreadySignaled || r == nvn::SyncWaitResult::ConditionSatisfied);
        EXPECT_TRUE(sync.signaled);
        return known;
    };
    nn::host::Options().drawCapturedOnly = false;
    EXPECT_FALSE(clearAndFence(frame));
    nn::host::Options().drawCapturedOnly = true; // from here on no frame is drawn
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(clearAndFence(frame)) << i;
    EXPECT_FALSE(clearAndFence(other)); // another sync is fenced for itself
    nn::host::Options().drawCapturedOnly = false;
    EXPECT_FALSE(clearAndFence(frame)); // drawn again: a new fence
}

TEST_F(NvnTest, QuadsAreDrawnAsTwoTriangles) {
    nvn::Program program;
    makeGreenQuad(program, "0.0");
    nvn::Texture t;
    makeTarget(t, 8, 8);
    const nvn::Texture* targets[1] = {&t};
    nvn::CommandBuffer cb;
    beginQuadPass(cb, program, targets, 8);
    cb.drawArrays(nvn::DrawPrimitive::Quads, 0, 4);
    cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{0, 0, 0, 8, 8, 1}, host().gpu(12288));
    host().run(cb);
    const u8* p = host().cpu(12288);
    for (u32 i = 0; i < 64; ++i)
        EXPECT_EQ(p[i * 4 + 1], 255) << i;
}

// A quad past the far plane is clipped away, unless depth clamp is on; the clamp is switched off
// again at the end of the recording that turned it on.
TEST_F(NvnTest, DepthClampKeepsWhatLiesPastTheFarPlane) {
    nvn::Program program;
    makeGreenQuad(program, "2.0");
    for (const bool clamp : {false, true, false}) {
        SCOPED_TRACE(clamp ? "clamped" : "clipped");
        nvn::Texture t;
        makeTarget(t, 4, 4);
        const nvn::Texture* targets[1] = {&t};
        nvn::CommandBuffer cb;
        beginQuadPass(cb, program, targets, 4);
        cb.setDepthClamp(clamp);
        cb.drawArrays(nvn::DrawPrimitive::Quads, 0, 4);
        cb.setDepthClamp(false);
        cb.copyTextureToBuffer(&t, 0, nvn::CopyRegion{0, 0, 0, 4, 4, 1}, host().gpu(12288));
        host().run(cb);
        const u8* p = host().cpu(12288);
        EXPECT_EQ(p[1], clamp ? 255 : 0);
        EXPECT_EQ(p[15 * 4 + 1], clamp ? 255 : 0);
    }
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

// Three passes of a program that writes two points for each point it reads: each pass draws
// what the one before captured, counted on the GPU, and the control slots are never read back.
TEST_F(NvnTest, TransformFeedbackPassesDrawWhatThePassBeforeCaptured) {
    using nvn::detail::gl;
    nvn::Program program;
    program.initialize(&host().device);
    const nvn::ShaderData stages[3] = {
        {nvn::ShaderStage::Vertex, "#version 450\nlayout(location = 0) in vec2 p;\n"
                                   "layout(location = 0) out vec2 v;\n"
                                   "out gl_PerVertex { vec4 gl_Position; };\n"
                                   "void main() { v = p; gl_Position = vec4(0.0); }\n"},
        {nvn::ShaderStage::Geometry, "#version 450\nlayout(points) in;\nlayout(points, max_vertices = 2) out;\n"
                                     "layout(location = 0) in vec2 v[];\n"
                                     "layout(xfb_buffer = 0, xfb_stride = 8) out;\n"
                                     "layout(location = 0, xfb_offset = 0) out vec2 o;\n"
                                     "void main() { o = v[0] + vec2(1.0, 0.0); EmitVertex();\n"
                                     "  o = v[0] + vec2(0.0, 1.0); EmitVertex(); }\n"},
        {nvn::ShaderStage::Fragment,
         "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n"},
    };
    ASSERT_TRUE(program.setShaders(3, stages)) << program.getInfoLog();
    const u64 control = 200000, data[2] = {201024, 202048}, input = 203072;
    std::memset(host().cpu(control), 0, 64);
    const f32 first[2] = {0.0f, 0.0f};
    std::memcpy(host().cpu(input), first, sizeof first);
    host().pool.flushMappedRange(control, 64);
    host().pool.flushMappedRange(input, sizeof first);
    nvn::VertexStreamState stream;
    stream.setStride(8);
    nvn::VertexAttribState attrib;
    attrib.setFormat(nvn::Format::VertexRG32F, 0);
    // Draws need a complete framebuffer, rasterizer discard or not.
    nvn::Texture target;
    makeTarget(target, 4, 4);
    const nvn::Texture* targets[1] = {&target};
    u32 written[3] = {};
    for (u32 pass = 0; pass < 3; ++pass) {
        const u32 out = pass % 2;
        nvn::CommandBuffer cb;
        cb.initialize(&host().device);
        cb.beginRecording();
        cb.setRenderTargets(1, targets, nullptr);
        cb.bindProgram(&program, program.getStageBits());
        cb.bindVertexStreamState(1, &stream);
        cb.bindVertexAttribState(1, &attrib);
        cb.bindVertexBuffer(0, pass == 0 ? host().gpu(input) : host().gpu(data[1 - out]), 1024);
        cb.setRasterizerDiscard(true);
        cb.beginTransformFeedback(host().gpu(control + 32 * out), host().gpu(data[out]), 1024);
        if (pass == 0)
            cb.drawArrays(nvn::DrawPrimitive::Points, 0, 1);
        else
            cb.drawTransformFeedback(nvn::DrawPrimitive::Points, host().gpu(control + 32 * (1 - out)));
        cb.endTransformFeedback(host().gpu(control + 32 * out));
        cb.barrier(nvn::kBarrierTransformFeedback);
        cb.setRasterizerDiscard(false);
        // A binding keeps the stages it does not name: leave no geometry stage to later draws.
        cb.bindProgram(nullptr, nvn::stageBit(nvn::ShaderStage::Geometry));
        GLuint query = 0;
        gl.CreateQueries(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 1, &query);
        gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
        host().run(cb);
        gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &written[pass]);
        gl.DeleteQueries(1, &query);
    }
    EXPECT_EQ(written[0], 2u) << "the first pass reads the one point it is given";
    EXPECT_EQ(written[1], 4u);
    EXPECT_EQ(written[2], 8u);
    // The last capture (buffer 0): the points of the second pass, each moved by (1, 0) and (0, 1).
    f32 points[16];
    gl.GetNamedBufferSubData(host().pool.glBuffer(), static_cast<GLintptr>(data[0]), sizeof points, points);
    EXPECT_FLOAT_EQ(points[0], 3.0f);
    EXPECT_FLOAT_EQ(points[1], 0.0f);
    const u8* slots = host().cpu(control);
    for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(slots[i], 0) << "the control slots stay on the GPU side";
}

// A GPU clear zeroes its range only; a CPU flush of bytes beside a GPU-written range, one of many
// pending flushes, does not carry the CPU's stale copy over it.
TEST_F(NvnTest, BufferClearsAndFlushesLeaveOtherBytesAlone) {
    using nvn::detail::gl;
    const u64 at = 300000;
    std::memset(host().cpu(at), 0xAB, 4096);
    host().pool.flushMappedRange(at, 4096);
    nvn::CommandBuffer cb;
    cb.initialize(&host().device);
    cb.beginRecording();
    cb.clearBuffer(host().gpu(at + 1024), 1024, 0);
    host().run(cb);
    // Bytes the CPU copy no longer matches: the GPU cleared them.
    for (u32 i = 0; i < 200; ++i) {
        host().cpu(at + 8192)[i * 16] = 1;
        host().pool.flushMappedRange(at + 8192 + i * 16, 1);
    }
    host().cpu(at)[0] = 7;
    host().pool.flushMappedRange(at, 1);
    nvn::CommandBuffer next;
    next.initialize(&host().device);
    next.beginRecording();
    host().run(next);
    std::vector<u8> back(4096);
    gl.GetNamedBufferSubData(host().pool.glBuffer(), static_cast<GLintptr>(at), 4096, back.data());
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], 0xAB);
    EXPECT_EQ(back[1023], 0xAB);
    for (u32 i = 1024; i < 2048; ++i)
        ASSERT_EQ(back[i], 0) << i;
    EXPECT_EQ(back[2048], 0xAB);
}

} // namespace

// Each stage gets the least any stage's limit allows and a sixth of the shared binding points, up
// to the table; a block past what the context gives fails the link with a clear log.
TEST_F(NvnTest, UniformBlocksAStageFollowTheContextsLimits) {
    const u32 saved = nvn::uniformBindingsPerStage();
    struct Case {
        i32 vertex, geometry, fragment, points;
        u32 perStage;
    } cases[] = {
        {14, 14, 14, 84, 14}, // GL 4.5's least
        {12, 12, 12, 72, 12}, // GL ES 3.2's least
        {16, 16, 16, 96, 16}, {32, 32, 32, 256, nvn::kUniformBindingsPerStage},
        {16, 13, 16, 96, 13}, {16, 16, 16, 80, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nvn::setUniformBlockLimits(c.vertex, c.geometry, c.fragment, c.points), c.perStage)
            << c.vertex << " " << c.geometry << " " << c.fragment << " " << c.points;

    nvn::setUniformBlockLimits(12, 12, 12, 72);
    auto link = [this](int binding, std::string* log) {
        nvn::Program p;
        p.initialize(&host().device);
        const std::string source = "#version 450\nlayout(std140, binding = " + std::to_string(binding) +
                                   ") uniform B { vec4 c; };\nlayout(location = 0) out vec4 o;\n"
                                   "void main() { o = c; }\n";
        const nvn::ShaderData fragment{nvn::ShaderStage::Fragment, source.c_str()};
        const bool ok = p.setShaders(1, &fragment);
        *log = p.getInfoLog();
        return ok;
    };
    std::string log;
    EXPECT_TRUE(link(11, &log)) << log;
    EXPECT_FALSE(link(12, &log));
    EXPECT_NE(log.find("binding 12 is past the 12 uniform blocks a stage has"), std::string::npos) << log;
    nvn::detail::g_uniformBindingsPerStage = saved;
}
