// The layout's drawing paths: nine-slice vertex generation for 1,000 panes against writing the
// same 36 vertices a pane by hand, and the update and draw walks over a 500-pane layout against
// a flat loop that only composes the same matrices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ks/gfx/Gfx.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/MemoryPool.h"
#include "writers/LayoutWriter.h"

namespace {

using ks::lyt::LytNineSliceSprite;
using ks::lyt::LytVertex;

constexpr u32 kSprites = 1000;
constexpr u32 kPanes = 500;

std::vector<LytNineSliceSprite> Sprites() {
    std::vector<LytNineSliceSprite> s(kSprites);
    for (u32 i = 0; i < kSprites; ++i) {
        s[i].size[0] = 100.0f + static_cast<f32>(i % 7);
        s[i].size[1] = 40.0f + static_cast<f32>(i % 5);
        // A 32-texel frame cut at a quarter and three quarters: corners of 8.
        s[i].textureSize[0] = s[i].textureSize[1] = 32.0f;
        const f32 cuts[4] = {0.0f, 0.25f, 0.75f, 1.0f};
        for (u32 k = 0; k < 9; ++k) {
            const f32 r[4] = {cuts[k % 3], cuts[k / 3], cuts[k % 3 + 1], cuts[k / 3 + 1]};
            std::memcpy(s[i].sliceUvRects[k], r, sizeof r);
        }
        s[i].pivot[0] = s[i].size[0] * 0.5f;
        s[i].pivot[1] = s[i].size[1] * 0.5f;
    }
    return s;
}

void NineSliceGeometry(benchmark::State& state) {
    std::vector<LytNineSliceSprite> sprites = Sprites();
    std::vector<LytVertex> vertices(36u * kSprites);
    std::vector<u16> indices(54u * kSprites);
    for (auto _ : state) {
        ks::lyt::LytGeometryBlock block{vertices.data(), 0, indices.data(), 0};
        for (LytNineSliceSprite& s : sprites)
            ks::lyt::appendNineSliceGeometry(s, block);
        benchmark::DoNotOptimize(block.vertexCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(NineSliceGeometry);

// The same rectangles, texture coordinates and white corners written straight out, without the
// drawables' flags, corner colours, rotation or corner positions.
void NineSliceByHand(benchmark::State& state) {
    std::vector<LytNineSliceSprite> sprites = Sprites();
    std::vector<LytVertex> vertices(36u * kSprites);
    std::vector<u16> indices(54u * kSprites);
    for (auto _ : state) {
        LytVertex* v = vertices.data();
        u16* idx = indices.data();
        u32 k = 0;
        for (const LytNineSliceSprite& s : sprites) {
            const f32 xs[4] = {0.0f, 8.0f, s.size[0] - 8.0f, s.size[0]};
            const f32 ys[4] = {0.0f, 8.0f, s.size[1] - 8.0f, s.size[1]};
            for (u32 slice = 0; slice < 9; ++slice) {
                const u32 c = slice % 3, r = slice / 3;
                const f32* uv = s.sliceUvRects[slice];
                const f32 x0 = xs[c], x1 = xs[c + 1], y0 = ys[r], y1 = ys[r + 1];
                const f32 q[4][4] = {
                    {x0, y1, uv[0], uv[3]}, {x0, y0, uv[0], uv[1]}, {x1, y1, uv[2], uv[3]}, {x1, y0, uv[2], uv[1]}};
                for (u32 i = 0; i < 4; ++i) {
                    v->position[0] = q[i][0] - s.pivot[0];
                    v->position[1] = q[i][1] - s.pivot[1];
                    v->position[2] = 0.0f;
                    v->color = 0xFFFFFFFFu;
                    v->texCoord[0] = q[i][2];
                    v->texCoord[1] = q[i][3];
                    v->localPosition[0] = q[i][0];
                    v->localPosition[1] = q[i][1];
                    ++v;
                }
                ks::lyt::writeQuadIndices(idx, k);
                idx += 6;
                k += 4;
            }
        }
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(NineSliceByHand);

// A layout of 500 image panes: 20 groups of 24 images under the root (and the groups).
std::string WalkLayout() {
    std::string text = "teximage white 1 1 1 1 1 1\ntexture 0 white\nroot 1 r size 1920 1080\n";
    u32 id = 2;
    for (u32 g = 0; g < 20; ++g) {
        text += "  group " + std::to_string(id++) + " g" + std::to_string(g) + " pos " + std::to_string(g * 90) +
                " 10 scale 1.5 1.5 size 80 1000\n";
        for (u32 i = 0; i < 24; ++i)
            text += "    image " + std::to_string(id++) + " i" + std::to_string(g * 24 + i) + " pos 4 " +
                    std::to_string(i * 40) + " size 32 32 texture 0 0\n";
    }
    return text;
}

struct WalkFixture {
    WalkFixture() : pool(ks::memory::createMemoryPool(desc())) {
        graphics = kivo::bench::BringUpBenchDevice();
        if (graphics != nullptr) {
            ks::gfx::GfxInitParam p;
            p.frameMemorySize = 8u << 20;
            p.primitiveMemorySize = 4u << 20;
            gfx = ::new (graphics->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(graphics, nullptr, p);
        }
        sys.setup(4, 4096, pool);
        sys.factory.initialize(pool, 1024, 0);
        kivo::tools::LayoutDesc d;
        std::string error;
        kivo::tools::parseLayoutText(WalkLayout(), d, error);
        archive = kivo::tools::buildLayoutArchive("walk.lyt", d);
        ks::lyt::InstanceDesc id;
        id.data = archive.data();
        id.size = archive.size();
        instance = ks::lyt::Instance::create(id, -1);
    }
    ~WalkFixture() {
        delete instance;
        if (gfx != nullptr) gfx->finalize();
    }
    static ks::memory::MemoryPoolDesc desc() {
        static std::vector<u8> memory(64u << 20);
        ks::memory::MemoryPoolDesc d;
        d.memory = memory.data();
        d.size = memory.size();
        d.name = "layout";
        return d;
    }
    ks::memory::MemoryPool* pool;
    ks::memory::MemoryPool* graphics = nullptr;
    ks::gfx::Gfx* gfx = nullptr;
    ks::lyt::Sys sys;
    kivo::tools::Bytes archive;
    ks::lyt::Instance* instance = nullptr;
};

// Kept to the end of the process: the device and its pools outlive every benchmark.
WalkFixture& Walk() {
    static WalkFixture* f = new WalkFixture;
    return *f;
}

void LayoutUpdateAndDraw(benchmark::State& state) {
    WalkFixture& f = Walk();
    if (f.instance == nullptr || f.instance->getRootPane() == nullptr || f.gfx == nullptr) {
        state.SkipWithError("no layout or no graphics system");
        return;
    }
    ks::lyt::RootPane* root = f.instance->getRootPane();
    ks::lyt::DrawContext ctx;
    ctx.screen = -1; // built and counted, filed nowhere
    for (auto _ : state) {
        state.PauseTiming();
        f.gfx->beginFrame();
        state.ResumeTiming();
        f.instance->update(1.0f);
        root->draw(ctx);
    }
    benchmark::DoNotOptimize(ctx.batchCount);
    state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(LayoutUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// Only the matrices: each pane's scale, rotation and translation composed with its parent's.
void FlatMatrixCompose(benchmark::State& state) {
    struct Node {
        f32 position[2];
        f32 scale[2];
        f32 rotation;
        i32 parent;
        f32 world[16];
    };
    std::vector<Node> nodes;
    nodes.push_back({{0, 0}, {1, 1}, 0, -1, {}});
    for (u32 g = 0; g < 20; ++g) {
        nodes.push_back({{g * 90.0f, 10.0f}, {1.5f, 1.5f}, 0, 0, {}});
        const i32 parent = static_cast<i32>(nodes.size() - 1);
        for (u32 i = 0; i < 24; ++i)
            nodes.push_back({{4.0f, i * 40.0f}, {1, 1}, 0, parent, {}});
    }
    for (auto _ : state) {
        for (Node& n : nodes) {
            const f32 c = std::cos(n.rotation * 0.017453294f), s = std::sin(n.rotation * 0.017453294f);
            const f32 local[16] = {
                n.scale[0] * c, n.scale[0] * s, 0, 0, -n.scale[1] * s, n.scale[1] * c, 0, 0, 0, 0, 1, 0,
                n.position[0],  n.position[1],  0, 1};
            if (n.parent < 0) {
                std::memcpy(n.world, local, sizeof local);
                continue;
            }
            const f32* p = nodes[static_cast<u32>(n.parent)].world;
            for (u32 r = 0; r < 4; ++r)
                for (u32 col = 0; col < 4; ++col)
                    n.world[4 * r + col] = local[4 * r] * p[col] + local[4 * r + 1] * p[4 + col] +
                                           local[4 * r + 2] * p[8 + col] + local[4 * r + 3] * p[12 + col];
        }
        benchmark::DoNotOptimize(nodes.back().world[12]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(FlatMatrixCompose)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
