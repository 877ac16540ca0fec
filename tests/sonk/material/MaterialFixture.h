#pragma once
// The engine pieces a material player meets: the bus graph with the mixer (rendered here frame
// by frame, not by the audio thread), a loaded bank, sound objects, sequence players and the
// track players, whose outputs only note what reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/output/AudioOutput.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/track/TrackOutput.h"
#include "sonk/track/TrackPlayerManager.h"
#include "writers/SequenceRecordWriter.h"
#include "support/SilentTrackOutput.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"
#include "writers/TrackRecordWriter.h"

namespace sonk_test {

// Serves a bank file from memory to a streamed bank.
struct MemoryReader : sonk::StreamReader {
    explicit MemoryReader(const kivo::tools::Bytes& f) : file(f) {}
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (r.fileOffset < 0 || std::size_t(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>(r.count, i32(file.size()) - r.fileOffset);
        std::memcpy(r.destination, file.data() + r.fileOffset, std::size_t(n));
        return n;
    }
    void Wake(void*) override {}
    const kivo::tools::Bytes& file;
};

// Loads `bank` from `reader` into `buffer`, runs its updates until it is ready and puts its first
// slot on material 0; that slot, or null when a step fails.
inline sonk::StreamSlot* LoadStreamedBank(sonk::StreamBank& bank, MemoryReader& reader, std::vector<u8>& buffer,
                                          u64 handle) {
    sonk::StreamBank::LoadRequest r;
    r.handle = handle;
    r.reader = &reader;
    r.buffer = buffer.data();
    r.size = u32(buffer.size());
    if (bank.Init(r) != 0) return nullptr;
    for (int i = 0; i < 50 && !bank.IsReady(); ++i)
        bank.Update();
    sonk::StreamSlot* slot = bank.IsReady() ? bank.GetSlot(0) : nullptr;
    if (slot != nullptr && slot->material != 0 && slot->RequestStart(0, 0.0) != 0) return nullptr;
    return slot;
}

using SilentOutput = test_support::SilentTrackOutput;

struct SilentOutputs : sonk::TrackOutputFactory {
    sonk::TrackOutput* CreateOutput(i32 type, sonk::TrackEventPlayer*) override {
        made.push_back(std::make_unique<SilentOutput>(type));
        return made.back().get();
    }
    void DestroyOutput(sonk::TrackOutput*) override {}
    std::vector<std::unique_ptr<SilentOutput>> made;
};

class MaterialFixture : public ::testing::Test {
protected:
    static constexpr u16 kBankId = 9;

    void SetUp() override {
        kivo::tools::SoundConfigWriter w;
        w.addCategory(3, 4, 8, 0, "sfx");
        w.addBus(2, 0, -1, 1.0f, {}, {}, "master");
        w.addBus(2, 1, 0, 1.0f, {}, {}, "sfx");
        w.addBus(2, 2, 0, 1.0f, {}, {}, "aux");
        config = w.build();
        const sonk::ConfigView view(config.data(), u32(config.size()));
        ASSERT_EQ(sonk::BusList::Create(view), 0);
        ASSERT_EQ(sonk::CreateBusManager(), 0);
        sonk::BusInitRecord init;
        init.voiceCount = 16;
        init.optionA = 1; // output target 4
        ASSERT_EQ(sonk::GetBusManager()->Setup(view, init), 0);
        // The tests render the frames themselves.
        sonk::AudioOutput::StopThread();
        ASSERT_EQ(sonk::CreateBankManager(8, 1), 0);
        ASSERT_TRUE(sonk::InstallStandardObjectServices());
        i32 sounds = 8, players = 8;
        ASSERT_EQ(sonk::SoundObjectManager::Initialize(&sounds), 0);
        ASSERT_EQ(sonk::SequencePlayerManager::Initialize(&players), 0);
        ASSERT_EQ(sonk::TrackPlayerManager::Create(8, 8), 0);
        sonk::GetTrackPlayerManager()->SetOutputFactory(&outputs);
        ASSERT_EQ(sonk::CreateMaterialPlayerManager(8), 0);
    }
    void TearDown() override {
        sonk::DestroyMaterialPlayerManager();
        sonk::TrackPlayerManager::Destroy();
        sonk::SequencePlayerManager::Finalize();
        sonk::SoundObjectManager::Finalize();
        sonk::RemoveStandardObjectServices();
        sonk::ReleaseBankManager();
        if (sonk::SharedRef<sonk::BusManager> b = sonk::GetBusManager()) b->Teardown();
        sonk::ReleaseBusManager();
        sonk::ClearBusList();
    }

