// Plays one second of a 440 Hz tone through one voice, two mix rows and the audio output, and
// ends: a headless check of the whole output path (with --audio-out FILE the mix lands there).
// Until the engine core's update thread exists, this program does its work: it sets the mix
// rows up and advances their effects every 10 ms.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "nn/host/HostOptions.h"
#include "sonk/clock/EngineClock.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/EffectRow.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/output/AudioOutput.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

struct Listener : sonk::MixVoiceListener {
    void OnBlockDone(u64) override { done = true; }
    void OnCue(f32, f32, f32) override {}
    std::atomic<bool> done{false};
};

} // namespace

int main(int argc, char** argv) {
    std::string error;
    bool help = false;
    if (!nn::host::ParseHostOptions(argc, argv, &nn::host::Options(), &error, &help)) {
        std::fprintf(stderr, "sonk_tone: %s\n%s", error.c_str(), nn::host::HostUsage());
        return 2;
    }
    if (help) return 0;

    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::StartEngineClock();
    sonk::MixerParams params{};
    params.sampleRate = 48000;
    params.laneCount = 8;
    params.frameLength = 256;
    params.voiceCount = 4;
    params.submixCount = 2;
    params.workerPriority = 0;
    params.workerCoreMask = 6;
    params.workerCount = 0;
    params.vibration = true;
    params.tvVolume = params.speakerVolume = params.externalVolume = 1.0f;
    if (sonk::Mixer::Start(params) != 0) {
        std::fprintf(stderr, "sonk_tone: the mixer does not start\n");
        return 1;
    }
    sonk::OutputStage* main = nullptr;
    sonk::OutputStage* vibration = nullptr;
    sonk::Mixer::CreateRootStage(&main, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f);
    sonk::Mixer::CreateRootStage(&vibration, nullptr, 0, sonk::OutputRecordKind_Vibration, 0, 1.0f);

    // Row 0 feeds the output, row 1 feeds row 0; each carries a pass-through effect.
    sonk::EffectRow rows[2];
    const u8 types[] = {0};
    sonk::SubmixStage* stages[2] = {};
    for (int r = 0; r < 2; ++r) {
        rows[r].Build(types, 1);
        sonk::RenderableEffect* chain[4];
        const i32 n = rows[r].GetChain(chain);
        const sonk::MixOutput target{r == 0 ? static_cast<sonk::MixStage*>(main) : stages[0], 1.0f};
        sonk::Mixer::CreateSubmixStage(&stages[r], &target, 1, chain, n, 0);
    }

    std::vector<i16> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = i16(16384.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000.0));
    Listener listener;
    sonk::MixVoice* voice = nullptr;
    const sonk::MixOutput target{stages[1], 1.0f};
    if (sonk::Mixer::CreateVoice(&voice, 48000, 1, sonk::MixSampleFormat_Int16, &listener, &target, 1, nullptr, 0,
                                 false) != 0) {
        std::fprintf(stderr, "sonk_tone: no voice\n");
        return 1;
    }
    const f32 matrix[8] = {1.0f, 1.0f}; // front left and right
    voice->SetMatrix(matrix);
    voice->QueueBlock(tone.data(), i32(tone.size() * 2), 1, 0);
    voice->Play();
    sonk::AudioOutput::StartThread();

    // The update side: every 10 ms, until the block has played (10 s at most, for a loaded
    // machine) and 100 ms more, so the frames rendered ahead of the device reach it too.
    i64 last = sonk::GetEngineTicks();
    int tail = 10;
    for (int pass = 0; pass < 1000 && tail > 0; ++pass) {
        if (listener.done) --tail;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const i64 now = sonk::GetEngineTicks();
        const f32 dt = f32(double(now - last) / double(sonk::GetTickFrequency()));
        last = now;
        for (sonk::EffectRow& row : rows)
            row.Update(dt);
    }
    voice->Stop();
    sonk::Mixer::Shutdown();
    for (sonk::EffectRow& row : rows)
        row.Destroy();
    sonk::RemoveMemoryHooks();
    if (!listener.done) {
        std::fprintf(stderr, "sonk_tone: the tone did not finish playing\n");
        return 1;
    }
    return 0;
}
