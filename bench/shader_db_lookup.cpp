// 100,000 shader look-ups by id, whose variant keys carry bits the archive does not know, in the
// shader database (128 variants of a kind-0 group under mask 0x4008EB, 174 custom shaders)
// against std::unordered_map<u32, Shader*> of the same shaders, which needs the key masked by
// its caller first.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 kMask = 0x4008EB;
constexpr u32 kCustom = 174;
constexpr u32 kLookUps = 100000;

struct Fixture {
    Fixture() : pool(16u << 20, "shader-db-bench"), shaders(new ks::gfx::Shader[128 + kCustom]) {
        db.initialize(pool.get(), 9);
        db.setVariantMask(0, 0, kMask);
        u32 n = 0;
        // Every subset of the mask.
        for (u32 key = kMask;; key = (key - 1) & kMask) {
            const ks::gfx::ShaderId id = db.registerShader(0, 0, key, &shaders[n], &shaders[n]);
            map.emplace(id, &shaders[n++]);
            if (key == 0) break;
        }
        for (u32 i = 0; i < kCustom; ++i, ++n)
            map.emplace(db.registerShader(8, 2, 0xFFFFFFFFu, &shaders[n], &shaders[n]), &shaders[n]);
        std::mt19937 random(7);
        for (u32 i = 0; i < kLookUps; ++i) {
            const u32 key = random() & 0xFFFFFF;
            ids.push_back(i % 4 == 3 ? ks::gfx::makeShaderId(8, 2, key % kCustom) : ks::gfx::makeShaderId(0, 0, key));
        }
    }
    static Fixture& get() {
        static Fixture f;
        return f;
    }
    kivo::test::RegisteredPool pool;
    std::unique_ptr<ks::gfx::Shader[]> shaders;
    ks::gfx::ShaderDb db;
    std::unordered_map<u32, ks::gfx::Shader*> map;
    std::vector<ks::gfx::ShaderId> ids;
};

void BM_DatabaseGetShader(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        for (ks::gfx::ShaderId id : f.ids)
            benchmark::DoNotOptimize(f.db.getShader(id));
    state.SetItemsProcessed(state.iterations() * kLookUps);
}

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        for (ks::gfx::ShaderId id : f.ids) {
            const u32 mask = (id >> 28) == 0 ? kMask : 0xFFFFFFu;
            auto it = f.map.find((id & 0xFF000000u) | (id & mask));
            benchmark::DoNotOptimize(it != f.map.end() ? it->second : nullptr);
        }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}

BENCHMARK(BM_DatabaseGetShader);
BENCHMARK(BM_UnorderedMapFind);

} // namespace

BENCHMARK_MAIN();
