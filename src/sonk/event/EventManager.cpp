#include "sonk/event/EventManager.h"

#include <cstring>

#include "nn/diag/Log.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/core/Memory.h"
#include "sonk/core/StringPool.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/param/ConfigManager.h"

namespace sonk {

namespace {

SharedHolder<EventManager>& Holder() {
    static SharedHolder<EventManager> holder;
    return holder;
}

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

u32 NameArea(u32 length) {
    return (length + 16u) & 0xF0u;
}

template <typename T> void Put(CommandRecord* record, u32 offset, T value) {
    std::memcpy(record->args + offset, &value, sizeof(T));
}

// Category commands as the mixer API posts them.
void PostCategory(i32 command, u32 bus, f32 a, f32 b) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return;
    r->command = command;
    Put(r, 0, bus);
    Put(r, 4, a);
    Put(r, 8, b);
    SubmitCommand(r);
}

void PostCategoryFlags(i32 command, u32 bus, bool a, bool b) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return;
    r->command = command;
    Put(r, 0, bus);
    Put(r, 4, static_cast<u8>(a));
    Put(r, 5, static_cast<u8>(b));
    SubmitCommand(r);
}

void PostMusicOperation41(Handle music, u32 value) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return;
    r->command = 41;
    Put(r, 0, music);
    Put(r, 8, value);
    SubmitCommand(r);
}

bool IsMusicId(u32 soundId) {
    Handle bank = 0;
    if (FindBankById(&bank, soundId) != kResultSuccess) return false;
    return GetBankDataKind(&bank) == 2;
}

// Stop (0), pause (1) or resume (2) every live object of the sound id.
void EachObject(u32 soundId, i32 operation, f32 fade) {
    EngineObjectServices* s = GetEngineObjectServices();
    if (s == nullptr) return;
    PlayableObject* objects[64];
    const i32 n = s->GatherObjectsOfSoundId(soundId, IsMusicId(soundId), objects, 64);
    for (i32 i = 0; i < n; ++i) {
        if (operation == 0)
            objects[i]->Stop(-1, fade);
        else if (operation == 1)
            objects[i]->Pause(-1, fade);
        else
            objects[i]->Resume(-1, fade);
    }
}

void PlaySoundId(u32 soundId, f32 fadeIn, f32 b) {
    Handle h = 0;
    // The creator value 1 is every object's default: it routes the sound to its record's buses
    // (0 would route it nowhere and the event's sound would not be heard).
    const ResultCode r = IsMusicId(soundId) ? PrepareMusicById(&h, soundId, nullptr, 0, 1, ~u64{0})
                                            : PrepareSoundById(&h, soundId, nullptr, 0, 1, ~u64{0});
    if (r == kResultSuccess) Play(&h, -1, fadeIn, b, 0.0f);
}

bool Condition(const char* name, f32 x, u32 comparison) {
    f32 v = 0.0f;
    if (name == nullptr || ReadParameter(&v, nullptr, name) != kResultSuccess) return false;
    switch (comparison) {
    case 0:
        return v == x;
    case 1:
        return v != x;
    case 2:
        return v > x;
    case 3:
        return v >= x;
    case 4:
        return v < x;
    case 5:
        return v <= x;
    default:
        return false;
    }
}

Category* FindCategory(u32 id) {
    EngineObjectServices* s = GetEngineObjectServices();
    return s != nullptr ? s->FindBus(id) : nullptr;
}

void ExecuteCategoryAction(u32 op, const DataRecord& a) {
    switch (op) {
    case 0x200:
        if (Category* c = FindCategory(a.U16(16))) c->SetLayerVolume(a.U8(0) == 0 ? 0 : a.I16(18), a.F32(8), a.F32(12));
        break;
    case 0x202:
        PostCategory(1, a.U16(12), a.F32(8), 0.0f);
        break;
    case 0x203:
        PostCategory(2, a.U16(12), a.F32(8), 0.0f);
        break;
    case 0x204:
        PostCategory(0, a.U16(12), a.F32(8), 0.0f);
        break;
    case 0x205:
        PostCategoryFlags(7, a.U16(8), a.U8(10) != 0, a.U8(11) != 0);
        break;
    case 0x206:
        PostCategoryFlags(8, a.U16(8), a.U8(10) != 0, a.U8(11) != 0);
        break;
    case 0x207:
        if (Category* c = FindCategory(a.U16(8))) c->PushLayerVolume(a.I16(10));
        break;
    case 0x208:
        if (Category* c = FindCategory(a.U16(8))) c->PopLayerVolume(a.F32(12));
        break;
    case 0x209:
        if (Category* c = FindCategory(a.U16(8))) c->PushLevel();
        break;
    case 0x20A:
        if (Category* c = FindCategory(a.U16(8))) c->PopLevel(a.F32(12));
        break;
    default:
        break;
    }
}

} // namespace

