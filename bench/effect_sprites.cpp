// One frame of 2,000 sprite pictures recorded through the effect library's sprite-frame draw
// (an order-table entry each: the entry's depth command, the render-state call, the placement
// matrix, the quad's sampler, texture, uniform, vertices and draw, the restore call), against the
// same quads recorded directly into one command list with SetVertexData and Draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "QsBenchFrame.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffView.h"

namespace {

constexpr int Sprites = 2000;
constexpr u64 FrameBytes = 8u << 20;

struct Frame : kivo::bench::QsBenchFrame {
    std::shared_ptr<Ov::Graphics::Texture> texture = std::make_shared<Ov::Graphics::Texture>();
    std::vector<u8> frames = std::vector<u8>(QsEffLayout::SheetFrameSize, 0);
    QsEffTexture sheetTexture;
    QsEffTexture* textures[1] = {&sheetTexture};
    QsEffSheet sheet{};
    std::vector<Mat4> placements = std::vector<Mat4>(Sprites, Mat4::Identity());

    Frame() : QsBenchFrame(Sprites, 2, FrameBytes) {
        const f32 corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c) {
            std::memcpy(&frames[16 * c], corners[c], 8);
            const f32 uv[2] = {corners[c][0] > 0 ? 1.0f : 0.0f, corners[c][1] > 0 ? 1.0f : 0.0f};
            std::memcpy(&frames[0x40 + 8 * c], uv, 8);
            frames[0x60 + c] = 0x80;
        }
        frames[0x70] = 3;
        sheetTexture.texture = texture;
        sheet.frames = frames.data();
        sheet.frameCount = 1;
        sheet.loopLength = 1;
        sheet.textureCount = 1;
        sheet.textures = textures;
        def[QsEffLayout::ElementState1FAt] = 1;
        for (int i = 0; i < Sprites; ++i)
            placements[i].at(3, 0) = static_cast<f32>(i % 50), placements[i].at(3, 2) = static_cast<f32>(i / 50);
    }
};

Frame& TheFrame() {
    static Frame f;
    return f;
}

void BM_SpriteFrames(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        f.Begin();
        QsEffSpriteRequest q{};
        for (u8& c : q.colour)
            c = 0x80;
        for (int i = 0; i < Sprites; ++i) {
            q.matrix = &f.placements[i];
            benchmark::DoNotOptimize(QsEffDrawSpriteFrame(&f.sheet, &q, 0, 0));
        }
        if (f.table->GetCount() != Sprites) state.SkipWithError("entries missing");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Sprites);
}
BENCHMARK(BM_SpriteFrames)->Unit(benchmark::kMicrosecond);

void BM_DirectQuads(benchmark::State& state) {
    Frame& f = TheFrame();
    Ov::Graphics::CommandContext list;
    struct Vertex {
        f32 u, v;
        u32 colour;
        f32 x, y, z;
    };
    for (auto _ : state) {
        f.memory->Rewind();
        list.SetAllocator(f.memory);
        for (int i = 0; i < Sprites; ++i) {
            auto* v = reinterpret_cast<Vertex*>(list.AllocateRaw(4 * sizeof(Vertex)));
            if (v == nullptr) break;
            const Mat4& m = f.placements[i];
            for (int c = 0; c < 4; ++c) {
                const f32 x = c & 1 ? 1.0f : -1.0f, y = c & 2 ? 1.0f : -1.0f;
                v[c] = {x > 0 ? 1.0f : 0.0f, y > 0 ? 1.0f : 0.0f, 0xffffffffu, x + m.at(3, 0), y, m.at(3, 2)};
            }
            list.SetVertexData(v);
            list.Draw(4, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Sprites);
}
BENCHMARK(BM_DirectQuads)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
