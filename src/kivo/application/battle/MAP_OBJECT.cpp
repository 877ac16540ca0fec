#include "kivo/application/battle/MAP_OBJECT.h"

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
void* AllocateObject(std::size_t size, int line) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_OBJECT, "Kivo/Application/Battle/Object", line);
}
} // namespace

int MAP_OBJECT::GetHeight() const {
    if (kind == KindSpecial) return 2;
    if (kind != KindOrdinary) return 0;
    return g_battleDataManager.mapObjectSortTable().Row(tableRow).U8(0);
}

MAP_OBJECT::~MAP_OBJECT() {
    owner.reset();
}
void MAP_OBJECT::Reset() {
    inUse = 0;
    owner.reset();
    kind = KindOrdinary;
    tableRow = 0;
    ownerUnit = 0;
    mark = 0;
    fadeOut = 0;
    timerKind = 0;
    timer = 0x8000;
    expired = 0;
    timerFlag = 0;
}
void* MAP_OBJECT::operator new(std::size_t size) noexcept {
    return AllocateObject(size, __LINE__);
}
void MAP_OBJECT::operator delete(void* p) noexcept {
    Ov::Memory::Free(p);
}

DROP_ITEM::~DROP_ITEM() {
    owner.reset();
}
void DROP_ITEM::Reset() {
    inUse = 0;
    owner.reset();
    itemId = 0;
    displayKind = 0;
    content = 0;
    serial = 0;
    covered = 0;
    aiIgnored = 0;
    lootOwner = 0;
    lifetime = 0;
    body.reset();
    hidden = onSpecialTerrain = vanishing = frozen = appearing = 0;
    angle = 0.0f;
    spinSpeed = 3.0f;
    appearTime = appearScale = 0.0f;
}
void* DROP_ITEM::operator new(std::size_t size) noexcept {
    return AllocateObject(size, __LINE__);
}
void DROP_ITEM::operator delete(void* p) noexcept {
    Ov::Memory::Free(p);
}

void* EventObject::operator new(std::size_t size) noexcept {
    return AllocateObject(size, __LINE__);
}
void EventObject::operator delete(void* p) noexcept {
    Ov::Memory::Free(p);
}

DropTable ReadDropTable(const u8* bytes) {
    DropTable t{};
    for (int i = 0; i < 4; ++i) {
        t.ids[i] = loadLE16(bytes + 2 * i);
        t.chances[i] = bytes[8 + i];
        t.taken[i] = bytes[12 + i];
    }
    return t;
}

MAP_OBJECT* FindFreeMapObject(MAP_OBJECT* objects) {
    int specials = 0;
    for (int i = 0; i < MapObjectCount; ++i)
        if (objects[i].inUse != 0 && objects[i].kind == MAP_OBJECT::KindSpecial) ++specials;
    if (specials >= MaxSpecialMapObjects) return nullptr;
    for (int i = 0; i < MapObjectCount; ++i)
        if (objects[i].inUse == 0) return &objects[i];
    return nullptr;
}

int RollDropTable(const DropTable& table, u16 out[4], u32* randomState) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (table.ids[i] == 0 || table.taken[i] != 0) continue;
        if (BattleRandom(randomState) % 100 < table.chances[i]) out[n++] = table.ids[i];
    }
    return n;
}

void InitIdFlagSet(IdFlagSet& set) {
    for (int i = 0; i < 8; ++i) {
        set.ids[i] = -1;
        set.flags[i] = 0;
    }
}

void InsertIdFlag(IdFlagSet& set, i32 id, bool flag) {
    for (i32 v : set.ids)
        if (v == id) return;
    for (int i = 0; i < 8; ++i) {
        if (set.ids[i] == -1) {
            set.ids[i] = id;
            set.flags[i] = flag ? 1 : 0;
            return;
        }
    }
}

int CountRecordsInState2(const u8* records) {
    int n = 0;
    for (u32 i = 0; i < 30; ++i) {
        const u8* r = records + i * StateRecordSize;
        if (r[StateRecordInUse] != 0 && r[StateRecordState] == 2) ++n;
    }
    return n;
}

} // namespace Kivo::Application
