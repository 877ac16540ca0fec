#include "sonk/track/TrackPlayerManager.h"

#include <new>

#include "sonk/bank/BankObject.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/track/SoundTrack.h"
#include "sonk/track/TrackOutput.h"

namespace sonk {
namespace {

SharedHolder<TrackPlayerManager> g_manager;

} // namespace

DataRecord TrackRecordOf(const BankObject* bank, i32 index) {
    if (bank == nullptr) return {};
    const DataChunk chunk = bank->SoundBank().tracks;
    return chunk ? chunk.BoundedRecord(index) : DataRecord{};
}

TrackPlayerManager::TrackPlayerManager() : outputs(&StandardTrackOutputs()) {
    pool.Init();
}

TrackPlayerManager::~TrackPlayerManager() {
    if (GetTrackPlayerFactory() == this) SetTrackPlayerFactory(nullptr);
    SlotEntry* e = slots.ActiveHead();
    while (e != nullptr && e->InUse()) {
        SlotEntry* next = e->next;
        if (e->object != nullptr) Release(e, static_cast<TrackEventPlayer*>(e->object));
        e = next;
    }
    pool.Destroy();
}

i32 TrackPlayerManager::Init(i32 capacity, i32 limit) {
    materialTrackLimit = limit;
    if (const i32 r = pool.Create(i32(sizeof(TrackEventPlayer)), capacity, kMemTagCore, 8); r < 0) return r;
    return slots.Init(capacity);
}

i32 TrackPlayerManager::Create(i32 capacity, i32 materialTrackLimit) {
    if (g_manager.IsSet()) return 0;
    if (capacity <= 0) return -1;
    TrackPlayerManager* m = New<TrackPlayerManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (const i32 r = m->Init(capacity, materialTrackLimit); r < 0) {
        Delete(m);
        return r;
    }
    if (!g_manager.Reset(m)) return -1;
    // A factory the host installed before start-up stays.
    if (GetTrackPlayerFactory() == nullptr) SetTrackPlayerFactory(m);
    return 0;
}

void TrackPlayerManager::Destroy() {
    SharedRef<TrackPlayerManager> m = g_manager.Copy();
    if (m && GetTrackPlayerFactory() == m.Get()) SetTrackPlayerFactory(nullptr);
    m.Reset();
    g_manager.Reset(nullptr);
}

i32 TrackPlayerManager::CreateTrackPlayer(Handle* out, Handle sequencePlayer, const DataRecord& track,
                                          f32 startOffset) {
    *out = kNullHandle;
    const TrackRecordView view(track);
    const u8 type = view.Type();
    if (type == 1 && materialTracks >= materialTrackLimit) return 5;
    if (!view || (type != 1 && type != 2)) return -1;
    void* block = pool.Alloc();
    if (block == nullptr) return -1;
    SlotEntry* entry = nullptr;
    const Handle h = slots.Take(kHandleKindTrack, true, &entry);
    if (entry == nullptr) {
        pool.Free(block);
        return -1;
    }
    auto* player = new (block) TrackEventPlayer;
    entry->object = player;
    TrackOutput* output = outputs != nullptr ? outputs->CreateOutput(type, player) : nullptr;
    if (output == nullptr) {
        Release(entry, player);
        return -1;
    }
    player->SetOutput(output);
    if (type == 1) ++materialTracks;
    i32 r = player->Init(h, sequencePlayer, track, startOffset);
    if (r == 0) r = output->InitOutput(player, startOffset);
    // A track with nothing to play would never end: it stops, and the next update releases it.
    if (r != 0) player->Stop();
    *out = h;
    return r;
}

void TrackPlayerManager::Release(SlotEntry* entry, TrackEventPlayer* player) {
    if (TrackOutput* o = player->GetOutput(); o != nullptr) {
        if (o->GetType() == 1) --materialTracks;
        player->SetOutput(nullptr);
        if (outputs != nullptr) outputs->DestroyOutput(o);
    }
    slots.Free(entry);
    player->~TrackEventPlayer();
    pool.Free(player);
}

TrackEventPlayer* TrackPlayerManager::FindTrackPlayer(Handle handle) const {
    if (handle == kNullHandle || GetHandleKind(handle) != kHandleKindTrack) return nullptr;
    SlotEntry* e = slots.EntryOf(handle);
    if (e == nullptr || e->object == nullptr) return nullptr;
    auto* player = static_cast<TrackEventPlayer*>(e->object);
    return player->GetHandle() == handle ? player : nullptr;
}

void TrackPlayerManager::UpdateTrackPlayers(f32 dt) {
    // The frame cycle keeps last frame's voice parameters while this is held.
    Mixer::LockVoiceParams();
    SlotEntry* e = slots.ActiveHead();
    while (e != nullptr && e->InUse()) {
        SlotEntry* next = e->next;
        auto* player = static_cast<TrackEventPlayer*>(e->object);
        if (player != nullptr) {
            player->Update(dt);
            if (player->GetState() == TrackEventPlayer::kFinished) Release(e, player);
        }
        e = next;
    }
    Mixer::UnlockVoiceParams();
}

i32 TrackPlayerManager::Create(Handle* out, Handle owner, BankObject* bank, u32 trackIndex) {
    const DataRecord track = TrackRecordOf(bank, i32(trackIndex));
    if (!track) {
        *out = kNullHandle;
        return -1;
    }
    return CreateTrackPlayer(out, owner, track, 0.0f);
}

SharedRef<TrackPlayerManager> GetTrackPlayerManager() {
    return g_manager.Copy();
}

TrackEventPlayer* FindTrackPlayer(Handle handle) {
    SharedRef<TrackPlayerManager> m = g_manager.Copy();
    return m ? m->FindTrackPlayer(handle) : nullptr;
}

i32 UpdateTrackPlayers(f32 dt) {
    SharedRef<TrackPlayerManager> m = g_manager.Copy();
    if (!m) return -1;
    m->UpdateTrackPlayers(dt);
    return 0;
}

} // namespace sonk
