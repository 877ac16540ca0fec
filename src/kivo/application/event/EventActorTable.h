#pragma once
// The scene's actors: up to 78 map objects (event objects, event units or battle units of the
// current battle) bound to slots that scripts name by actor id. A slot keeps its kind, handle
// and id while inactive, so look-ups still find a deactivated actor.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class OBJECT;

// The index of an actor's object in the current battle's object list; -1 none.
using EventActorHandle = i16;

enum EventActorKind : u8 {
    EventActorFree = 0,
    EventActorObject = 1,
    EventActorUnit = 2,
    EventActorBattleUnit = 3,
};

namespace EventActorFlags {
inline constexpr u16 Active = 0x1;
inline constexpr u16 Shown = 0x20;
inline constexpr u16 NoPortrait = 0x800;
} // namespace EventActorFlags

struct EventActorSlot {
    EventActorHandle handle = -1;
    i16 placementIndex = -1;
    i16 actorId = -1;
    i16 portrait = -1;
    u16 flags = EventActorFlags::Shown;
    u8 kind = EventActorFree;
    u8 objectIndex = 0;

    void Init();
};

class EventActorTable {
public:
    static constexpr int SlotCount = 78;

    // Every slot unbound: handle, placement, id and portrait -1, shown.
    void InitSlots();
    // The first slot, in slot order, named `id`: a battle unit by the low 16 bits of its unit's
    // id, any other slot by its actor id (so -1 finds the first unnamed slot that is not a
    // battle unit). The active flag is not looked at. Null when none matches.
    EventActorSlot* FindById(int id);
    EventActorSlot* FindByHandle(int handle);
    // Binds every in-use unit of `battle` listed in its object list and not yet in a slot to
    // the first slot without a handle, as an active battle-unit actor. Answers how many.
    int RegisterBattleUnits(Battle& battle);
    void SetActorId(int handle, int id);
    // The object the slot is bound to in the current battle; null when none.
    OBJECT* ObjectOf(const EventActorSlot& slot) const;

    EventActorSlot slots[SlotCount];
};

extern EventActorTable g_eventActorTable;

} // namespace Kivo::Application
