#pragma once
// Effect presets and snapshot entries as the sound configuration holds them ("eps " and "epsp").
#include "common/Types.h"
#include "sonk/effect/EffectRow.h"

namespace sonk {

class ConfigView;
struct SnapshotRecord;

// An EffectPresetLookup over the configuration's preset tables; context is a const ConfigView*.
// The version written is the table's byte 5, the value its effects read as the preset version.
const void* FindEffectPreset(i32 type, i32 number, u8* version, void* context);

// Effect entry i of a snapshot; false past its entries.
bool ReadEffectSnapshotEntry(const SnapshotRecord& snapshot, u32 i, EffectSnapshotEntry* out);

// Applies every effect entry of the snapshot to the rows, taking old-format presets from the
// configuration; the row volumes are the bus graph's.
void ApplyEffectSnapshotEntries(EffectRow* rows, i32 rowCount, const ConfigView& config, const SnapshotRecord& snapshot,
                                f32 fadeTime);

} // namespace sonk
