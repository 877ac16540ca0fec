#include "kivo/application/event/EventActorTable.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

EventActorTable g_eventActorTable;

namespace {

OBJECT* ListedObject(const Battle* battle, int handle) {
    if (battle == nullptr || handle < 0 || static_cast<u32>(handle) >= battle->objects.count) return nullptr;
    return battle->objects.entries[handle];
}

} // namespace

void EventActorSlot::Init() {
    *this = EventActorSlot{};
}

void EventActorTable::InitSlots() {
    for (EventActorSlot& s : slots)
        s.Init();
}

OBJECT* EventActorTable::ObjectOf(const EventActorSlot& slot) const {
    return ListedObject(GetCurrentBattle(), slot.handle);
}

EventActorSlot* EventActorTable::FindById(int id) {
    for (EventActorSlot& s : slots) {
        if (s.kind == EventActorBattleUnit) {
            const UNIT* unit = dynamic_cast<const UNIT*>(ObjectOf(s));
            if (unit != nullptr && static_cast<i16>(GetUnitId(unit->param)) == static_cast<i16>(id)) return &s;
        } else if (s.actorId == id) {
            return &s;
        }
    }
    return nullptr;
}

EventActorSlot* EventActorTable::FindByHandle(int handle) {
    if (handle < 0) return nullptr;
    for (EventActorSlot& s : slots)
        if (s.handle == handle) return &s;
    return nullptr;
}

int EventActorTable::RegisterBattleUnits(Battle& battle) {
    int bound = 0;
    for (UNIT& unit : battle.units) {
        if (unit.inUse == 0) continue;
        const int handle = unit.listIndex;
        if (ListedObject(&battle, handle) != &unit || FindByHandle(handle) != nullptr) continue;
        EventActorSlot* free = nullptr;
        for (EventActorSlot& s : slots) {
            if (s.handle < 0) {
                free = &s;
                break;
            }
        }
        if (free == nullptr) break;
        free->handle = static_cast<EventActorHandle>(handle);
        free->kind = EventActorBattleUnit;
        free->flags |= EventActorFlags::Active;
        ++bound;
    }
    return bound;
}

void EventActorTable::SetActorId(int handle, int id) {
    if (EventActorSlot* s = FindByHandle(handle)) s->actorId = static_cast<i16>(id);
}

} // namespace Kivo::Application
