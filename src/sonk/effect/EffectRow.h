#pragma once
// The four effect columns of one mix row, built from the row's list of effect types, and the
// snapshot switches that turn them on and off.
#include "common/Types.h"
#include "sonk/effect/Effect.h"

namespace sonk {

struct EffectRow {
    static constexpr i32 ColumnCount = 4;

    // Builds one effect per type in list order into adjacent columns. Types above 21 and types
    // that cannot be built are skipped; entries after the fourth effect are ignored, since a
    // row has only four columns. Every placed effect starts bypassed. Returns the count.
    i32 Build(const u8* types, i32 typeCount);
    // Deletes the effects in column order.
    void Destroy();
    Effect* Get(i32 column) const { return column >= 0 && column < ColumnCount ? columns[column] : nullptr; }
    // The chain a mixing stage runs, in column order; returns its length.
    i32 GetChain(RenderableEffect** chain) const;
    // Advances every effect's parameter fades by dt seconds.
    void Update(f32 dt);

    Effect* columns[ColumnCount] = {};
    i32 count = 0;
};

// With -v: which effects a bus's row asked for and how many it holds.
void LogEffectRow(i32 busId, const u8* types, i32 typeCount, i32 built);

// One effect entry of a snapshot, as the configuration's snapshot chunk gives it.
struct EffectSnapshotEntry {
    i32 row;
    i32 column;
    bool newFormat;
    u8 flags;          // new format: bit 0 bypass, bit 1 leave alone, bit 2 enable without a preset
    u8 version;        // new format: the version byte handed to ApplyPreset
    const void* block; // new format: the entry's own preset block
    u8 presetNumber;   // old format: 253 enable only, 254 leave alone, 255 bypass, else the preset
    u32 blockSize = 0xFFFFFFFFu; // new format: the bytes of the record from the block on
};

// The bytes of a preset block that the ApplyPreset of an effect type reads.
u32 PresetBytesRead(i32 type);

// Finds preset number n of an effect type in the configuration's preset tables, writing the
// table's version byte; null when there is none.
using EffectPresetLookup = const void* (*)(i32 type, i32 number, u8* version, void* context);

// Snapshot -1: every effect of every row is bypassed.
void BypassAllEffects(EffectRow* rows, i32 rowCount);
// Applies one entry to the effect it names; entries naming no effect do nothing.
void ApplyEffectSnapshotEntry(EffectRow* rows, i32 rowCount, const EffectSnapshotEntry& entry, f32 fadeTime,
                              EffectPresetLookup lookup, void* context);

} // namespace sonk
