// One frame of 100 000 keyframed tracks (eight linear keys each, no random range) through the
// effect library's evaluator, against the same keys in std::vectors looked up with
// std::lower_bound and the same interpolation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qs/QsEffTrack.h"

namespace {

constexpr int TrackCount = 100000;
constexpr int KeyCount = 8;

struct Key {
    i32 frame;
    f32 value;
};

struct Data {
    std::vector<u8> keyBytes;
    std::vector<QsEffTrack> tracks;
    std::vector<std::vector<Key>> vectors;

    Data() {
        keyBytes.resize(static_cast<std::size_t>(TrackCount) * KeyCount * 8);
        tracks.resize(TrackCount);
        vectors.resize(TrackCount);
        u32 x = 12345;
        for (int t = 0; t < TrackCount; ++t) {
            u8* keys = keyBytes.data() + static_cast<std::size_t>(t) * KeyCount * 8;
            i32 frame = static_cast<i32>(x % 7);
            for (int k = 0; k < KeyCount; ++k) {
                x = x * 1103515245u + 12345u;
                const f32 v = static_cast<f32>(x >> 8) / 65536.0f;
                std::memcpy(keys + 8 * k, &frame, 4);
                std::memcpy(keys + 8 * k + 4, &v, 4);
                vectors[t].push_back({frame, v});
                frame += 3 + static_cast<i32>(x % 9);
            }
            QsEffTrack& tr = tracks[t];
            std::memset(&tr, 0, sizeof tr);
            tr.base = keys;
            tr.baseCount = KeyCount;
        }
    }
};

const Data& Tracks() {
    static const Data data;
    return data;
}

void BM_QsEffEvalTrack(benchmark::State& state) {
    const Data& d = Tracks();
    i32 frame = 0;
    for (auto _ : state) {
        f32 sum = 0;
        for (const QsEffTrack& t : d.tracks)
            sum += QsEffEvalTrack(t, frame);
        benchmark::DoNotOptimize(sum);
        frame = (frame + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations() * TrackCount);
}
BENCHMARK(BM_QsEffEvalTrack)->Unit(benchmark::kMillisecond);

f32 LowerBoundEval(const std::vector<Key>& keys, i32 frame) {
    if (keys.empty()) return 0;
    if (frame <= keys.front().frame) return keys.front().value;
    auto it = std::lower_bound(keys.begin(), keys.end(), frame, [](const Key& k, i32 f) { return k.frame < f; });
    if (it == keys.end()) return keys.back().value;
    if (it->frame == frame) return it->value;
    const Key& a = *(it - 1);
    return a.value + (it->value - a.value) * static_cast<f32>(frame - a.frame) / static_cast<f32>(it->frame - a.frame);
}

void BM_VectorLowerBound(benchmark::State& state) {
    const Data& d = Tracks();
    i32 frame = 0;
    for (auto _ : state) {
        f32 sum = 0;
        for (const std::vector<Key>& k : d.vectors)
            sum += LowerBoundEval(k, frame);
        benchmark::DoNotOptimize(sum);
        frame = (frame + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations() * TrackCount);
}
BENCHMARK(BM_VectorLowerBound)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
