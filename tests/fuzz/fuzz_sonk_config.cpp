// Sound configuration images of any content: the engine's checked copy, then every chunk view
// and record read over it, and over the raw bytes with their own length. The checked copy's
// effect presets then go to effects of their types, its snapshots to rows built from its bus
// records, and every parameter of every effect gets values that are no number, infinite or huge.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/EffectPresets.h"
#include "sonk/effect/EffectRow.h"

namespace {

// Walks stop after this many records of a chunk, so one input stays quick to run.
constexpr u32 kMaxWalk = 64;

u32 Cap(u32 n) {
    return n < kMaxWalk ? n : kMaxWalk;
}
i32 Cap(i32 n) {
    return n < static_cast<i32>(kMaxWalk) ? n : static_cast<i32>(kMaxWalk);
}

void* FuzzAlloc(std::size_t size, i32) {
    return std::malloc(size);
}
void FuzzFree(void* p) {
    std::free(p);
}

volatile float g_sink;

void Walk(const sonk::ConfigView& v) {
    float sum = 0;
    for (u32 i = 0; i < Cap(v.CategoryCount()); ++i) {
        const sonk::CategoryRecord c = v.Category(i);
        sum += static_cast<float>(c.VoiceLimit() + c.ParentId() + c.CategoryId());
        if (const char* n = c.Name()) sum += static_cast<float>(n[0]);
    }
    sum += static_cast<float>(v.TotalVoiceCount() + v.LayerCount() + v.FindLayerIndex("Game"));
    for (u32 i = 0; i < Cap(v.BusCount()); ++i) {
        const sonk::BusRecord b = v.Bus(i);
        sum += b.OutputLevel() + b.SendLevel(i % 5) + static_cast<float>(b.SendTarget(i % 5) + b.Slot());
        if (const char* n = b.Name()) sum += static_cast<float>(n[0]);
        for (u32 e = 0; e < Cap(static_cast<u32>(b.EffectCount())); ++e)
            sum += static_cast<float>(b.EffectType(e));
    }
    float gains[3];
    v.GetOutputGains(gains);
    sum += gains[0] + gains[1] + gains[2];
    for (i32 t = -1; t < 23; ++t) {
        const sonk::PresetRecord p = v.Presets(t);
        for (u32 k = 0; k < p.PresetCount() && k < 64; ++k)
            sum += static_cast<float>(p.Preset(t, k).U8(0));
    }
    for (i32 s = -1; s <= Cap(static_cast<i32>(v.SnapshotCount())); ++s) {
        const sonk::SnapshotRecord r = v.Snapshot(s);
        sonk::SnapshotRecord::LevelSetting l{};
        sonk::SnapshotRecord::EffectSetting e{};
        for (u32 k = 0; k < Cap(static_cast<u32>(r.LevelSettingCount())); ++k)
            if (r.GetLevelSetting(k, &l)) sum += l.level;
        for (u32 k = 0; k < Cap(static_cast<u32>(r.EffectSettingCount())); ++k)
            if (r.GetEffectSetting(k, &e)) sum += static_cast<float>(e.parameters.U8(0) + e.flags);
    }
    for (u32 i = 0; i < Cap(v.MacroCount()); ++i)
        sum += static_cast<float>(v.MacroCommands(i).U8(0));
    for (u32 i = 0; i < Cap(v.EventCount()); ++i) {
        const sonk::DataRecord e = v.Event(i);
        sum += static_cast<float>(sonk::EventNameBucket(e.Text(e.U16(2))));
    }
    for (i32 c = -1; c <= Cap(static_cast<i32>(v.CurveCount())); ++c)
        for (float x : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f})
            sum += v.Curve(c).Value(x);
    for (i32 p = -1; p <= Cap(static_cast<i32>(v.ParameterCount())); ++p) {
        const sonk::ParameterRecord r = v.Parameter(p);
        sum += r.RiseRate() + static_cast<float>(r.Kind() + r.HasRates());
        if (const char* n = r.Name()) sum += static_cast<float>(n[0]);
        for (u32 m = 0; m < r.MemberCount(); ++m)
            if (const char* n = r.MemberName(m)) sum += static_cast<float>(n[0]);
    }
    for (u32 z = 0; z < Cap(v.DrivenCurveCount()); ++z) {
        const sonk::DrivenCurveRecord r = v.DrivenCurve(z);
        for (float x : {-5.0f, 0.0f, 0.5f, 50.0f})
            sum += r.Value(x);
        if (const char* n = r.ParameterName()) sum += static_cast<float>(n[0]);
    }
    sum += static_cast<float>(v.GetMachineSettings().value);
    const sonk::SpeakerAngles a = v.GetSpeakerAngles();
    sum += a.stereo[0] + a.four[3] + a.six[5];
    g_sink = sum;
}

