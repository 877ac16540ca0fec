#pragma once
#include <string>

#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/ResultCode.h"
#include "sonk/curve/PointCurve.h"

namespace sonk {

// "ctgr": a mixing category.
struct CategoryRecord : DataRecord {
    u8 Version() const { return U8(0); }
    u8 CategoryId() const { return U8(1); }
    const char* Name() const; // version 1 at byte 16, version 2 on at the header size, none before
    i32 VoiceLimit() const;   // negative limits count as 0
    i32 ParentId() const;     // above 0 makes the category a child
    bool IsTopLevel() const { return ParentId() <= 0; }
};

// "bus ": a mixer bus.
struct BusRecord : DataRecord {
    u8 Version() const { return U8(0); }
    i8 Slot() const { return I8(1); }
    i8 Output() const { return I8(4); }
    u8 EffectCount() const { return U8(5); }
    u8 SendTarget(u32 i) const { return i < 4 ? U8(6 + i) : 0; }
    u8 SendCount() const { return U8(10); }
    f32 OutputLevel() const { return F32(12); }
    f32 SendLevel(u32 i) const { return i < 4 ? F32(16 + 4 * i) : 0.0f; }
    const char* Name() const;
    // Effect record i through the record-relative offset table behind the header (and name).
    DataRecord Effect(u32 i) const;
    i32 EffectType(u32 i) const; // -1 when the effect record is missing
};

// "epsp": a mixer snapshot.
struct SnapshotRecord : DataRecord {
    struct LevelSetting {
        u8 bus;
        i8 slot;
        f32 level;
    };
    struct EffectSetting {
        u8 version;
        u8 bus;
        u8 slot;
        u8 value;
        u8 flags; // version non-zero only: 1 bypass, 2 leave unchanged, 4 no parameters
        DataRecord parameters;
    };
    u8 Version() const { return U8(0); }
    u16 EffectSettingCount() const { return U16(4); }
    u16 LevelSettingCount() const { return Version() >= 2 ? U16(6) : 0; }
    bool GetLevelSetting(u32 i, LevelSetting* out) const;
    bool GetEffectSetting(u32 i, EffectSetting* out) const;
};

// "curv": a parameter curve of the unit interval.
struct CurveRecord : DataRecord {
    u16 PointCount() const { return U16(4); }
    bool IsLevelMode() const { return U8(6) == 1; }
    CurvePointArray Points() const;
    f32 Value(f32 x) const { return EvaluateUnitCurve(Points(), IsLevelMode(), x); }
};

// "expr": a game parameter or a switch group.
struct ParameterRecord : DataRecord {
    enum Kind { kParameter = 0, kSwitchGroup = 1 };
    u8 Version() const { return U8(0); }
    const char* Name() const { return Text(U16(2)); }
    i32 Kind() const { return Version() >= 2 ? static_cast<i32>(U8(4)) : static_cast<i32>(kParameter); }
    bool HasRates() const { return Version() != 0 && U8(5) == 1; }
    f32 RiseRate() const { return F32(16); }
    f32 FallRate() const { return F32(20); }
    u8 MemberCount() const { return U8(6); }
    const char* MemberName(u32 i) const; // 32-byte entries behind the name
};

// "zeon": a parameter-driven curve.
struct DrivenCurveRecord : DataRecord {
    const char* ParameterName() const { return Text(U16(2)); }
    u16 PointCount() const { return U16(4); }
    f32 InputMinimum() const { return F32(8); }
    f32 InputMaximum() const { return F32(12); }
    u8 Bus() const { return U8(16); }
    u8 EffectSlot() const { return U8(17); }
    u32 ParameterIndex() const { return U32(20); }
    u8 Mode() const { return U8(32); }
    f32 OutputMinimum() const { return F32(36); }
    f32 OutputMaximum() const { return F32(40); }
    CurvePointArray Points() const;
    f32 Value(f32 x) const { return EvaluateRangeCurve(Points(), InputMinimum(), InputMaximum(), x); }
};

// "eps ": the presets of one effect type.
struct PresetRecord : DataRecord {
    u32 PresetCount() const { return U8(0) <= 1 ? U8(4) : U16(8); }
    u8 Value() const { return U8(5); }
    // Preset p of effect type t, or an empty record when it lies outside.
    DataRecord Preset(i32 effectType, u32 p) const;
};

u32 EffectPresetSize(i32 effectType);

struct SpeakerAngles {
    bool present = false;
    // Radians, in speaker-circle order: stereo outputs 1, 0; four speakers 1, 5, 4, 0; six
    // speakers 1, 7, 5, 4, 6, 0.
    f32 stereo[2] = {};
    f32 four[4] = {};
    f32 six[6] = {};
    // The chunk's degrees indexed by output channel, as sonk::SetSpeakerAngles takes them (the
    // entries a set does not use stay 0).
    f32 stereoDegrees[2] = {};
    f32 fourDegrees[6] = {};
    f32 sixDegrees[8] = {};
};

struct MachineSettings {
    u8 byte1 = 0;
    u32 value = 0;
    bool flag = false;
};

// A read-only view of a checked configuration image.
class ConfigView {
public:
    ConfigView() = default;
    ConfigView(const u8* data, u32 size) : m_file(data, size) {}

    static bool IsConfig(const void* data);
    explicit operator bool() const { return static_cast<bool>(m_file); }

    // First entry of the tag whose chunk lies inside the image; empty when none does.
    DataChunk FindChunk(u32 tag) const;

    u32 CategoryCount() const;
    CategoryRecord Category(u32 i) const;
    u32 LayerCount() const;                     // records of "ctgl"
    i32 FindLayerIndex(const char* name) const; // -1 when no layer has the name
    u32 BusCount() const;
    bool HasBusChunk() const { return static_cast<bool>(FindChunk(MakeTag("bus "))); }
    BusRecord Bus(u32 i) const;
    void GetOutputGains(f32 gains[3]) const;
    PresetRecord Presets(i32 effectType) const;
    u32 SnapshotCount() const;
    SnapshotRecord Snapshot(i32 i) const; // empty when i is not a valid snapshot index
    u32 MacroCount() const;
    DataRecord MacroCommands(u32 i) const;
    u32 EventCount() const;
    DataRecord Event(u32 i) const;
    u32 CurveCount() const;
    CurveRecord Curve(i32 i) const; // empty for indexes outside the chunk
    u32 ParameterCount() const;     // parameters plus switch groups
    ParameterRecord Parameter(i32 i) const;
    u32 DrivenCurveCount() const;
    DrivenCurveRecord DrivenCurve(u32 i) const;
    MachineSettings GetMachineSettings() const;
    SpeakerAngles GetSpeakerAngles() const;

    // Sum of the positive voice limits of the top-level categories.
    i32 TotalVoiceCount() const;

private:
    DataRecord m_file;
};

// Bucket of an event name among the event manager's 257.
u32 EventNameBucket(const char* name);

// The engine's own copy of the configuration file.
class ConfigImage {
public:
    ConfigImage() = default;
    ~ConfigImage();
    ConfigImage(const ConfigImage&) = delete;
    ConfigImage& operator=(const ConfigImage&) = delete;

    // Checks the image against the file size the game read and copies it (tag 0). A refusal
    // leaves the image empty and says why, naming the file.
    ResultCode Load(const void* file, u64 fileSize, const char* fileName, std::string* message = nullptr);
    void Clear();
    ConfigView View() const { return ConfigView(m_data, m_size); }

private:
    u8* m_data = nullptr;
    u32 m_size = 0;
};

} // namespace sonk