DataRecord EventRecordView::List(bool stopList, u32* length) const {
    *length = 0;
    const u64 startLength = record.U32(8);
    u64 at = static_cast<u64>(record.U16(2)) + NameArea(record.U8(4));
    u64 size = startLength;
    if (stopList) {
        at += startLength;
        size = Version() >= 2 ? record.U32(12) : 0;
    }
    if (at >= record.Size()) return {};
    // A list running past its record is cut to it.
    if (size > record.Size() - at) size = record.Size() - at;
    *length = static_cast<u32>(size);
    return DataRecord(record.Data() + at, static_cast<u32>(size));
}

i32 EventManager::Run(EventInstance* inst, f32 dt) {
    inst->timer -= dt;
    if (inst->timer > 0.0f) return 0;
    const EventRecordView view(inst->definition->record);
    u32 length = 0;
    const DataRecord list = view.List(inst->state == kEventStopping, &length);

    auto end = [inst]() {
        inst->ended = 1;
        if (EventListener* l = inst->listener) {
            if (inst->state == kEventOneShot)
                l->OnEventEnd();
            else if (inst->state == kEventSustained)
                l->OnSustainEnd();
            else if (inst->state == kEventStopping)
                l->OnStopEnd();
        }
        if (inst->state == kEventOneShot || inst->state == kEventStopping) inst->state = kEventFinished;
        return 0;
    };

    for (;;) {
        const DataRecord a = list.At(inst->offset);
        const u32 actionLength = static_cast<u32>(a.U8(1)) + a.U16(4);
        // An action of length 0 would be taken again for ever; one running past the list has no
        // operands to read. Either ends the list.
        if (!a || actionLength == 0 || actionLength > length - inst->offset) break;
        inst->offset += actionLength;
        const u32 op = a.U16(2);
        const bool named = op == 7 || op == 8 || op == 9;
        const char* name = nullptr;
        if (named) {
            const u32 area = NameArea(a.U16(12));
            if (area > length - inst->offset) break;
            name = DataRecord(list.Data() + inst->offset, area).Text(0);
            inst->offset += area;
        }
        if (op != 1 && op != 2 && inst->skip > 0) {
            --inst->skip;
            continue;
        }
        switch (op) {
        case 1:
            return end();
        case 2:
            inst->timer += static_cast<f32>(a.U32(8)) * 0.001f;
            if (inst->timer > 0.0f) return inst->ended != 0 ? end() : 0;
            break;
        case 3:
            PlaySoundId(a.U32(8), a.F32(12), a.F32(16));
            break;
        case 4:
        case 5:
        case 6:
            EachObject(a.U32(8), static_cast<i32>(op - 4), a.F32(12));
            break;
        case 7:
            if (name != nullptr) SetParameter(name, a.F32(8));
            break;
        case 8:
            if (Condition(name, a.F32(8), a.U16(14))) return end();
            break;
        case 9:
            if (Condition(name, a.F32(8), a.U16(14))) inst->skip = a.U8(16);
            break;
        case 0x102: {
            Handle h = 0;
            if (PrepareMusicById(&h, a.U32(8), nullptr, 0, 0, 0) == kResultSuccess) PostMusicOperation41(h, a.U16(12));
            break;
        }
        case 0x103:
            if (EngineObjectServices* s = GetEngineObjectServices()) {
                PlayableObject* players[64];
                const i32 n = s->GatherObjectsOfSoundId(a.U32(8), true, players, 64);
                for (i32 i = 0; i < n; ++i)
                    static_cast<MusicObject*>(players[i])->MusicOperation42(a.U16(12));
            }
            break;
        case 0x201: {
            f32 level = a.F32(8);
            const u32 nameLength = a.U8(18);
            if (nameLength != 0) {
                const u32 area = NameArea(nameLength);
                f32 v = 0.0f;
                const char* p = actionLength >= area ? a.Text(actionLength - area) : nullptr;
                if (p != nullptr && static_cast<u32>(p - reinterpret_cast<const char*>(a.Data())) < actionLength &&
                    ReadParameter(&v, nullptr, p) == kResultSuccess)
                    level = v;
            }
            PostCategory(4, a.U16(16), level, a.F32(12));
            break;
        }
        case 0x300:
            nn::diag::LogVerbose(1, "sonk: event \"%s\" applies snapshot %d\n",
                                 inst->definition->name != nullptr ? inst->definition->name : "", a.I16(8));
            ApplyMixerSnapshot(a.I16(8), a.F32(12));
            break;
        case 0x301:
            SetEffectParameter(MakeEffectId(a.U16(8), a.U8(10)), a.U16(12), a.F32(16), a.F32(20));
            break;
        default:
            // 0x100 and 0x101 name their other player by a 16-bit value, never a handle: they
            // find no player. Other opcodes are not this engine's.
            if (op >= 0x200 && op <= 0x20A) ExecuteCategoryAction(op, a);
            break;
        }
    }
    inst->ended = 1;
    if (inst->state == kEventSustained) {
        inst->offset = length;
        return 0;
    }
    return kResultFailure;
}

