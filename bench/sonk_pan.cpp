// The panning law as a voice update pays for it: a stereo source with spread (depth 0.5) moving
// round the 12-output layout, each update computing both channels' gains and writing them to
// the voice's matrix slot, against a direct equal-power pan of the same source over two outputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include "sonk/core/Memory.h"
#include "sonk/mixer/MatrixSlots.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/pan/PanGains.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

constexpr sonk::MixFormat kFormat{48000, 8, 256, 256 * 128};
constexpr f32 kStep = 0.0137f; // half-turns an update

// A stereo voice holding a matrix slot, as the mixer hands it out.
struct PannedVoice {
    PannedVoice() {
        sonk::InstallMemoryHooks(&Allocate, &Release);
        sonk::CreateMatrixTable(table, sonk::MixVoice::MaxChannels, kFormat.lanes, 1);
        sonk::MatrixSlot* slot = nullptr;
        sonk::RegisterMatrixSlot(&table, 1, &slot);
        voice.Setup(kFormat, 48000, 2, sonk::MixSampleFormat_Int16, nullptr, nullptr, 0, nullptr, 0, nullptr);
        voice.AttachSlot(slot);
    }
    ~PannedVoice() {
        voice.AttachSlot(nullptr);
        sonk::DestroyMatrixTable(table);
    }
    sonk::MatrixTable table;
    sonk::MixVoice voice;
};

void BM_PanLawStereoSpreadOn12Outputs(benchmark::State& state) {
    PannedVoice v;
    f32 angle = 0.0f;
    for (auto _ : state) {
        f32 matrix[sonk::MixVoice::MaxLanes * sonk::MixVoice::MaxChannels] = {};
        for (i32 c = 0; c < 2; ++c) {
            f32 gains[12];
            sonk::ComputePanGains(2, c, 12, gains, 0, angle, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
            for (i32 l = 0; l < 8; ++l)
                matrix[c + l * 2] = gains[l];
        }
        v.voice.SetMatrix(matrix);
        benchmark::DoNotOptimize(matrix);
        angle = angle + kStep >= 2.0f ? angle + kStep - 2.0f : angle + kStep;
    }
}
BENCHMARK(BM_PanLawStereoSpreadOn12Outputs);

void BM_EqualPowerStereoOn2Outputs(benchmark::State& state) {
    PannedVoice v;
    f32 angle = 0.0f;
    for (auto _ : state) {
        f32 matrix[sonk::MixVoice::MaxLanes * sonk::MixVoice::MaxChannels] = {};
        // -1..1 across the front from the angle; each channel offset by its spread.
        const f32 a = angle <= 1.0f ? angle : angle - 2.0f;
        for (i32 c = 0; c < 2; ++c) {
            f32 p = a + (c == 0 ? -0.25f : 0.25f);
            p = p < -1.0f ? -1.0f : (p > 1.0f ? 1.0f : p);
            const f32 phi = (p + 1.0f) * 0.25f * 3.1415927f;
            matrix[c + 0 * 2] = std::cos(phi);
            matrix[c + 1 * 2] = std::sin(phi);
        }
        v.voice.SetMatrix(matrix);
        benchmark::DoNotOptimize(matrix);
        angle = angle + kStep >= 2.0f ? angle + kStep - 2.0f : angle + kStep;
    }
}
BENCHMARK(BM_EqualPowerStereoOn2Outputs);

} // namespace

BENCHMARK_MAIN();
