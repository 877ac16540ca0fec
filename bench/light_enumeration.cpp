// The lights of 1,000 object spheres out of 64 local point lights: the light space's enumeration
// (sphere test, importance sort of the taken lights, cut to 4) against weighing every light for
// each object and sorting them all with std::sort before the cut.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "ks/fnd/Allocator.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSpace.h"

namespace {

using namespace ks::gfx;

constexpr u32 Lights = 64;
constexpr u32 Objects = 1000;
constexpr u32 MaxLights = 4;

// Frame memory: a block handed out front to back, emptied once per pass.
struct BumpAllocator : ks::fnd::IAllocator {
    std::vector<u8> block = std::vector<u8>(1u << 20);
    u64 used = 0;
    void* allocate(u64 size, u32 alignment) override {
        const u64 a = alignment > 0 ? alignment : 8;
        const u64 start = (used + a - 1) / a * a;
        if (start + size > block.size()) return nullptr;
        used = start + size;
        return block.data() + start;
    }
    void free(void*) override {}
};

struct Fixture {
    Fixture() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<f32> place(-50.0f, 50.0f), reach(4.0f, 16.0f), size(0.5f, 3.0f);
        for (u32 i = 0; i < Lights; ++i) {
            lights.push_back(std::make_unique<Light>(Light::Point));
            Light& l = *lights.back();
            for (f32& c : l.position) c = place(rng);
            l.setAttenuation(0.0f, reach(rng), 1.0f);
            pointers.push_back(&l);
            space.addLight(i, Light::Point);
        }
        for (u32 i = 0; i < Objects; ++i) spheres.push_back({place(rng), place(rng), place(rng), size(rng)});
        pool = {pointers.data(), Lights};
        setLightPool(&pool);
        ctx.frameAllocator = &frame;
        space.update(ctx);
    }
    ~Fixture() { setLightPool(nullptr); }

    std::vector<std::unique_ptr<Light>> lights;
    std::vector<Light*> pointers;
    std::vector<std::array<f32, 4>> spheres;
    LightPool pool;
    LightSpace space;
    BumpAllocator frame;
    DrawContext ctx;
};

void BM_EnumerateLights(benchmark::State& state) {
    Fixture f;
    const u64 base = f.frame.used;
    LightEnumerationDesc desc;
    desc.flags = LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SphereTest |
                 LightEnumerationDesc::SortByImportance;
    desc.maxLocalLights = MaxLights;
    for (auto _ : state) {
        u32 taken = 0;
        for (const auto& s : f.spheres) {
            f.frame.used = base;
            std::copy(s.begin(), s.end(), desc.sphere);
            LightContainerSet out;
            taken += f.space.enumerateLights(out, desc, &f.frame);
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_EnumerateLights)->Unit(benchmark::kMicrosecond);

void BM_SortEveryLight(benchmark::State& state) {
    Fixture f;
    struct Weighed {
        f32 importance;
        u32 id;
    };
    std::vector<Weighed> all(Lights);
    for (auto _ : state) {
        u32 taken = 0;
        for (const auto& s : f.spheres) {
            for (u32 i = 0; i < Lights; ++i) all[i] = {lightImportance(*f.lights[i], s.data()), i};
            std::sort(all.begin(), all.end(), [](const Weighed& a, const Weighed& b) { return a.importance > b.importance; });
            for (u32 i = 0; i < MaxLights; ++i) taken += all[i].importance > 0.0f ? 1u : 0u;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_SortEveryLight)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
