// Plays the sample piece of the sample music bank, which hands the music over to the battle
// piece on its last bar line: a headless check of the music players end to end (with
// --audio-out FILE the mix lands there). A bar callback logs every bar line the sample piece
// passes. The battle piece changes its mix state 1 s into March (its stinger ending on the bar
// line at 2 s), plays a stinger player timed to the beat 2.9 s into March (its half-second
// variation fills up to the beat at 3.5 s, off a bar start: the stinger's second variation), is
// asked 1 s into March's second pass to change to "Clash" (its action 0, through the bridge on
// March's next bar line, with the section's stinger ending there, and a second stinger player,
// an octave up on the two-bar grid, ending on the bridge's first bar line, past the change) and
// half a second into Clash to ramp its send to its end (action 1); its bar callback, markers and
// section changes are logged. While the handover is scheduled, a stinger player a fifth up asks
// the sample piece for a four-bar line, which its last section never reaches: the point it is
// given is the handover's, where it ends. Last the battle piece plays once more from the bank
// streamed through six slots, as music bank files are streamed: its change to "Tense" waits for
// its stinger's stream, a change to "Hush" asked while that stinger sounds waits for the stinger
// slot, and its change to "Clash" waits for the bridge's stream (each wait is logged). The program
// drives the players itself, about every 10 ms of the mix it writes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "sonk/music/MusicPlayerManager.h"
#include "sonk/music/StingerPlayer.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/stream/StreamReader.h"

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

using sonk::StingerPlayer;

struct BattleLog : sonk::MusicTimeCallback, sonk::MusicListener {
    void OnMusicTime(u32 packed, u64) override {
        const sonk::MusicTime t = sonk::MusicTime::Unpack(packed);
        std::printf("sonk_music_run: battle piece: bar %d of section %d\n", t.bar, player->GetSection());
        // Bar 0 comes round again when March loops.
        looped |= t.bar == 0 && player->GetSection() == 0;
    }
    void OnStarted(u64) override {}
    void OnReleased(u64) override {}
    void OnSectionChanged(i32 section, u64) override {
        std::printf("sonk_music_run: battle piece: section %d from update %d\n", section, *step);
    }
    void OnMusicMarker(i32 list, i32 marker, i32 value, u64) override {
        std::printf("sonk_music_run: battle piece: marker %d of list %d (value %d)\n", marker, list, value);
    }
    const sonk::MusicPlayer* player = nullptr;
    const int* step = nullptr;
    bool looped = false;
    i32 section = -1, mix = -1;
};

// About every 10 ms of the mix: the players move on by the sound the WAV file has grown by, so
// fades and waits timed by the steps land where the file has them on a loaded machine too.
test_support::MixStep g_step;

void Step() {
    const f32 dt = g_step.Next();
    sonk::UpdateMusicPlayers(dt);
    sonk::UpdateStingerPlayers(dt);
    sonk::UpdateMaterialPlayers(dt);
}

struct StingerLog : sonk::SoundListener {
    void OnStarted(u64) override { std::printf("sonk_music_run: stinger player sounds\n"); }
    void OnReleased(u64) override {}
    void OnMarker(const void*) override {}
    void OnVariationEnded() override { std::printf("sonk_music_run: stinger player's variation ended\n"); }
};