EventManager::EventManager() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
}

EventManager::~EventManager() {
    DeleteArray(m_slots);
    DeleteArray(m_definitions);
    nn::os::FinalizeMutex(&m_mutex);
}

ResultCode EventManager::Create(i32 capacity, const ConfigView& config) {
    Lock lock(&m_mutex);
    if (capacity <= 0 || m_slots != nullptr) return kResultFailure;
    m_slots = NewArray<Slot>(static_cast<u64>(capacity), kMemTagCore);
    if (m_slots == nullptr) return kResultFailure;
    m_capacity = capacity;
    for (i32 i = capacity - 1; i >= 0; --i) {
        m_slots[i].next = m_freeHead;
        m_freeHead = i;
    }
    const u32 count = config.EventCount();
    if (count > 0) {
        m_definitions = NewArray<EventDefinition>(count, kMemTagCore);
        if (m_definitions == nullptr) return kResultFailure;
        m_definitionCount = static_cast<i32>(count);
        for (u32 i = 0; i < count; ++i) {
            EventDefinition& d = m_definitions[i];
            d.record = config.Event(i);
            d.name = EventRecordView(d.record).Name();
            d.link.bucket = static_cast<i32>(EventNameBucket(d.name != nullptr ? d.name : ""));
            m_table.Insert(&d);
        }
    }
    return kResultSuccess;
}

const EventDefinition* EventManager::Find(const char* name) {
    if (name == nullptr) return nullptr;
    const i32 bucket = static_cast<i32>(EventNameBucket(name));
    for (ObjectTableEntry* e = m_table.Head(bucket); e != nullptr; e = e->GetLink()->next) {
        auto* d = static_cast<EventDefinition*>(e);
        if (d->name != nullptr && std::strcmp(d->name, name) == 0) {
            m_table.MoveToFront(bucket, e);
            return d;
        }
    }
    return nullptr;
}

i32 EventManager::TakeSlot() {
    const i32 index = m_freeHead;
    if (index < 0) return -1;
    Slot& s = m_slots[index];
    m_freeHead = s.next;
    s.prev = m_liveTail;
    s.next = -1;
    if (m_liveTail >= 0)
        m_slots[m_liveTail].next = index;
    else
        m_liveHead = index;
    m_liveTail = index;
    s.inUse = true;
    ++m_liveCount;
    return index;
}

void EventManager::FreeSlot(i32 index) {
    Slot& s = m_slots[index];
    if (s.prev >= 0)
        m_slots[s.prev].next = s.next;
    else
        m_liveHead = s.next;
    if (s.next >= 0)
        m_slots[s.next].prev = s.prev;
    else
        m_liveTail = s.prev;
    s.inUse = false;
    s.instance = EventInstance{};
    s.prev = -1;
    s.next = m_freeHead;
    m_freeHead = index;
    --m_liveCount;
}

