#include <algorithm>
#include <cstring>
#include <memory>

#include "../material/MaterialFixture.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/track/SoundTrack.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::TrackEvent;
using kivo::tools::TrackRecordSpec;

// The loaded banks, counting each search.
struct CountingBanks : sonk::LoadedBanks {
    sonk::BankObject* FindLoadedBank(u16 id) override {
        ++searches;
        return id == 77 && streamed != nullptr ? streamed : sonk::EngineLoadedBanks().FindLoadedBank(id);
    }
    int searches = 0;
    sonk::BankObject* streamed = nullptr; // stands for bank 77 when set
};

using sonk_test::MemoryReader;

class SoundTrackTest : public sonk_test::MaterialFixture {
protected:
    // Sounds 0-4, each of one sequence starting one track: 0 a material track of this bank, 1 a
    // sound track of sound 0, 2 a material track of material 1 of bank 77 (not loaded, or
    // streamed), 3 a sound track of itself, 4 a sound track of a sound that does not exist.
    void SetUp() override {
        MaterialFixture::SetUp();
        sonk::GetTrackPlayerManager()->SetOutputFactory(&tracks);
        kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
        kivo::tools::MaterialSpec m;
        m.data = kivo::tools::pcm16Tone(4800, 1, 440.0f, 48000);
        w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
        struct Track {
            u8 type;
            u16 index;
            i16 bank;
        } made[] = {{1, 0, kBankId}, {2, 0, 0}, {1, 1, 77}, {2, 3, 0}, {2, 99, 0}};
        for (u16 i = 0; i < 5; ++i) {
            kivo::tools::SoundRecordSpec s;
            s.version = 19;
            s.id = static_cast<u16>(100 + i);
            s.category = 4;
            s.byteB = 1;
            s.channelCode = 1;
            s.sequences = {i};
            w.addSound(s);
            kivo::tools::SequenceRecordSpec seq;
            namespace ev = kivo::tools::seqevent;
            seq.events = {ev::note(i), ev::wait(100000), ev::end()};
            w.addRawRecord("seq ", kivo::tools::sequenceRecord(seq));
            TrackRecordSpec t;
            t.type = made[i].type;
            t.index = made[i].index;
            t.bankId = made[i].bank;
            TrackEvent wait;
            wait.opcode = 2;
            wait.value = 100000;
            t.events = {wait};
            w.addTrack(t);
        }
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    void Step() {
        sonk::GetSoundObjectManager()->UpdateAll(0.01f);
        sonk::GetSequencePlayerManager()->UpdateAll(0.01f);
        sonk::UpdateTrackPlayers(0.01f);
        sonk::UpdateMaterialPlayers(0.01f);
    }

    // The track player of a playing instance of sound `index`.
    sonk::TrackEventPlayer* Play(u32 index, sonk::Handle* soundOut = nullptr) {
        sonk::SoundRequest r;
        r.bank = bank;
        r.index = index;
        sonk::Handle h = 0;
        EXPECT_EQ(sonk::GetSoundObjectManager()->CreateSound(&h, r), 0);
        if (soundOut != nullptr) *soundOut = h;
        sonk::PlainSoundObject* s = sonk::FindSoundObject(h);
        if (s == nullptr || s->Play(0, 0.0f, 0.0f, 0.0f) != 0) return nullptr;
        Step();
        sonk::SequencePlayer* q = s->sequenceCount > 0 ? sonk::FindSequencePlayer(s->sequenceHandles[0]) : nullptr;
        return q != nullptr ? sonk::FindTrackPlayer(q->GetTrackHandle()) : nullptr;
    }

    CountingBanks banks;
    sonk::TrackOutputs tracks{banks};
};

TEST_F(SoundTrackTest, ASoundTrackForwardsToItsChildSound) {
    sonk::TrackEventPlayer* track = Play(1);
    ASSERT_NE(track, nullptr);
    auto* out = dynamic_cast<sonk::SoundTrack*>(track->GetOutput());
    ASSERT_NE(out, nullptr);
    sonk::PlainSoundObject* child = sonk::FindSoundObject(out->GetOutputHandle());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ownerHandle, track->GetHandle());
    EXPECT_EQ(child->GetSoundId(), 100);
    out->ApplyPan(0.25f, 0.5f, 0.75f, 0.9f, 0.8f);
    EXPECT_FLOAT_EQ(child->panAngleRamp.target, 0.25f);
    EXPECT_FLOAT_EQ(child->panDistanceRamp.target, 0.5f);
    EXPECT_FLOAT_EQ(child->panThirdRamp.target, 0.75f);
    f32 a = 0, d = 0, t = 0;
    child->ComputePan(&a, &d, &t);
    EXPECT_FLOAT_EQ(t, 0.75f);
    EXPECT_EQ(child->flags & 4u, 0u);
    EXPECT_EQ(out->SetDistance(3.0f), 0);
    EXPECT_EQ(out->SetDistanceExtra(0.5f), 0);
    EXPECT_NE(child->flags & 4u, 0u);
    EXPECT_FLOAT_EQ(child->distance, 3.0f);
    EXPECT_FLOAT_EQ(child->distanceExtra, 0.5f);
    EXPECT_EQ(out->SetParameterSlot(1, 0.5f), 0);
    EXPECT_EQ(out->SetParameterSlot(2, 0.5f), -1);
    EXPECT_EQ(out->SetGameParameterDefault(0.25f), 0);
    EXPECT_FLOAT_EQ(child->gameParameterDefault, 0.25f);
    // The child's own track plays the material: two tracks, one a material track.
    Step();
    Step();
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetCount(), 2);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetMaterialTrackCount(), 1);
}

