// The actor table's scene life: its event objects and event units, the slots' animation holders
// and palette slots, spawning from the stage's placement table, the battle-unit queries, and the
// motions, stances and fades that scenes and the event skip run on the actors.
#include <algorithm>
#include <cstring>
#include <new>

#include "kivo/application/army/ARMY.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/SceneAction.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/data/GameFlagWork.h"
#include "qs/QsEffLibrary.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/event/ActorLooks.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/SceneTransition.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/ClutSlot.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr const char* SourceTag = "Kivo/Application/Event/EventActorTable";
// Motions of unit actors.
constexpr int MotionIdle = 20;
constexpr int MotionItemUse = 18;
// The held-item display pair's kind of an item icon.
constexpr u8 HeldItemIcon = 1;
constexpr int MotionSpell = 28;
// The item record's weapon row (a row of the weapon motion table).
constexpr u32 ItemWeaponRowAt = 102;
constexpr u32 WeaponMotionEntry = 16;
constexpr u32 ItemCategoryEntry = 18;

// An array behind a 16-byte count header in area STAGE; null when the area has no room.
template <typename T> T* NewArray(u32 count) {
    void* block = Ov::Memory::Allocate(16 + sizeof(T) * count, 16, Ov::Memory::MS_STAGE, SourceTag, __LINE__);
    if (block == nullptr) return nullptr;
    *static_cast<u64*>(block) = count;
    T* items = reinterpret_cast<T*>(static_cast<u8*>(block) + 16);
    for (u32 i = 0; i < count; ++i)
        ::new (static_cast<void*>(&items[i])) T();
    return items;
}

template <typename T> void DeleteArray(T* items) {
    if (items == nullptr) return;
    u8* block = reinterpret_cast<u8*>(items) - 16;
    const u64 count = *reinterpret_cast<u64*>(block);
    for (u64 i = 0; i < count; ++i)
        items[i].~T();
    Ov::Memory::Free(block);
}

// The event object's display state of a new scene: grey tints, no motion, still.
void ResetObjectDisplay(EventObject& o) {
    o.display = ObjectDisplay{};
    o.display.colors[0] = o.display.colors[1] = 0xFF808080u;
    o.display.motion = -1;
    o.nudgeActive = o.bounceActive = 0;
    o.nudgeOffset = o.bounceOffset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    o.inUse = 0;
    o.brightness[0] = o.brightness[1] = 128;
}

} // namespace

// Slots and holders ---------------------------------------------------------------------------

void EventActorSlot::ReleaseAnimation() {
    if (holder != nullptr) {
        holder->~MenuDynamicTexture();
        Ov::Memory::Free(holder);
    }
    holder = nullptr;
    cursor = ActorAnimationCursor{};
}

void EventActorSlot::Init() {
    ReleaseAnimation();
    *this = EventActorSlot{};
    void* block = Ov::Memory::Allocate(sizeof(MenuDynamicTexture), 8, Ov::Memory::MS_EVENT, SourceTag, __LINE__);
    if (block != nullptr) holder = new (block) MenuDynamicTexture();
    cursor.holder = holder;
}

bool EventActorSlot::IsNotDown(const UNIT* unit) const {
    if (kind != EventActorBattleUnit) return true;
    return unit == nullptr || !(unit->HasStatus(0) || unit->HasStatus(2) || unit->HasStatus(11));
}

void EventActorTable::ReservePaletteSlots() {
    for (i16& slot : paletteSlots)
        if (slot < 0) slot = Kivo::Platform::AcquireClutSlot(2, nullptr, 0);
}

void EventActorTable::ReleasePaletteBinding(const EventActorSlot& s) {
    if (s.kind != EventActorObject || s.objectIndex >= EventObjectCount) return;
    // The slot stays reserved; only the colours it was bound to are let go.
    if (eventObjects != nullptr) eventObjects[s.objectIndex].display.colors[1] = 0xFF808080u;
}

// Life cycle ----------------------------------------------------------------------------------

void EventActorTable::BindFree(OBJECT& object, u8 kind, u8 objectIndex) {
    Battle* battle = GetCurrentBattle();
    if (battle == nullptr) return;
    // A later scene on the same battle finds its objects listed already; a full object list
    // leaves the object unlisted and its slot unbound.
    const bool listed =
        object.listIndex < battle->objects.count && battle->objects.entries[object.listIndex] == &object;
    if (!listed && !battle->objects.Add(&object)) return;
    for (EventActorSlot& s : slots) {
        if (s.handle >= 0) continue;
        s.handle = static_cast<EventActorHandle>(object.listIndex);
        s.kind = kind;
        s.objectIndex = objectIndex;
        return;
    }
}

void EventActorTable::Setup(bool allocate) {
    if (allocate && eventUnits == nullptr && eventObjects == nullptr) {
        eventUnits = NewArray<EventUnit>(EventUnitCount);
        eventObjects = NewArray<EventObject>(EventObjectCount);
        if (eventUnits == nullptr || eventObjects == nullptr)
            nn::diag::LogVerbose(0, "event: no room in area STAGE for the scene's event objects and units");
    }
    for (EventActorSlot& s : slots)
        s.Init();
    if (eventObjects != nullptr)
        for (int k = 0; k < EventObjectCount; ++k) {
            ResetObjectDisplay(eventObjects[k]);
            BindFree(eventObjects[k], EventActorObject, static_cast<u8>(k));
        }
    if (eventUnits != nullptr) {
        Battle* battle = GetCurrentBattle();
        for (int k = 0; k < EventUnitCount; ++k) {
            EventUnit& u = eventUnits[k];
            u.Reset(battle);
            u.display = ObjectDisplay{};
            u.entryNumber = static_cast<u8>(FirstEventUnitEntry + k);
            BindFree(u, EventActorUnit, 0);
        }
    }
}

