#include "sonk/category/Bus.h"

#include <cstring>

#include "sonk/bank/SoundObjectServices.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/Memory.h"
#include "sonk/core/SharedHolder.h"

namespace sonk {
namespace {

SharedHolder<BusList>& Holder() {
    static SharedHolder<BusList> holder;
    return holder;
}

// Everything runs on the update thread; the holder's reference keeps the list alive only
// while the pointer is read.
BusList* CurrentList() {
    SharedRef<BusList> ref = Holder().Copy();
    return ref.Get();
}

void SetDepth(Bus* bus, i32 depth) {
    bus->depth = depth;
    for (Bus* c = bus->firstChild; c != nullptr; c = c->nextSibling)
        SetDepth(c, depth + 1);
}

template <typename T> void Put(CommandRecord* record, u32 offset, T value) {
    std::memcpy(record->args + offset, &value, sizeof(T));
}

ResultCode PostTimed(i32 command, Handle bus, f32 a, f32 b, bool two) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return kResultFailure;
    r->command = command;
    Put(r, 0, static_cast<i32>(bus));
    Put(r, 4, a);
    if (two) Put(r, 8, b);
    return SubmitCommand(r);
}

ResultCode PostFlags(i32 command, Handle bus, bool a, bool b) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return kResultFailure;
    r->command = command;
    Put(r, 0, static_cast<i32>(bus));
    Put(r, 4, static_cast<u8>(a));
    Put(r, 5, static_cast<u8>(b));
    return SubmitCommand(r);
}

} // namespace

// --- voice slots and value stacks --------------------------------------------------------------

bool BusVoiceSlots::Init(i32 count) {
    nodes = NewArray<BusVoiceSlot>(static_cast<u64>(count), kMemTagCore);
    if (nodes == nullptr) return false;
    capacity = count;
    for (i32 i = 0; i < count; ++i) {
        nodes[i].index = i;
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
    }
    freeList = &nodes[0];
    return true;
}

void BusVoiceSlots::Release() {
    DeleteArray(nodes);
    *this = BusVoiceSlots{};
}

BusVoiceSlot* BusVoiceSlots::Take(Handle handle) {
    BusVoiceSlot* n = freeList;
    if (n == nullptr) return nullptr;
    freeList = n->next;
    n->prev = tail;
    n->next = nullptr;
    if (tail != nullptr)
        tail->next = n;
    else
        head = n;
    tail = n;
    n->handle = handle;
    n->inUse = true;
    ++active;
    return n;
}

void BusVoiceSlots::Remove(BusVoiceSlot* n) {
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else
        head = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else
        tail = n->prev;
    n->prev = nullptr;
    n->inUse = false;
    n->handle = kNullHandle;
    n->next = freeList;
    freeList = n;
    --active;
}

BusValueStack::BusValueStack() {
    for (i32 i = 0; i < kCapacity; ++i)
        nodes[i].next = i + 1 < kCapacity ? &nodes[i + 1] : nullptr;
    freeList = &nodes[0];
}

bool BusValueStack::Push(i32 layer, f32 value) {
    Node* n = freeList;
    if (n == nullptr) return false;
    freeList = n->next;
    n->layer = layer;
    n->value = value;
    n->next = top;
    top = n;
    return true;
}

bool BusValueStack::Pop(i32* layer, f32* value) {
    Node* n = top;
    if (n == nullptr) return false;
    top = n->next;
    *layer = n->layer;
    *value = n->value;
    n->next = freeList;
    freeList = n;
    return true;
}

// --- the bus -------------------------------------------------------------------------------------

PlayableObject* ResolveBusMember(Handle handle) {
    switch (GetHandleKind(handle)) {
    case kHandleKindSound:
        return FindSound(&handle);
    case kHandleKindMusic:
        return FindMusic(&handle);
    case kHandleKindKind10:
        return FindKind10Object(&handle);
    default:
        return nullptr;
    }
}

