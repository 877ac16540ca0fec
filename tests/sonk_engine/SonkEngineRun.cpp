// Starts the sound engine from a configuration file, plays a short tone on the "Music" bus,
// posts the battle's speed event, lets the update thread run for one second and shuts the
// engine down: a headless check of the engine's threads (with --audio-out FILE the mix lands
// there).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "nn/host/HostOptions.h"
#include "support/SoundRun.h"
#include "sonk/bus/BusManager.h"
#include "sonk/engine/Engine.h"
#include "sonk/event/EventManager.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/param/ConfigManager.h"

namespace {

using test_support::SoundAllocate;
using test_support::SoundRelease;

struct Steps : sonk::UpdateListener {
    void OnUpdateBegin() override {}
    void OnUpdateEnd() override { count.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> count{0};
};

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_engine_run", "CONFIG"); code >= 0)
        return code;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || file.empty()) {
        std::fprintf(stderr, "sonk_engine_run: cannot read '%s'\n", argv[1]);
        return 1;
    }

    Steps steps;
    sonk::InitParams params;
    params.allocate = &SoundAllocate;
    params.release = &SoundRelease;
    params.updateListener = &steps;
    params.configuration = file.data();
    params.configurationSize = file.size();
    if (sonk::Initialize(params) != 0) {
        std::fprintf(stderr, "sonk_engine_run: the engine does not start\n");
        return 1;
    }

    // Half a second of 440 Hz on bus 1, mixed through the graph the engine built.
    std::vector<i16> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = i16(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000.0));
    sonk::MixVoice* voice = nullptr;
    if (sonk::SharedRef<sonk::BusManager> buses = sonk::GetBusManager()) {
        if (sonk::MixStage* music = buses->GetBusNode(1)) {
            const sonk::MixOutput target{music, 1.0f};
            if (sonk::Mixer::CreateVoice(&voice, 48000, 1, sonk::MixSampleFormat_Int16, nullptr, &target, 1, nullptr, 0,
                                         false) == 0) {
                const f32 matrix[8] = {1.0f, 1.0f};
                voice->SetMatrix(matrix);
                voice->QueueBlock(tone.data(), i32(tone.size() * 2), 1, 0);
                voice->Play();
            }
        }
    }
    sonk::PostEvent("Play2xSpeed", 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    f32 speed = 0.0f;
    const bool known = sonk::GetParameter(&speed, "BattleSpeed") == 0;
    if (voice != nullptr) voice->Stop();
    sonk::Finalize();
    std::fprintf(stderr, "sonk_engine_run: %d update steps in one second, BattleSpeed %g\n", steps.count.load(),
                 double(speed));
    if (steps.count.load() == 0 || (known && speed != 2.0f)) {
        std::fprintf(stderr, "sonk_engine_run: the update thread did not do its work\n");
        return 1;
    }
    return 0;
}