void EventActorTable::ReleaseObjects(bool freeArrays) {
    if (eventObjects != nullptr)
        for (int k = 0; k < EventObjectCount; ++k)
            ResetObjectDisplay(eventObjects[k]);
    if (eventUnits != nullptr)
        for (int k = 0; k < EventUnitCount; ++k)
            eventUnits[k].Reset(nullptr);
    if (freeArrays) {
        DeleteArray(eventUnits);
        DeleteArray(eventObjects);
        eventUnits = nullptr;
        eventObjects = nullptr;
    }
    for (EventActorSlot& s : slots) {
        if (s.IsActive()) ReleasePaletteBinding(s);
        s.ReleaseAnimation();
        s.handle = -1;
        s.walkState = WalkIdle;
        s.kind = EventActorFree;
        s.flags = 0;
    }
    placementApplied = 0;
}

void EventActorTable::Reset() {
    DeactivateAll(false);
    ReleaseObjects(false);
}

void EventActorTable::Shutdown() {
    ReleaseObjects(true);
    restoreFacing = fadePending = projectileShown = 0;
    // An action the scene started does not outlive it.
    if (sceneActionState != 0) {
        if (Battle* battle = GetCurrentBattle()) EndBattleAction(*battle);
        sceneActionState = 0;
    }
    for (i16& slot : paletteSlots) {
        if (slot >= 0) Kivo::Platform::ReleaseClutSlot(slot);
        slot = -1;
    }
}

// Actors ------------------------------------------------------------------------------------

int EventActorTable::Acquire(bool unit) {
    const u8 kind = unit ? EventActorUnit : EventActorObject;
    for (EventActorSlot& s : slots) {
        if (s.kind != kind || s.IsActive()) continue;
        s.flags |= EventActorFlags::Active;
        if (s.handle >= 0)
            if (OBJECT* o = ObjectOf(s)) o->inUse = 1;
        return s.handle;
    }
    return -1;
}

int EventActorTable::SpawnFromPlacement(int index) {
    const EventBlock block = g_eventDataManager.stageMainBlock;
    const DataTable table = DataTable::At(block.data, block.size, 0);
    if (!table.present() || table.Count() <= 0) return -1;
    const i32 rows = table.Count();
    const i32 row = index < 0 ? 0 : (index < rows ? index : rows - 1);
    const DataRow r = table.Row(row);
    if (!r.valid()) return -1;
    ActorPlacementEntry e;
    e.actorId = static_cast<i16>(r.U16(0));
    e.portrait = static_cast<i16>(r.U16(2));
    e.motionSet = static_cast<i16>(r.U16(4));
    e.appearance = static_cast<i16>(r.U16(6));
    e.packed = r.U32(8);
    const int handle = Acquire(e.appearance != 0);
    if (handle < 0) return handle;
    EventActorSlot* s = FindByHandle(handle);
    s->placementIndex = static_cast<i16>(row);
    SetActorId(handle, e.actorId);
    PlaceAtCell(handle, e.CellX(), e.CellY());
    SetPortrait(handle, e.portrait);
    SetAppearance(handle, e.appearance, e.ColourRow(), e.Variant(), e.Facing());
    SetMotionSet(handle, e.motionSet, e.Variant() == 0);
    nn::diag::LogVerbose(1, "event: placement row %d spawns actor %d as an event %s in slot %d at (%u, %u)", row,
                         e.actorId, s->kind == EventActorUnit ? "unit" : "object", static_cast<int>(s - slots),
                         e.CellX(), e.CellY());
    return handle;
}

void EventActorTable::SpawnAllFromPlacement() {
    if (placementApplied != 0) return;
    const EventBlock block = g_eventDataManager.stageMainBlock;
    const DataTable table = DataTable::At(block.data, block.size, 0);
    const i32 rows = table.present() ? table.Count() : 0;
    for (i32 i = 0; i < rows; ++i) {
        SpawnFromPlacement(i);
        placementApplied = 1;
    }
}

void EventActorTable::SetPortraitFromList(int handle, int index) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr) return;
    const u8* list = g_eventDataManager.stepResourceLists[0];
    const i16 count = list != nullptr ? static_cast<i16>(list[0] | list[1] << 8) : 0;
    const i16 picture =
        index >= 0 && index < count ? static_cast<i16>(list[2 + 2 * index] | list[3 + 2 * index] << 8) : i16(-1);
    if (picture >= 0) {
        s->portrait = picture;
        s->flags &= static_cast<u16>(~EventActorFlags::NoPortrait);
        return;
    }
    s->portrait = -1;
    s->flags |= EventActorFlags::NoPortrait;
}

int EventActorTable::GetPortrait(const EventActorSlot& s) const {
    if (s.kind != EventActorBattleUnit) return s.portrait;
    if ((s.flags & EventActorFlags::NoPortrait) != 0) return -1;
    const UNIT* u = UnitOf(s);
    return u != nullptr ? 0x8000 + u->param.graphicId : -1;
}

