// Plays the sample piece of the sample music bank from its start to its end and ends: a
// headless check of the music player end to end (with --audio-out FILE the mix lands there).
// A bar callback logs every bar line the piece passes.
// The program drives the player and the material players every 10 ms itself.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "nn/host/HostOptions.h"
#include "support/SoundRun.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/music/MusicPlayer.h"

namespace {

using test_support::SoundAllocate;
using test_support::SoundRelease;

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_music_run: %s\n", what);
    return 1;
}

// A bar callback: logs each bar line with the section it lies in.
struct BarLog : sonk::MusicTimeCallback {
    void OnMusicTime(u32 packed, u64) override {
        const sonk::MusicTime t = sonk::MusicTime::Unpack(packed);
        std::printf("sonk_music_run: bar callback: section %d bar %d beat %d\n", player->GetSection(), t.bar, t.beat);
    }
    const sonk::MusicPlayer* player = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_music_run", "DATA_DIR"); code >= 0)
        return code;
    const std::string data = argv[1];
    const std::vector<char> config = test_support::ReadWholeFile(data + "/sound/sonk.config");
    const std::vector<char> image = test_support::ReadWholeFile(data + "/sound/music.mabf");
    if (config.empty()) return Fail("cannot read sound/sonk.config");
    if (image.empty()) return Fail("cannot read sound/music.mabf");
    std::vector<u64> aligned((image.size() + 7) / 8);
    std::copy(image.begin(), image.end(), reinterpret_cast<char*>(aligned.data()));

    sonk::InstallMemoryHooks(&SoundAllocate, &SoundRelease);
    const sonk::ConfigView view(reinterpret_cast<const u8*>(config.data()), u32(config.size()));
    sonk::BusInitRecord init;
    init.voiceCount = 16;
    if (sonk::BusList::Create(view) != 0 || sonk::CreateBusManager() != 0 ||
        sonk::GetBusManager()->Setup(view, init) != 0)
        return Fail("the bus graph does not start");
    if (sonk::CreateBankManager(8, 1) != 0 || sonk::CreateMaterialPlayerManager(16) != 0)
        return Fail("the managers do not start");

    int result = 0;
    sonk::Handle bank = 0;
    if (sonk::LoadBankFromMemory(&bank, aligned.data(), nullptr, 0) != 0) {
        result = Fail("the music bank does not load");
    } else {
        sonk::MusicPlayer player;
        sonk::MusicCreateRecord c;
        c.handle = 0x0000000100000008ull;
        c.bankHandle = bank;
        {
            sonk::SharedRef<sonk::BankManager> m = sonk::GetBankManager();
            c.bank = m->FindByHandle(bank);
        }
        if (c.bank == nullptr || sonk::FindMusicRecord(c.bank->Header(), 0, &c.record) < 0) {
            result = Fail("the bank has no music record 0");
        } else if (player.Init(c) != 0 || player.Play(0.0f, 0.0f, 0.0f) != 0) {
            result = Fail("the sample piece does not start");
        } else {
            BarLog bars;
            bars.player = &player;
            if (player.AddTimeCallback(sonk::kSyncBar, &bars, 0) != 0) result = Fail("the bar callback is refused");
            int steps = 0;
            for (; steps < 600 && player.state != sonk::ObjectBase::kFinished; ++steps) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                player.Update(0.01f);
                sonk::UpdateMaterialPlayers(0.01f);
            }
            if (player.state != sonk::ObjectBase::kFinished) result = Fail("the sample piece did not end");
            if (player.GetSection() != 1) result = Fail("the sample piece did not reach its second section");
            std::printf("sonk_music_run: the piece ended after %d updates in section %d\n", steps, player.GetSection());
            player.Release();
            for (int i = 0; i < 30; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                sonk::UpdateMaterialPlayers(0.01f);
            }
        }
    }
    sonk::DestroyMaterialPlayerManager();
    sonk::ReleaseBankManager();
    sonk::GetBusManager()->Teardown();
    sonk::ReleaseBusManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
    return result;
}
