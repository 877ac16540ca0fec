#pragma once
// The game-parameter binding curves of sequence and music records: a curve record {u8 version,
// u8 name length, u16 header size, u16 point count, u8 target, ..., f32 input range at 8/12,
// 16-byte points}, with the parameter's name at 32 (versions 2-3) or at the header size.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"

namespace sonk {

// The parameter's name, or null when the record holds none.
const char* BindingCurveName(const DataRecord& binding);
// The curve's value for a parameter value; 0 for a curve without points inside the record.
f32 EvaluateBindingCurve(const DataRecord& binding, f32 input);
// The same with the points at pointsAt: x is mapped from the record's input range onto 0..1.
f32 EvaluateBindingPoints(const DataRecord& binding, u32 pointsAt, f32 input);

} // namespace sonk