int EventActorTable::FindPlaced(int index) {
    if (index < 0) return -1;
    for (const EventActorSlot& s : slots)
        if (s.placementIndex == index && s.handle >= 0) return s.handle;
    return -1;
}

int EventActorTable::RegisterBattleUnits(bool bind, bool keepPoses) {
    Battle* battle = GetCurrentBattle();
    if (!bind || battle == nullptr) return 0;
    return RegisterBattleUnits(*battle, keepPoses);
}

int EventActorTable::FindBattleUnitByEntryCode(int code) {
    for (const EventActorSlot& s : slots) {
        if (!s.IsActive() || s.kind != EventActorBattleUnit) continue;
        const UNIT* u = UnitOf(s);
        const u8* entry = u != nullptr ? GetUnitEntry(*u) : nullptr;
        if (entry != nullptr && entry[4] == static_cast<u8>(code)) return s.handle;
    }
    return -1;
}

int EventActorTable::FindBattleUnitByFormation(int position) {
    if (position < 0 || position >= GAME_PROGRESS_WORK::FormationCells) return -1;
    int entries[GAME_PROGRESS_WORK::FormationCells];
    GetProgressRecord().work.GetFormationSlots(0, entries);
    const int wanted = entries[position];
    Battle* battle = GetCurrentBattle();
    if (wanted < 0 || battle == nullptr) return -1;
    for (UNIT& u : battle->units)
        if (u.inUse != 0 && u.param.side == 1 && u.param.rosterIndex == wanted) return u.listIndex;
    return -1;
}

f32 EventActorTable::SideCentroid(int side, Vec4* out, f32 x) {
    int found = 0;
    Vec4 sum = *out;
    for (const EventActorSlot& s : slots) {
        if (!s.IsActive() || s.kind != EventActorBattleUnit) continue;
        const UNIT* u = UnitOf(s);
        if (u == nullptr || u->param.side != side) continue;
        const Vec4 p = GetObjectRenderPosition(*u, 2);
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
        ++found;
    }
    if (found == 0) return x;
    if (found >= 2) {
        const f32 n = static_cast<f32>(found);
        sum.x /= n;
        sum.y /= n;
        sum.z /= n;
    }
    *out = sum;
    return 0.0f;
}

void EventActorTable::SetObjectParameter(u32 n) {
    if (eventObjects == nullptr) return;
    for (int k = 0; k < EventObjectCount; ++k)
        eventObjects[k].parameter = n;
}

void EventActorTable::StopUnitEffect(int handle) {
    const EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind == EventActorBattleUnit ? UnitOf(*s) : nullptr;
    if (u == nullptr || u->effectHandle == 0) return;
    QsEffRelease(u->effectHandle);
    u->effectHandle = 0;
    nn::diag::LogVerbose(1, "event: actor %d's held effect is stopped", handle);
}

namespace {
// What every scene projectile flies with: its reach, and the icon pair of its picture.
constexpr u8 SceneProjectileRange = 64;
constexpr u16 SceneProjectileIcon[2] = {20, 2};
} // namespace

bool EventActorTable::StartProjectile(int from, int to, bool stopAtObject, bool skip) {
    if (skip) return false;
    const EventActorSlot* source = FindByHandle(from);
    const EventActorSlot* target = FindByHandle(to);
    if (source == nullptr || target == nullptr || !source->IsActive() || source->kind == EventActorObject ||
        target->kind == EventActorObject)
        return false;
    UNIT* shooter = UnitOf(*source);
    const OBJECT* aim = ObjectOf(*target);
    if (shooter == nullptr || aim == nullptr) return false;
    // Thrown from the shooter's hands, a height step over its top.
    Vec4 start = shooter->world;
    start.y += static_cast<f32>(shooter->GetHeight()) * MapHeightStep + MapHeightStep;
    ProjectileRequest request;
    InitProjectileRequest(request, GetCurrentBattle(), aim->cell.Packed(), shooter, start, stopAtObject,
                          SceneProjectileIcon, SceneProjectileRange, 1.0f, &sceneProjectile);
    const ProjectileTrace trace = LaunchProjectile(request);
    projectileShown = 1;
    nn::diag::LogVerbose(1, "event: actor %d throws at actor %d on (%u, %u): a flight of %d frames, trace %d", from, to,
                         aim->cell.x, aim->cell.y, sceneProjectile.frameBudget, trace.result);
    return true;
}

namespace {
// Bit 0 of a unit's action flags: its hits are sure.
constexpr u8 SureHitFlag = 0x01;
} // namespace

void EventActorTable::StartUnitAction(int handle, int action, int x, int y, bool keep, bool flag) {
    sceneActionState = 0;
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind == EventActorBattleUnit ? UnitOf(*s) : nullptr;
    Battle* battle = GetCurrentBattle();
    if (u == nullptr || battle == nullptr) return;
    u->actionFlags = static_cast<u8>(keep ? (u->actionFlags | SureHitFlag) : (u->actionFlags & ~SureHitFlag));
    const PackedCell cell = PackedCell::FromPacked(static_cast<u32>(x & 0xFFFF) | (static_cast<u32>(y & 0xFF) << 16));
    if (!StartUnitBattleAction(*battle, static_cast<u16>(action), *u, cell, keep, flag)) return;
    sceneActionState = 1;
}

