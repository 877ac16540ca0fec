#include "sonk/param/ConfigManager.h"

#include <cmath>
#include <cstring>

#include "sonk/core/CommandQueue.h"
#include "sonk/core/StringPool.h"
#include "sonk/curve/CurveShape.h"

namespace sonk {

namespace {

SharedHolder<ConfigManager>& Holder() {
    static SharedHolder<ConfigManager> holder;
    return holder;
}

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

template <typename T> void Put(CommandRecord* record, u32 offset, T value) {
    std::memcpy(record->args + offset, &value, sizeof(T));
}

// A name is its first length bytes: a switch group's members follow its name without a
// terminator between them.
bool SameName(const char* stored, u32 length, const char* name) {
    return stored != nullptr && std::strlen(name) == length && std::memcmp(stored, name, length) == 0;
}

u32 NameBucket(const char* name, u32 length) {
    u32 h = 0;
    for (u32 i = 0; i < length; ++i)
        h = h * 138u + static_cast<u8>(name[i]);
    return h % 257u;
}

// Walks a bucket for an entry whose stored bucket and name match, and puts it first.
template <typename T> T* FindInTable(ObjectTable& table, const char* name) {
    if (name == nullptr) return nullptr;
    const i32 bucket = static_cast<i32>(NameBucket(name, static_cast<u32>(std::strlen(name))));
    for (ObjectTableEntry* e = table.Head(bucket); e != nullptr; e = e->GetLink()->next) {
        T* item = static_cast<T*>(e);
        if (item->link.bucket == bucket && SameName(item->name, item->nameLength, name)) {
            table.MoveToFront(bucket, e);
            return item;
        }
    }
    return nullptr;
}

template <typename T> void InsertNamed(ObjectTable& table, T* item, const char* name, u32 limit = 0xFFFFFFFFu) {
    item->name = name;
    item->nameLength = name != nullptr ? static_cast<u32>(strnlen(name, limit)) : 0;
    item->link.bucket = static_cast<i32>(NameBucket(name, item->nameLength));
    table.Insert(item);
}

} // namespace

f32 GameParameter::GetValue() const {
    if (duration == 0.0f) return target;
    if (elapsed < 0.0f) return start;
    return start + (target - start) * ApplyCurveShape(static_cast<i32>(shape), elapsed / duration);
}

ConfigManager::ConfigManager() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
}

ConfigManager::~ConfigManager() {
    Clear();
    nn::os::FinalizeMutex(&m_mutex);
}

void ConfigManager::Clear() {
    if (m_groups != nullptr)
        for (i32 i = 0; i < m_switchGroupCount; ++i)
            DeleteArray(m_groups[i].members);
    DeleteArray(m_groups);
    DeleteArray(m_parameters);
    DeleteArray(m_bindings);
    m_groups = nullptr;
    m_parameters = nullptr;
    m_bindings = nullptr;
    m_bindingCount = 0;
    m_parameterCount = 0;
    m_switchGroupCount = 0;
    m_parameterTable.Clear();
    m_groupTable.Clear();
    m_image.Clear();
}

