#pragma once
// Owns the track players: a fixed pool, kind-4 handles, the count of material tracks alive
// against its limit, and their update under the mixer's voice-parameter lock. The sequence
// players reach it as their track player factory. Used only on the engine update thread.
#include "common/Types.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/object/SlotTable.h"
#include "sonk/pool/BlockPool.h"
#include "sonk/sequence/TrackLink.h"
#include "sonk/track/TrackEventPlayer.h"

namespace sonk {

class TrackOutputFactory;

class TrackPlayerManager final : public TrackPlayerFactory {
public:
    TrackPlayerManager();
    ~TrackPlayerManager() override;

    // Once; 0 when it exists, -1 for capacity 0. The manager becomes the track player factory
    // unless another is installed.
    static i32 Create(i32 capacity, i32 materialTrackLimit);
    static void Destroy();

    // 0, 5 when a material track would pass the limit (nothing is made), -1 when the pool is
    // empty, the record is missing or its type has no output; otherwise Init's result.
    i32 CreateTrackPlayer(Handle* out, Handle sequencePlayer, const DataRecord& track, f32 startOffset);
    TrackEventPlayer* FindTrackPlayer(Handle handle) const;
    void UpdateTrackPlayers(f32 dt);

    void SetOutputFactory(TrackOutputFactory* factory) { outputs = factory; }
    i32 GetMaterialTrackCount() const { return materialTracks; }
    i32 GetCount() const { return slots.GetUsed(); }

    // The sequence players' side: "trk " record trackIndex of the bank.
    i32 Create(Handle* out, Handle owner, BankObject* bank, u32 trackIndex) override;
    TrackPlayer* Find(Handle handle) override { return FindTrackPlayer(handle); }

private:
    i32 Init(i32 capacity, i32 limit);
    void Release(SlotEntry* entry, TrackEventPlayer* player);

    BlockPool pool;
    SlotTable slots;
    i32 materialTracks = 0;
    i32 materialTrackLimit = 0;
    TrackOutputFactory* outputs = nullptr;
};

SharedRef<TrackPlayerManager> GetTrackPlayerManager();
TrackEventPlayer* FindTrackPlayer(Handle handle);
i32 UpdateTrackPlayers(f32 dt);

// "trk " record index of a bank, bounded to the record's own bytes.
DataRecord TrackRecordOf(const BankObject* bank, i32 index);

} // namespace sonk