bool EventActorTable::PollUnitAction() {
    switch (sceneActionState) {
    case 1:
        // The action's own jobs also hold it: between two steps every unit may stand idle.
        if (SceneBattleActionRunning()) return false;
        for (EventActorSlot& s : slots) {
            if (!s.IsActive() || s.kind != EventActorBattleUnit) continue;
            const UNIT* u = UnitOf(s);
            if (u != nullptr && u->inUse != 0 && u->perform != nullptr && !u->IsStateIdle()) return false;
        }
        if (Battle* battle = GetCurrentBattle()) EndBattleAction(*battle);
        sceneActionState = 2;
        return false;
    case 2:
        if (IsActiveCamera(BattleCameraRecord())) sceneActionState = 0;
        return false;
    default:
        return true;
    }
}

bool EventActorTable::QueueSceneProjectileDraw() const {
    return projectileShown != 0 && QueueProjectileDraw(sceneProjectile);
}

void EventActorTable::SetUnitSoundsOn(int handle, bool on) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->IsActive() ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    // Bit 4 of the action flags keeps the unit's own sounds silent.
    u->actionFlags = static_cast<u8>(on ? (u->actionFlags & ~0x10u) : (u->actionFlags | 0x10u));
}

void EventActorTable::SetAllUnitSoundsOn(bool on) {
    for (EventActorSlot& s : slots)
        if (s.IsActive() && s.kind != EventActorObject) SetUnitSoundsOn(s.handle, on);
}

void EventActorTable::SetShown(int handle, bool shown) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr) return;
    s->flags = static_cast<u16>(shown ? (s->flags | EventActorFlags::Shown) : (s->flags & ~EventActorFlags::Shown));
    if (UNIT* u = UnitOf(*s)) u->flags = shown ? (u->flags & ~UnitFlagHidden) : (u->flags | UnitFlagHidden);
}

// Looks -------------------------------------------------------------------------------------

namespace {

// The colours each event object's palette slot is bound to.
Kivo::Platform::ClutResource g_objectColours[EventActorTable::EventObjectCount];

} // namespace

bool EventActorTable::BindLooks(EventActorSlot& s, int kind, int id, bool finishOneShot) {
    ActorLooks looks;
    if (s.holder == nullptr || !FindActorLooks(kind, id, looks)) return false;
    OBJECT* o = ObjectOf(s);
    if (o == nullptr) return false;
    ResyncCell(s);
    s.flags |= EventActorFlags::OneShot;
    if (!s.holder->SetData(looks.picture, looks.pictureSize, "event actor", id)) {
        nn::diag::LogVerbose(0, "event: the picture of looks %d (kind %d) could not be made", id, kind);
        s.flags &= static_cast<u16>(~EventActorFlags::OneShot);
        return false;
    }
    if (s.kind == EventActorObject && s.objectIndex < EventObjectCount) {
        // The cursor plays the holder from frame 0; its colours go to the object's palette slot.
        s.cursor = ActorAnimationCursor{s.holder, 0, nullptr, 0, 1, 1};
        u8* colours = nullptr;
        u32 bytes = 0;
        if (s.holder->GetPalette(0, colours, bytes) && bytes >= 4) {
            Kivo::Platform::ClutResource& r = g_objectColours[s.objectIndex];
            r = Kivo::Platform::ClutResource{};
            r.byteSize = bytes;
            r.colorOffset = 0;
            r.block = colours;
            (void)Kivo::Platform::SetClutPalette(paletteSlots[s.objectIndex], &r);
        }
    }
    s.motionData = looks.animation;
    o->display = ObjectDisplay{};
    o->display.SetData(looks.animation, looks.animationSize);
    // A facing whose motion has no frames takes the first one that has.
    u8 facing = static_cast<u8>(o->facing & 3);
    if (!o->display.SetMotion(0, static_cast<i8>(facing), true))
        for (u8 f = 0; f < 4; ++f)
            if (o->display.SetMotion(0, static_cast<i8>(f), true)) {
                facing = f;
                break;
            }
    o->facing = facing;
    if (UNIT* u = UnitOf(s)) {
        u->attachedHolder = s.holder;
        u->SetPerform(PerformIdle, nullptr);
    }
    if (finishOneShot) FinishOneShot(s);
    nn::diag::LogVerbose(1, "event: actor %d takes looks %d of kind %d (%ux%u)", s.handle, id, kind,
                         s.holder->GetWidth(), s.holder->GetHeight());
    return true;
}

void EventActorTable::SetAppearance(int handle, int appearance, int colourRow, int variant, int facing) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    (void)variant;
    if (s->kind == EventActorObject) {
        s->effectSprite = nullptr;
        o->SetDirection(static_cast<u8>(facing & 3));
        return;
    }
    if (s->kind != EventActorUnit) return;
    UNIT* u = static_cast<UNIT*>(o);
    u->SetDirection(static_cast<u8>(facing & 3));
    if (!BindLooks(*s, 5, appearance, false)) {
        // An event unit without its appearance leaves the map.
        u->inUse = 0;
        return;
    }
    u->appearanceData = s->motionData;
    u->appearanceId = static_cast<i16>(appearance);
    u->paletteVariant = static_cast<u8>(colourRow);
    SetMotion(*s, MotionIdle);
}

