#pragma once
// Owns the sequence players: a fixed pool, kind-3 handles, and their update once per engine
// update right after the sound objects'. Used only on the engine update thread.
#include "common/Types.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/object/SequenceLink.h"
#include "sonk/object/SlotTable.h"
#include "sonk/pool/BlockPool.h"
#include "sonk/sequence/SequencePlayer.h"

namespace sonk {

class SequencePlayerManager final : public SequenceFactory {
public:
    SequencePlayerManager();
    ~SequencePlayerManager() override;

    // Once; -1 for capacity 0. The manager becomes the sound objects' sequence factory.
    static i32 Initialize(const i32* capacity);
    static i32 Finalize();

    // A bound player appended to the active list; -1 when no block is free. A player over an
    // empty record is made finished.
    i32 Create(Handle* out, Handle parent, const DataRecord& record);
    SequencePlayer* Find(Handle handle) override;
    void UpdateAll(f32 dt);
    i32 GetCount() const { return slots.GetUsed(); }

    // The sound objects' side: "seq " record sequenceIndex of the bank.
    i32 Create(Handle parent, BankObject* bank, i32 sequenceIndex, Handle* out) override;

private:
    i32 Init(i32 count);

    BlockPool pool;
    SlotTable slots;
};

SharedRef<SequencePlayerManager> GetSequencePlayerManager();
SequencePlayer* FindSequencePlayer(Handle handle);

// "seq " record index of a bank, bounded to the record's own bytes (up to the next record).
DataRecord SequenceRecordOf(const BankObject* bank, i32 index);

} // namespace sonk
