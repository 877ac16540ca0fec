// The mixer's frame cycle against its real-time budget, and the voice resampler against a
// plain per-sample loop doing the same interpolation and lane spread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include "sonk/core/Memory.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/mixer/Mixer.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

constexpr double kFrameBudgetSeconds = 256.0 / 48000.0;

std::vector<i16>& Source() {
    static std::vector<i16> data = [] {
        std::vector<i16> d(2 * 48000);
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = i16(12000.0 * std::sin(0.013 * double(i)));
        return d;
    }();
    return data;
}

// Keeps its voice fed: every block that is used up is queued again.
struct Looper : sonk::MixVoiceListener {
    void OnBlockDone(u64) override {
        const std::vector<i16>& d = Source();
        voice->QueueBlock(d.data(), i32(d.size() * 2), 0, 0);
    }
    void OnCue(f32, f32, f32) override {}
    sonk::MixVoice* voice = nullptr;
};

sonk::MixerParams Params() {
    sonk::MixerParams p{};
    p.sampleRate = 48000;
    p.laneCount = 8;
    p.frameLength = 256;
    p.voiceCount = 32;
    p.submixCount = 2;
    p.workerCoreMask = -1;
    p.tvVolume = p.speakerVolume = p.externalVolume = 1.0f;
    return p;
}

void BM_RenderFrame32Voices(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    if (sonk::Mixer::Start(Params()) != 0) {
        state.SkipWithError("mixer did not start");
        return;
    }
    sonk::OutputStage* root = nullptr;
    sonk::Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f);
    sonk::SubmixStage* rows[2] = {};
    const sonk::MixOutput toRoot{root, 1.0f};
    sonk::Mixer::CreateSubmixStage(&rows[0], &toRoot, 1, nullptr, 0, 0);
    const sonk::MixOutput toRow0{rows[0], 0.8f};
    sonk::Mixer::CreateSubmixStage(&rows[1], &toRow0, 1, nullptr, 0, 0);
    std::vector<Looper> loopers(32);
    const std::vector<i16>& d = Source();
    for (int i = 0; i < 32; ++i) {
        const sonk::MixOutput out{rows[i % 2], 0.5f};
        sonk::Mixer::CreateVoice(&loopers[std::size_t(i)].voice, i % 3 ? 48000 : 32000, 2, sonk::MixSampleFormat_Int16,
                                 &loopers[std::size_t(i)], &out, 1, nullptr, 0, false);
        sonk::MixVoice* v = loopers[std::size_t(i)].voice;
        f32 matrix[16] = {};
        for (int l = 0; l < 8; ++l)
            matrix[l * 2 + (l % 2)] = 0.3f;
        v->SetMatrix(matrix);
        v->SetPitch(0.8f + 0.02f * f32(i));
        v->QueueBlock(d.data(), i32(d.size() * 2), 0, 0);
        v->Play();
    }
    for (auto _ : state) {
        sonk::Mixer::RenderFrame();
        benchmark::DoNotOptimize(root->GetBuffer()[0]);
    }
    state.counters["frame_budget_ratio"] =
        benchmark::Counter(kFrameBudgetSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    sonk::Mixer::Shutdown();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_RenderFrame32Voices)->Unit(benchmark::kMicrosecond);

// 4096 output frames of a mono 16-bit source at pitch 0.73 spread over 8 lanes.
constexpr int kOutFrames = 4096;
constexpr f32 kPitch = 0.73f;

void BM_VoiceResampler(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::MixerParams p = Params();
    p.frameLength = kOutFrames;
    sonk::Mixer::Start(p);
    sonk::OutputStage* root = nullptr;
    sonk::Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f);
    Looper looper;
    const sonk::MixOutput out{root, 1.0f};
    sonk::Mixer::CreateVoice(&looper.voice, 48000, 1, sonk::MixSampleFormat_Int16, &looper, &out, 1, nullptr, 0, false);
    f32 matrix[8] = {0.7f, 0.7f, 0.2f, 0.1f, 0.3f, 0.3f, 0.1f, 0.1f};
    looper.voice->SetMatrix(matrix);
    looper.voice->SetPitch(kPitch);
    looper.voice->QueueBlock(Source().data(), i32(Source().size() * 2), 0, 0);
    looper.voice->Play();
    looper.voice->SyncParameters();
    std::vector<f32> scratch(std::size_t(sonk::Mixer::GetFrameBufferBytes() / 4));
    std::vector<f32> vib(scratch.size());
    for (auto _ : state) {
        root->BeginFrame();
        looper.voice->Process(scratch.data(), vib.data());
        benchmark::DoNotOptimize(scratch[100]);
    }
    state.SetItemsProcessed(state.iterations() * kOutFrames);
    sonk::Mixer::Shutdown();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_VoiceResampler)->Unit(benchmark::kMicrosecond);

// The same work written the plain way: one sample at a time, position in double, the matrix
// applied per sample with its scale.
void BM_PlainPerSampleLoop(benchmark::State& state) {
    const std::vector<i16>& src = Source();
    const f32 matrix[8] = {0.7f, 0.7f, 0.2f, 0.1f, 0.3f, 0.3f, 0.1f, 0.1f};
    std::vector<f32> out(std::size_t(kOutFrames) * 8);
    std::vector<f32> mix(out.size());
    double pos = 0.0;
    for (auto _ : state) {
        for (int f = 0; f < kOutFrames; ++f) {
            const std::size_t i = std::size_t(pos);
            const double t = pos - double(i);
            const double a = src[i % src.size()], b = src[(i + 1) % src.size()];
            const double s = (a + t * (b - a)) / 32767.0;
            for (int l = 0; l < 8; ++l)
                out[std::size_t(f * 8 + l)] = f32(s * matrix[l]);
            pos += kPitch;
            if (pos >= double(src.size())) pos -= double(src.size());
        }
        for (std::size_t k = 0; k < out.size(); ++k)
            mix[k] = out[k];
        benchmark::DoNotOptimize(mix[100]);
    }
    state.SetItemsProcessed(state.iterations() * kOutFrames);
}
BENCHMARK(BM_PlainPerSampleLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