void EventActorTable::SetMotionSet(int handle, int motionSet, bool effectBit) {
    (void)effectBit;
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr || motionSet == 0) return;
    BindLooks(*s, 4, motionSet, false);
}

void EventActorTable::SetMotionSetFromList(int handle, int index, bool effectBit, bool finish) {
    (void)effectBit;
    EventActorSlot* s = FindByHandle(handle);
    const u8* list = g_eventDataManager.stepResourceLists[1];
    if (s == nullptr || list == nullptr || index < 0) return;
    const i16 count = static_cast<i16>(list[0] | list[1] << 8);
    if (index >= count) return;
    const i16 id = static_cast<i16>(list[2 + 2 * index] | list[3 + 2 * index] << 8);
    BindLooks(*s, 4, id, finish);
}

void EventActorTable::SetUnitClass(int handle, int cls) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind == EventActorUnit ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    u->param.classId = static_cast<u8>(cls);
    CalcUnitGraphicId(u->param);
    SetMotion(*s, MotionIdle);
}

void EventActorTable::SetFacing(int handle, int facing) {
    EventActorSlot* s = FindByHandle(handle);
    if (OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr) o->SetDirection(static_cast<u8>(facing & 3));
}

bool EventActorTable::IsTurnDone(int handle) const {
    for (const EventActorSlot& s : slots)
        if (handle >= 0 && s.handle == handle) return !(s.IsActive() && (s.flags & EventActorFlags::Turning) != 0);
    return true;
}

bool EventActorTable::AreOtherTurnsDone(int handle) const {
    for (const EventActorSlot& s : slots)
        if ((handle < 0 || s.handle != handle) && s.IsActive() && (s.flags & EventActorFlags::Turning) != 0)
            return false;
    return true;
}

void EventActorTable::GetObjectCell(int handle, i16 out[2]) {
    out[0] = out[1] = 0;
    EventActorSlot* s = FindByHandle(handle);
    if (const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr) {
        out[0] = static_cast<i16>(o->cell.x);
        out[1] = static_cast<i16>(o->cell.y);
    }
}

// Battle-unit operations ----------------------------------------------------------------------

namespace {

UNIT* BattleUnitOf(EventActorTable& t, int handle, bool activeOnly) {
    EventActorSlot* s = t.FindByHandle(handle);
    if (s == nullptr || s->kind != EventActorBattleUnit || (activeOnly && !s->IsActive())) return nullptr;
    return t.UnitOf(*s);
}

} // namespace

void EventActorTable::AddUnitStatus(int handle, int status) {
    if (UNIT* u = BattleUnitOf(*this, handle, true)) (void)SetUnitStatus(u->param.status, status, 0, u);
}

void EventActorTable::QueueUnitLink(int a, int b, int c, int d) {
    const UNIT* ua = BattleUnitOf(*this, a, false);
    const UNIT* ub = BattleUnitOf(*this, b, false);
    if (ua == nullptr || ub == nullptr) return;
    u16* records = g_gameFlagWork.unitTriggerTable;
    for (u32 i = 0; i < UnitTriggerWords; i += 4) {
        if (records[i] != 0) continue;
        records[i] = static_cast<u16>(GetUnitId(ua->param));
        records[i + 1] = static_cast<u16>(GetUnitId(ub->param));
        records[i + 2] = static_cast<u16>(d);
        records[i + 3] = static_cast<u16>(c);
        nn::diag::LogVerbose(1, "event: unit link {%u, %u, kind %d, value %d} in record %u", unsigned(records[i]),
                             unsigned(records[i + 1]), int(static_cast<i16>(d)), int(static_cast<i16>(c)), i / 4);
        return;
    }
}

void EventActorTable::SetUnitOrder(int handle, int value) {
    if (UNIT* u = BattleUnitOf(*this, handle, false)) {
        u->param.other23 = 4;
        u->param.other24 = static_cast<u16>(value);
    }
}

void EventActorTable::SetUnitWaitValue(int handle, int value) {
    if (UNIT* u = BattleUnitOf(*this, handle, false)) u->param.equipSum = static_cast<u16>(value);
}

void EventActorTable::RefreshUnitWeapon(int handle) {
    UNIT* u = BattleUnitOf(*this, handle, false);
    if (u == nullptr) return;
    const u16 weapon = GetEquipmentId(u->param, 0);
    const DataRow record = weapon != 0 ? GetItemRecord(weapon) : DataRow{};
    u->fallbackGraphic = static_cast<u8>(record.U8(ItemWeaponRowAt));
    nn::diag::LogVerbose(1, "event: actor %d shows weapon %u (graphic %u)", handle, unsigned(weapon),
                         unsigned(u->fallbackGraphic));
}

// Motions and stances -------------------------------------------------------------------------

void EventActorTable::SetMotion(EventActorSlot& s, int motion) {
    UNIT* u = UnitOf(s);
    if (u == nullptr) return;
    // The motion is a set of the unit's animation, played for its facing; a set the animation
    // lacks leaves the unit in the motion it has.
    if (motion >= 0 && motion < 256 && u->display.HasMotions(static_cast<u8>(motion))) {
        u->display.queueLength = 0;
        u->display.SetMotion(static_cast<u8>(motion), static_cast<i8>(u->facing & 3), true);
    }
    u->SetPerform(PerformIdle, nullptr);
}

