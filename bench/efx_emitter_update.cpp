// One effect update of 8,192 particles over 64 emitters: as 64 jobs on the two "efx process"
// workers of the effect module's job processor, against the same emitters updated inline on
// one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EfxBenchRecord.h"
#include "ks/efx/Base.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/fw/EffectModule.h"
#include "ks/thread/JobProcessor.h"
#include "ks/thread/Runnable.h"
#include "support/RegisteredPool.h"

namespace {

constexpr int Emitters = 64;
constexpr int ParticlesEach = 128;

using kivo::bench::putF;
using kivo::bench::putU;

// An infinite emitter that throws its 128 particles (infinite too) in one frame over a sphere
// and then pauses for good.
std::vector<u64> record(u32 seed) {
    std::vector<u64> w = kivo::bench::emptyEmitterRecord();
    putU(w, ks::efx::EmitterSeedOffset, seed);
    for (u32 i = 0; i < 3; ++i) {
        putF(w, 744 + 4 * i, 1.0f);
        putF(w, 1064 + 144 + 24 * i, 1.0f);
        putF(w, 7912 + 392 + 4 * i, 1.0f);
    }
    putF(w, 800, 1.0f);
    putU(w, 1064 + 272, 7);
    putF(w, 656, static_cast<f32>(ParticlesEach)); // count
    putF(w, 680, 1e9f);                              // interval
    putU(w, 808, 2);                                 // sphere
    putF(w, 816, 5.0f);
    putF(w, 836, 360.0f);
    putF(w, 844, 180.0f);
    putF(w, 7912 + 344, 30.0f); // speed
    putF(w, 7912 + 348, 10.0f);
    return w;
}

class EmitterJob : public ks::thread::Runnable {
public:
    void run() override { emitter->update(*context); }
    ks::efx::Emitter* emitter = nullptr;
    const ks::efx::UpdateContext* context = nullptr;
};

struct Scene {
    kivo::test::RegisteredPool pool{64u << 20, "efx-bench", ks::memory::PoolAttrRegistered};
    ks::efx::Sys sys;
    ks::efx::Root root;
    u32 seed = 1;
    ks::efx::ParentTransform parent;
    ks::efx::UpdateContext update;
    std::vector<std::vector<u64>> records;
    std::unique_ptr<ks::efx::Emitter[]> emitters{new ks::efx::Emitter[Emitters]};
    EmitterJob jobs[Emitters];
    ks::thread::JobProcessor processor;

    Scene() {
        sys.initialize(ks::efx::SysInitParam{8, Emitters, Emitters * ParticlesEach}, pool.get());
        using M = ks::fw::EffectModule;
        processor.initialize(pool.get(), "efx process", M::JobCapacity, M::WorkerCount, M::WorkerPriority,
                             M::WorkerCoreMask, M::WorkerStackSize);
        const ks::efx::NodeContext context = kivo::bench::bindEffectRoot(root, seed, parent, update);
        for (int i = 0; i < Emitters; ++i) {
            records.push_back(record(1000u + static_cast<u32>(i)));
            auto* rec = reinterpret_cast<const ks::efx::NodeRecord*>(records.back().data());
            emitters[i].attach(context, rec, nullptr);
            emitters[i].start(context, 1);
            emitters[i].update(update); // the particles are thrown
            jobs[i].emitter = &emitters[i];
            jobs[i].context = &update;
        }
    }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

void BM_EffectUpdateOnTheEfxWorkers(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (EmitterJob& j : s.jobs)
            if (!s.processor.submit(&j)) j.run();
        s.processor.waitIdle();
        s.processor.dispatch();
    }
    state.SetItemsProcessed(state.iterations() * Emitters * ParticlesEach);
}
BENCHMARK(BM_EffectUpdateOnTheEfxWorkers)->UseRealTime();

void BM_EffectUpdateInline(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        for (EmitterJob& j : s.jobs)
            j.run();
    state.SetItemsProcessed(state.iterations() * Emitters * ParticlesEach);
}
BENCHMARK(BM_EffectUpdateInline)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
