// The glyph partition grid and the glyph cache texture's update. The shelf allocator places 2,048
// glyph rectangles (one, two or three cells wide, one or two tall) in a 64 x 64 grid, against a
// naive first-fit search over a cell map. The font texture copies 2,047 new 16 x 16 glyph
// images into a two-buffer 1024 x 1024 texture and refreshes the other buffer from its
// rectangle list, against one whole-texture upload per buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "BenchDevice.h"
#include "ks/fnd/Allocator.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/ShelfAllocator.h"

namespace {

constexpr u32 GridSide = 64;
constexpr u32 Requests = 2048;
constexpr u32 Images = 2047; // one short of the list size: the rectangles stay listed

struct Size {
    u32 c, r;
};
Size requestSize(u32 i) {
    return {1 + i % 3, 1 + (i / 7) % 2};
}

void BM_ShelfAllocate(benchmark::State& state) {
    ks::fnd::GlobalAllocator heap;
    u64 placed = 0;
    for (auto _ : state) {
        ks::util::ShelfAllocator grid({&heap, GridSide, GridSide, 0xFFFFFFFFu});
        for (u32 i = 0; i < Requests; ++i) {
            const Size s = requestSize(i);
            placed += grid.allocate(s.c, s.r) != ks::util::ShelfAllocator::NoPlace;
        }
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = f64(placed) / f64(state.iterations());
}
BENCHMARK(BM_ShelfAllocate);

// The first position, row by row, where the rectangle's cells are all free.
void BM_NaiveFirstFit(benchmark::State& state) {
    u64 placed = 0;
    for (auto _ : state) {
        std::vector<u8> used(GridSide * GridSide, 0);
        for (u32 i = 0; i < Requests; ++i) {
            const Size s = requestSize(i);
            bool done = false;
            for (u32 y = 0; !done && y + s.r <= GridSide; ++y)
                for (u32 x = 0; !done && x + s.c <= GridSide; ++x) {
                    bool free = true;
                    for (u32 dy = 0; free && dy < s.r; ++dy)
                        for (u32 dx = 0; free && dx < s.c; ++dx)
                            free = used[(y + dy) * GridSide + x + dx] == 0;
                    if (!free) continue;
                    for (u32 dy = 0; dy < s.r; ++dy)
                        std::memset(&used[(y + dy) * GridSide + x], 1, s.c);
                    done = true;
                }
            placed += done;
        }
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = f64(placed) / f64(state.iterations());
}
BENCHMARK(BM_NaiveFirstFit);

struct TextureBench {
    static TextureBench* get() {
        static TextureBench* instance = [] {
            ks::memory::MemoryPool* gfx = kivo::bench::BringUpBenchDevice();
            return gfx != nullptr ? new TextureBench(gfx) : nullptr;
        }();
        return instance;
    }
    explicit TextureBench(ks::memory::MemoryPool* pool) : pool(pool) {
        registry.initialize(pool);
        processor.initialize(pool, "TextModule Job", 128, 2, 16, 6, 0x10000);
        texture = ks::text::font::FontTexture::make(pool);
        ks::text::font::FontTextureDesc d;
        d.objectPool = pool;
        d.bufferCount = 2;
        d.registry = &registry;
        ready = texture->create(Side, Side, d);
    }
    static constexpr u32 Side = 1024;
    ks::memory::MemoryPool* pool;
    ks::gfx::TextureDb registry;
    ks::thread::JobProcessor processor;
    ks::text::font::FontTexture* texture = nullptr;
    bool ready = false;
};

class GlyphImage final : public ks::text::font::FontRenderingJob {
public:
    GlyphImage(ks::memory::MemoryPool* pool, ks::text::font::FontTexture* t, u32 i)
        : FontRenderingJob(pool, t, nullptr) {
        const ks::text::font::GlyphRect r{static_cast<u16>((i % 64) * 16), static_cast<u16>((i / 64) * 16), 16, 16};
        u8* p = allocatePixels(256);
        if (p != nullptr) std::memset(p, int(i), 256);
        images[ks::text::font::FontTextureFace] = {0, p, r};
    }
    void render(u8*, u32) override {}
};

void BM_FontTextureUpdate(benchmark::State& state) {
    TextureBench* b = TextureBench::get();
    if (b == nullptr || !b->ready) {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < Images; ++i) {
            auto* job = new (b->pool, 16u) GlyphImage(b->pool, b->texture, i);
            job->handOver();
        }
        state.ResumeTiming();
        // The frame that copies the images in, then the frame that refreshes the other buffer.
        b->texture->update(b->processor);
        b->texture->update(b->processor);
    }
}
BENCHMARK(BM_FontTextureUpdate)->Unit(benchmark::kMillisecond);

void BM_WholeTextureUploads(benchmark::State& state) {
    TextureBench* b = TextureBench::get();
    if (b == nullptr || !b->ready) {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    std::vector<u8> image(u64(TextureBench::Side) * TextureBench::Side, 7);
    for (auto _ : state)
        for (u32 buffer = 0; buffer < 2; ++buffer) {
            auto* t = b->texture->getCurrentTexture(ks::text::font::FontTextureFace);
            u8* storage = t->prepareStorage().data;
            std::memcpy(storage, image.data(), image.size());
            t->createNvnTexture();
        }
}
BENCHMARK(BM_WholeTextureUploads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
