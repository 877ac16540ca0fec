#include "sonk/bus/BusManager.h"

#include "sonk/core/Memory.h"
#include "sonk/decode/HcaDecoder.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/effect/EffectPresets.h"
#include "sonk/effect/EffectRow.h"
#include "sonk/mixer/MixStage.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/output/AudioOutput.h"
#include "sonk/param/ConfigManager.h"

namespace sonk {

namespace {

constexpr u8 kIdSpecialB = 253; // -3
constexpr u8 kIdSpecialC = 252; // -4

SharedHolder<BusManager>& Holder() {
    static SharedHolder<BusManager> holder;
    return holder;
}

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

i32 ChainOf(const EffectRow* row, RenderableEffect** chain) {
    return row != nullptr ? row->GetChain(chain) : 0;
}

} // namespace

// Bus objects.

f32 BusObject::GetNodeLevel(i32 slot) const {
    if (root != nullptr) {
        f32 values[2] = {};
        return slot == 0 && root->GetParameter(values, 0) == 0 ? values[1] : 0.0f;
    }
    MixOutput out{};
    return submix != nullptr && submix->GetOutput(&out, slot) == 0 ? out.gain : 0.0f;
}

void BusObject::ApplyNodeLevel(i32 slot, f32 value) {
    if (root != nullptr) {
        if (slot == 0) root->SetParameter(0, value);
    } else if (submix != nullptr) {
        submix->SetOutputGain(slot, value);
    }
}

void BusObject::Advance(f32 dt) {
    for (i32 i = 0; i < LevelSlots; ++i)
        if (levels[i].active != 0) ApplyNodeLevel(i, levels[i].Advance(dt));
    if (effects != nullptr) effects->Update(dt);
}

MixStage* BusObject::GetNode() const {
    if (root != nullptr) return root;
    return submix;
}

// The manager.

BusManager::BusManager() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
}

BusManager::~BusManager() {
    Teardown();
    nn::os::FinalizeMutex(&m_mutex);
}

BusObject* BusManager::NewSpecial(i32 holder, u8 id, i32 mode, EffectRow* row) {
    BusObject* bus = New<BusObject>(kMemTagCore);
    if (bus == nullptr) return nullptr;
    bus->id = id;
    bus->autoCreated = 1;
    bus->effects = row;
    bus->levels[0] = Ramp(1.0f);
    RenderableEffect* chain[EffectRow::ColumnCount];
    const i32 n = ChainOf(row, chain);
    i32 result = kResultFailure;
    if (mode == 8) {
        result = Mixer::CreateRootStage(&bus->root, chain, n, OutputRecordKind_Vibration, 0, 1.0f);
    } else {
        // The host has one main output: the special buses without an output of their own mix
        // into it.
        OutputStage* main = Mixer::GetRootStage(OutputRecordKind_Main);
        const MixOutput out{main, 1.0f};
        result = Mixer::CreateSubmixStage(&bus->submix, &out, main != nullptr ? 1 : 0, chain, n, 0);
    }
    if (result != 0) {
        Delete(bus);
        return nullptr;
    }
    m_special[holder] = bus;
    return bus;
}