ResultCode ConfigManager::Load(const void* config, u64 fileSize, f32 minimumFadeTime) {
    Lock lock(&m_mutex);
    Clear();
    if (fileSize == 0 && ConfigView::IsConfig(config)) {
        u32 total = 0;
        std::memcpy(&total, static_cast<const u8*>(config) + 12, 4);
        fileSize = total;
    }
    if (m_image.Load(config, fileSize, "sound configuration") != kResultSuccess) return kResultFailure;
    const ConfigView view = m_image.View();
    m_totalVoiceCount = view.TotalVoiceCount();

    const DataChunk expr(view.FindChunk(MakeTag("expr")));
    const i32 parameterSlots = expr.U16(4);
    const i32 groupSlots = expr.U16(6);
    m_parameters = NewArray<GameParameter>(static_cast<u64>(parameterSlots), kMemTagCore);
    m_groups = NewArray<SwitchGroup>(static_cast<u64>(groupSlots), kMemTagCore);
    if (m_parameters == nullptr || m_groups == nullptr) {
        Clear();
        return kResultFailure;
    }
    // Records beyond either array's size are dropped: the counts size the arrays.
    for (i32 i = 0; i < parameterSlots + groupSlots; ++i) {
        const ParameterRecord r = view.Parameter(i);
        if (!r) continue;
        if (r.Version() >= 2 && r.Kind() == ParameterRecord::kSwitchGroup) {
            if (m_switchGroupCount >= groupSlots) continue;
            SwitchGroup& g = m_groups[m_switchGroupCount];
            g.record = r;
            const u32 members = r.MemberCount();
            g.members = NewArray<SwitchMember>(members, kMemTagCore);
            if (g.members == nullptr) {
                Clear();
                return kResultFailure;
            }
            ++m_switchGroupCount;
            for (u32 m = 0; m < members; ++m)
                InsertNamed(g.memberTable, &g.members[m], r.MemberName(m));
            g.state = members > 0 ? g.members[0].name : nullptr;
            InsertNamed(m_groupTable, &g, r.Name(), r.U8(1));
        } else if (r.Version() < 2 || r.Kind() == ParameterRecord::kParameter) {
            if (m_parameterCount >= parameterSlots) continue;
            GameParameter& p = m_parameters[m_parameterCount++];
            p.record = r;
            if (r.HasRates()) {
                p.mode = 1;
                p.riseRate = r.RiseRate();
                p.fallRate = r.FallRate();
            }
            InsertNamed(m_parameterTable, &p, r.Name());
        }
    }
    m_minimumFadeTime = minimumFadeTime;

    const DataChunk zeon(view.FindChunk(MakeTag("zeon")));
    if (zeon && zeon.Version() != 0 && zeon.Count() > 0) {
        m_bindings = NewArray<ParameterBinding>(zeon.Count(), kMemTagCore);
        if (m_bindings == nullptr) {
            Clear();
            return kResultFailure;
        }
        m_bindingCount = zeon.Count();
        for (i32 i = 0; i < m_bindingCount; ++i) {
            ParameterBinding& b = m_bindings[i];
            b.record = view.DrivenCurve(static_cast<u32>(i));
            b.parameter = FindParameterLocked(b.record.ParameterName());
            if (i == 0 || b.record.Mode() != 2) continue;
            for (i32 j = 0; j < i; ++j) {
                ParameterBinding& head = m_bindings[j];
                if (head.next != nullptr || head.record.Mode() != 2) continue;
                if (head.record.Bus() != b.record.Bus() || head.record.EffectSlot() != b.record.EffectSlot() ||
                    head.record.ParameterIndex() != b.record.ParameterIndex())
                    continue;
                head.next = &b;
                b.prev = &head;
                break;
            }
        }
    }
    return kResultSuccess;
}

GameParameter* ConfigManager::FindParameterLocked(const char* name) {
    return FindInTable<GameParameter>(m_parameterTable, name);
}

SwitchGroup* ConfigManager::FindGroupLocked(const char* name) {
    return FindInTable<SwitchGroup>(m_groupTable, name);
}

ResultCode ConfigManager::SetParameterValue(const char* name, f32 value) {
    Lock lock(&m_mutex);
    GameParameter* p = FindParameterLocked(name);
    if (p == nullptr) return kResultFailure;
    const f32 v = p->GetValue();
    p->start = v;
    p->target = value;
    p->elapsed = 0.0f;
    p->duration = 0.0f;
    p->shape = 0;
    p->active = 1;
    if (p->mode == 1) {
        const f32 d = value <= v ? (v - value) / std::fabs(p->fallRate) : (value - v) / std::fabs(p->riseRate);
        if (d > 0.0f) p->duration = d; // a zero rate gives infinity: the move never arrives
    }
    return kResultSuccess;
}

ResultCode ConfigManager::ReadParameter(f32* value, u8* changed, const char* name) {
    Lock lock(&m_mutex);
    GameParameter* p = FindParameterLocked(name);
    if (p == nullptr) return kResultFailure;
    if (value != nullptr) *value = p->GetValue();
    if (changed != nullptr) *changed = p->changed;
    return kResultSuccess;
}

ResultCode ConfigManager::SetSwitchState(const char* group, const char* state) {
    if (group == nullptr || state == nullptr) return kResultFailure;
    Lock lock(&m_mutex);
    SwitchGroup* g = FindGroupLocked(group);
    if (g == nullptr) return kResultFailure;
    SwitchMember* m = FindInTable<SwitchMember>(g->memberTable, state);
    if (m == nullptr) return kResultFailure;
    g->state = m->name;
    return kResultSuccess;
}

const char* ConfigManager::GetSwitchState(const char* group) {
    Lock lock(&m_mutex);
    SwitchGroup* g = FindGroupLocked(group);
    return g != nullptr ? g->state : nullptr;
}

void ConfigManager::Update(f32 dt) {
    Lock lock(&m_mutex);
    for (i32 i = 0; i < m_parameterCount; ++i) {
        GameParameter& p = m_parameters[i];
        p.changed = 0;
        if (p.active == 0) continue;
        p.elapsed += dt;
        const f32 unclamped = p.elapsed;
        if (p.elapsed >= p.duration) p.elapsed = p.duration;
        p.active = p.duration > unclamped ? 1 : 0;
        p.changed = 1;
    }
    PostBindingsLocked();
}

