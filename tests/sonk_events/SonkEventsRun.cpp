// Starts the sound engine on the sample content with the game's battle bank and posts the
// battle's speed events as a speed toggle pressed twice would: "Play2xSpeed" at 0.5 s and
// "Play1xSpeed" at 3.5 s; the output is closed once 8.5 s are out (with --audio-out FILE the
// mix lands there). Each event restarts the battle ambience on the new "BattleSpeed": the low
// loop at double speed, the nested chirps at normal speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "nn/host/HostOptions.h"
#include "support/SoundRun.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/engine/Engine.h"
#include "sonk/event/EventManager.h"
#include "sonk/param/ConfigManager.h"

namespace {

using test_support::ReadAligned;
using test_support::SoundAllocate;
using test_support::SoundRelease;
using test_support::WaitForWav;

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_events_run: %s\n", what);
    return 1;
}

bool Post(const char* name) {
    const bool posted = sonk::PostEvent(name, 0) == 0;
    f32 speed = 0.0f;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sonk::GetParameter(&speed, "BattleSpeed");
    std::fprintf(stderr, "sonk_events_run: %s %s, BattleSpeed %g\n", name, posted ? "posted" : "not posted",
                 double(speed));
    return posted;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_events_run", "DATA_DIR"); code >= 0)
        return code;
    const std::string data = argv[1];
    const std::vector<u64> config = ReadAligned(data + "/sound/sonk.config");
    const std::vector<u64> battle = ReadAligned(data + "/sound/common/Battle.sabf");
    if (config.empty() || battle.empty()) return Fail("cannot read the sample sound files");

    sonk::InitParams params;
    params.allocate = &SoundAllocate;
    params.release = &SoundRelease;
    params.configuration = config.data();
    params.configurationSize = config.size() * 8;
    if (sonk::Initialize(params) != 0) return Fail("the engine does not start");
    const test_support::RunClock clock;
    const auto at = [&](double seconds) { clock.At(seconds); };
    int result = 0;
    sonk::Handle bank = 0;
    if (sonk::LoadBankFromMemory(&bank, battle.data(), nullptr, 0) != 0) {
        result = Fail("the battle bank does not load");
    } else {
        at(0.5);
        if (!Post("Play2xSpeed")) result = 1;
        at(3.5);
        if (!Post("Play1xSpeed")) result = 1;
        at(8.5);
        if (!nn::host::Options().audioOut.empty()) WaitForWav(nn::host::Options().audioOut, 8.52);
    }
    sonk::Finalize();
    return result;
}
