#include "kivo/application/battle/MAP_OBJECT.h"

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UnitCues.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
constexpr u8 FadeFrames = 60;
constexpr i64 SpecialHitPointsConstant = 301;
constexpr i64 SpecialValueConstant = 302;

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
    flags = hitPoints = maxHitPoints = fadeCounter = 0;
    extraValue = graphicId = 0;
    paletteIndex = 0;
    RemoveObjectCollision(body);
}

void MAP_OBJECT::Setup(PackedCell at, u8 dir, u8 objectKind, u8 row, u8 unitSlot) {
    kind = objectKind;
    tableRow = row;
    fadeOut = 0;
    fadeCounter = 0;
    inUse = 1;
    SetGridPosition(at);
    facing = dir;
    extraValue = 0;
    mark = 0;
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    if (kind == KindSpecial) {
        ownerUnit = unitSlot;
        hitPoints = maxHitPoints = static_cast<u8>(data.Constant(SpecialHitPointsConstant));
        flags = 7;
        extraValue = static_cast<u16>(data.Constant(SpecialValueConstant));
    } else if (kind == KindOrdinary) {
        const DataRow r = data.mapObjectSortTable().RowOrFirst(row);
        hitPoints = maxHitPoints = r.U8(1);
        flags = static_cast<u8>((r.U8(5) != 0 ? 1 : 0) | (r.U8(6) != 0 ? 2 : 0) | (r.U8(7) != 0 ? 4 : 0));
    }
}

bool MAP_OBJECT::Damage(u32 amount, bool show) {
    bool destroyed = false;
    if (static_cast<i32>(hitPoints) - static_cast<i32>(amount) > 0) {
        hitPoints = static_cast<u8>(hitPoints - amount);
    } else {
        hitPoints = 0;
        fadeOut = 1;
        fadeCounter = 0;
        RemoveObjectCollision(body);
        destroyed = true;
    }
    if (show) {
        if (amount != 0) StartBounce(1, 0.3f);
        PostHudPopupMessage(this, 1, amount, 1, 0, 0);
    }
    return destroyed;
}

void MAP_OBJECT::Update(int) {
    if (fadeOut != 0) {
        fadeCounter = static_cast<u8>(fadeCounter + 1);
        if (fadeCounter >= FadeFrames) {
            inUse = 0;
        } else {
            mark = 0;
            display.alpha = static_cast<u8>((FadeFrames - fadeCounter) * 255 / FadeFrames);
        }
    }
    UpdateMotionOffsets();
    StepDisplay();
}

u16 MAP_OBJECT::GetNameTextId() const {
    if (kind == KindSpecial) return tableRow == 0 ? 3667 : tableRow == 1 ? 3668 : 0;
    if (kind != KindOrdinary) return 0;
    // The map's variant table is not read: every object names itself by variant 0.
    return g_battleDataManager.mapObjectSortTable().RowOrFirst(tableRow).U16(8);
}

void WriteMapObjectRecord(const MAP_OBJECT& o, u8 record[MapObjectRecordSize]) {
    for (u32 i = 0; i < MapObjectRecordSize; ++i)
        record[i] = 0;
    ks::util::storeLE16(record, static_cast<u16>(o.cell.x + 32 * o.cell.y));
    ks::util::storeLE16(record + 2, o.extraValue);
    record[4] = o.inUse != 0 ? 1 : 0;
    record[5] = o.kind;
    record[6] = o.facing;
    record[8] = o.hitPoints;
    record[9] = o.maxHitPoints;
    record[10] = o.tableRow;
    record[11] = static_cast<u8>(o.graphicId);
    record[12] = o.paletteIndex;
    record[13] = o.ownerUnit;
}

bool ReadMapObjectRecord(MAP_OBJECT& o, const u8 record[MapObjectRecordSize], u16 mapSize) {
    if (record[4] == 0) {
        o.inUse = 0;
        RemoveObjectCollision(o.body);
        return true;
    }
    const u16 index = ks::util::loadLE16(record);
    const u16 x = index % 32, y = index / 32;
    if (x >= (mapSize & 0xFF) || y >= (mapSize >> 8) || record[13] >= 30) {
        nn::diag::LogVerbose(0, "kivo: save: a map object at (%u, %u) for unit slot %u does not fit the %ux%u map; it is left out",
                             x, y, record[13], mapSize & 0xFF, mapSize >> 8);
        o.inUse = 0;
        RemoveObjectCollision(o.body);
        return false;
    }
    o.Setup(PackedCell{x, y}, record[6], record[5], record[10], record[13]);
    o.hitPoints = record[8];
    o.maxHitPoints = record[9];
    o.graphicId = record[11];
    o.paletteIndex = record[12];
    o.ownerUnit = record[13];
    o.extraValue = ks::util::loadLE16(record + 2);
    return true;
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
