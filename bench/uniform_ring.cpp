// Uniform data of 10,000 draws (an 80-byte block each: a matrix and a colour): written by the
// stage's symbols, copied into the device's per-frame constant ring and bound by the recorded
// stream at submit, against glNamedBufferSubData and a bind per draw straight to the driver.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchDevice.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderProgramFile.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/GlContext.h"
#include "writers/ShpWriter.h"

namespace {

using ks::gfx::RenderDev;
using nvn::detail::gl;

constexpr int kDraws = 10000;
constexpr u32 kBlockSize = 80;

struct Setup {
    ks::memory::MemoryPool* graphics = nullptr;
    kivo::tools::Bytes programBytes;
    ks::gfx::ShaderProgramFile file;
    ks::gfx::Shader shader;
    f32 values[kDraws][20];
    bool ok = false;

    Setup() {
        graphics = kivo::bench::BringUpBenchDevice();
        if (graphics == nullptr) return;
        kivo::tools::ShpProgram p;
        p.source = "unused";
        kivo::tools::ShpBlock b;
        b.name = "cbDraw";
        b.size = kBlockSize;
        b.bindings[0] = 0;
        b.stageWords[0] = 0x80;
        p.blocks.push_back(b);
        kivo::tools::ShpUniform m;
        m.name = "mWorld";
        m.blockIndex = 0;
        m.offset = 0;
        m.type = 50;
        p.uniforms.push_back(m);
        kivo::tools::ShpUniform c = m;
        c.name = "vTint";
        c.offset = 64;
        c.type = 39;
        p.uniforms.push_back(c);
        programBytes = kivo::tools::shpProgram(p);
        if (!file.parse(programBytes.data(), programBytes.size(), nullptr) || !shader.create(file, graphics)) return;
        for (int i = 0; i < kDraws; ++i)
            for (int k = 0; k < 20; ++k)
                values[i][k] = static_cast<f32>(i + k);
        ok = true;
    }
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

void BM_ConstantRing(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no render device");
        return;
    }
    RenderDev& d = RenderDev::getInstance();
    ks::gfx::ShaderSymbol* world = s.shader.findSymbol("mWorld");
    ks::gfx::ShaderSymbol* tint = s.shader.findSymbol("vTint");
    for (auto _ : state) {
        d.beginFrame();
        for (int i = 0; i < kDraws; ++i) {
            world->source = s.values[i];
            tint->source = s.values[i] + 16;
            s.shader.updateSymbols(false);
            s.shader.uploadUniformBlocks(d);
        }
        d.endCommandRecording();
        d.present();
        d.measureGpuTime();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ConstantRing)->Unit(benchmark::kMillisecond);

void BM_BufferSubDataPerDraw(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no render device");
        return;
    }
    GLuint ubo = 0;
    gl.CreateBuffers(1, &ubo);
    gl.NamedBufferStorage(ubo, kBlockSize, nullptr, GL_DYNAMIC_STORAGE_BIT);
    u8 block[kBlockSize];
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            std::memcpy(block, s.values[i], 64);
            std::memcpy(block + 64, s.values[i] + 16, 16);
            gl.NamedBufferSubData(ubo, 0, kBlockSize, block);
            gl.BindBufferRange(GL_UNIFORM_BUFFER, 0, ubo, 0, kBlockSize);
        }
        gl.Finish();
    }
    gl.DeleteBuffers(1, &ubo);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_BufferSubDataPerDraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