ResultCode BusManager::Setup(const ConfigView& config, const BusInitRecord& init) {
    Lock lock(&m_mutex);
    m_config = config;
    const DataChunk chunk(config.FindChunk(MakeTag("bus ")));
    if (!chunk) return kResultFailure;
    m_recordCount = static_cast<i32>(config.BusCount());
    m_count = m_recordCount + (chunk.Version() == 0 ? 1 : 0);
    m_buses = NewArray<BusObject*>(static_cast<u64>(m_count), kMemTagCore);
    m_rows = NewArray<EffectRow>(static_cast<u64>(m_count), kMemTagCore);
    m_recordBus = NewArray<BusObject*>(static_cast<u64>(m_recordCount), kMemTagCore);
    if (m_buses == nullptr || m_rows == nullptr || m_recordBus == nullptr) return kResultFailure;
    for (i32 i = 0; i < m_count; ++i) {
        m_buses[i] = New<BusObject>(kMemTagCore);
        if (m_buses[i] == nullptr) return kResultFailure;
        m_buses[i]->effects = &m_rows[i];
    }

    MixerParams params{};
    params.sampleRate = 48000;
    params.laneCount = 8;
    params.frameLength = init.frameLength;
    params.voiceCount = init.voiceCount;
    params.submixCount = m_count + 2; // room for the automatic -3 and -5
    params.workerPriority = init.decodePriority;
    params.workerCoreMask = init.decodeCoreMask;
    params.auxOutput = false;
    params.workerCount = static_cast<i32>(init.mixerParameter);
    params.vibration = init.optionB != 0;
    f32 gains[3];
    config.GetOutputGains(gains);
    params.tvVolume = gains[0];
    params.speakerVolume = gains[1];
    params.externalVolume = gains[2];
    if (Mixer::Start(params) != 0) return kResultFailure;
    m_mixerStarted = true;

    // A version-0 chunk carries no master: the extra last bus is one.
    if (chunk.Version() == 0) {
        BusObject* master = m_buses[m_count - 1];
        master->levels[0] = Ramp(1.0f);
        if (Mixer::CreateRootStage(&master->root, nullptr, 0, OutputRecordKind_Main, 0, 1.0f) != 0)
            return kResultFailure;
    }

    i32 placedSpecials = 0;
    for (i32 i = 0; i < m_recordCount; ++i) {
        const BusRecord r{config.Bus(static_cast<u32>(i))};
        if (!r) continue;
        if (r.Version() < 2) {
            if (r.U8(32) == 0) continue;
        } else {
            const char* name = r.Name();
            if (name == nullptr || name[0] == '\0') continue;
        }
        const i32 slot = r.Slot();
        BusObject* bus = nullptr;
        EffectRow* row = nullptr;
        if (slot == kBusSpecialB || slot == kBusSpecialC) {
            const i32 holder = slot == kBusSpecialB ? 1 : 2;
            const i32 index = m_recordCount - 1 - placedSpecials;
            if (m_special[holder] != nullptr || index < 0) return kResultFailure;
            ++placedSpecials;
            bus = m_buses[index];
            row = &m_rows[index];
            m_special[holder] = bus;
        } else if (slot >= 0 && slot < m_count) {
            bus = m_buses[slot];
            row = &m_rows[slot];
        } else {
            return kResultFailure;
        }
        // A bus built twice would bind its node twice.
        if (bus->HasNode()) return kResultFailure;
        m_recordBus[i] = bus;
        bus->name = r.Name();
        bus->id = r.U8(1);
        bus->depth = 0;
        bus->destinationCount = 0;
        bus->autoCreated = 0;

        MixOutput outputs[BusObject::LevelSlots];
        auto addDestination = [&](MixStage* node, u8 id, f32 level, u8 depth) {
            if (node == nullptr || bus->destinationCount >= BusObject::LevelSlots) return;
            outputs[bus->destinationCount] = {node, level};
            bus->destinations[bus->destinationCount++] = id;
            if (depth > bus->depth) bus->depth = depth;
        };
        const i32 output = r.Output();
        if (output == kBusSpecialB || output == kBusSpecialC) {
            addDestination(GetBusNode(output), static_cast<u8>(output), r.OutputLevel(), 1);
        } else if (output >= 0 && output < m_count) {
            const BusObject* target = m_buses[output];
            addDestination(target->GetNode(), target->id, r.OutputLevel(), static_cast<u8>(target->depth + 1));
        }
        const u32 sends = r.SendCount() < 4 ? r.SendCount() : 4;
        for (u32 j = 0; j < sends; ++j) {
            const u32 index = r.SendTarget(j);
            if (index >= static_cast<u32>(m_count)) continue;
            const BusObject* target = m_buses[index];
            addDestination(target->GetNode(), target->id, r.SendLevel(j), static_cast<u8>(target->depth + 1));
        }

        u8 types[32];
        i32 typeCount = 0;
        for (u32 e = 0; e < r.EffectCount() && typeCount < 32; ++e) {
            const i32 type = r.EffectType(e);
            if (type >= 0 && type < EffectTypeCount) types[typeCount++] = static_cast<u8>(type);
        }
        const i32 built = row->Build(types, typeCount);
        if (typeCount > 0) LogEffectRow(bus->id, types, typeCount, built);
        RenderableEffect* chain[EffectRow::ColumnCount];
        const i32 n = row->GetChain(chain);

        i32 result = 0;
        if (bus->id == kIdSpecialB || bus->id == kIdSpecialC) {
            // No output record of the host's mixer matches these nodes: they feed the main one.
            OutputStage* main = Mixer::GetRootStage(OutputRecordKind_Main);
            const MixOutput out{main, r.OutputLevel()};
            result = Mixer::CreateSubmixStage(&bus->submix, &out, main != nullptr ? 1 : 0, chain, n, 0);
            bus->levels[0] = Ramp(r.OutputLevel());
        } else if (bus->id == 0) {
            result = Mixer::CreateRootStage(&bus->root, chain, n, OutputRecordKind_Main, 0, r.OutputLevel());
            bus->levels[0] = Ramp(r.OutputLevel());
        } else {
            i32 layout = 0;
            if (r.Version() >= 3) {
                const u16 v = r.U16(32);
                layout = v == 1 ? 1 : v == 2 ? 2 : 0;
            }
            result = Mixer::CreateSubmixStage(&bus->submix, outputs, bus->destinationCount, chain, n, layout);
            for (i32 d = 0; d < bus->destinationCount; ++d)
                bus->levels[d] = Ramp(outputs[d].gain);
        }
        if (result != 0) return kResultFailure;
    }

    if (m_special[2] != nullptr && m_special[1] == nullptr && NewSpecial(1, kIdSpecialB, 4096, nullptr) == nullptr)
        return kResultFailure;
    if (init.optionA != 0 && m_special[0] == nullptr &&
        NewSpecial(0, static_cast<u8>(kBusSpecialA), 4, nullptr) == nullptr)
        return kResultFailure;
    if (init.optionB != 0 && m_special[4] == nullptr &&
        NewSpecial(4, static_cast<u8>(kBusVibration), 8, nullptr) == nullptr)
        return kResultFailure;
    // The Opus voices decode on their own thread, whatever the first option says: without it no
    // Opus material would play.
    if (StartDecodeThread(init.decodePriority, init.decodeCoreMask) != kResultSuccess) return kResultFailure;
    m_decodeStarted = true;
    RegisterHcaLibrary();
    m_hcaRegistered = true;
    AudioOutput::StartThread();
    return kResultSuccess;
}

