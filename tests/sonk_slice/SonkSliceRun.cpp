// Starts the sound engine on the sample content and plays a slice of it through the engine's
// own threads: the sample piece started by its music handle at 0 s, the "Tone" bank's sound
// effect (a material track of a PCM16 tone) played by its sound id at 1.0 s, the music stopped
// with a 0.5 s fade at 2.0 s, and the output closed once 3.0 s are out (with --audio-out FILE the mix
// lands there).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "nn/host/HostOptions.h"
#include "support/SoundRun.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/engine/Engine.h"

namespace {

using test_support::ReadAligned;
using test_support::SoundAllocate;
using test_support::SoundRelease;
using test_support::WaitForWav;

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_slice_run: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_slice_run", "DATA_DIR"); code >= 0)
        return code;
    const std::string data = argv[1];
    const std::vector<u64> config = ReadAligned(data + "/sound/sonk.config");
    const std::vector<u64> music = ReadAligned(data + "/sound/music.mabf");
    const std::vector<u64> tone = ReadAligned(data + "/sound/tone.sabf");
    if (config.empty() || music.empty() || tone.empty()) return Fail("cannot read the sample sound files");

    sonk::InitParams params;
    params.allocate = &SoundAllocate;
    params.release = &SoundRelease;
    params.configuration = config.data();
    params.configurationSize = config.size() * 8;
    if (sonk::Initialize(params) != 0) return Fail("the engine does not start");
    const test_support::RunClock clock;
    const auto at = [&](double seconds) { clock.At(seconds); };

    int result = 0;
    sonk::Handle musicBank = 0, toneBank = 0, piece = 0, effect = 0;
    if (sonk::LoadBankFromMemory(&musicBank, music.data(), nullptr, 0) != 0 ||
        sonk::LoadBankFromMemory(&toneBank, tone.data(), nullptr, 0) != 0) {
        result = Fail("the sample banks do not load");
    } else if (sonk::PrepareBankMusic(&musicBank, &piece, 0, nullptr, 0, 1, ~u64{0}) != 0 ||
               sonk::GetHandleKind(piece) != sonk::kHandleKindMusic || sonk::Play(&piece, -1, 0.0f, 0.0f, 0.0f) != 0) {
        result = Fail("the sample piece does not start by its handle");
    } else {
        at(1.0);
        // The "Tone" bank (id 2) and its sound id 2.
        if (sonk::PrepareSoundById(&effect, (2u << 16) | 2u, nullptr, 0, 1, ~u64{0}) != 0 ||
            sonk::Play(&effect, -1, 0.0f, 0.0f, 0.0f) != 0)
            result = Fail("the sound effect does not play by its id");
        at(2.0);
        if (sonk::Stop(&piece, 0.5f, -1) != 0) result = Fail("the sample piece does not stop");
        at(3.0);
        if (!nn::host::Options().audioOut.empty()) WaitForWav(nn::host::Options().audioOut, 3.02);
    }
    sonk::Finalize();
    return result;
}