void EventActorTable::PlayIdle(int handle) {
    EventActorSlot* s = FindByHandle(handle);
    if (s != nullptr && s->IsActive()) SetMotion(*s, MotionIdle);
}

void EventActorTable::PlayMotion0(int handle) {
    EventActorSlot* s = FindByHandle(handle);
    if (s != nullptr && s->IsActive()) SetMotion(*s, 0);
}

void EventActorTable::PlayMotion(int handle, int motion) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr || s->kind == EventActorObject || UnitOf(*s) == nullptr) return;
    s->flags |= EventActorFlags::OneShot;
    SetMotion(*s, motion);
}

void EventActorTable::IdleAll() {
    for (EventActorSlot& s : slots)
        if (s.IsActive() && s.IsNotDown(UnitOf(s))) SetMotion(s, MotionIdle);
}

void EventActorTable::RefreshStanceOf(EventActorSlot& s, bool force, bool keep) {
    UNIT* u = UnitOf(s);
    if (u == nullptr) return;
    if (s.kind != EventActorBattleUnit) {
        if (force) SetMotion(s, MotionIdle);
        return;
    }
    if (!s.IsNotDown(u) && !keep) return;
    int motion = MotionIdle;
    if (u->param.rosterIndex < 0) {
        const u8* entry = GetUnitEntry(*u);
        if (entry == nullptr) {
            SetMotion(s, MotionIdle);
            return;
        }
        if (entry[15] == 100 && static_cast<i16>(u->param.pool0) <= 0 && !keep) return;
        if (entry[32] == 0) {
            SetMotion(s, MotionIdle);
            return;
        }
        motion = entry[30] != 0 ? 96 : 0;
    } else {
        if (static_cast<i16>(u->param.pool0) <= 0 && !keep) return;
        motion = (u->param.flags & 0x20) != 0 ? 96 : 0;
    }
    SetMotion(s, motion);
    // The battle's random state picks the start frame.
    (void)u->display.RandomPhase(&g_battleManager.randomSeed);
}

void EventActorTable::RefreshStance(int handle) {
    EventActorSlot* s = FindByHandle(handle);
    if (s != nullptr && s->IsActive()) RefreshStanceOf(*s, false, false);
}

void EventActorTable::RefreshAllStances() {
    for (EventActorSlot& s : slots)
        if (s.IsActive()) RefreshStanceOf(s, false, false);
}

void EventActorTable::DefaultMotion(EventActorSlot& s) {
    UNIT* u = UnitOf(s);
    if (u == nullptr) return;
    s.effectSprite = nullptr;
    // The stance the unit's statuses give it.
    SetMotion(s, u->idlePose);
    (void)u->display.RandomPhase(&g_battleManager.randomSeed);
}

void EventActorTable::RefreshBattleUnit(int handle) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr || !s->IsActive() || s->kind != EventActorBattleUnit) return;
    UNIT* u = UnitOf(*s);
    if (u != nullptr && u->param.side == 1 && u->HasStatus(0) && (u->flags & 0x20) == 0) SetMotion(*s, MotionIdle);
}

void EventActorTable::FinishOneShot(EventActorSlot& s) {
    if (UNIT* u = UnitOf(s)) {
        const i32 length = u->display.MotionLength();
        if (length > 0) u->display.Step(length);
    }
    s.flags &= static_cast<u16>(~EventActorFlags::OneShot);
    EndEffectMotion(s);
}

void EventActorTable::EndEffectMotion(EventActorSlot& s) {
    if ((s.flags & EventActorFlags::EffectMotion) == 0) return;
    s.flags &= static_cast<u16>(~EventActorFlags::EffectMotion);
    if (UNIT* u = UnitOf(s)) u->overlay.SetData(nullptr, 0);
}

// One-shot equipment motions, dead and vanish ---------------------------------------------------

namespace {

// Ids that are no items fail; an item whose category row leaves column 3 clear, or which the
// category flags admit, may be shown.
bool IsShowableItem(int id) {
    if (id <= 0 || IsAbilityId(static_cast<ITEM_ID>(id))) return false;
    const DataRow record = GetItemRecord(static_cast<ITEM_ID>(id));
    const DataRow category = g_battleDataManager.Entry(ItemCategoryEntry).Row(record.U8(2));
    return category.U8(3) == 0 || IsItemCategoryFlagB(static_cast<ITEM_ID>(id));
}

} // namespace

EquipMotion EquipMotionOf(const DataRow& weaponRow, int kind) {
    EquipMotion m;
    m.effectMotion = weaponRow.U8(kind == 2 ? 3 : kind == 1 ? 6 : 0);
    // A spell has its own unit motion; a weapon's unit moves as its effect does.
    m.unitMotion = kind == 2 ? MotionSpell : m.effectMotion;
    m.effectSet = kind == 2 ? 11 : 10;
    return m;
}