void ConfigManager::PostBindingsLocked() {
    const ConfigView view = m_image.View();
    if (m_bindings == nullptr) {
        const u32 count = view.DrivenCurveCount();
        for (u32 i = 0; i < count; ++i) {
            const DrivenCurveRecord r = view.DrivenCurve(i);
            const GameParameter* p = FindParameterLocked(r.ParameterName());
            if (p == nullptr || p->changed == 0 || r.Mode() != 2) continue;
            SetEffectParameter(MakeEffectId(r.Bus(), r.EffectSlot()), static_cast<i32>(r.ParameterIndex()),
                               r.Value(p->GetValue()), 0.0f);
        }
        return;
    }
    for (i32 i = 0; i < m_bindingCount; ++i) {
        const ParameterBinding& head = m_bindings[i];
        if (head.prev != nullptr || head.parameter == nullptr) continue;
        bool changed = false;
        for (const ParameterBinding* b = &head; b != nullptr; b = b->next)
            if (b->parameter != nullptr && b->parameter->changed != 0) changed = true;
        if (!changed || head.record.Mode() != 2) continue;
        const f32 m0 = head.record.Value(head.parameter->GetValue());
        const f32 lo = head.record.OutputMinimum();
        const f32 range = head.record.OutputMaximum() - lo;
        f32 out = lo;
        // Equal output bounds leave nothing to scale: the chain posts its minimum.
        if (range != 0.0f) {
            f32 p = (m0 - lo) / range;
            for (const ParameterBinding* b = head.next; b != nullptr; b = b->next) {
                const f32 mj = b->parameter != nullptr ? b->record.Value(b->parameter->GetValue()) : lo;
                p *= (mj - lo) / range;
            }
            out = lo + range * p;
        }
        SetEffectParameter(MakeEffectId(head.record.Bus(), head.record.EffectSlot()),
                           static_cast<i32>(head.record.ParameterIndex()), out, 0.0f);
    }
}

ResultCode CreateConfigManager(const void* config, u64 fileSize, f32 minimumFadeTime) {
    if (Holder().IsSet()) return kResultSuccess;
    ConfigManager* manager = New<ConfigManager>(kMemTagCore);
    if (manager == nullptr || !Holder().Reset(manager)) return kResultFailure;
    SharedRef<ConfigManager> ref = Holder().Copy();
    if (ref->Load(config, fileSize, minimumFadeTime) == kResultSuccess) return kResultSuccess;
    // An empty manager left behind would let the next start-up run without a configuration.
    ref.Reset();
    Holder().Reset(nullptr);
    return kResultFailure;
}

void ReleaseConfigManager() {
    Holder().Reset(nullptr);
}

SharedRef<ConfigManager> GetConfigManager() {
    return Holder().Copy();
}

ResultCode SetParameter(const char* name, f32 value) {
    const char* copy = StoreCommandString(name);
    CommandRecord* record = nullptr;
    if (AcquireCommand(&record) != kResultSuccess) {
        ReleaseCommandString(copy);
        return kResultFailure;
    }
    record->command = 54;
    Put(record, 0, copy);
    Put(record, 8, value);
    return SubmitCommand(record);
}

ResultCode GetParameter(f32* value, const char* name) {
    return ReadParameter(value, nullptr, name);
}

ResultCode ReadParameter(f32* value, u8* changed, const char* name) {
    SharedRef<ConfigManager> m = GetConfigManager();
    return m ? m->ReadParameter(value, changed, name) : kResultFailure;
}

ResultCode SetEffectParameter(u32 effectId, i32 parameter, f32 value, f32 fadeTime) {
    CommandRecord* record = nullptr;
    if (AcquireCommand(&record) != kResultSuccess) return kResultFailure;
    record->command = 50;
    Put(record, 0, effectId >> 16);
    Put(record, 4, effectId & 0xFFFFu);
    Put(record, 8, static_cast<u32>(parameter));
    Put(record, 12, value);
    Put(record, 16, fadeTime);
    return SubmitCommand(record);
}

ResultCode ApplyMixerSnapshot(i32 snapshot, f32 fadeTime) {
    CommandRecord* record = nullptr;
    if (AcquireCommand(&record) != kResultSuccess) return kResultFailure;
    record->command = 52;
    Put(record, 0, snapshot);
    Put(record, 4, fadeTime);
    return SubmitCommand(record);
}

} // namespace sonk
