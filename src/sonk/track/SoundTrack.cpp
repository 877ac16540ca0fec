#include "sonk/track/SoundTrack.h"

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/Memory.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayer.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/track/TrackEventPlayer.h"

namespace sonk {

namespace {

class BankManagerBanks final : public LoadedBanks {
public:
    BankObject* FindLoadedBank(u16 bankId) override {
        SharedRef<BankManager> m = GetBankManager();
        return m ? m->FindByBankId(bankId) : nullptr;
    }
};

BankManagerBanks g_engineBanks;

PlainSoundObject* ParentSound(TrackEventPlayer* track) {
    SequencePlayer* sequence = track != nullptr ? track->GetSequencePlayer() : nullptr;
    return sequence != nullptr ? sequence->GetParentSound() : nullptr;
}

} // namespace

LoadedBanks& EngineLoadedBanks() {
    return g_engineBanks;
}

// Sound tracks.

PlainSoundObject* SoundTrack::Child() const {
    return output != kNullHandle ? FindSoundObject(output) : nullptr;
}

i32 SoundTrack::InitOutput(TrackEventPlayer* track, f32) {
    PlainSoundObject* parent = ParentSound(track);
    SharedRef<SoundObjectManager> sounds = GetSoundObjectManager();
    if (parent == nullptr || parent->bank == nullptr || !sounds) return -1;
    SoundRequest r;
    r.bank = parent->bank->handle;
    r.index = track->Record().MaterialIndex();
    r.owner = track->GetHandle();
    r.creatorInt = parent->creatorInt;
    r.creatorTag = parent->creatorTag;
    return sounds->CreateSound(&output, r);
}

void SoundTrack::ApplyVolume(f32 volume) {
    if (PlainSoundObject* c = Child()) c->SetVolume(-1, volume, 0.0f);
}

void SoundTrack::ApplyPitch(f32 pitch) {
    if (PlainSoundObject* c = Child()) c->SetPitch(pitch, 0.0f);
}

void SoundTrack::ApplyPan(f32 pan, f32 distance, f32 third, f32, f32) {
    if (PlainSoundObject* c = Child()) c->SetPan(pan, distance, third, 0.0f);
}

void SoundTrack::ApplyControlSwitch(bool on) {
    if (PlainSoundObject* c = Child()) c->SetFlag(on);
}

void SoundTrack::ApplyControlLevel(f32 level) {
    if (PlainSoundObject* c = Child()) c->SetSubLevel(level, 0.0f);
}

void SoundTrack::ApplyMainSendLevel(f32 level) {
    if (PlainSoundObject* c = Child()) {
        c->mainSendLevel = level;
        c->mainSendDirty = true;
    }
}

i32 SoundTrack::ApplySendBus(i32 index, u8 bus) {
    PlainSoundObject* c = Child();
    if (c == nullptr || index < 0 || index > 3) return 0;
    c->sendBusIds[index] = bus;
    c->sendLevels[index] = 0.0f;
    c->sendIdsDirty = true;
    c->sendLevelsDirty = true;
    return 0;
}

void SoundTrack::ApplySendLevel(i32 index, f32 level) {
    PlainSoundObject* c = Child();
    if (c == nullptr || index < 0 || index > 3) return;
    c->sendLevels[index] = level;
    c->sendLevelsDirty = true;
}

i32 SoundTrack::PlayOutput(f32 startOffset) {
    PlainSoundObject* c = Child();
    return c != nullptr ? c->Play(-1, 0.0f, startOffset, 0.0f) : -1;
}

void SoundTrack::StopOutput() {
    if (PlainSoundObject* c = Child()) c->Stop(-1, 0.0f);
}

void SoundTrack::PauseOutput() {
    if (PlainSoundObject* c = Child()) c->Pause(-1, 0.0f);
}

void SoundTrack::ResumeOutput() {
    if (PlainSoundObject* c = Child()) c->Resume(-1, 0.0f);
}

i32 SoundTrack::SetParameterSlot(i32 slot, f32 value) {
    PlainSoundObject* c = Child();
    if (c == nullptr || (slot != 0 && slot != 1)) return -1;
    return c->SetIndexedLevel(slot, value, 0.0f);
}

i32 SoundTrack::SetGameParameterDefault(f32 value) {
    PlainSoundObject* c = Child();
    if (c == nullptr) return -1;
    c->gameParameterDefault = value;
    return 0;
}

i32 SoundTrack::SetDistance(f32 value) {
    PlainSoundObject* c = Child();
    if (c == nullptr) return -1;
    c->distance = value;
    c->flags |= 4u;
    return 0;
}

i32 SoundTrack::SetDistanceRate(f32 value) {
    PlainSoundObject* c = Child();
    if (c == nullptr) return -1;
    c->distanceRate = value;
    c->flags |= 4u;
    return 0;
}

i32 SoundTrack::SetDistanceExtra(f32 value) {
    PlainSoundObject* c = Child();
    if (c == nullptr) return -1;
    c->distanceExtra = value;
    c->flags |= 4u;
    return 0;
}

// Material tracks.

MaterialPlayer* MaterialTrack::Player() const {
    return output != kNullHandle ? FindMaterialPlayer(output) : nullptr;
}

i32 MaterialTrack::InitOutput(TrackEventPlayer* track, f32 startOffset) {
    PlainSoundObject* parent = ParentSound(track);
    BankObject* bank = parent != nullptr ? parent->bank : nullptr;
    const TrackRecordView& record = track->Record();
    // Only a track naming another bank searches the loaded banks.
    if (bank != nullptr && static_cast<u16>(record.BankId()) != bank->BankId())
        bank = banks.FindLoadedBank(static_cast<u16>(record.BankId()));
    if (bank == nullptr) {
        track->Stop();
        return -1;
    }
    MaterialStartRequest r;
    r.owner = track->GetHandle();
    r.bank = bank->handle;
    r.bankObject = bank;
    r.loop = true;
    r.startTime = startOffset;
    if (bank->RegistrationKind() == 2) {
        StreamSlot* slot = static_cast<StreamBank*>(bank)->FindFreeSlotForMaterial(record.MaterialIndex());
        if (slot == nullptr) {
            track->Stop();
            return -1;
        }
        r.material = slot->GetMaterialView();
    } else {
        r.material = bank->SoundBank().materials.Record(record.MaterialIndex());
    }
    const i32 rc = CreateMaterialPlayer(&output, r);
    if (rc != 0) {
        // A player that failed its start is released by the material players' update.
        if (MaterialPlayer* p = Player()) p->Stop();
        output = kNullHandle;
        track->Stop();
    }
    return rc;
}

i32 MaterialTrack::SetEffectParameter(i32 index, i32 id, f32 value, f32 fadeTime) {
    MaterialPlayer* p = Player();
    return p != nullptr ? p->SetEffectParameter(index, id, value, fadeTime) : 0;
}

void MaterialTrack::ApplyVolume(f32 volume) {
    if (MaterialPlayer* p = Player()) p->SetVolume(volume);
}

void MaterialTrack::ApplyPitch(f32 pitch) {
    if (MaterialPlayer* p = Player()) p->SetPitch(pitch);
}

void MaterialTrack::ApplyPan(f32 pan, f32 distance, f32 third, f32 fourth, f32 fifth) {
    if (MaterialPlayer* p = Player()) p->SetPan(pan, distance, third, fourth, fifth);
}

void MaterialTrack::ApplyControlSwitch(bool on) {
    if (MaterialPlayer* p = Player()) p->SetFilterEnabled(on);
}

void MaterialTrack::ApplyControlLevel(f32 level) {
    if (MaterialPlayer* p = Player()) p->SetFilterAmount(level);
}

void MaterialTrack::ApplyMainSendLevel(f32 level) {
    if (MaterialPlayer* p = Player()) p->SetSendLevel(0, level);
}

i32 MaterialTrack::ApplySendBus(i32, u8) {
    return Player() != nullptr ? -1 : 0;
}

void MaterialTrack::ApplySendLevel(i32 index, f32 level) {
    if (MaterialPlayer* p = Player()) p->SetSendLevel(index + 1, level);
}

i32 MaterialTrack::PlayOutput(f32) {
    MaterialPlayer* p = Player();
    return p != nullptr ? p->Play() : -1;
}

void MaterialTrack::StopOutput() {
    if (MaterialPlayer* p = Player()) p->Stop();
}

void MaterialTrack::PauseOutput() {
    if (MaterialPlayer* p = Player()) p->Pause();
}

void MaterialTrack::ResumeOutput() {
    if (MaterialPlayer* p = Player()) p->Resume();
}

// The factory.

TrackOutput* TrackOutputs::CreateOutput(i32 type, TrackEventPlayer*) {
    if (type == 2) return New<SoundTrack>(kMemTagCore);
    if (type == 1) return New<MaterialTrack>(kMemTagCore, banks);
    return nullptr;
}

void TrackOutputs::DestroyOutput(TrackOutput* output) {
    Delete(output);
}

TrackOutputFactory& StandardTrackOutputs() {
    static TrackOutputs outputs(EngineLoadedBanks());
    return outputs;
}

} // namespace sonk