void EventActorTable::PlayEquipMotion(int handle, int item, int kind, bool finish) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind != EventActorObject ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    int id = item;
    if (item < 0) {
        id = GetEquipmentId(u->param, 0);
        if (!IsShowableItem(id)) id = GetEquipmentId(u->param, 1);
        if (!IsShowableItem(id)) return;
    }
    if (id == 0) return;
    const DataRow record = GetItemRecord(static_cast<ITEM_ID>(id));
    const DataRow row = g_battleDataManager.Entry(WeaponMotionEntry).Row(record.U8(ItemWeaponRowAt));
    const EquipMotion motion = EquipMotionOf(row, kind);
    int effectMotion = motion.effectMotion;
    const int unitMotion = motion.unitMotion;
    const int effectSet = motion.effectSet;
    if (row.valid()) {
        // The effect animation plays over the unit for its facing. The held-item pair stays as it
        // is: its kind 0 would hold the item's graphic id, which the item records do not keep.
        SpriteAnimInit(u->overlay, effectSet, static_cast<u32>(effectMotion) | (u32(u->facing & 3) << 8), 0);
        s->flags |= EventActorFlags::EffectMotion;
    } else {
        effectMotion = -1;
    }
    SetMotion(*s, unitMotion);
    s->flags |= EventActorFlags::OneShot;
    nn::diag::LogVerbose(1, "event: actor %d plays the motion %d of item %d (kind %d, effect %d of set %d)", handle,
                         unitMotion, id, kind, effectMotion, effectSet);
    if (finish) FinishOneShot(*s);
}

void EventActorTable::PlayItemMotion(int handle, int item, bool finish) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind != EventActorObject ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    if (item > 0) {
        // The held-item display pair: the item's icon, shown over the unit with the effect.
        u->heldItemKind = HeldItemIcon;
        u->heldItemValue = GetItemIconId(static_cast<ITEM_ID>(item));
        SpriteAnimInit(u->overlay, 10, MotionItemUse | (u32(u->facing & 3) << 8), 0);
        s->flags |= EventActorFlags::EffectMotion;
    }
    SetMotion(*s, MotionItemUse);
    s->flags |= EventActorFlags::OneShot;
    nn::diag::LogVerbose(1, "event: actor %d uses item %d (icon %u)", handle, item,
                         item > 0 ? unsigned(GetItemIconId(static_cast<ITEM_ID>(item))) : 0u);
    if (finish) FinishOneShot(*s);
}

void EventActorTable::StartDeadPerform(int handle, bool which, bool immediate, int value) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind != EventActorObject ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    if (s->kind == EventActorUnit && u->display.set != 13) SetMotion(*s, u->display.set == 15 ? 13 : 0);
    const u32 mode = which ? 2 : 1;
    // Bit 6 of the parameters' byte 82 keeps the unit's dead flag off.
    const u32 flag = which && (u->param.variantFlags & 0x40) == 0 ? 1 : 0;
    const u16 v = immediate ? u16(0xFFFF) : static_cast<u16>(value);
    if (s->kind == EventActorBattleUnit) {
        ChangeState(*u, mode, flag, 0, 1, v);
    } else {
        const DefeatRequest request{mode, flag, 0, v};
        if ((u->motionFlags & 1) != 0)
            u->pendingDefeat = request;
        else
            u->SetPerform(u->inUse != 0 ? PerformDead : PerformIdle, &request);
    }
    s->flags |= EventActorFlags::DeadRunning;
    if (s->kind == EventActorBattleUnit) {
        SetCharacterFlag(GameFlagWorkStore(), &u->param, false);
        // A template unit (an enemy of the stage) leaves no story record behind.
        RecordCharacterLeave(GameFlagWorkStore(), u->param, false);
    }
    nn::diag::LogVerbose(1, "event: actor %d starts its dead performance (mode %u, value %u%s)", handle, mode,
                         unsigned(v), immediate ? ", at once" : "");
    if (immediate) {
        u->SetPerform(PerformIdle, nullptr);
        s->flags &= static_cast<u16>(~EventActorFlags::DeadRunning);
    }
}

int EventActorTable::RunLeaveHook(int objectIndex) {
    EventProgress& p = g_eventProgress;
    const int n = std::clamp(p.leaveCount, 0, EventProgress::LeaveRows);
    for (int i = 0; i < n; ++i) {
        if (p.leaveRows[i].objectIndex != objectIndex) continue;
        const EventProgress::LeaveRow row = p.leaveRows[i];
        if (row.flagEntry != 0 && g_flagScriptSystem.currentKeyed != nullptr &&
            g_flagScriptSystem.currentKeyed->Bound())
            FlagScriptRunEntry(*g_flagScriptSystem.currentKeyed, row.flagEntry);
        for (int k = i; k + 1 < n; ++k)
            p.leaveRows[k] = p.leaveRows[k + 1];
        p.leaveRows[n - 1] = EventProgress::LeaveRow{};
        p.leaveCount = n - 1;
        nn::diag::LogVerbose(1, "event: object %d leaves: its leave row (text row %u, flag entry %u) is used",
                             objectIndex, unsigned(row.textRow), unsigned(row.flagEntry));
        return row.textRow;
    }
    nn::diag::LogVerbose(1, "event: object %d leaves without a leave row", objectIndex);
    return -1;
}

