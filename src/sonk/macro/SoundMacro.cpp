#include "sonk/macro/SoundMacro.h"

#include <cmath>

#include "sonk/bank/BankFile.h"
#include "sonk/bank/BankObject.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/param/ConfigManager.h"

namespace sonk {

namespace {

SharedHolder<MacroManager>& Holder() {
    static SharedHolder<MacroManager> holder;
    return holder;
}

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

// A stop macro that stops another object runs that object's stop macro before it changes state,
// so two such macros could call each other without end.
constexpr i32 kMaxNesting = 8;
thread_local i32 t_nesting = 0;

using Node = MacroCandidateList::Node;

template <typename T> bool Compare(T value, u8 op, T constant) {
    switch (op) {
    case 0:
        return value == constant;
    case 1:
        return value != constant;
    case 2:
        return value > constant;
    case 3:
        return value >= constant;
    case 4:
        return value < constant;
    case 5:
        return value <= constant;
    default:
        return false;
    }
}

// The record's view by object type: sound records, music records, and the instrument records
// of the other kinds.
u8 MacroIndex(const MacroFacts& f, i32 trigger) {
    if (f.type == 1) return SoundRecordView(f.record).MacroIndex(trigger);
    if (f.type == 3) return MusicRecordView(f.record).MacroIndex(trigger);
    return InstrumentRecordView(f.record).MacroIndex(trigger);
}

const RecordView& View(const MacroFacts& f, SoundRecordView* s, MusicRecordView* m, InstrumentRecordView* i) {
    if (f.type == 1) return *s = SoundRecordView(f.record);
    if (f.type == 3) return *m = MusicRecordView(f.record);
    return *i = InstrumentRecordView(f.record);
}

// The fields filters compare, read from one object.
struct Subject {
    explicit Subject(const PlayableObject* o) { valid = o != nullptr && o->GetMacroFacts(&facts); }

    i64 Integer(u8 opcode) const {
        SoundRecordView s;
        MusicRecordView m;
        InstrumentRecordView i;
        const RecordView& v = View(facts, &s, &m, &i);
        switch (opcode) {
        case 17:
            return v.CategoryId();
        case 18:
            return SoundId();
        case 19:
            return v.ByteC();
        case 21:
            return facts.bank != nullptr ? static_cast<i16>(facts.bank->BankId()) : -1;
        default: // 20
            return v.MacroIndex(trigger);
        }
    }
    // (bank id << 16) | record id; all ones when the bank is not ready or there is no data.
    u32 SoundId() const {
        if (facts.bank == nullptr || !facts.bank->IsReady() || !facts.record) return 0xFFFFFFFFu;
        SoundRecordView s;
        MusicRecordView m;
        InstrumentRecordView i;
        return (static_cast<u32>(facts.bank->BankId()) << 16) | View(facts, &s, &m, &i).RecordId();
    }
    f32 Float(u8 opcode) const {
        if (opcode == 22) return facts.elapsed;
        if (opcode == 23) return facts.volume;
        return facts.pan[0];
    }
    u32 Position() const {
        return (static_cast<u32>(static_cast<u16>(facts.bar) ^ 0x8000u) << 16) | (static_cast<u32>(facts.beat) << 8) |
               facts.tick;
    }