// The battle piece (music record 1), handed over to, with its timeline; 0 when it ran to its end.
int PlayBattlePiece(sonk::Handle bank, sonk::Handle piece, BattleLog& log, int& step) {
    sonk::MusicPlayer* player = sonk::FindMusic(piece);
    if (player == nullptr) return Fail("the battle piece is gone");
    log.player = player;
    log.step = &step;
    if (player->AddTimeCallback(sonk::kSyncBar, &log, 0) != 0) return Fail("the battle bar callback is refused");
    int result = 0;
    // Asked by the music's own position, so that a slow machine hears the same timeline.
    constexpr i32 kSecond = 48000;
    bool mixAsked = false, changeAsked = false, rampAsked = false, stingerAsked = false;
    StingerLog stingerLog;
    for (; step < 2000 && (player = sonk::FindMusic(piece)) != nullptr; ++step) {
        const i32 at = player->GetSectionPosition();
        sonk::MusicPlayer& p = *player;
        if (!stingerAsked && p.GetSection() == 0 && !log.looped && at >= 29 * kSecond / 10) {
            stingerAsked = true;
            sonk::Handle h = 0;
            StingerPlayer* s = nullptr;
            if (sonk::CreateStingerPlayer(bank, 0, &stingerLog, 0, &h) != 0 ||
                (s = sonk::FindStingerPlayer(h)) == nullptr || s->Start(&p, sonk::kSyncBeat, 0, 0.0f) != 0)
                result = Fail("the stinger player does not start");
            else
                std::printf("sonk_music_run: stinger player plays variation %d\n", s->GetVariation());
        }
        if (!mixAsked && p.GetSection() == 0 && at >= kSecond) {
            mixAsked = true;
            if (p.ChangeMixState(1) != 0) result = Fail("the mix state change is refused");
        }
        if (!changeAsked && log.looped && p.GetSection() == 0 && at >= kSecond) {
            changeAsked = true;
            if (p.RunAction(0) != 0) result = Fail("the change to Clash is refused");
            // With the change scheduled on March's next bar line, a two-bar grid point lies past
            // it: the one of the bridge, entered there. An octave up, to be told apart.
            sonk::Handle h = 0;
            StingerPlayer* s = nullptr;
            if (sonk::CreateStingerPlayer(bank, 0, &stingerLog, 0, &h) != 0 ||
                (s = sonk::FindStingerPlayer(h)) == nullptr || s->Start(&p, sonk::kSyncTwoBars, 12, 0.0f) != 0)
                result = Fail("the second stinger player does not start");
        }
        if (!rampAsked && p.GetSection() == 1 && at >= kSecond / 2) {
            rampAsked = true;
            if (p.RunAction(1) != 0) result = Fail("the send ramp is refused");
        }
        log.section = p.GetSection();
        log.mix = p.GetMixState();
        Step();
    }
    if (player != nullptr) result = Fail("the battle piece did not end");
    std::printf("sonk_music_run: the battle piece ended after %d updates in section %d, mix state %d\n", step,
                log.section, log.mix);
    return result;
}

// Serves the music bank file from memory to the streamed bank.
struct MemoryStream : sonk::StreamReader {
    explicit MemoryStream(const std::vector<char>& f) : file(f) {}
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (r.fileOffset < 0 || std::size_t(r.fileOffset) >= file.size() || r.count <= 0) return 0;
        const i32 n = std::min<i32>(r.count, i32(file.size() - std::size_t(r.fileOffset)));
        std::memcpy(r.destination, file.data() + r.fileOffset, std::size_t(n));
        return n;
    }
    void Wake(void*) override {}
    const std::vector<char>& file;
};

