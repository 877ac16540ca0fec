#include "kivo/application/effect/EffectManager.h"

#include "kivo/application/effect/BattleEffectView.h"

namespace Kivo::Application::Effect {

EffectManager g_effectManager;

namespace {
constexpr u8 LayerBits[LayerSwitchCount] = {0, 1, 3, 4, 5};
}

EffectBattleView& CurrentBattleEffectView() {
    static BattleEffectView view;
    return view;
}

EffectManager::EffectManager() : battle(&CurrentBattleEffectView()) { Reset(); }

void EffectManager::Reset() {
    depth = 0;
    for (u32& h : handleStack)
        h = 0;
    startCount = 0;
    context = EffectContext{};
    freeHead = nullptr;
    for (u32 i = InstanceCapacity; i-- > 0;) {
        instances[i] = EffectInstance{};
        instances[i].next = freeHead;
        freeHead = &instances[i];
        registered[i] = 0;
    }
    activeHead = activeTail = nullptr;
    activeCount = 0;
    freeEvents = nullptr;
    for (u32 i = EventEntryCapacity; i-- > 0;) {
        events[i] = EffectEvent{};
        events[i].next = freeEvents;
        freeEvents = &events[i];
    }
    for (EffectEvent*& list : eventLists)
        list = nullptr;
    for (EffectFileLoad& load : loads)
        load = EffectFileLoad{};
    layerFlags = 0;
    for (u8& s : layerSwitches)
        s = 0;
    loadsPaused = 0;
    catchUpCount = 0;
    waitHandle = 0;
    releaseFlag = 0;
    reportedRow = -1;
    reportCount = 0;
    markFlag = 0;
    markCounter = 0;
    markValue = 0;
    timeline.reset();
}

EffectInstance* EffectManager::TakeFreeInstance() {
    EffectInstance* node = freeHead;
    if (node == nullptr) return nullptr;
    freeHead = node->next;
    *node = EffectInstance{};
    node->inUse = 1;
    node->prev = activeTail;
    if (activeTail != nullptr)
        activeTail->next = node;
    else
        activeHead = node;
    activeTail = node;
    ++activeCount;
    return node;
}

void EffectManager::ReturnInstance(EffectInstance* node) {
    if (node == nullptr || !node->inUse || node < instances || node >= instances + InstanceCapacity) return;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        activeHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        activeTail = node->prev;
    --activeCount;
    registered[node - instances] = 0;
    *node = EffectInstance{};
    node->next = freeHead;
    freeHead = node;
}

EffectInstance* EffectManager::FindInstance(u32 handle) {
    if (handle == 0) return nullptr;
    for (u32 i = 0; i < InstanceCapacity; ++i)
        if (registered[i] == handle && instances[i].inUse) return &instances[i];
    return nullptr;
}

u32 EffectManager::FreeCount() const {
    u32 n = 0;
    for (const EffectInstance* p = freeHead; p != nullptr; p = p->next)
        ++n;
    return n;
}

void RegisterHandle(EffectManager& m, EffectInstance* node) {
    if (node >= m.instances && node < m.instances + InstanceCapacity) m.registered[node - m.instances] = node->handle;
}

EffectEvent* EffectManager::AppendEvent(u32 list, EffectInstance* owner, u8 kind, u8 value) {
    if (list >= EventListCount || freeEvents == nullptr) return nullptr;
    EffectEvent* e = freeEvents;
    freeEvents = e->next;
    *e = EffectEvent{};
    e->owner = owner;
    e->kind = kind;
    e->value = value;
    EffectEvent** tail = &eventLists[list];
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = e;
    return e;
}

u32 EffectManager::EventCount(u32 list) const {
    u32 n = 0;
    for (const EffectEvent* e = FirstEvent(list); e != nullptr; e = e->next)
        ++n;
    return n;
}

u32 EffectManager::FreeEventCount() const {
    u32 n = 0;
    for (const EffectEvent* e = freeEvents; e != nullptr; e = e->next)
        ++n;
    return n;
}

void ReturnEventsOf(EffectManager& m, EffectInstance* owner) {
    for (EffectEvent*& head : m.eventLists) {
        EffectEvent** link = &head;
        while (*link != nullptr) {
            EffectEvent* e = *link;
            if (e->owner != owner) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            if (e->displayChanged && e->unitDisplay != nullptr) *e->unitDisplay = 255;
            *e = EffectEvent{};
            e->next = m.freeEvents;
            m.freeEvents = e;
        }
    }
}

EffectFileLoad* EffectManager::BeginLoad(u32 fileId) {
    for (EffectFileLoad& load : loads) {
        if (load.state != 0) continue;
        load.state = 1;
        load.fileId = fileId;
        return &load;
    }
    return nullptr;
}

void InitEffectPlayRecord(EFFECT_PLAY_RECORD& record) {
    record = EFFECT_PLAY_RECORD{};
    record.entry = -1;
    record.scaleA[0] = 0.0f;
    record.scaleA[1] = 1.0f;
    record.scaleB[0] = 0.0f;
    record.scaleB[1] = 1.0f;
}

} // namespace Kivo::Application::Effect

namespace Kivo::Application {

void EffectStep(int speed) {
    using namespace Effect;
    EffectManager& m = g_effectManager;
    u32 pending = speed == 1 ? 2 : 1;
    u32 catchUp = m.catchUpCount;
    m.catchUpCount = 0;
    const u32 count = pending + catchUp;

    m.layerFlags = 0;
    if (!m.loadsPaused) {
        for (EffectFileLoad& load : m.loads) {
            if (load.state == 3) {
                if (m.library != nullptr) m.library->FinishLoad(load);
                load = EffectFileLoad{};
            } else if (load.state == 1) {
                if (m.library != nullptr) m.library->ContinueLoad(load);
            }
        }
    }
    if (m.library != nullptr) m.library->Update();
    ++m.updateCount;
    const f32 dt = 1.0f / static_cast<f32>(count);
    for (u32 i = 0; i < count; ++i) {
        if (pending > 0)
            --pending;
        else if (catchUp > 0)
            --catchUp;
        // The last update of the frame runs at priority 0.
        const int priority = 31 - (pending == 0 ? 18 : 0) - (catchUp == 0 ? 13 : 0);
        if (m.library != nullptr) m.library->StepInstances(dt, priority);
        ++m.stepCount;
    }
    for (u32 i = 0; i < LayerSwitchCount; ++i)
        m.layerSwitches[i] = static_cast<u8>((m.layerFlags >> LayerBits[i]) & 1);
}

} // namespace Kivo::Application