Bus::Bus(BusList* list, const CategoryRecord* record, i32 layers) : m_list(list) {
    const u8 version = record != nullptr ? record->U8(0) : 0;
    id = record != nullptr ? record->U8(1) : 0;
    const i16 limitField = record != nullptr ? record->I16(4) : 0;
    if (id == 0) {
        parentId = -1;
        voiceLimit = -1;
        name = "Master";
    } else {
        parentId = version >= 3 ? record->I16(8) : version == 2 ? -static_cast<i32>(limitField) : -1;
        voiceLimit = limitField < 0 ? 0 : limitField;
        name = version >= 2 ? record->Text(record->U16(2)) : version == 1 ? record->Text(16) : nullptr;
    }
    layerCount = layers + 1;
    volumeRamps = NewArray<Ramp>(static_cast<u64>(layerCount), kMemTagCore);
    if (volumeRamps == nullptr) return;
    for (i32 i = 0; i < layerCount; ++i)
        volumeRamps[i] = Ramp(1.0f);
    pitchRamps[0] = Ramp(1.0f);
    pitchRamps[1] = Ramp(1.0f);
    if (id != 0 && limitField >= 1 && !voiceSlots.Init(limitField)) {
        DeleteArray(volumeRamps);
        volumeRamps = nullptr;
        return;
    }
    // Only a parent made earlier in the list is found here.
    if (parentId >= 1) parent = FindBus(parentId);
    if (parent != nullptr && voiceSlots.capacity == 0) {
        for (Bus* b = parent; b != nullptr; b = b->parent) {
            if (b->voiceLimit >= 1) {
                limiter = b;
                break;
            }
        }
    }
    if (id != 0 && voiceSlots.capacity == 0 && limiter == nullptr) {
        voiceLimit = 4;
        if (!voiceSlots.Init(4)) {
            DeleteArray(volumeRamps);
            volumeRamps = nullptr;
        }
    }
}

Bus::~Bus() {
    voiceSlots.Release();
    DeleteArray(volumeRamps);
}

BusVoiceSlots& Bus::MemberSlots() {
    return limiter != nullptr ? limiter->voiceSlots : voiceSlots;
}

template <typename F> void Bus::ForEachMember(F&& f) {
    BusVoiceSlots& slots = MemberSlots();
    for (BusVoiceSlot* n = slots.head; n != nullptr;) {
        BusVoiceSlot* next = n->next;
        PlayableObject* o = ResolveBusMember(n->handle);
        if (o == nullptr) {
            slots.Remove(n);
        } else if (o->GetBusId() == id && !o->HasOwner()) {
            f(o);
        }
        n = next;
    }
}

template <typename F> void Bus::ForSubtree(F&& f) {
    f(this);
    if (m_list == nullptr) return;
    i32 at = 0;
    while (at < m_list->length && m_list->entries[at] != this)
        ++at;
    for (i32 i = at + 1; i < m_list->length; ++i) {
        Bus* b = m_list->entries[i];
        if (b == nullptr) continue;
        if (b->depth <= depth) break;
        f(b);
    }
}

i32 Bus::Stop(f32 fadeTime) {
    ForSubtree([fadeTime](Bus* b) { b->ForEachMember([fadeTime](PlayableObject* o) { o->Stop(-1, fadeTime); }); });
    return 0;
}

i32 Bus::Pause(f32 fadeTime) {
    ForSubtree([fadeTime](Bus* b) {
        if (b->pauseCount == 0) {
            b->ForEachMember([fadeTime](PlayableObject* o) { o->Pause(-1, fadeTime); });
            b->pauseFade = fadeTime;
        }
        ++b->pauseCount;
    });
    return 0;
}

i32 Bus::Resume(f32 fadeTime) {
    ForSubtree([fadeTime](Bus* b) {
        if (b->pauseCount == 1) b->ForEachMember([fadeTime](PlayableObject* o) { o->Resume(-1, fadeTime); });
        b->pauseCount = b->pauseCount > 1 ? b->pauseCount - 1 : 0;
    });
    return 0;
}

i32 Bus::SetLayerVolume(i32 layer, f32 volume, f32 fadeTime) {
    if (layer + 1 < 0 || layer + 1 >= layerCount) return -1;
    volumeRamps[layer + 1].SetTarget(0, 0, volume, fadeTime, 0.0f);
    return 0;
}

i32 Bus::SetBaseVolume(f32 volume, f32 fadeTime) {
    volumeRamps[0].SetTarget(0, 0, volume, fadeTime, 0.0f);
    return 0;
}

i32 Bus::SetPitch(f32 pitch, f32 fadeTime) {
    pitchRamps[0].SetTarget(0, 0, pitch, fadeTime, 0.0f);
    return 0;
}

i32 Bus::SetSecondPitch(f32 pitch, f32 fadeTime) {
    pitchRamps[1].SetTarget(0, 0, pitch, fadeTime, 0.0f);
    return 0;
}

