// Starts the sound engine on the sample content and plays a sound of a streamed bank whose
// head is still loading: the game's battle bank (sound/common/Battle.sabf, whose first sound
// plays its first material, the one a streamed sound bank streams at once) is read through a
// reader that answers nothing until 1.0 s. The sound made at 0.1 s stands in for the real one; its volume
// is set to 0.5 and it is played while it waits. Once the bank is ready the engine's update
// makes the real sound under the same handle, which begins at once at that volume. The moment
// the bank is found ready the run plays the "Tone" bank's sound (440 Hz, from memory) as a
// mark of that moment in the mix; the output closes at 2.0 s (with --audio-out FILE the mix
// lands there).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "sonk/stream/StreamReader.h"

namespace {

using test_support::SoundAllocate;
using test_support::SoundRelease;
using test_support::WaitForWav;

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_placeholder_run: %s\n", what);
    return 1;
}

struct GatedReader : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (!open.load() || r.fileOffset < 0 || std::size_t(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>(r.count, i32(file.size()) - r.fileOffset);
        std::memcpy(r.destination, file.data() + r.fileOffset, std::size_t(n));
        return n;
    }
    std::vector<char> file;
    std::atomic<bool> open{false};
};

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_placeholder_run", "DATA_DIR");
        code >= 0)
        return code;
    const std::string data = argv[1];
    const std::vector<u64> config = test_support::ReadAligned(data + "/sound/sonk.config");
    const std::vector<u64> tone = test_support::ReadAligned(data + "/sound/tone.sabf");
    GatedReader reader;
    {
        std::ifstream in(data + "/sound/common/Battle.sabf", std::ios::binary);
        reader.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (config.empty() || tone.empty() || reader.file.empty()) return Fail("cannot read the sample sound files");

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
    std::vector<u64> window(64 * 1024 / 8);
    sonk::Handle bank = 0, sound = 0, toneBank = 0, mark = 0;
    if (sonk::LoadStreamingBank(&bank, window.data(), u32(window.size() * 8), &reader, 0) != 0 ||
        sonk::LoadBankFromMemory(&toneBank, tone.data(), nullptr, 0) != 0) {
        result = Fail("the streamed bank does not load");
    } else {
        at(0.1);
        // Sound index 0, "Swing".
        if (sonk::PrepareBankSound(&bank, &sound, 0, nullptr, 0, 1, ~u64{0}) != 0 || sound == 0)
            result = Fail("no sound is made while the bank loads");
        else if (sonk::SetVolume(&sound, 0.5f, 0.0f, -1) != 0 || sonk::Play(&sound, -1, 0.0f, 0.0f, 0.0f) != 0)
            result = Fail("the waiting sound takes no volume or play");
        std::fprintf(stderr, "sonk_placeholder_run: bank ready at 0.1 s: %s\n", sonk::IsBankReady(&bank) ? "yes" : "no");
        at(1.0);
        reader.open.store(true);
        double ready = -1.0;
        while (std::chrono::steady_clock::now() < start + std::chrono::seconds(2)) {
            if (sonk::IsBankReady(&bank)) {
                ready = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // The "Tone" bank (id 2) and its sound id 2.
                if (sonk::PrepareSoundById(&mark, (2u << 16) | 2u, nullptr, 0, 1, ~u64{0}) != 0 ||
                    sonk::Play(&mark, -1, 0.0f, 0.0f, 0.0f) != 0)
                    result = Fail("the mark does not play");
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (ready < 0.0) result = Fail("the bank never became ready");
        else std::fprintf(stderr, "sonk_placeholder_run: bank ready at %.3f s\n", ready);
        at(2.0);
        if (!nn::host::Options().audioOut.empty()) WaitForWav(nn::host::Options().audioOut, 2.02);
    }
    sonk::Finalize();
    return result;
}