    // Sound 0 plays sequence 0, whose note starts track 0 for the whole test.
    void Load(kivo::tools::SoundBankWriter& w, u8 channelCode = 1, u8 mainBus = 1,
              std::vector<kivo::tools::Bytes> effects = {}) {
        kivo::tools::SoundRecordSpec s;
        s.version = 19;
        s.id = 100;
        s.category = 4;
        s.byteB = mainBus;
        s.channelCode = channelCode;
        s.sendBus = {2, 254, 254, 254};
        s.sendLevel = {0.25f, 0, 0, 0};
        s.sequences = {0};
        s.effectEntries = std::move(effects);
        w.addSound(s);
        kivo::tools::SequenceRecordSpec seq;
        namespace ev = kivo::tools::seqevent;
        seq.events = {ev::note(0), ev::wait(100000), ev::end()};
        w.addRawRecord("seq ", kivo::tools::sequenceRecord(seq));
        kivo::tools::TrackRecordSpec trk;
        kivo::tools::TrackEvent wait;
        wait.opcode = 2;
        wait.value = 100000;
        trk.events = {wait};
        trk.effects = trackEffects;
        w.addRawRecord("trk ", kivo::tools::trackRecord(trk));
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    // The track player of a playing instance of sound 0.
    sonk::Handle StartTrack(i32 creatorInt = 1) {
        sonk::SoundRequest r;
        r.bank = bank;
        r.creatorInt = creatorInt;
        sonk::Handle h = 0;
        EXPECT_EQ(sonk::GetSoundObjectManager()->CreateSound(&h, r), 0);
        sonk::PlainSoundObject* s = sonk::FindSoundObject(h);
        EXPECT_NE(s, nullptr);
        if (s == nullptr) return 0;
        EXPECT_EQ(s->Play(0, 0.0f, 0.0f, 0.0f), 0);
        for (int i = 0; i < 3; ++i) {
            sonk::GetSoundObjectManager()->UpdateAll(0.01f);
            sonk::GetSequencePlayerManager()->UpdateAll(0.01f);
        }
        sonk::SequencePlayer* p = s->sequenceCount > 0 ? sonk::FindSequencePlayer(s->sequenceHandles[0]) : nullptr;
        EXPECT_NE(p, nullptr);
        return p != nullptr ? p->GetTrackHandle() : 0;
    }

    sonk::DataRecord Material(i32 index) const {
        sonk::SharedRef<sonk::BankManager> m = sonk::GetBankManager();
        const sonk::BankObject* b = m->FindByHandle(bank);
        return b != nullptr ? b->SoundBank().materials.Record(u32(index)) : sonk::DataRecord();
    }

    // A prepared player of material `index` for the track.
    sonk::MaterialPlayer* Create(sonk::Handle track, sonk::DataRecord material, f32 start = 0.0f, bool loop = true,
                                 i32* result = nullptr, sonk::BankObject* bankObject = nullptr) {
        sonk::MaterialStartRequest r;
        r.owner = track;
        r.bank = bank;
        r.bankObject = bankObject;
        r.material = material;
        r.loop = loop;
        r.startTime = start;
        sonk::Handle h = 0;
        const i32 rc = sonk::CreateMaterialPlayer(&h, r);
        if (result != nullptr) *result = rc;
        return sonk::FindMaterialPlayer(h);
    }

    // The master bus's next `frames` mixer frames, lanes 0 and 1.
    std::vector<f32> Render(int frames, sonk::StreamBank* streamed = nullptr) {
        std::vector<f32> out;
        sonk::MixStage* master = sonk::GetBusManager()->GetOutputNode(2);
        for (int f = 0; f < frames; ++f) {
            if (streamed != nullptr) streamed->Update();
            sonk::UpdateMaterialPlayers(0.005f);
            sonk::Mixer::RenderFrame();
            const f32* b = master->GetBuffer();
            for (int i = 0; i < 256; ++i) {
                out.push_back(b[i * 8]);
                out.push_back(b[i * 8 + 1]);
            }
        }
        return out;
    }

    ScopedEngineHeap heap;
    SilentOutputs outputs;
    kivo::tools::Bytes config, image;
    std::vector<kivo::tools::Bytes> trackEffects;
    sonk::Handle bank = 0;
};

} // namespace sonk_test
