#pragma once
// The bytes of a "seq " record that the sound types read to choose what to play: the weight
// (or flag) and group id of the sequence, and the value range a switch sound tests.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"

namespace sonk {

struct SequenceRecordView {
    DataRecord record;

    u8 Version() const { return record.U8(0); }
    u8 GetWeight() const { return record.U8(Version() >= 3 ? 16 : 4); }
    u8 GetGroup() const { return record.U8(Version() >= 3 ? 17 : 5); }
    bool HasFlag() const { return GetWeight() != 0; }
    // [start, end); versions 0 and 1 have none (both 0).
    f32 RangeStart() const { return Version() >= 3 ? record.F32(16) : Version() == 2 ? record.F32(4) : 0.0f; }
    f32 RangeEnd() const { return Version() >= 3 ? record.F32(20) : Version() == 2 ? record.F32(8) : 0.0f; }
};

} // namespace sonk
