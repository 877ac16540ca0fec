#include "sonk/effect/EffectPresets.h"

#include "nn/diag/Log.h"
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
    out->blockSize = setting.parameters.Size();
    out->presetNumber = setting.value;
    return true;
}

void ApplyEffectSnapshotEntries(EffectRow* rows, i32 rowCount, const ConfigView& config, const SnapshotRecord& snapshot,
                                f32 fadeTime) {
    EffectSnapshotEntry entry;
    u32 i = 0;
    for (; ReadEffectSnapshotEntry(snapshot, i, &entry); ++i)
        ApplyEffectSnapshotEntry(rows, rowCount, entry, fadeTime, &FindEffectPreset, const_cast<ConfigView*>(&config));
    const char* name = snapshot.Version() >= 3 && snapshot.U8(1) != 0 ? snapshot.Text(snapshot.U16(2)) : nullptr;
    nn::diag::LogVerbose(1, "sonk: snapshot \"%s\" applied to the effect rows: %u entries\n",
                         name != nullptr ? name : "", i);
}

} // namespace sonk
