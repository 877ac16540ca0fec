// Starts the sound engine on the sample content with the music bank and the game's system bank
// and switches the mix rows' effects the way the battle's speed toggle does: the sample piece
// plays on the "Music" row from 0 s; menu sounds of the "Effects" row come at 0.3 s (the
// cursor, every effect still bypassed), after "Play2xSpeed" (snapshot "Rooms", 0.9 s) at 1.6 s
// (the cursor) and 2.9 s (the command-open sound), and after "Play1xSpeed" (snapshot "DryRooms",
// 3.9 s) at 4.3 s (the cursor); the output is closed once 5.4 s are out (with --audio-out FILE the mix
// lands there). With -v the engine logs the snapshots it applies, with -v -v also the spectrum
// analyser's strongest bin once a second.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "nn/diag/Log.h"
#include "nn/host/HostOptions.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/engine/Engine.h"
#include "sonk/event/EventManager.h"
#include "support/SoundRun.h"

namespace {

using test_support::ReadAligned;
using test_support::SoundAllocate;
using test_support::SoundRelease;
using test_support::WaitForWav;

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_effects_run: %s\n", what);
    return 1;
}

// Sound n of the system bank (id 10): 1 the cursor (1200 Hz), 8 the command-open sound (1000 Hz).
bool PlayMenuSound(u32 n) {
    sonk::Handle sound = 0;
    return sonk::PrepareSoundById(&sound, (10u << 16) | n, nullptr, 0, 1, ~u64{0}) == 0 &&
           sonk::Play(&sound, -1, 0.0f, 0.0f, 0.0f) == 0;
}

bool Post(const char* name) {
    const bool posted = sonk::PostEvent(name, 0) == 0;
    std::fprintf(stderr, "sonk_effects_run: %s %s\n", name, posted ? "posted" : "not posted");
    return posted;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_effects_run", "DATA_DIR"); code >= 0)
        return code;
    nn::diag::SetLogLevel(nn::host::Options().verbose);
    const std::string data = argv[1];
    const std::vector<u64> config = ReadAligned(data + "/sound/sonk.config");
    const std::vector<u64> music = ReadAligned(data + "/sound/music.mabf");
    const std::vector<u64> system = ReadAligned(data + "/sound/common/System.sabf");
    if (config.empty() || music.empty() || system.empty()) return Fail("cannot read the sample sound files");

    sonk::InitParams params;
    params.allocate = &SoundAllocate;
    params.release = &SoundRelease;
    params.configuration = config.data();
    params.configurationSize = config.size() * 8;
    if (sonk::Initialize(params) != 0) return Fail("the engine does not start");
    const auto start = std::chrono::steady_clock::now();
    const auto at = [&](double seconds) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
    };
    int result = 0;
    sonk::Handle musicBank = 0, systemBank = 0, piece = 0;
    if (sonk::LoadBankFromMemory(&musicBank, music.data(), nullptr, 0) != 0 ||
        sonk::LoadBankFromMemory(&systemBank, system.data(), nullptr, 0) != 0) {
        result = Fail("the sample banks do not load");
    } else if (sonk::PrepareBankMusic(&musicBank, &piece, 0, nullptr, 0, 1, ~u64{0}) != 0 ||
               sonk::Play(&piece, -1, 0.0f, 0.0f, 0.0f) != 0) {
        result = Fail("the sample piece does not start");
    } else {
        struct Step {
            double time;
            const char* event;
            u32 sound;
        };
        const Step steps[] = {{0.3, nullptr, 1}, {0.9, "Play2xSpeed", 0}, {1.6, nullptr, 1},
                              {2.9, nullptr, 8}, {3.9, "Play1xSpeed", 0}, {4.3, nullptr, 1}};
        for (const Step& s : steps) {
            at(s.time);
            if (s.event != nullptr && !Post(s.event)) result = 1;
            if (s.sound != 0 && !PlayMenuSound(s.sound)) result = Fail("a menu sound does not play");
        }
        at(5.4);
        if (!nn::host::Options().audioOut.empty()) WaitForWav(nn::host::Options().audioOut, 5.42);
    }
    sonk::Finalize();
    return result;
}
