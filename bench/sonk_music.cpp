// One music player's update with eight tracks at 120 BPM: busy (a section change scheduled at
// the section's end, a free mix-state morph running and eight time callbacks on the beat and bar
// grids) against plain (the same player with none of them). Only the player's update is timed;
// a mixer frame is rendered between updates so that the musical time moves on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/output/AudioOutput.h"
#include "writers/MusicBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

struct Callbacks : sonk::MusicTimeCallback {
    void OnMusicTime(u32 packed, u64) override { benchmark::DoNotOptimize(packed); }
};

constexpr i32 kBar = 96000;

void RunUpdates(benchmark::State& state, bool busy) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    kivo::tools::SoundConfigWriter cw;
    cw.addCategory(3, 4, 8, 0, "sfx");
    cw.addBus(2, 0, -1, 1.0f, {}, {}, "master");
    cw.addBus(2, 1, 0, 1.0f, {}, {}, "music");
    const kivo::tools::Bytes config = cw.build();
    const sonk::ConfigView view(config.data(), u32(config.size()));
    sonk::BusList::Create(view);
    sonk::CreateBusManager();
    sonk::BusInitRecord init;
    init.voiceCount = 32;
    if (sonk::GetBusManager()->Setup(view, init) != 0) {
        state.SkipWithError("no mixer");
        return;
    }
    sonk::AudioOutput::StopThread();
    sonk::CreateBankManager(4, 1);
    sonk::InstallStandardObjectServices();
    sonk::CreateMaterialPlayerManager(32);

    using namespace kivo::tools;
    MusicBankWriter w(7);
    for (int t = 0; t < 8; ++t)
        w.addPcmStream(std::vector<i16>(size_t(16 * kBar), i16(100 + t)), 1);
    MusicSpec m;
    m.record.version = 15;
    m.record.id = 1;
    m.record.byteB = 1;
    m.record.channelCode = 1;
    for (i8 s = 0; s < 2; ++s) {
        SectionSpec sec;
        sec.index = s;
        sec.length = 16 * kBar;
        sec.loopEnd = sec.length;
        sec.next = s;
        sec.syncType = sonk::kSyncSectionEnd;
        sec.endTime = MusicTimeWord(16, 0, 0);
        sec.tempo = {{}};
        for (u16 t = 0; t < 8; ++t)
            sec.tracks.push_back({2, 0, t, 0, 0, sec.length});
        m.sections.push_back(sec);
    }
    for (u16 i = 0; i < 2; ++i) {
        MixStateSpec mix;
        mix.index = i;
        const f32 l = i == 0 ? 1.0f : 0.5f;
        mix.trackLevels = {{l, l, l, l, l, l, l, l}, {l, l, l, l, l, l, l, l}};
        mix.transitions = {{}};
        m.mixStates.push_back(mix);
    }
    w.addMusic(m);
    const Bytes image = w.build();
    sonk::Handle bank = 0;
    sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0);
    {
        sonk::MusicPlayer player;
        sonk::MusicCreateRecord c;
        c.handle = 0x0000000100000008ull;
        c.bankHandle = bank;
        c.bank = sonk::GetBankManager()->FindByHandle(bank);
        sonk::FindMusicRecord(c.bank->Header(), 0, &c.record);
        Callbacks callbacks;
        if (player.Init(c) != 0 || player.Play(0.0f, 0.0f, 0.0f) != 0) {
            state.SkipWithError("the player does not start");
        } else {
            for (int i = 0; i < 4; ++i) {
                player.Update(0.005f);
                sonk::UpdateMaterialPlayers(0.005f);
                sonk::Mixer::RenderFrame();
            }
            if (busy) {
                for (int i = 0; i < 8; ++i)
                    player.AddTimeCallback(i % 2 == 0 ? sonk::kSyncBeat : sonk::kSyncBar, &callbacks, u64(i));
                if (player.ChangeSection(1) != 0 || player.GetSyncPosition() < 0)
                    state.SkipWithError("no change scheduled");
                player.MorphMixState(1, 1.0f, 1.0e6f);
            }
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                player.Update(256.0f / 48000.0f);
                const auto end = std::chrono::steady_clock::now();
                state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                sonk::UpdateMaterialPlayers(256.0f / 48000.0f);
                sonk::Mixer::RenderFrame();
            }
            if (busy && (player.GetSyncPosition() < 0 || player.GetMixPhase() != 4))
                state.SkipWithError("the change or the morph did not stay pending");
            player.Stop(-1, -1.0f);
            player.Release();
        }
    }
    sonk::DestroyMaterialPlayerManager();
    sonk::RemoveStandardObjectServices();
    sonk::ReleaseBankManager();
    if (sonk::SharedRef<sonk::BusManager> b = sonk::GetBusManager()) b->Teardown();
    sonk::ReleaseBusManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
}

void BM_MusicUpdatePlain(benchmark::State& state) {
    RunUpdates(state, false);
}
void BM_MusicUpdateBusy(benchmark::State& state) {
    RunUpdates(state, true);
}
// A run stays inside the section's 32 s (4000 updates of a frame each).
BENCHMARK(BM_MusicUpdatePlain)->UseManualTime()->Iterations(4000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicUpdateBusy)->UseManualTime()->Iterations(4000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