    MacroFacts facts;
    bool valid = false;
    i32 trigger = 0;
};

// Brings a pan position into -1..1 by whole turns of 2 (at once, for far-off constants).
f32 WrapPan(f32 p) {
    if (p >= -1.0f && p <= 1.0f) return p;
    f32 r = std::fmod(p + 1.0f, 2.0f);
    if (r < 0.0f) r += 2.0f;
    return r - 1.0f;
}

// Whether p lies on the arc from start over width, walked in pieces that wrap from 1 to -1.
bool InArc(f32 p, f32 start, f32 width) {
    f32 s = start;
    f32 left = width;
    for (i32 piece = 0; piece < 3; ++piece) {
        const f32 end = s + left;
        if (end <= 1.0f) return p >= s && p <= end;
        if (p >= s && p <= 1.0f) return true;
        left -= 1.0f - s;
        s = -1.0f;
    }
    return true; // an arc of two or more covers the circle
}

class Gatherer final : public ObjectVisitor {
public:
    Gatherer(PlayableObject* running, MacroCandidateList* list) : m_running(running), m_list(list) {}
    void Visit(PlayableObject* o) override {
        if (o == m_running) return;
        MacroFacts f;
        if (!o->GetMacroFacts(&f) || !f.record) return;
        if (f.state != 2 && f.state != 4) return;
        m_list->PushFront(o);
    }

private:
    PlayableObject* m_running;
    MacroCandidateList* m_list;
};

void Gather(MacroRun* run) {
    run->candidates->Clear();
    EngineObjectServices* s = GetEngineObjectServices();
    if (s == nullptr) return;
    Gatherer g(run->running, run->candidates);
    s->VisitObjects(kManagerSound, g);
    s->VisitObjects(kManagerMusic, g);
    // The second object manager is never created, so its list adds nothing.
}

template <typename Keep> void Filter(MacroRun* run, Keep keep) {
    MacroCandidateList* list = run->candidates;
    for (Node* n = list->First(); n != nullptr;) {
        Subject c(n->object);
        c.trigger = run->trigger;
        n = keep(c) ? n->next : list->Remove(n);
    }
}

void RunFilter(MacroRun* run, const DataRecord& c, u8 opcode) {
    const u8 op = c.U8(4);
    const u8 mode = c.U8(5);
    Subject self(run->running);
    self.trigger = run->trigger;
    switch (opcode) {
    case 17:
    case 19:
    case 20:
    case 21: {
        if (mode > 1) return;
        const i64 constant = c.Load<i32>(8);
        const i64 own = mode == 1 ? self.Integer(opcode) : 0;
        Filter(run, [&](const Subject& s) {
            const i64 v = s.Integer(opcode);
            return Compare<i64>(mode == 0 ? v : own - v, op, constant);
        });
        return;
    }
    case 18: {
        if (mode > 1) return;
        const u32 constant = c.U32(8);
        const u32 own = self.SoundId();
        Filter(run, [&](const Subject& s) {
            const u32 v = s.SoundId();
            if (mode == 0) return Compare<u32>(v, op, constant);
            return Compare<i64>(static_cast<i64>(own) - static_cast<i64>(v), op, constant);
        });
        return;
    }
    case 22:
    case 23: {
        if (mode > 1) return;
        const f32 constant = c.F32(8);
        const f32 own = self.Float(opcode);
        Filter(run, [&](const Subject& s) {
            const f32 v = s.Float(opcode);
            return Compare<f32>(mode == 0 ? v : own - v, op, constant);
        });
        return;
    }
    case 24: {
        if (mode > 1) return;
        const f32 start = mode == 1 ? WrapPan(c.F32(8) + self.facts.pan[0]) : c.F32(8);
        const f32 width = c.F32(12);
        if (op > 1) return; // other operators keep every candidate
        Filter(run, [&](const Subject& s) { return InArc(s.facts.pan[0], start, width) == (op == 0); });
        return;
    }
    case 25:
        Filter(run, [](const Subject& s) { return s.facts.type == 3; });
        return;
    case 26: {
        if (self.facts.type != 3 || self.facts.playState == 1) return;
        const u32 own = self.Position();
        Filter(run, [&](const Subject& s) {
            if (s.facts.type != 3 || s.facts.playState == 1) return false;
            return Compare<u32>(s.Position(), op, own);
        });
        return;
    }
    case 27: {
        if (mode > 1) return;
        const i64 constant = c.Load<i64>(8);
        const u64 own = self.facts.userValue;
        Filter(run, [&](const Subject& s) {
            const u64 v = s.facts.userValue;
            if (mode == 0) return Compare<i64>(static_cast<i64>(v), op, constant);
            if (v == ~u64{0} || own == ~u64{0}) return false;
            return Compare<i64>(static_cast<i64>(own - v), op, constant);
        });
        return;
    }
    default:
        return;
    }
}

Category* FindCategory(u8 id) {
    EngineObjectServices* s = GetEngineObjectServices();
    return s != nullptr ? s->FindBus(id) : nullptr;
}

template <typename F> void EachCandidate(MacroRun* run, F f) {
    for (Node* n = run->candidates->First(); n != nullptr; n = n->next)
        f(n->object);
}

// Selector 2 (quietest) and 3 (farthest): the earliest candidate with the extreme value, or a
// refusal of the running object when it is further out than that candidate.
void StopExtreme(MacroRun* run, bool byDistance, f32 fade) {
    PlayableObject* pick = nullptr;
    f32 pickValue = 0.0f;
    EachCandidate(run, [&](PlayableObject* o) {
        const Subject s(o);
        const f32 v = byDistance ? s.facts.distance : s.facts.volume;
        if (pick == nullptr || (byDistance ? v > pickValue : v < pickValue)) {
            pick = o;
            pickValue = v;
        }
    });
    if (pick == nullptr) return;
    const Subject self(run->running);
    const f32 own = byDistance ? self.facts.distance : self.facts.volume;
    if (byDistance ? own > pickValue : own < pickValue) {
        run->result = kMacroRefused;
        return;
    }
    pick->Stop(-1, fade);
}

// n of actions 165 and 166 by their count comparison.
i32 CountFactor(u8 op, i32 count, i32 constant) {
    switch (op) {
    case 0:
        return 1;
    case 2:
        return count - constant;
    case 3:
        return count - constant + 1;
    default:
        return count;
    }
}

void RunAction(MacroRun* run, const DataRecord& c, u8 opcode) {
    const u8 op = c.U8(4);
    const i32 count = run->candidates->Count();
    const i32 constant = c.U8(5);
    if (!Compare<i32>(count, op, constant)) {
        run->lastActionRan = false;
        return;
    }
    run->lastActionRan = true;
    const u8 selector = c.U8(6);
    const f32 a = c.F32(8);
    const f32 b = c.F32(12);
    switch (opcode) {
    case 160:
        if (selector == 0)
            EachCandidate(run, [a](PlayableObject* o) { o->Stop(-1, a); });
        else if (selector == 1 && run->candidates->First() != nullptr)
            run->candidates->First()->object->Stop(-1, a);
        else if (selector == 2 || selector == 3)
            StopExtreme(run, selector == 3, a);
        break;
    case 161:
        run->result = kMacroRefused;
        break;
    case 162:
        if (Category* cat = FindCategory(selector)) cat->SetLayerVolume(-1, a, b);
        break;
    case 163:
        EachCandidate(run, [a, b](PlayableObject* o) { o->SetMacroVolume(a, b); });
        break;
    case 164:
        run->running->SetMacroVolume(a, b);
        break;
    case 165: {
        const f32 n = static_cast<f32>(CountFactor(op, count, constant));
        run->running->SetMacroValue(0, a * n + (c.U8(0) != 0 ? b : 0.0f));
        break;
    }
    case 166: {
        const Subject self(run->running);
        if (self.facts.type == 1 || self.facts.type == 3)
            run->running->SetMacroValue(1, b + a * static_cast<f32>(CountFactor(op, count, constant)));
        break;
    }
    case 167:
        if (Category* cat = FindCategory(selector)) cat->SetSecondLevel(a, b);
        break;
    case 168:
        if (Category* cat = FindCategory(selector)) cat->PauseTree(a);
        break;
    case 169:
        if (Category* cat = FindCategory(selector)) cat->ResumeTree(a);
        break;
    case 170:
        if (selector == 0) EachCandidate(run, [a](PlayableObject* o) { o->Pause(-1, a); });
        break;
    case 171:
        if (selector == 0) EachCandidate(run, [a](PlayableObject* o) { o->Resume(-1, a); });
        break;
    case 172:
        if (Category* cat = FindCategory(selector)) cat->SetLayerVolume(c.U8(7), a, b);
        break;
    default:
        break;
    }
}

} // namespace

MacroCandidateList::~MacroCandidateList() {
    DeleteArray(m_nodes);
}

bool MacroCandidateList::Init(u32 capacity) {
    m_nodes = NewArray<Node>(capacity, kMemTagCore);
    if (m_nodes == nullptr) return false;
    m_capacity = capacity;
    Clear();
    return true;
}

void MacroCandidateList::Clear() {
    m_used = nullptr;
    m_free = nullptr;
    m_count = 0;
    for (u32 i = m_capacity; i-- > 0;) {
        m_nodes[i] = Node{};
        m_nodes[i].next = m_free;
        m_free = &m_nodes[i];
    }
}

bool MacroCandidateList::PushFront(PlayableObject* object) {
    Node* n = m_free;
    if (n == nullptr) return false;
    m_free = n->next;
    n->object = object;
    n->prev = nullptr;
    n->next = m_used;
    if (m_used != nullptr) m_used->prev = n;
    m_used = n;
    ++m_count;
    return true;
}

MacroCandidateList::Node* MacroCandidateList::Remove(Node* node) {
    Node* following = node->next;
    if (node->prev != nullptr)
        node->prev->next = following;
    else
        m_used = following;
    if (following != nullptr) following->prev = node->prev;
    *node = Node{};
    node->next = m_free;
    m_free = node;
    --m_count;
    return following;
}

MacroManager::MacroManager(u32 capacity) : m_capacity(capacity) {
    nn::os::InitializeMutex(&m_mutex, false, 0);
}

MacroManager::~MacroManager() {
    while (m_idle != nullptr) {
        MacroCandidateList* next = m_idle->nextIdle;
        Delete(m_idle);
        m_idle = next;
    }
    nn::os::FinalizeMutex(&m_mutex);
}

MacroCandidateList* MacroManager::TakeList() {
    {
        Lock lock(&m_mutex);
        if (MacroCandidateList* list = m_idle) {
            m_idle = list->nextIdle;
            list->nextIdle = nullptr;
            --m_idleCount;
            return list;
        }
    }
    MacroCandidateList* list = New<MacroCandidateList>(kMemTagCore);
    if (list == nullptr) return nullptr;
    if (!list->Init(m_capacity)) {
        Delete(list);
        return nullptr;
    }
    return list;
}

void MacroManager::GiveBack(MacroCandidateList* list) {
    if (list == nullptr) return;
    list->Clear();
    {
        Lock lock(&m_mutex);
        if (m_idleCount < kMaxIdleLists) {
            list->nextIdle = m_idle;
            m_idle = list;
            ++m_idleCount;
            return;
        }
    }
    Delete(list);
}

i32 MacroManager::GetIdleCount() const {
    Lock lock(&m_mutex);
    return m_idleCount;
}

i32 RunMacroCommands(MacroRun* run, const DataRecord& commands) {
    Gather(run);
    u32 at = 0;
    while (at < commands.Size()) {
        const DataRecord head = commands.At(at);
        const u32 length = static_cast<u32>(head.U8(1)) + head.U8(3);
        // Length 0 would run the same command for ever; a command running past the bytes has
        // no fields to read. Either ends the macro.
        if (length == 0 || length > commands.Size() - at) break;
        const DataRecord c(head.Data(), length);
        const bool ran = run->lastActionRan;
        const u8 opcode = c.U8(2);
        if (opcode == 1) break;
        if (opcode == 2) {
            const u8 control = c.U8(4);
            if (control == 0 || (control == 1 && ran) || (control == 2 && !ran)) break;
        } else if (opcode == 16) {
            Gather(run);
        } else if (opcode >= 17 && opcode <= 27) {
            RunFilter(run, c, opcode);
        } else if (opcode >= 160 && opcode <= 172) {
            RunAction(run, c, opcode);
        }
        at += length;
    }
    return run->result;
}

i32 RunSoundMacro(PlayableObject* object, i32 trigger) {
    SharedRef<MacroManager> manager = GetMacroManager();
    if (!manager || object == nullptr) return 0;
    MacroFacts facts;
    if (!object->GetMacroFacts(&facts) || !facts.record) return 0;
    const u8 index = MacroIndex(facts, trigger);
    if (index == 0) return 0;
    SharedRef<ConfigManager> config = GetConfigManager();
    if (!config) return 0;
    const ConfigView view = config->View();
    if (index >= view.MacroCount()) return 0;
    const DataRecord commands = view.MacroCommands(index);
    if (!commands || t_nesting >= kMaxNesting) return 0;
    MacroCandidateList* list = manager->TakeList();
    if (list == nullptr) return -1;
    ++t_nesting;
    MacroRun run;
    run.running = object;
    run.trigger = trigger;
    run.candidates = list;
    const i32 result = RunMacroCommands(&run, commands);
    --t_nesting;
    manager->GiveBack(list);
    return result;
}

ResultCode CreateMacroManager(u32 capacity) {
    if (Holder().IsSet()) return kResultSuccess;
    if (capacity == 0) return kResultFailure;
    MacroManager* m = New<MacroManager>(kMemTagCore, capacity);
    if (m == nullptr) return kResultFailure;
    return Holder().Reset(m) ? kResultSuccess : kResultFailure;
}

void ReleaseMacroManager() {
    Holder().Reset(nullptr);
}

SharedRef<MacroManager> GetMacroManager() {
    return Holder().Copy();
}

} // namespace sonk
