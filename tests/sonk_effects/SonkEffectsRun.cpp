// Starts the sound engine on the sample content with the music bank, the game's system bank and
// the title music's stream (400/1, read through the streamed bank's ring as the game reads it)
// and switches the mix rows' effects the way the battle's speed toggle does: the title music
// (392 Hz) plays on the "Music" row from 0 s; menu sounds of the "Effects" row come at 0.3 s
// (the cursor, every effect still bypassed), after "Play2xSpeed" (snapshot "Rooms", 0.9 s) at
// 1.6 s (the cursor) and 2.9 s (the command-open sound), and after "Play1xSpeed" (snapshot
// "DryRooms", 3.9 s) at 4.3 s (the cursor) and 4.8 s (the decide sound, whose send rings in the
// "Room" row's room reverb, the echo gone); the output is closed once 5.8 s are out (with
// --audio-out FILE the mix lands there).
// With -v the engine logs the snapshots it applies, with -v -v also the spectrum analyser's
// strongest bin once a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nn/diag/Log.h"
#include "nn/host/HostOptions.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/engine/Engine.h"
#include "sonk/event/EventManager.h"
#include "sonk/stream/StreamReader.h"
#include "support/SoundRun.h"

namespace {

using test_support::ReadAligned;
using test_support::SoundAllocate;
using test_support::SoundRelease;
using test_support::WaitForWav;

// Serves the stream's file from memory.
struct FileReader : sonk::StreamingCallback {
    explicit FileReader(std::vector<u64> f, std::size_t n) : file(std::move(f)), size(n) {}
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (r.fileOffset < 0 || std::size_t(r.fileOffset) >= size || r.count <= 0) return 0;
        const std::size_t n = std::min<std::size_t>(std::size_t(r.count), size - std::size_t(r.fileOffset));
        std::memcpy(r.destination, reinterpret_cast<const char*>(file.data()) + r.fileOffset, n);
        return i32(n);
    }
    std::vector<u64> file;
    std::size_t size;
};

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_effects_run: %s\n", what);
    return 1;
}

// Sound n of the system bank (id 10): 1 the cursor (1200 Hz), 2 the decide sound (1600 Hz), 8 the
// command-open sound (1000 Hz).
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
    const std::string titlePath = data + "/400/1.bin";
    std::error_code error;
    const std::size_t titleSize = std::size_t(std::filesystem::file_size(titlePath, error));
    FileReader title(ReadAligned(titlePath), error ? 0 : titleSize);
    if (config.empty() || music.empty() || system.empty() || title.file.empty())
        return Fail("cannot read the sample sound files");

    sonk::InitParams params;
    params.allocate = &SoundAllocate;
    params.release = &SoundRelease;
    params.configuration = config.data();
    params.configurationSize = config.size() * 8;
    if (sonk::Initialize(params) != 0) return Fail("the engine does not start");
    const test_support::RunClock clock;
    const auto at = [&](double seconds) { clock.At(seconds); };
    int result = 0;
    sonk::Handle musicBank = 0, systemBank = 0, titleBank = 0, piece = 0;
    // The game's stream window.
    std::vector<u64> window(0x10000 / 8);
    if (sonk::LoadBankFromMemory(&musicBank, music.data(), nullptr, 0) != 0 ||
        sonk::LoadBankFromMemory(&systemBank, system.data(), nullptr, 0) != 0 ||
        sonk::LoadStreamingBank(&titleBank, window.data(), u32(window.size() * 8), &title, 0) != 0) {
        result = Fail("the sample banks do not load");
    } else if (sonk::PrepareBankSound(&titleBank, &piece, 0, nullptr, 0, 1, ~u64{0}) != 0 ||
               sonk::Play(&piece, -1, 0.0f, 0.0f, 0.0f) != 0) {
        result = Fail("the title music does not start");
    } else {
        struct Step {
            double time;
            const char* event;
            u32 sound;
        };
        const Step steps[] = {{0.3, nullptr, 1}, {0.9, "Play2xSpeed", 0}, {1.6, nullptr, 1}, {2.9, nullptr, 8},
                              {3.9, "Play1xSpeed", 0}, {4.3, nullptr, 1}, {4.8, nullptr, 2}};
        for (const Step& s : steps) {
            at(s.time);
            if (s.event != nullptr && !Post(s.event)) result = 1;
            if (s.sound != 0 && !PlayMenuSound(s.sound)) result = Fail("a menu sound does not play");
        }
        at(5.8);
        if (!nn::host::Options().audioOut.empty()) WaitForWav(nn::host::Options().audioOut, 5.82);
    }
    sonk::Finalize();
    return result;
}
