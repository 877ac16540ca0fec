// A frame of 10,000 small draws (one triangle each, its own world matrix) into a 64x64 target:
// through the render device (setters, dirty bits, the recorded stream, its replay) against the
// same GL work issued straight to the driver.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchDevice.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Surface.h"
#include "ks/gfx/TextureCore.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/GlContext.h"
#include "nvn/Program.h"
#include "nvn/Texture.h"

namespace {

using ks::gfx::RenderDev;
using nvn::detail::gl;

constexpr int kDraws = 10000;
constexpr u32 kSize = 64;

const char* const kVertexBody = "layout(location = 0) in vec3 aPosition;\n"
                                "out gl_PerVertex { vec4 gl_Position; };\n"
                                "void main() { gl_Position = mMatrices[0] * vec4(aPosition, 1.0); }\n";
const char* const kFragmentBody = "layout(location = 0) out vec4 oColor;\n"
                                  "void main() { oColor = vModifierColor; }\n";

class Target : public ks::gfx::TextureCore {
public:
    Target() {
        nvn::TextureBuilder b;
        b.setDefaults();
        b.setDevice(&RenderDev::getInstance().getNvnDevice());
        b.setSize2D(kSize, kSize);
        if (texture.initialize(b)) nvnTexture = &texture;
        renderTargetFormat = 0x0F;
    }
    u32 getWidth() const override { return kSize; }
    u32 getHeight() const override { return kSize; }
    void activate() override {}
    void applyViewport() override {}
    void applyScissor() override {}
    bool isTexture() const override { return false; }
    void bindAsRenderTarget(u32 index, ks::gfx::Surface*) override {
        RenderDev::getInstance().setPendingColorTarget(index, nvnTexture);
        RenderDev::getInstance().markRenderTargetsDirty();
    }
    nvn::Texture texture;
};

struct Scene {
    ks::memory::MemoryPool* graphics = nullptr;
    nvn::Program vertex, fragment;
    ks::gfx::VertexLayout layout;
    ks::gfx::GeometryCore geometry;
    Target* target = nullptr;
    f32 matrices[kDraws][16];
    bool ok = false;

    Scene() {
        graphics = kivo::bench::BringUpBenchDevice();
        if (graphics == nullptr) return;
        RenderDev& d = RenderDev::getInstance();
        const std::string head = std::string("#version 450\n") + ks::gfx::kRenderStateBlockGlsl;
        const std::string vs = head + kVertexBody, fs = head + kFragmentBody;
        const nvn::ShaderData vd{nvn::ShaderStage::Vertex, vs.c_str()};
        const nvn::ShaderData fd{nvn::ShaderStage::Fragment, fs.c_str()};
        vertex.initialize(&d.getNvnDevice());
        fragment.initialize(&d.getNvnDevice());
        if (!vertex.setShaders(1, &vd) || !fragment.setShaders(1, &fd)) return;

        const f32 tri[9] = {-0.05f, -0.05f, 0, 0.05f, -0.05f, 0, 0, 0.05f, 0};
        const u32 at = d.allocatePoolMemory(RenderDev::PoolGeneral, sizeof tri, 256);
        std::memcpy(d.getPoolCpuAddress(RenderDev::PoolGeneral, at), tri, sizeof tri);
        d.flushPoolMemory(RenderDev::PoolGeneral, at, sizeof tri);
        layout.append(0, 3, 12, 0);
        geometry.ready = 1;
        geometry.layout = &layout;
        geometry.vertexCount = 3;
        geometry.stride = geometry.streamStride = 12;
        geometry.streamStateId = 1;
        geometry.nvnPrimitive = static_cast<u32>(nvn::DrawPrimitive::Triangles);
        geometry.vertexAddress = d.getPoolGpuAddress(RenderDev::PoolGeneral, at);
        geometry.vertexBytes = sizeof tri;
        for (int i = 0; i < kDraws; ++i) {
            f32* m = matrices[i];
            std::memset(m, 0, 64);
            m[0] = m[5] = m[10] = m[15] = 1.0f;
            m[12] = static_cast<f32>(i % 100) / 50.0f - 1.0f; // row 3: translation
            m[13] = static_cast<f32>(i / 100) / 50.0f - 1.0f;
        }
        target = new Target();
        ok = target->isValid();
    }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

void BM_FrameThroughDevice(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no render device");
        return;
    }
    RenderDev& d = RenderDev::getInstance();
    ks::gfx::RenderTargetGroup group;
    group.push(s.target);
    const f32 black[4] = {0, 0, 0, 1};
    for (auto _ : state) {
        d.beginFrame();
        d.setRenderTargetGroup(group);
        d.setViewport(0, 0, kSize, kSize);
        d.setScissor(0, 0, kSize, kSize);
        d.clearColor(0, black);
        d.setPrograms(&s.vertex, &s.fragment, nullptr);
        for (int i = 0; i < kDraws; ++i) {
            d.setMatrix(0, s.matrices[i]);
            d.drawGeometry(s.geometry, 0);
        }
        d.endCommandRecording();
        d.present();
        d.measureGpuTime();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The same frame straight to GL: one program pipeline, a uniform block updated per draw.
void BM_FrameStraightToGl(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no render device");
        return;
    }
    GLuint fbo = 0, vao = 0, pipeline = 0, ubo = 0, vbo = 0;
    gl.CreateFramebuffers(1, &fbo);
    gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, s.target->texture.glName(), 0);
    gl.CreateVertexArrays(1, &vao);
    gl.CreateProgramPipelines(1, &pipeline);
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, s.vertex.glName());
    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, s.fragment.glName());
    const RenderDev& d = RenderDev::getInstance();
    gl.CreateBuffers(1, &ubo);
    gl.NamedBufferStorage(ubo, sizeof(ks::gfx::RenderStateValues), &d.getStateBlock().v, GL_DYNAMIC_STORAGE_BIT);
    const f32 tri[9] = {-0.05f, -0.05f, 0, 0.05f, -0.05f, 0, 0, 0.05f, 0};
    gl.CreateBuffers(1, &vbo);
    gl.NamedBufferStorage(vbo, sizeof tri, tri, 0);
    gl.EnableVertexArrayAttrib(vao, 0);
    gl.VertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    gl.VertexArrayAttribBinding(vao, 0, 0);
    gl.VertexArrayVertexBuffer(vao, 0, vbo, 0, 12);
    const f32 black[4] = {0, 0, 0, 1};
    for (auto _ : state) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl.ViewportIndexedf(0, 0, 0, kSize, kSize);
        gl.ClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
        gl.BindProgramPipeline(pipeline);
        gl.BindVertexArray(vao);
        gl.BindBufferRange(GL_UNIFORM_BUFFER, ks::gfx::kRenderStateBlockBinding, ubo, 0,
                           sizeof(ks::gfx::RenderStateValues));
        for (int i = 0; i < kDraws; ++i) {
            gl.NamedBufferSubData(ubo, 0, 64, s.matrices[i]);
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
        }
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteBuffers(1, &ubo);
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteFramebuffers(1, &fbo);
}

BENCHMARK(BM_FrameThroughDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStraightToGl)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
