// The engine command queue under load: two game threads post volume commands while the update
// thread drains, against a std::mutex + std::deque queue of the same records. The producers
// stay alive across runs; each run is one burst of posts per producer, drained completely.
// Posting must allocate nothing while pre-allocated records are free; a burst above the 1024
// records overflows into heap records. The numbers show commands per second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/core/Memory.h"

namespace {

constexpr int kProducers = 2;

void* GameAlloc(std::size_t size, i32) {
    return std::malloc(size);
}
void GameFree(void* p) {
    std::free(p);
}

// Runs `post(producer)` burst times on each producer thread per run while `drainOne()` takes
// records on this thread until every post of the run was taken.
template <typename Post, typename Drain> void RunBursts(benchmark::State& state, Post post, Drain drainOne) {
    const int burst = static_cast<int>(state.range(0));
    std::atomic<int> generation{0};
    std::atomic<bool> quit{false};
    std::thread producers[kProducers];
    for (int p = 0; p < kProducers; ++p) {
        producers[p] = std::thread([&, p] {
            int seen = 0;
            for (;;) {
                int g;
                while ((g = generation.load(std::memory_order_acquire)) == seen) {
                    if (quit.load()) return;
                    std::this_thread::yield();
                }
                seen = g;
                for (int i = 0; i < burst; ++i)
                    post(p);
            }
        });
    }
    for (auto _ : state) {
        generation.fetch_add(1, std::memory_order_release);
        int drained = 0;
        while (drained < kProducers * burst) {
            if (drainOne())
                ++drained;
            else
                std::this_thread::yield();
        }
    }
    quit = true;
    for (auto& t : producers)
        t.join();
    state.SetItemsProcessed(state.iterations() * kProducers * burst);
}

void EngineQueue(benchmark::State& state) {
    sonk::InstallMemoryHooks(&GameAlloc, &GameFree);
    sonk::SetInitialized(true);
    sonk::CreateCommandQueue(1024);
    RunBursts(
        state,
        [](int p) {
            const sonk::Handle h = 2 | (static_cast<sonk::Handle>(p) << 16);
            sonk::SetVolume(&h, 0.5f, 0.0f, -1);
        },
        [] {
            sonk::CommandRecord* record = nullptr;
            if (sonk::TakeQueuedCommand(&record) != 1) return false;
            benchmark::DoNotOptimize(record->args[0]);
            sonk::RecycleCommand(record);
            return true;
        });
    sonk::ReleaseCommandQueue();
    sonk::SetInitialized(false);
    sonk::RemoveMemoryHooks();
}

// The plain alternative: a lock around a growing deque of records.
void MutexDeque(benchmark::State& state) {
    std::mutex mutex;
    std::deque<sonk::CommandRecord> queue;
    RunBursts(
        state,
        [&](int p) {
            const sonk::Handle h = 2 | (static_cast<sonk::Handle>(p) << 16);
            sonk::CommandRecord r{};
            r.command = sonk::kCmdSetVolume;
            const float volume = 0.5f, fade = 0.0f;
            const i32 curve = -1;
            std::memcpy(r.args, &h, 8);
            std::memcpy(r.args + 8, &volume, 4);
            std::memcpy(r.args + 12, &fade, 4);
            std::memcpy(r.args + 16, &curve, 4);
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(r);
        },
        [&] {
            sonk::CommandRecord r;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty()) return false;
                r = queue.front();
                queue.pop_front();
            }
            benchmark::DoNotOptimize(r.args[0]);
            return true;
        });
}

} // namespace

BENCHMARK(EngineQueue)->Arg(400)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MutexDeque)->Arg(400)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