// One 64-frame block of 8 lanes through the effect; a parameter clamped into range must not
// leave a value that is no number behind.
void Render(sonk::Effect* e) {
    static std::vector<float> block(64 * 8);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.25f * std::sin(0.05f * float(i));
    sonk::RenderBlock b{block.data(), 64, 64, 8};
    if (e->NeedsBlockUpdate()) e->BlockUpdate();
    e->Render(&b);
    float sink = 0;
    for (float v : block)
        sink += v;
    g_sink = sink;
}

void ApplyEffects(const sonk::ConfigView& v) {
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
    for (int type = 0; type < sonk::EffectTypeCount; ++type) {
        sonk::Effect* e = sonk::CreateEffect(type);
        if (e == nullptr) continue;
        const sonk::PresetRecord table = v.Presets(type);
        for (u32 k = 0; k < Cap(table.PresetCount()); ++k) {
            const sonk::DataRecord preset = table.Preset(type, k);
            if (!preset) continue;
            e->ApplyPreset(preset.Data(), table.Value(), 0.0f);
            e->Update(0.01f);
            Render(e);
        }
        for (float x : extremes) {
            for (int id = e->GetFirstParameterId(); id >= 0 && id < e->GetParameterIdEnd(); ++id)
                e->SetParameter(id, x, x);
            e->Update(0.01f);
            Render(e);
        }
        delete e;
    }
    constexpr int kRows = 8;
    sonk::EffectRow rows[kRows];
    const int rowCount = int(Cap(v.BusCount()) < u32(kRows) ? Cap(v.BusCount()) : u32(kRows));
    for (int i = 0; i < rowCount; ++i) {
        const sonk::BusRecord bus{v.Bus(u32(i))};
        u8 types[32];
        int n = 0;
        for (u32 e = 0; e < bus.EffectCount() && n < 32; ++e) {
            const int type = bus.EffectType(e);
            if (type >= 0 && type < sonk::EffectTypeCount) types[n++] = u8(type);
        }
        rows[i].Build(types, n);
    }
    for (int s = 0; s < Cap(static_cast<i32>(v.SnapshotCount())); ++s) {
        sonk::ApplyEffectSnapshotEntries(rows, rowCount, v, sonk::SnapshotRecord{v.Snapshot(s)}, 0.0f);
        for (int i = 0; i < rowCount; ++i) {
            rows[i].Update(0.01f);
            for (int c = 0; c < sonk::EffectRow::ColumnCount; ++c)
                if (sonk::Effect* e = rows[i].Get(c); e != nullptr && !e->IsBypassed()) Render(e);
        }
    }
    for (int i = 0; i < rowCount; ++i)
        rows[i].Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = (sonk::InstallMemoryHooks(&FuzzAlloc, &FuzzFree), true);
    (void)hooked;
    if (size > 0xFFFFFFFFu) return 0;
    Walk(sonk::ConfigView(data, static_cast<u32>(size)));
    sonk::ConfigImage image;
    if (image.Load(data, size, "fuzz.config") == 0) {
        Walk(image.View());
        ApplyEffects(image.View());
    }
    return 0;
}