TEST_F(SoundTrackTest, AChildThatCannotBeMadeLeavesEveryOperationANoOp) {
    // Sound 4's track names a sound the bank does not have: no child is made.
    Play(4);
    Step();
    EXPECT_EQ(sonk::GetSoundObjectManager()->GetCount(), 1);
    sonk::SoundTrack unmade;
    sonk::SoundTrack* out = &unmade;
    EXPECT_EQ(out->GetOutputHandle(), 0u);
    EXPECT_FALSE(out->IsOutputAlive());
    out->ApplyVolume(0.5f);
    out->ApplyPan(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ(out->ApplySendBus(0, 2), 0);
    EXPECT_EQ(out->PlayOutput(0.0f), -1);
    EXPECT_EQ(out->SetDistance(1.0f), -1);
    EXPECT_EQ(out->SetParameterSlot(0, 1.0f), -1);
    out->StopOutput();
}

TEST_F(SoundTrackTest, MaterialTracksSearchOnlyForAnotherBank) {
    sonk::TrackEventPlayer* own = Play(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(banks.searches, 0);
    auto* out = dynamic_cast<sonk::MaterialTrack*>(own->GetOutput());
    ASSERT_NE(out, nullptr);
    ASSERT_NE(sonk::FindMaterialPlayer(out->GetOutputHandle()), nullptr);
    EXPECT_TRUE(out->IsOutputAlive());
    // A live material player keeps its routing.
    EXPECT_EQ(out->ApplySendBus(0, 2), -1);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetMaterialTrackCount(), 1);

    // Bank 77 is not loaded: the track stops and the next update releases it and its count.
    sonk::Handle sound = 0;
    sonk::TrackEventPlayer* other = Play(2, &sound);
    EXPECT_EQ(banks.searches, 1);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetMaterialTrackCount(), 1);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetCount(), 1);
}

TEST_F(SoundTrackTest, AStreamedBankWithNoFreeSlotForTheMaterialStopsTheTrack) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 77);
    for (int i = 0; i < 2; ++i) {
        kivo::tools::MaterialSpec m;
        m.data = kivo::tools::pcm16Tone(48000, 1, 330.0f, 48000);
        w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    }
    const Bytes file = w.build();
    MemoryReader reader(file);
    std::vector<u8> buffer(64 * 1024);
    sonk::StreamBank streamed;
    // The bank's one slot streams material 0; the track wants material 1.
    sonk::StreamSlot* slot = LoadStreamedBank(streamed, reader, buffer, 0x7700000001ull);
    ASSERT_NE(slot, nullptr);
    banks.streamed = &streamed;
    EXPECT_EQ(Play(2), nullptr);
    EXPECT_EQ(banks.searches, 1);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetCount(), 0);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetMaterialTrackCount(), 0);
    EXPECT_EQ(sonk::GetMaterialPlayerCount(), 0);
}

TEST_F(SoundTrackTest, ASoundNestingItselfEndsAtThePoolsLimit) {
    sonk::Handle sound = 0;
    ASSERT_NE(Play(3, &sound), nullptr);
    for (int i = 0; i < 40; ++i)
        Step();
    // Eight sound objects at most: the last sound track finds no free block.
    EXPECT_EQ(sonk::GetSoundObjectManager()->GetCount(), 8);
    sonk::GetSoundObjectManager()->StopAll(0.0f);
    // Each level ends once the one it plays has gone: a few updates per level of nesting.
    for (int i = 0; i < 40 && sonk::GetSoundObjectManager()->GetCount() > 0; ++i)
        Step();
    Step();
    EXPECT_EQ(sonk::GetSoundObjectManager()->GetCount(), 0);
    EXPECT_EQ(sonk::GetSequencePlayerManager()->GetCount(), 0);
    EXPECT_EQ(sonk::GetTrackPlayerManager()->GetCount(), 0);
    EXPECT_EQ(sonk::GetMaterialPlayerCount(), 0);
}

} // namespace
