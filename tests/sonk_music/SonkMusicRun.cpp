// Plays the sample piece of the sample music bank from its start to its end, then the battle
// piece: a headless check of the music player end to end (with --audio-out FILE the mix lands
// there). A bar callback logs every bar line the sample piece passes. The battle piece changes
// its mix state 1 s into March, is asked 1 s into March's second pass to change to "Clash" (its
// action 0, through the bridge on March's next bar line) and half a second into Clash to ramp
// its send to its end (action 1); its bar callback, markers and section changes are logged.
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

struct BattleLog : sonk::MusicTimeCallback, sonk::MusicListener {
    void OnMusicTime(u32 packed, u64) override {
        const sonk::MusicTime t = sonk::MusicTime::Unpack(packed);
        std::printf("sonk_music_run: battle piece: bar %d of section %d\n", t.bar, player->GetSection());
    }
    void OnStarted(u64) override {}
    void OnReleased(u64) override {}
    void OnSectionChanged(i32 section, u64) override {
        std::printf("sonk_music_run: battle piece: section %d from update %d\n", section, *step);
        looped |= section == 0;
    }
    void OnMusicMarker(i32 list, i32 marker, i32 value, u64) override {
        std::printf("sonk_music_run: battle piece: marker %d of list %d (value %d)\n", marker, list, value);
    }
    const sonk::MusicPlayer* player = nullptr;
    const int* step = nullptr;
    bool looped = false;
};

// The battle piece (music record 1) with its timeline; 0 when it ran to its end.
int PlayBattlePiece(sonk::Handle bank, sonk::BankObject* object) {
    sonk::MusicPlayer player;
    sonk::MusicCreateRecord c;
    c.handle = 0x0000000200000008ull;
    c.bankHandle = bank;
    c.bank = object;
    BattleLog log;
    int step = 0;
    log.player = &player;
    log.step = &step;
    c.listener = &log;
    if (sonk::FindMusicRecord(object->Header(), 1, &c.record) < 0) return Fail("the bank has no battle piece");
    if (player.Init(c) != 0 || player.Play(0.0f, 0.0f, 0.0f) != 0) return Fail("the battle piece does not start");
    if (player.AddTimeCallback(sonk::kSyncBar, &log, 0) != 0) return Fail("the battle bar callback is refused");
    int result = 0;
    // Asked by the music's own position, so that a slow machine hears the same timeline.
    constexpr i32 kSecond = 48000;
    bool mixAsked = false, changeAsked = false, rampAsked = false;
    for (; step < 2000 && player.state != sonk::ObjectBase::kFinished; ++step) {
        const i32 at = player.GetSectionPosition();
        if (!mixAsked && player.GetSection() == 0 && at >= kSecond) {
            mixAsked = true;
            if (player.ChangeMixState(1) != 0) result = Fail("the mix state change is refused");
        }
        if (!changeAsked && log.looped && player.GetSection() == 0 && at >= kSecond) {
            changeAsked = true;
            if (player.RunAction(0) != 0) result = Fail("the change to Clash is refused");
        }
        if (!rampAsked && player.GetSection() == 1 && at >= kSecond / 2) {
            rampAsked = true;
            if (player.RunAction(1) != 0) result = Fail("the send ramp is refused");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player.Update(0.01f);
        sonk::UpdateMaterialPlayers(0.01f);
    }
    if (player.state != sonk::ObjectBase::kFinished) result = Fail("the battle piece did not end");
    std::printf("sonk_music_run: the battle piece ended after %d updates in section %d, mix state %d\n", step,
                player.GetSection(), player.GetMixState());
    player.Release();
    return result;
}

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
            if (result == 0) result = PlayBattlePiece(bank, c.bank);
            // A second of silence after it, for the check of its end.
            for (int i = 0; i < 100; ++i) {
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