void BusManager::DeleteBus(BusObject* bus) {
    Delete(bus);
}

void BusManager::Teardown() {
    Lock lock(&m_mutex);
    // The mixer goes first: its render thread reads the stages and effects freed below.
    if (m_mixerStarted) Mixer::Shutdown();
    m_mixerStarted = false;
    for (i32 h = 0; h < HolderCount; ++h) {
        BusObject* bus = m_special[h];
        const bool owned = h == 0 || h == 3 || h == 5 || (bus != nullptr && bus->autoCreated != 0);
        if (owned) DeleteBus(bus);
        m_special[h] = nullptr;
    }
    if (m_buses != nullptr)
        for (i32 i = 0; i < m_count; ++i)
            DeleteBus(m_buses[i]);
    if (m_rows != nullptr)
        for (i32 i = 0; i < m_count; ++i)
            m_rows[i].Destroy();
    DeleteArray(m_buses);
    DeleteArray(m_rows);
    DeleteArray(m_recordBus);
    if (m_decodeStarted) StopDecodeThread();
    m_decodeStarted = false;
    if (m_hcaRegistered) ReleaseHcaLibrary();
    m_hcaRegistered = false;
    m_buses = nullptr;
    m_rows = nullptr;
    m_recordBus = nullptr;
    m_count = 0;
    m_recordCount = 0;
}

void BusManager::Advance(f32 dt) {
    Lock lock(&m_mutex);
    for (i32 i = 0; i < m_count; ++i)
        if (m_buses[i] != nullptr) m_buses[i]->Advance(dt);
    for (BusObject* bus : m_special)
        if (bus != nullptr && bus->autoCreated != 0) bus->Advance(dt);
}

ResultCode BusManager::ApplySnapshot(i32 index, f32 fadeTime) {
    Lock lock(&m_mutex);
    if (index >= static_cast<i32>(m_config.SnapshotCount())) return kResultFailure;
    if (index < 0) {
        for (i32 i = 0; i < m_recordCount; ++i) {
            BusObject* bus = m_recordBus[i];
            if (bus == nullptr) continue;
            const BusRecord r{m_config.Bus(static_cast<u32>(i))};
            const i32 slot = r.Slot();
            const u32 sends = r.SendCount() < 4 ? r.SendCount() : 4;
            if (slot == kBusSpecialB || slot == kBusSpecialC || slot == 0) {
                bus->SetLevel(0, r.OutputLevel(), fadeTime);
            } else if (r.Output() >= 0) {
                bus->SetLevel(0, r.OutputLevel(), fadeTime);
                for (u32 j = 0; j < sends; ++j)
                    bus->SetLevel(static_cast<i32>(1 + j), r.SendLevel(j), fadeTime);
            } else {
                for (u32 j = 0; j < sends; ++j)
                    bus->SetLevel(static_cast<i32>(j), r.SendLevel(j), fadeTime);
            }
            if (bus->effects == nullptr) continue;
            for (u32 e = 0; e < r.EffectCount() && e < EffectRow::ColumnCount; ++e) {
                Effect* effect = bus->effects->Get(static_cast<i32>(e));
                if (effect == nullptr) break;
                effect->bypassed = 1;
            }
        }
        return kResultSuccess;
    }
    const SnapshotRecord snapshot{m_config.Snapshot(index)};
    if (!snapshot) return kResultFailure;
    for (u32 i = 0; i < snapshot.LevelSettingCount(); ++i) {
        SnapshotRecord::LevelSetting s{};
        if (!snapshot.GetLevelSetting(i, &s)) break;
        if (s.bus < m_count && s.slot >= 0 && s.slot < BusObject::LevelSlots)
            m_buses[s.bus]->SetLevel(s.slot, s.level, fadeTime);
    }
    ApplyEffectSnapshotEntries(m_rows, m_count, m_config, snapshot, fadeTime);
    m_currentSnapshot = index;
    return kResultSuccess;
}

