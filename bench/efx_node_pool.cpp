// 8,192 effect node takes and give-backs a round from two threads, through the effect
// runtime's node pool under its spin lock, against a std::mutex-guarded std::vector free list
// of the same nodes.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "ks/efx/Base.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Sys.h"
#include "support/RegisteredPool.h"

namespace {

constexpr int NodesPerRound = 8192;
constexpr int PerThread = NodesPerRound / 2;

struct Shared {
    kivo::test::RegisteredPool pool{16u << 20, "efx-bench", ks::memory::PoolAttrRegistered};
    ks::efx::Sys sys;
    std::mutex mutex;
    std::vector<ks::efx::Base*> freeList;

    Shared() {
        sys.initialize(ks::efx::SysInitParam{8, 8, NodesPerRound}, pool.get());
        std::vector<ks::efx::Base*> all;
        for (int i = 0; i < NodesPerRound; ++i)
            all.push_back(ks::efx::allocateNode(ks::efx::KindParticle));
        for (ks::efx::Base* n : all)
            ks::efx::releaseNode(n);
        freeList = all;
    }
};

Shared& shared() {
    static Shared* s = new Shared();
    return *s;
}

void BM_EffectNodePool(benchmark::State& state) {
    shared();
    std::vector<ks::efx::Base*> held(PerThread);
    for (auto _ : state) {
        for (int i = 0; i < PerThread; ++i)
            held[i] = ks::efx::allocateNode(ks::efx::KindParticle);
        for (int i = 0; i < PerThread; ++i)
            ks::efx::releaseNode(held[i]);
        benchmark::DoNotOptimize(held.data());
    }
    state.SetItemsProcessed(state.iterations() * PerThread * 2);
}
BENCHMARK(BM_EffectNodePool)->Threads(2)->UseRealTime();

void BM_MutexVectorFreeList(benchmark::State& state) {
    Shared& s = shared();
    std::vector<ks::efx::Base*> held(PerThread);
    for (auto _ : state) {
        for (int i = 0; i < PerThread; ++i) {
            std::lock_guard<std::mutex> lock(s.mutex);
            held[i] = s.freeList.back();
            s.freeList.pop_back();
        }
        for (int i = 0; i < PerThread; ++i) {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.freeList.push_back(held[i]);
        }
        benchmark::DoNotOptimize(held.data());
    }
    state.SetItemsProcessed(state.iterations() * PerThread * 2);
}
BENCHMARK(BM_MutexVectorFreeList)->Threads(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
