#pragma once
// The bus graph: one bus per "bus " record wired to its output and sends, each with up to four
// effects, a few special buses the engine adds on its own, the buses' level ramps, and the
// mixer snapshots that move levels and switch effects.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/curve/BusLevels.h"
#include "sonk/effect/EffectRow.h"

namespace sonk {

class MixStage;
class OutputStage;
class SubmixStage;

// What the engine's start-up hands the set-up.
struct BusInitRecord {
    i32 frameLength = 256;
    i32 decodePriority = 0;
    i32 decodeCoreMask = -1;
    i32 voiceCount = 0;
    u8 optionA = 0;         // adds bus -5 and starts the decoding service
    u32 mixerParameter = 0; // the mixer's render-worker count
    u8 optionB = 0;         // adds bus -10 on the vibration output
    u32 machineValue = 0;
    u8 machineByte = 0;
    bool machineFlag = false;
};

// Special bus ids and the holder each lives in.
enum SpecialBus : i32 {
    kBusSpecialA = -5,   // holder 0
    kBusSpecialB = -3,   // holder 1
    kBusSpecialC = -4,   // holder 2
    kBusVibration = -10, // holder 4
};

// A bus with its level ramps (slot 0 its output when it has one, then its sends).
class BusObject : public BusLevels {
public:
    static constexpr i32 LevelSlots = kSlots;

    // The node's own gain of the slot, as the mixer holds it.
    f32 GetNodeLevel(i32 slot) const;
    void Advance(f32 dt);
    MixStage* GetNode() const;
    bool HasNode() const { return root != nullptr || submix != nullptr; }

    OutputStage* root = nullptr;   // master and -10
    SubmixStage* submix = nullptr; // every other bus
    const char* name = nullptr;
    EffectRow* effects = nullptr; // the manager's row of this bus, or null
    u8 depth = 0;
    u8 id = 0;
    u8 destinationCount = 0;
    u8 destinations[LevelSlots] = {};
    u8 autoCreated = 0;

private:
    void ApplyNodeLevel(i32 slot, f32 value);
};

class BusManager {
public:
    static constexpr i32 HolderCount = 6;

    BusManager();
    ~BusManager();
    BusManager(const BusManager&) = delete;
    BusManager& operator=(const BusManager&) = delete;

    // -1 without a "bus " chunk, when the output cannot start, for a special slot given twice,
    // a bus slot given twice or an invalid negative slot. What was built stays for Teardown.
    ResultCode Setup(const ConfigView& config, const BusInitRecord& init);
    void Teardown();
    void Advance(f32 dt);
    // A negative index restores the configured levels and bypasses every effect.
    ResultCode ApplySnapshot(i32 index, f32 fadeTime);

    i32 GetBusCount() const { return m_count; }
    i32 GetCurrentSnapshot() const;
    BusObject* GetBus(i32 index) const;      // array index
    BusObject* GetSpecial(i32 holder) const; // 0..5
    Effect* GetEffectSlot(i32 bus, i32 slot) const;
    // Output types 2 (master), 4 (bus -5) and 8 (bus -10).
    MixStage* GetOutputNode(i32 type) const;
    // Bus ids -3 and -4, or an array index.
    MixStage* GetBusNode(i32 id) const;

    // Commands 49, 51 and 53 and the engine's master level, under the manager's lock.
    ResultCode SetBusLevel(i32 bus, i32 slot, f32 level, f32 fadeTime);
    ResultCode SetSpecialLevel(i32 holder, i32 slot, f32 level, f32 fadeTime);
    ResultCode SetEffectBypass(i32 bus, i32 slot, u8 value);
    ResultCode SetEffectParameter(i32 bus, i32 slot, i32 parameter, f32 value, f32 fadeTime);

private:
    BusObject* NewSpecial(i32 holder, u8 id, i32 mode, EffectRow* row);
    void DeleteBus(BusObject* bus);

    mutable nn::os::MutexType m_mutex{};
    ConfigView m_config;
    i32 m_count = 0;
    BusObject** m_buses = nullptr;
    EffectRow* m_rows = nullptr;
    BusObject** m_recordBus = nullptr; // the bus each record built, for restoring
    i32 m_recordCount = 0;
    i32 m_currentSnapshot = -1;
    BusObject* m_special[HolderCount] = {};
    bool m_mixerStarted = false;
    bool m_decodeStarted = false;
    bool m_hcaRegistered = false;
};

ResultCode CreateBusManager();
void ReleaseBusManager();
SharedRef<BusManager> GetBusManager();

// The engine's calls on the published manager (null or -1 without it).
ResultCode SetupSubmixes(const BusInitRecord& init);
void TeardownSubmixes();
void UpdateSubmixes(f32 dt);
Effect* GetEffectSlot(i32 bus, i32 slot);

} // namespace sonk
