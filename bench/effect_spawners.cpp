// One effect update of 64 spawners holding 4,096 live elements in all (64 each, type 0, with
// inertia, gravity and damping tracks), against the same elements advanced in a plain loop that
// only integrates position and age.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/memory/MemoryArea.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffSpawner.h"
#include "writers/EffectFileWriter.h"

namespace {

constexpr int Spawners = 64;
constexpr int PerSpawner = 64;

struct Effect {
    QsEffInstance* instance = nullptr;

    Effect() {
        SetupMemoryAreas();
        QsEffInitTables();
        const std::string text = "spawner 1 3\nu16 pool " + std::to_string(PerSpawner) +
                                 "\ntrack count int base=0:" + std::to_string(PerSpawner) +
                                 "\ntrack interval int base=0:100000\ntrack radius base=0:2\n"
                                 "track angleranges base=0:3\ntrack 0x510 base=0:3\ntrack speed base=0:0.1\n"
                                 "track inertia base=0:1\nelement 1 0\ntrack inertia base=0:10\n"
                                 "track gravity base=0:0.1\ntrack damping base=0:0.5\n";
        kivo::tools::Bytes bytes;
        std::string error;
        if (!kivo::tools::buildEffectFile(text, &bytes, &error)) std::abort();
        QsEffFile* f = QsEffNewFile(1);
        u8* buffer = static_cast<u8*>(QsMalloc(bytes.size(), QsAreaEffMgc));
        std::memcpy(buffer, bytes.data(), bytes.size());
        f->flags |= QsEffFileInPlace;
        f->buffer = buffer;
        f->bufferSize = bytes.size();
        QsEffLoadFile(buffer, bytes.size());
        instance = QsEffNewInstance(f, 2, 0);
        QsEffMakeCurrent(instance);
        QsEffResetSpawnerList();
        for (u8& t : instance->drawParams.tint)
            t = 128;
        for (int k = 0; k < Spawners; ++k)
            (void)QsEffSpawn(1, 1, 0, k, 0, nullptr, 0, 0, 0.0f);
    }
};

Effect& TheEffect() {
    static Effect e;
    return e;
}

void BM_QsEffSpawnerUpdate(benchmark::State& state) {
    Effect& e = TheEffect();
    u32 live = 0;
    for (QsEffSpawner* s = e.instance->spawnerList.first; s != nullptr; s = s->next)
        live += s->liveCount;
    if (live != Spawners * PerSpawner) state.SkipWithError("the elements did not all start");
    for (auto _ : state) {
        QsEffMakeCurrent(e.instance);
        benchmark::DoNotOptimize(QsEffStepInstance(1.0f));
    }
    state.SetItemsProcessed(state.iterations() * live);
}
BENCHMARK(BM_QsEffSpawnerUpdate);

struct Plain {
    f32 position[4];
    f32 velocity[4];
    f32 age;
};

void BM_PlainIntegration(benchmark::State& state) {
    std::vector<Plain> elements(Spawners * PerSpawner);
    for (std::size_t k = 0; k < elements.size(); ++k)
        elements[k] = {{0, 0, 0, 1}, {0.01f * static_cast<f32>(k % 7), 0.02f, 0.0f, 1}, 0};
    for (auto _ : state) {
        for (Plain& p : elements) {
            p.age += 1.0f;
            for (int c = 0; c < 3; ++c)
                p.position[c] += p.velocity[c];
        }
        benchmark::DoNotOptimize(elements.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(elements.size()));
}
BENCHMARK(BM_PlainIntegration);

} // namespace

BENCHMARK_MAIN();
