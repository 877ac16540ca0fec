#pragma once
// The engine's owner of the configuration file: its copy, the voice budget, the game
// parameters and switch groups, and the bindings that drive effect parameters from them.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

struct GameParameter : ObjectTableEntry {
    i32 GetBucket() const override { return link.bucket; }
    ObjectTableLink* GetLink() override { return &link; }
    f32 GetValue() const;

    ParameterRecord record;
    const char* name = nullptr;
    u32 nameLength = 0;
    f32 start = 0.0f;
    f32 target = 0.0f;
    f32 elapsed = 0.0f;
    f32 duration = 0.0f;
    u32 shape = 0;
    u8 active = 0;
    i32 mode = 0;
    f32 riseRate = 0.0f;
    f32 fallRate = 0.0f;
    u8 changed = 0;
    ObjectTableLink link;
};

struct SwitchMember : ObjectTableEntry {
    i32 GetBucket() const override { return link.bucket; }
    ObjectTableLink* GetLink() override { return &link; }

    const char* name = nullptr;
    u32 nameLength = 0;
    ObjectTableLink link;
};

struct SwitchGroup : ObjectTableEntry {
    i32 GetBucket() const override { return link.bucket; }
    ObjectTableLink* GetLink() override { return &link; }

    ParameterRecord record;
    const char* name = nullptr;
    u32 nameLength = 0;
    SwitchMember* members = nullptr; // engine array, record order
    ObjectTable memberTable;
    const char* state = nullptr;
    ObjectTableLink link;
};

struct ParameterBinding {
    ParameterBinding* prev = nullptr;
    ParameterBinding* next = nullptr;
    DrivenCurveRecord record;
    GameParameter* parameter = nullptr;
};

class ConfigManager {
public:
    ConfigManager();
    ~ConfigManager();
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    // Copies the configuration and builds the parameters, groups and bindings. fileSize is the
    // size of the caller's block (0: the header's total size is trusted). -1 for a block that is
    // not a configuration or does not fit its size.
    ResultCode Load(const void* config, u64 fileSize, f32 minimumFadeTime);

    ConfigView View() const { return m_image.View(); }
    i32 GetTotalVoiceCount() const { return m_totalVoiceCount; }
    f32 GetMinimumFadeTime() const { return m_minimumFadeTime; }
    i32 GetParameterCount() const { return m_parameterCount; }
    i32 GetSwitchGroupCount() const { return m_switchGroupCount; }

    ResultCode SetParameterValue(const char* name, f32 value);
    // Either output may be null. -1 when no parameter has the name.
    ResultCode ReadParameter(f32* value, u8* changed, const char* name);
    ResultCode SetSwitchState(const char* group, const char* state);
    // The group's current member name, or null for an unknown group.
    const char* GetSwitchState(const char* group);

    // Advances every parameter and posts the effect parameters of changed bindings.
    void Update(f32 dt);

private:
    GameParameter* FindParameterLocked(const char* name);
    SwitchGroup* FindGroupLocked(const char* name);
    void PostBindingsLocked();
    void Clear();

    // Parameters change on the update thread; other threads read them, so every access to
    // their state and to the name tables' order takes this lock.
    mutable nn::os::MutexType m_mutex{};
    ConfigImage m_image;
    i32 m_totalVoiceCount = 0;
    i32 m_parameterCount = 0;
    i32 m_switchGroupCount = 0;
    f32 m_minimumFadeTime = 0.0f;
    GameParameter* m_parameters = nullptr;
    SwitchGroup* m_groups = nullptr;
    ObjectTable m_parameterTable;
    ObjectTable m_groupTable;
    ParameterBinding* m_bindings = nullptr;
    i32 m_bindingCount = 0;
};

// The published manager.
ResultCode CreateConfigManager(const void* config, u64 fileSize, f32 minimumFadeTime);
void ReleaseConfigManager();
SharedRef<ConfigManager> GetConfigManager();

// Calls of the game and of sound events.
ResultCode SetParameter(const char* name, f32 value);  // command 54
ResultCode GetParameter(f32* value, const char* name); // read at once, not queued
ResultCode ReadParameter(f32* value, u8* changed, const char* name);
ResultCode SetEffectParameter(u32 effectId, i32 parameter, f32 value, f32 fadeTime); // command 50
ResultCode ApplyMixerSnapshot(i32 snapshot, f32 fadeTime);                           // command 52

inline u32 MakeEffectId(u32 bus, u32 slot) {
    return (bus << 16) | (slot & 0xFFFF);
}

} // namespace sonk
