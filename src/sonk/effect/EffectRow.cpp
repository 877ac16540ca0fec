#include "sonk/effect/EffectRow.h"

#include <cstdio>

#include "nn/diag/Log.h"
#include "sonk/config/SoundConfig.h"

namespace sonk {

i32 EffectRow::Build(const u8* types, i32 typeCount) {
    for (i32 i = 0; i < typeCount && count < ColumnCount; ++i) {
        if (types[i] >= EffectTypeCount) continue;
        Effect* effect = CreateEffect(types[i]);
        if (effect == nullptr) {
            nn::diag::LogVerbose(
                1, "sonk: effect type %u could not be made (no room for its buffers); the row goes on without it",
                types[i]);
            continue;
        }
        effect->bypassed = 1;
        effect->announceFirstBlock = 1;
        columns[count++] = effect;
    }
    return count;
}

void LogEffectRow(i32 busId, const u8* types, i32 typeCount, i32 built) {
    if (nn::diag::GetLogLevel() < 1) return;
    char list[32 * 4] = {};
    i32 at = 0;
    for (i32 i = 0; i < typeCount && at < i32(sizeof list) - 4; ++i)
        at += std::snprintf(list + at, sizeof list - std::size_t(at), i == 0 ? "%u" : " %u", types[i]);
    nn::diag::LogVerbose(1, "sonk: bus %d: effect row of types %s holds %d effects", busId, list, built);
}

void EffectRow::Destroy() {
    for (Effect*& effect : columns) {
        delete effect;
        effect = nullptr;
    }
    count = 0;
}

i32 EffectRow::GetChain(RenderableEffect** chain) const {
    i32 n = 0;
    for (Effect* effect : columns)
        if (effect != nullptr) chain[n++] = effect;
    return n;
}

void EffectRow::Update(f32 dt) {
    for (Effect* effect : columns)
        if (effect != nullptr) effect->Update(dt);
}

void BypassAllEffects(EffectRow* rows, i32 rowCount) {
    for (i32 r = 0; r < rowCount; ++r)
        for (Effect* effect : rows[r].columns)
            if (effect != nullptr) effect->bypassed = 1;
}

u32 PresetBytesRead(i32 type) {
    // The room reverb has no preset table; its snapshot blocks reach offset 68. The channel
    // gain reads its eight gains of the 48-byte record.
    if (type == 11) return 72;
    if (type == 15) return 32;
    return EffectPresetSize(type);
}

void ApplyEffectSnapshotEntry(EffectRow* rows, i32 rowCount, const EffectSnapshotEntry& entry, f32 fadeTime,
                              EffectPresetLookup lookup, void* context) {
    if (entry.row < 0 || entry.row >= rowCount) return;
    Effect* effect = rows[entry.row].Get(entry.column);
    if (effect == nullptr) return;
    if (entry.newFormat) {
        if (entry.flags & 2) return;
        if (entry.flags & 1) {
            effect->bypassed = 1;
            return;
        }
        effect->bypassed = 0;
        if ((entry.flags & 4) != 0) return;
        // A block cut short by the end of its record is not read.
        if (entry.blockSize < PresetBytesRead(effect->GetTypeId())) {
            nn::diag::LogVerbose(1, "sonk: snapshot entry of row %d column %d: its block holds %u of the %u bytes "
                                    "its effect reads; not applied",
                                 entry.row, entry.column, entry.blockSize, PresetBytesRead(effect->GetTypeId()));
            return;
        }
        effect->ApplyPreset(entry.block, entry.version, fadeTime);
        return;
    }
    switch (entry.presetNumber) {
    case 254:
        return;
    case 255:
        effect->bypassed = 1;
        return;
    case 253:
        effect->bypassed = 0;
        return;
    default: {
        effect->bypassed = 0;
        u8 version = 0;
        const void* preset =
            lookup != nullptr ? lookup(effect->GetTypeId(), entry.presetNumber, &version, context) : nullptr;
        effect->ApplyPreset(preset, version, fadeTime);
        return;
    }
    }
}

} // namespace sonk