void EventActorTable::Vanish(int handle, bool withHook, bool immediate) {
    EventActorSlot* s = FindByHandle(handle);
    UNIT* u = s != nullptr && s->kind != EventActorObject ? UnitOf(*s) : nullptr;
    if (u == nullptr) return;
    if (s->kind == EventActorBattleUnit) SetCharacterFlag(GameFlagWorkStore(), &u->param, false);
    // The leave hook runs as the unit starts to leave, whether at once or faded.
    if (withHook && s->kind == EventActorBattleUnit) (void)RunLeaveHook(handle);
    if (immediate) {
        // A unit of the player's side is withdrawn and stays in its slot; any other leaves.
        if (s->kind == EventActorBattleUnit && u->param.side == 1)
            RemoveFromField(*u);
        else
            u->inUse = 0;
        nn::diag::LogVerbose(1, "event: actor %d vanishes at once", handle);
        return;
    }
    // The fade performance takes the unit off the map when it has faded out.
    u->SetPerform(PerformFade, nullptr);
    s->flags |= EventActorFlags::Vanishing;
    nn::diag::LogVerbose(1, "event: actor %d vanishes from (%d, %d)", handle, u->cell.SignedX(), u->cell.SignedY());
}

// Fades ---------------------------------------------------------------------------------------

void EventActorTable::FadeBrightness(int handle, u8 target, u8 frames) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    EventObject* eo = s->kind == EventActorObject ? static_cast<EventObject*>(o) : nullptr;
    // Units keep their brightness in the grey level of their first tint.
    const u8 current = eo != nullptr ? eo->brightness[0] : static_cast<u8>(o->display.colors[0] & 0xFF);
    s->brightnessFade[0] = current;
    s->brightnessFade[1] = target;
    s->brightnessFade[2] = 0;
    s->brightnessFade[3] = frames;
    if (frames != 0) {
        s->flags |= EventActorFlags::BrightnessFade;
        return;
    }
    s->flags &= static_cast<u16>(~EventActorFlags::BrightnessFade);
    StepFade(*s, s->brightnessFade, 0, false);
}

// Event skip ----------------------------------------------------------------------------------

void EventActorTable::FinishAll(EventActorSlot& s) {
    // A staged scene clear still running ends at once.
    if (fadePending != 0 && g_sceneClear.mode != 0) StartSceneFade(g_sceneClear.mode == 1, true);
    UNIT* u = UnitOf(s);
    if ((s.flags & (EventActorFlags::DeadRunning | EventActorFlags::Vanishing)) != 0) {
        if (u != nullptr) u->SetPerform(PerformIdle, nullptr);
        if ((s.flags & EventActorFlags::Vanishing) != 0)
            if (OBJECT* o = ObjectOf(s)) o->inUse = 0;
        s.flags &= static_cast<u16>(~(EventActorFlags::DeadRunning | EventActorFlags::Vanishing));
    }
    if ((s.flags & EventActorFlags::OneShot) != 0) FinishOneShot(s);
    if ((s.flags & EventActorFlags::Turning) != 0) {
        s.turnDelay = 0;
        TurnUpdate(s);
    }
    if ((s.flags & EventActorFlags::BrightnessFade) != 0) {
        s.brightnessFade[2] = s.brightnessFade[3];
        StepFade(s, s.brightnessFade, EventActorFlags::BrightnessFade, false);
    }
    if ((s.flags & EventActorFlags::AlphaFade) != 0) {
        s.alphaFade[2] = s.alphaFade[3];
        StepFade(s, s.alphaFade, EventActorFlags::AlphaFade, true);
    }
    if (s.walkState != WalkIdle && s.kind != EventActorObject) {
        if (OBJECT* o = ObjectOf(s)) {
            o->SetDirection(s.finalFacing);
            o->world = s.targetPosition;
            ResyncCell(s);
        }
        if (u != nullptr) u->SetPerform(PerformIdle, nullptr);
        ClearWalk(s);
    }
}

// Map cells -----------------------------------------------------------------------------------

void EventActorTable::AdjustCellHeight(int x, int y, int delta) {
    // Cells outside the map's 32 x 32 height table are left alone.
    if (x < 0 || y < 0 || x >= Kivo::Platform::BgResourceProxy::GridSize ||
        y >= Kivo::Platform::BgResourceProxy::GridSize)
        return;
    Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr) return;
    int h = static_cast<int>(map->heightTable[y][x]) + delta;
    const int limit = static_cast<int>(map->height);
    h = h < 0 ? 0 : (h > limit ? limit : h);
    map->heightTable[y][x] = static_cast<i16>(h);
    // The battle's grid keeps the low byte the units stand on.
    if (Battle* battle = GetCurrentBattle())
        battle->Cell(static_cast<u32>(x), static_cast<u32>(y)).height = static_cast<u8>(h & 0xFF);
    nn::diag::LogVerbose(1, "event: cell (%d, %d) height is %d", x, y, h);
}

// The deployment list -------------------------------------------------------------------------

void ResetDeploymentList() {
    for (auto& e : g_gameProgress.deploymentList) {
        e[0] = 255;
        e[1] = 255;
    }
}

void RecordDeployment(int n, const UNIT_PARAM& param) {
    if (n < 0) return;
    for (auto& e : g_gameProgress.deploymentList) {
        if ((e[1] & 0x80) == 0) continue;
        e[1] = static_cast<u8>(n);
        // The companion byte is the one the roster order keeps for the unit's entry.
        if (param.rosterIndex >= 0)
            for (const ROSTER_ORDER_ENTRY& r : GetProgressRecord().work.rosterOrder)
                if (r.slot == param.rosterIndex) {
                    e[0] = r.value;
                    break;
                }
        return;
    }
}

} // namespace Kivo::Application
