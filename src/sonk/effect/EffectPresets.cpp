#include "sonk/effect/EffectPresets.h"

#include "sonk/config/SoundConfig.h"

namespace sonk {

const void* FindEffectPreset(i32 type, i32 number, u8* version, void* context) {
    const auto* config = static_cast<const ConfigView*>(context);
    if (config == nullptr || number < 0) return nullptr;
    const PresetRecord table = config->Presets(type);
    if (!table) return nullptr;
    const DataRecord preset = table.Preset(type, u32(number));
    if (!preset) return nullptr;
    *version = table.Value();
    return preset.Data();
}

bool ReadEffectSnapshotEntry(const SnapshotRecord& snapshot, u32 i, EffectSnapshotEntry* out) {
    SnapshotRecord::EffectSetting setting;
    if (!snapshot.GetEffectSetting(i, &setting)) return false;
    out->row = setting.bus;
    out->column = setting.slot;
    out->newFormat = setting.version != 0;
    out->flags = setting.flags;
    out->version = setting.value;
    out->block = setting.parameters.Data();
    out->presetNumber = setting.value;
    return true;
}

void ApplyEffectSnapshotEntries(EffectRow* rows, i32 rowCount, const ConfigView& config, const SnapshotRecord& snapshot,
                                f32 fadeTime) {
    EffectSnapshotEntry entry;
    for (u32 i = 0; ReadEffectSnapshotEntry(snapshot, i, &entry); ++i)
        ApplyEffectSnapshotEntry(rows, rowCount, entry, fadeTime, &FindEffectPreset, const_cast<ConfigView*>(&config));
}

} // namespace sonk