ResultCode EventManager::Start(const char* name, u64 listener, bool sustained) {
    Lock lock(&m_mutex);
    const EventDefinition* d = Find(name);
    if (d == nullptr) return kResultFailure;
    const EventRecordView view(d->record);
    if (sustained) {
        if (view.Version() < 2 || view.Type() != 2) return kResultFailure;
        for (i32 i = m_liveHead; i >= 0; i = m_slots[i].next) {
            const EventInstance& other = m_slots[i].instance;
            if (other.state == kEventSustained && other.definition != nullptr &&
                std::strcmp(other.definition->name, name) == 0)
                return kResultFailure;
        }
    } else if (view.Version() >= 2 && view.Type() != 1) {
        return kResultFailure;
    }
    const i32 index = TakeSlot();
    if (index < 0) return kResultFailure;
    ++m_serial;
    EventInstance& inst = m_slots[index].instance;
    inst = EventInstance{};
    inst.handle = (static_cast<u64>(m_serial) << 32) | (static_cast<u64>(index) << 16) | 2u;
    inst.definition = d;
    inst.listener = reinterpret_cast<EventListener*>(static_cast<uintptr_t>(listener));
    inst.state = sustained ? kEventSustained : kEventOneShot;
    if (Run(&inst, 0.0f) != kResultSuccess) {
        FreeSlot(index);
        return kResultFailure;
    }
    if (!sustained && inst.state == kEventFinished) FreeSlot(index);
    return kResultSuccess;
}

ResultCode EventManager::PostOneShot(const char* name, u64 listener) {
    return Start(name, listener, false);
}

ResultCode EventManager::StartSustained(const char* name, u64 listener) {
    return Start(name, listener, true);
}

ResultCode EventManager::StopSustained(const char* name) {
    if (name == nullptr) return kResultFailure;
    Lock lock(&m_mutex);
    for (i32 i = m_liveHead; i >= 0; i = m_slots[i].next) {
        EventInstance& inst = m_slots[i].instance;
        if (inst.definition == nullptr || inst.definition->name == nullptr ||
            std::strcmp(inst.definition->name, name) != 0)
            continue;
        const EventRecordView view(inst.definition->record);
        if (view.Version() < 2 || view.Type() == 1) return kResultFailure;
        if (inst.state != kEventSustained) {
            inst.state = kEventFinished;
            return kResultFailure;
        }
        inst.state = kEventStopping;
        inst.timer = 0.0f;
        inst.ended = 0;
        inst.offset = 0;
        if (Run(&inst, 0.0f) != kResultSuccess) {
            FreeSlot(i);
            return kResultFailure;
        }
        if (inst.state == kEventFinished) FreeSlot(i);
        return kResultSuccess;
    }
    return kResultFailure;
}

void EventManager::Advance(f32 dt) {
    Lock lock(&m_mutex);
    for (i32 i = m_liveHead; i >= 0;) {
        const i32 next = m_slots[i].next;
        EventInstance& inst = m_slots[i].instance;
        // A one-shot or stopping list that runs out without its end action is over too.
        if (Run(&inst, dt) != kResultSuccess) inst.state = kEventFinished;
        if (inst.state == kEventFinished) FreeSlot(i);
        i = next;
    }
}

i32 EventManager::GetLiveCount() const {
    Lock lock(&m_mutex);
    return m_liveCount;
}

ResultCode CreateEventManager(i32 capacity, const ConfigView& config) {
    if (Holder().IsSet()) return kResultSuccess;
    EventManager* manager = New<EventManager>(kMemTagCore);
    if (manager == nullptr) return kResultFailure;
    if (manager->Create(capacity, config) != kResultSuccess) {
        Delete(manager);
        return kResultFailure;
    }
    return Holder().Reset(manager) ? kResultSuccess : kResultFailure;
}

void ReleaseEventManager() {
    Holder().Reset(nullptr);
}

SharedRef<EventManager> GetEventManager() {
    return Holder().Copy();
}

ResultCode PostEvent(const char* name, u64 listener) {
    const char* copy = StoreCommandString(name);
    CommandRecord* record = nullptr;
    if (AcquireCommand(&record) != kResultSuccess) {
        ReleaseCommandString(copy);
        return kResultFailure;
    }
    record->command = 56;
    Put(record, 0, copy);
    Put(record, 8, listener);
    return SubmitCommand(record);
}

} // namespace sonk