// The battle piece from the streamed bank: each wait for a stream or the stinger slot, and the
// change into the bridge once its stream is in.
int PlayStreamedPiece(const std::vector<char>& image) {
    MemoryStream reader(image);
    std::vector<u64> buffer(std::size_t(1) << 17);
    sonk::StreamBank streamed;
    sonk::StreamBank::LoadRequest r;
    r.handle = 0x0000000100000001ull;
    r.reader = &reader;
    r.kind = 2;
    r.buffer = buffer.data();
    r.size = u32(buffer.size() * 8);
    r.slotCount = 6;
    if (streamed.Init(r) != 0) return Fail("the streamed bank does not start");
    for (int i = 0; i < 100 && !streamed.IsMusicBankReady(); ++i)
        streamed.Update();
    sonk::MusicPlayer player;
    sonk::MusicCreateRecord c;
    c.handle = 0x0000000700020008ull;
    c.bankHandle = r.handle;
    c.bank = &streamed;
    c.musicIndex = 1;
    if (player.Init(c) != 0) return Fail("the streamed battle piece is refused");
    for (int i = 0; i < 400 && !player.IsReadyToStart(); ++i) {
        streamed.Update();
        if (player.Prepare() != 0) return Fail("the streamed battle piece cannot ask for its streams");
    }
    if (player.Play(0.0f, 0.0f, 0.0f) != 0) return Fail("the streamed battle piece does not start");
    constexpr i32 kSecond = 48000;
    bool tense = false, hush = false, change = false;
    bool waitedStinger = false, waitedSlot = false, waitedStreams = false;
    int result = 0;
    for (int step = 0; step < 1000 && player.GetSection() != 2; ++step) {
        const f32 dt = g_step.Next();
        streamed.Update();
        player.Update(dt);
        sonk::UpdateMaterialPlayers(dt);
        if (player.state != sonk::MusicPlayer::kPlaying) continue;
        const i32 at = player.GetSectionPosition();
        if (!tense && at >= kSecond / 4) {
            tense = true;
            if (player.ChangeMixState(1) != 0) result = Fail("the streamed change to Tense is refused");
        }
        if (!waitedStinger && player.GetMixPhase() == 5) {
            waitedStinger = true;
            std::printf("sonk_music_run: streamed: the change to Tense waits for its stinger's stream\n");
        }
        // The stinger sounds in the half second before the bar line at 2 s.
        if (!hush && at >= 16 * kSecond / 10 && at < 2 * kSecond) {
            hush = true;
            if (player.ChangeMixState(2) != 0) result = Fail("the streamed change to Hush is refused");
        }
        if (!waitedSlot && player.GetMixPhase() == 6) {
            waitedSlot = true;
            std::printf("sonk_music_run: streamed: the change to Hush waits for the stinger slot\n");
        }
        if (hush && !change && at >= 2 * kSecond + kSecond / 4) {
            change = true;
            if (player.RunAction(0) != 0) result = Fail("the streamed change to Clash is refused");
        }
        if (!waitedStreams && player.GetPhase() == 4) {
            waitedStreams = true;
            std::printf("sonk_music_run: streamed: the change to Clash waits for the bridge's stream\n");
        }
    }
    if (player.GetSection() == 2)
        std::printf("sonk_music_run: streamed: the bridge plays from position %d in mix state %d\n",
                    player.GetSectionPosition(), player.GetMixState());
    else
        result = Fail("the streamed battle piece never reached the bridge");
    player.Stop(-1, -1.0f);
    player.Update(0.0f);
    sonk::UpdateMaterialPlayers(0.0f);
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
    if (sonk::CreateBankManager(8, 1) != 0 || sonk::CreateMaterialPlayerManager(24) != 0 ||
        sonk::CreateMusicManager(32, 2) != 0 || sonk::StingerPlayerManager::Create(4) != 0)
        return Fail("the managers do not start");

    int result = 0;
    sonk::Handle bank = 0;
    if (sonk::LoadBankFromMemory(&bank, aligned.data(), nullptr, 0) != 0) {
        result = Fail("the music bank does not load");
    } else {
        sonk::Handle sample = 0, battle = 0;
        BattleLog log;
        int battleSteps = 0;
        if (sonk::CreateMusic(bank, &sample, 0, nullptr, 0, 1, -1) != 0 ||
            sonk::CreateMusic(bank, &battle, 1, &log, 0, 1, -1) != 0) {
            result = Fail("the bank has no sample piece and battle piece");
        } else if (sonk::FindMusic(sample)->Play(0.0f, 0.0f, 0.0f) != 0) {
            result = Fail("the sample piece does not start");
        } else {
            sonk::MusicPlayer* player = sonk::FindMusic(sample);
            BarLog bars;
            bars.player = player;
            if (player->AddTimeCallback(sonk::kSyncBar, &bars, 0) != 0) result = Fail("the bar callback is refused");
            int steps = 0;
            bool handed = false, lastPointAsked = false;
            StingerLog lastPointLog;
            i32 section = 0;
            for (; steps < 600 && (player = sonk::FindMusic(sample)) != nullptr; ++steps) {
                section = player->GetSection();
                // In the theme's last bar: the battle piece takes over on its bar line, the end.
                if (!handed && section == 1 && player->GetSectionPosition() >= 48000 + 4800) {
                    handed = true;
                    if (player->HandOver(sonk::FindMusic(battle), 0, 0) != 0) result = Fail("the handover is refused");
                } else if (handed && !lastPointAsked) {
                    lastPointAsked = true;
                    sonk::Handle h = 0;
                    StingerPlayer* s = nullptr;
                    if (sonk::CreateStingerPlayer(bank, 0, &lastPointLog, 0, &h) != 0 ||
                        (s = sonk::FindStingerPlayer(h)) == nullptr || s->Start(player, sonk::kSyncFourBars, 7, 0.0f) != 0)
                        result = Fail("the stinger player on the four-bar grid does not start");
                    else
                        std::printf("sonk_music_run: a stinger player asks the theme for a four-bar line\n");
                }
                Step();
            }
            if (player != nullptr) result = Fail("the sample piece did not end");
            if (section != 1) result = Fail("the sample piece did not reach its second section");
            std::printf("sonk_music_run: the piece ended after %d updates in section %d\n", steps, section);
            if (result == 0) result = PlayBattlePiece(bank, battle, log, battleSteps);
            // A second of silence after it, for the check of its end.
            for (int i = 0; i < 100; ++i)
                Step();
            if (result == 0) result = PlayStreamedPiece(image);
        }
    }
    sonk::DestroyStingerPlayerManager();
    sonk::ReleaseMusicManager();
    sonk::DestroyMaterialPlayerManager();
    sonk::ReleaseBankManager();
    sonk::GetBusManager()->Teardown();
    sonk::ReleaseBusManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
    return result;
}
