// Name look-ups in a texture database of 1,000 named instances (a hit, a miss, and a name with an
// extension) against std::unordered_map<std::string, u32> over the same names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ks/gfx/TextureDb.h"
#include "ks/memory/MemoryPool.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 kNames = 1000;

struct Fixture {
    Fixture() : pool(8u << 20, "texture-db-bench") {
        ks::gfx::TextureDb::Capacities c;
        c.instances = 1024;
        db.initialize(pool.get(), c);
        for (u32 i = 0; i < kNames; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "menu/parts/icon_%04u.btx", i);
            names.emplace_back(name);
            auto* t = new ks::fnd::IntrusiveRefCounter();
            t->addReference();
            const u32 id = db.addInstance(t, name, ks::gfx::getDefaultResourceHolder());
            t->releaseReference();
            map.emplace(name, id);
        }
    }
    static Fixture& get() {
        static Fixture f;
        return f;
    }
    kivo::test::RegisteredPool pool;
    ks::gfx::TextureDb db;
    std::vector<std::string> names;
    std::unordered_map<std::string, u32> map;
};

const char* const kMiss = "menu/parts/icon_9999.btx";
const char* const kExtension = "menu/parts/icon_0500.btx";
const char* const kHit = "menu/parts/icon_0123.btx";

void BM_DatabaseHit(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db.findInstanceByName(kHit));
}
void BM_DatabaseMiss(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db.findInstanceByName(kMiss));
}
void BM_DatabaseNameWithExtension(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db.findInstanceByName(kExtension));
}
// The map is handed the same C string, so it builds its key as a caller of the database would.
void BM_MapHit(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.map.find(kHit));
}
void BM_MapMiss(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.map.find(kMiss));
}
void BM_MapNameWithExtension(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.map.find(kExtension));
}

BENCHMARK(BM_DatabaseHit);
BENCHMARK(BM_MapHit);
BENCHMARK(BM_DatabaseMiss);
BENCHMARK(BM_MapMiss);
BENCHMARK(BM_DatabaseNameWithExtension);
BENCHMARK(BM_MapNameWithExtension);

} // namespace

BENCHMARK_MAIN();
