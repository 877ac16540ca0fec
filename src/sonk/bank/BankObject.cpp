#include "sonk/bank/BankObject.h"

#include <cstdio>

#include "sonk/bank/SoundObjectServices.h"
#include "sonk/material/MaterialView.h"
#include "sonk/core/Memory.h"
#include "nn/diag/Log.h"

namespace sonk {

BankObject::~BankObject() {
    if (ownsData) Free(const_cast<void*>(data));
}

ResultCode BankObject::Initialize(const BankLoadParams& params) {
    const bool magicFits = params.kind == 1   ? IsSoundBankImage(params.data)
                           : params.kind == 2 ? IsMusicBankImage(params.data)
                                              : false;
    if (!magicFits) return kResultFailure;
    // A sound bank is read through all four of its chunks; one that lacks any cannot be used.
    if (params.kind == 1 && !SoundBankView(BankHeaderView(params.data)).IsComplete()) return kResultFailure;
    handle = params.handle;
    data = params.data;
    ownsData = params.ownsData;
    callback = params.callback;
    userValue = params.userValue;
    kind = params.kind;
    referenceCount.store(0);
    unloadRequested.store(0);
    if (kind == 1) NameUnplayableMaterials();
    return kResultSuccess;
}

void BankObject::NameUnplayableMaterials() const {
    const DataChunk materials = SoundBank().materials;
    const char* name = Header().Name();
    for (u32 i = 0; i < materials.Count(); ++i)
        if (const char* why = RefuseCodec7Material(materials.Record(i)))
            nn::diag::LogVerbose(0, "sonk: bank \"%s\" (bank id %u): material %u does not play: %s",
                                 name != nullptr ? name : "", unsigned(BankId()), unsigned(i), why);
}

void BankObject::Tick(f32) {
    if (unloadRequested.load() != 0) StopAll(0.0f);
}

u16 BankObject::BankId() const {
    return (kind == 1 || kind == 2) ? Header().BankId() : 0xFFFF;
}

ResultCode BankObject::StartSound(i32 selector, SoundCallback* cb, u64 value, i32 flag, u64 extra, Handle* out) {
    SoundObjectServices* s = GetSoundObjectServices();
    if (unloadRequested.load() != 0 || s == nullptr) return kResultFailure;
    return s->StartSoundFromBank(this, selector, cb, value, flag, extra, out);
}

ResultCode BankObject::StartMusic(i32 selector, SoundCallback* cb, u64 value, i32 flag, u64 extra, Handle* out) {
    SoundObjectServices* s = GetSoundObjectServices();
    if (unloadRequested.load() != 0 || s == nullptr) return kResultFailure;
    return s->StartMusicFromBank(this, selector, cb, value, flag, extra, out);
}

void BankObject::StopAll(f32 fade) {
    SoundObjectServices* s = GetSoundObjectServices();
    if (s == nullptr) return;
    s->StopSoundsOfBank(this, fade);
    s->StopMusicOfBank(this, fade);
    s->StopKind10OfBank(this, fade);
}

void BankObject::Released() {
    if (callback != nullptr) callback->Release(userValue);
}

} // namespace sonk