f32 Bus::GetVolume() const {
    f32 v = inheritedVolume;
    for (i32 i = 0; i < layerCount; ++i)
        v *= volumeRamps[i].GetValue();
    return v;
}

f32 Bus::GetPitch() const {
    return pitchRamps[0].GetValue() * pitchRamps[1].GetValue() * inheritedPitch;
}

i32 Bus::PushVolume(i32 layer) {
    f32 value = 0.0f;
    if (layer == -1) {
        value = inheritedVolume;
        for (i32 i = 0; i < layerCount; ++i)
            value *= volumeRamps[i].target;
    } else if (layer >= 0 && layer + 1 < layerCount) {
        value = volumeRamps[layer + 1].target;
    } else {
        return -1;
    }
    return volumeStack.Push(layer, value) ? 0 : -1;
}

i32 Bus::PopVolume(f32 fadeTime) {
    i32 layer = 0;
    f32 value = 0.0f;
    if (!volumeStack.Pop(&layer, &value)) return -1;
    volumeRamps[layer + 1].SetTarget(0, 0, value, fadeTime, 0.0f);
    return 0;
}

i32 Bus::PushPitch() {
    return pitchStack.Push(0, pitchRamps[0].target * pitchRamps[1].target * inheritedPitch) ? 0 : -1;
}

i32 Bus::PopPitch(f32 fadeTime) {
    i32 layer = 0;
    f32 value = 0.0f;
    if (!pitchStack.Pop(&layer, &value)) return -1;
    return SetPitch(value, fadeTime);
}

i32 Bus::SetFlagsA(bool a, bool b) {
    flagsA[0] = a;
    flagsA[1] = b;
    return 0;
}

i32 Bus::SetFlagsB(bool a, bool b) {
    flagsB[0] = a;
    flagsB[1] = b;
    return 0;
}

i32 Bus::Admit(Handle handle) {
    PlayableObject* object = ResolveBusMember(handle);
    if (voiceSlots.capacity >= 1) {
        if (object == nullptr) return -1;
        while (voiceSlots.active >= voiceSlots.capacity) {
            BusVoiceSlot* victim = nullptr;
            PlayableObject* victimObject = nullptr;
            bool restart = false;
            for (BusVoiceSlot* n = voiceSlots.head; n != nullptr; n = n->next) {
                PlayableObject* o = ResolveBusMember(n->handle);
                if (o == nullptr) {
                    voiceSlots.Remove(n);
                    restart = true;
                    break;
                }
                if (victim == nullptr || o->GetPriority() < victimObject->GetPriority()) {
                    victim = n;
                    victimObject = o;
                }
            }
            if (restart) continue;
            if (victim == nullptr) break;
            if (object->GetPriority() < victimObject->GetPriority()) return 1;
            victimObject->Stop(-1, 0.0f);
            voiceSlots.Remove(victim);
        }
        // A full free list below capacity admits the object without a node.
        voiceSlots.Take(handle);
    }
    if (object != nullptr && object->GetBusId() == id && !object->HasOwner()) {
        object->SetVolumeScale(GetVolume());
        object->SetPitchScale(GetPitch());
        if (pauseCount >= 1) object->Pause(-1, pauseFade);
    }
    return parent != nullptr ? parent->Admit(handle) : 0;
}

void Bus::Update(f32 dt) {
    bool volumeChanged = volumeDirty;
    volumeDirty = false;
    for (i32 i = 0; i < layerCount; ++i) {
        if (volumeRamps[i].active == 0) continue;
        volumeRamps[i].Advance(dt);
        volumeChanged = true;
    }
    if (volumeChanged) {
        const f32 v = GetVolume();
        for (Bus* c = firstChild; c != nullptr; c = c->nextSibling) {
            c->inheritedVolume = v;
            c->volumeDirty = true;
        }
    }
    bool pitchChanged = pitchDirty;
    pitchDirty = false;
    for (Ramp& r : pitchRamps) {
        if (r.active == 0) continue;
        r.Advance(dt);
        pitchChanged = true;
    }
    if (pitchChanged) {
        const f32 p = GetPitch();
        for (Bus* c = firstChild; c != nullptr; c = c->nextSibling) {
            c->inheritedPitch = p;
            c->pitchDirty = true;
        }
    }
    pauseFade = pauseFade - dt > 0.0f ? pauseFade - dt : 0.0f;
    if (!volumeChanged && !pitchChanged) {
        // Dead handles still go, so the slots free up for new sounds.
        ForEachMember([](PlayableObject*) {});
        return;
    }
    const f32 v = GetVolume();
    const f32 p = GetPitch();
    ForEachMember([&](PlayableObject* o) {
        if (volumeChanged) o->SetVolumeScale(v);
        if (pitchChanged) o->SetPitchScale(p);
    });
}