i32 BusManager::GetCurrentSnapshot() const {
    Lock lock(&m_mutex);
    return m_currentSnapshot;
}

BusObject* BusManager::GetBus(i32 index) const {
    return index >= 0 && index < m_count ? m_buses[index] : nullptr;
}

BusObject* BusManager::GetSpecial(i32 holder) const {
    return holder >= 0 && holder < HolderCount ? m_special[holder] : nullptr;
}

Effect* BusManager::GetEffectSlot(i32 bus, i32 slot) const {
    if (bus < 0 || bus >= m_count || m_rows == nullptr) return nullptr;
    return m_rows[bus].Get(slot);
}

MixStage* BusManager::GetOutputNode(i32 type) const {
    switch (type) {
    case 2:
        return Mixer::GetRootStage(OutputRecordKind_Main);
    case 4:
        return m_special[0] != nullptr ? m_special[0]->GetNode() : nullptr;
    case 8:
        return m_special[4] != nullptr ? m_special[4]->GetNode() : nullptr;
    default:
        return nullptr;
    }
}

MixStage* BusManager::GetBusNode(i32 id) const {
    if (id == kBusSpecialB) return m_special[1] != nullptr ? m_special[1]->GetNode() : nullptr;
    if (id == kBusSpecialC) return m_special[2] != nullptr ? m_special[2]->GetNode() : nullptr;
    BusObject* bus = GetBus(id);
    return bus != nullptr ? bus->GetNode() : nullptr;
}

ResultCode BusManager::SetBusLevel(i32 bus, i32 slot, f32 level, f32 fadeTime) {
    Lock lock(&m_mutex);
    BusObject* b = GetBus(bus);
    return b != nullptr ? b->SetLevel(slot, level, fadeTime) : kResultFailure;
}

ResultCode BusManager::SetSpecialLevel(i32 holder, i32 slot, f32 level, f32 fadeTime) {
    Lock lock(&m_mutex);
    BusObject* b = GetSpecial(holder);
    return b != nullptr ? b->SetLevel(slot, level, fadeTime) : kResultFailure;
}

ResultCode BusManager::SetEffectBypass(i32 bus, i32 slot, u8 value) {
    Lock lock(&m_mutex);
    Effect* e = GetEffectSlot(bus, slot);
    if (e == nullptr) return kResultFailure;
    e->bypassed = value;
    return kResultSuccess;
}

ResultCode BusManager::SetEffectParameter(i32 bus, i32 slot, i32 parameter, f32 value, f32 fadeTime) {
    Lock lock(&m_mutex);
    Effect* e = GetEffectSlot(bus, slot);
    if (e == nullptr) return kResultFailure;
    e->SetParameter(parameter, value, fadeTime);
    return kResultSuccess;
}

// The published manager.

ResultCode CreateBusManager() {
    if (Holder().IsSet()) return kResultSuccess;
    BusManager* manager = New<BusManager>(kMemTagCore);
    return manager != nullptr && Holder().Reset(manager) ? kResultSuccess : kResultFailure;
}

void ReleaseBusManager() {
    Holder().Reset(nullptr);
}

SharedRef<BusManager> GetBusManager() {
    return Holder().Copy();
}

ResultCode SetupSubmixes(const BusInitRecord& init) {
    SharedRef<BusManager> buses = GetBusManager();
    SharedRef<ConfigManager> config = GetConfigManager();
    if (!buses || !config) return kResultFailure;
    return buses->Setup(config->View(), init);
}

void TeardownSubmixes() {
    if (SharedRef<BusManager> buses = GetBusManager()) buses->Teardown();
}

void UpdateSubmixes(f32 dt) {
    if (SharedRef<BusManager> buses = GetBusManager()) buses->Advance(dt);
}

Effect* GetEffectSlot(i32 bus, i32 slot) {
    SharedRef<BusManager> buses = GetBusManager();
    return buses ? buses->GetEffectSlot(bus, slot) : nullptr;
}

} // namespace sonk