// --- the list ------------------------------------------------------------------------------------

BusList::~BusList() {
    for (i32 i = 0; i < length; ++i)
        Delete(entries[i]);
    DeleteArray(entries);
}

ResultCode BusList::Create(const ConfigView& config) {
    if (Holder().IsSet()) return 0;
    const u32 records = config.CategoryCount();
    if (records == 0) return -1;
    BusList* list = New<BusList>(kMemTagCore);
    if (list == nullptr) return kResultOutOfMemory;
    list->entries = NewArray<Bus*>(records + 1, kMemTagCore);
    if (list->entries == nullptr) {
        Delete(list);
        return kResultOutOfMemory;
    }
    list->length = static_cast<i32>(records + 1);
    // Installed first: a bus finds the parents made before it through FindBus.
    if (!Holder().Reset(list)) return kResultOutOfMemory;
    const u32 layerRecords = config.LayerCount();
    const i32 layers = config.FindChunk(MakeTag("ctgl")) ? static_cast<i32>(layerRecords) : 1;
    bool ok = true;
    list->entries[0] = New<Bus>(kMemTagCore, list, nullptr, layers);
    ok = list->entries[0] != nullptr && list->entries[0]->IsValid();
    for (u32 i = 0; ok && i < records; ++i) {
        const CategoryRecord r = config.Category(i);
        if (!r || r.U8(1) == 0) continue;
        Bus* b = New<Bus>(kMemTagCore, list, &r, layers);
        list->entries[i + 1] = b;
        ok = b != nullptr && b->IsValid();
    }
    if (!ok) {
        ClearBusList();
        return kResultOutOfMemory;
    }
    for (i32 i = 1; i < list->length; ++i) {
        Bus* b = list->entries[i];
        if (b == nullptr) continue;
        Bus* p = b->parentId >= 1 ? FindBus(b->parentId) : list->entries[0];
        if (p == nullptr || p == b) continue;
        Bus** tail = &p->firstChild;
        while (*tail != nullptr)
            tail = &(*tail)->nextSibling;
        *tail = b;
        SetDepth(b, p->depth + 1);
    }
    return 0;
}

void ClearBusList() {
    Holder().Reset(nullptr);
}

Bus* FindBus(i32 id) {
    if (id < 0) return nullptr;
    BusList* list = CurrentList();
    if (list == nullptr) return nullptr;
    for (i32 i = 0; i < list->length; ++i) {
        Bus* b = list->entries[i];
        if (b != nullptr && b->id == id) return b;
    }
    return nullptr;
}

void UpdateBuses(f32 dt) {
    SharedRef<BusList> ref = Holder().Copy();
    BusList* list = ref.Get();
    if (list == nullptr) return;
    for (i32 i = 0; i < list->length; ++i)
        if (Bus* b = list->entries[i]) b->Update(dt);
}

ResultCode PostBusStop(Handle bus, f32 fadeTime) {
    return PostTimed(0, bus, fadeTime, 0.0f, false);
}
ResultCode PostBusPause(Handle bus, f32 fadeTime) {
    return PostTimed(1, bus, fadeTime, 0.0f, false);
}
ResultCode PostBusResume(Handle bus, f32 fadeTime) {
    return PostTimed(2, bus, fadeTime, 0.0f, false);
}
ResultCode PostBusPitch(Handle bus, f32 pitch, f32 fadeTime) {
    return PostTimed(4, bus, pitch, fadeTime, true);
}
ResultCode PostBusFlagsA(Handle bus, bool a, bool b) {
    return PostFlags(7, bus, a, b);
}
ResultCode PostBusFlagsB(Handle bus, bool a, bool b) {
    return PostFlags(8, bus, a, b);
}

// The category seam's defaults: the engine's own bus list.
i32 EngineObjectServices::CreateCategories(const ConfigView& config) {
    return BusList::Create(config);
}
void EngineObjectServices::ReleaseCategories() {
    ClearBusList();
}
Category* EngineObjectServices::FindBus(u32 busId) {
    return sonk::FindBus(static_cast<i32>(busId));
}
void EngineObjectServices::UpdateCategories(f32 dt) {
    UpdateBuses(dt);
}

} // namespace sonk
