#include "kivo/application/battle/MAP_OBJECT.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/platform/BgResourceProxy.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/collision/KiCollision.h"
#include "ov/graphics/CommandContext.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UnitCues.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffControl.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
constexpr u8 FadeFrames = 60;
constexpr i64 SpecialHitPointsConstant = 301;
constexpr i64 SpecialValueConstant = 302;
constexpr u32 RowAnimationByte = 28;
constexpr u32 PickBodyKind = 4;
constexpr u32 DropPickBodyKind = 64;
constexpr u32 MapObjectTextureSlot = 6;
constexpr u32 MapObjectTextureRows = 10;
constexpr u8 SpecialMotion = 10;
constexpr u32 SpecialColour = 0xB4804020u;
constexpr u32 RowEffectWord = 24;
constexpr u32 RowSequenceByte = 26;
constexpr u32 MarkedEffectId = 513;
constexpr u8 EffectFlagBit6 = 0x40;
constexpr u32 LoopingEffectUpdateClass = 1;

void ReleaseEffect(u32& handle) {
    if (handle == 0) return;
    QsEffRelease(handle);
    handle = 0;
}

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
    StopMapObjectEngineEffect(*this);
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
    side = 0;
    RemoveObjectCollision(body);
    ReleaseEffect(effectHandle);
}

namespace {
bool InBackgroundStateBand() {
    // The background state value is the background's blend B (1.0 its full, sepia, state).
    const f32 v = g_bgLoadState.blendB;
    return v >= 0.75f && v <= 1.25f;
}
} // namespace

void MAP_OBJECT::Setup(PackedCell at, u8 dir, u8 objectKind, u8 row, u8 unitSlot, bool extras) {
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
        // The unit's stand-in moves as the unit does, in the stand-in's own colours.
        Battle* battle = GetCurrentBattle();
        const UNIT* unit = battle != nullptr && unitSlot < BattleUnitCount ? &battle->units[unitSlot] : nullptr;
        display.SetData(unit != nullptr ? unit->display.data : nullptr, unit != nullptr ? unit->display.dataSize : 0);
        display.direction = dir;
        display.SetMotion(SpecialMotion, static_cast<i8>(dir & 3), true);
        display.colors[0] = display.colors[1] = SpecialColour;
        hitPoints = maxHitPoints = static_cast<u8>(data.Constant(SpecialHitPointsConstant));
        flags = 7;
        extraValue = static_cast<u16>(data.Constant(SpecialValueConstant));
    } else if (kind == KindOrdinary) {
        const DataRow r = data.mapObjectSortTable().RowOrFirst(row);
        const u8* set = data.SpriteAnimationSet(r.U8(RowAnimationByte));
        display.SetData(set, data.SpriteAnimationSetSize(r.U8(RowAnimationByte)));
        display.direction = dir;
        display.SetMotion(0, static_cast<i8>(dir & 3), true);
        // Objects of a row on cells of one diagonal start their motion in step.
        const u32 seed = (static_cast<u32>(at.x) + static_cast<u32>(at.y)) * 1103515245u + 12345u;
        const i32 h = static_cast<i32>(seed) / 65536;
        const i32 n = display.MotionLength();
        display.StartAt(static_cast<u16>(n > 0 ? static_cast<u32>(h) % static_cast<u32>(n) : static_cast<u32>(h)));
        hitPoints = maxHitPoints = r.U8(1);
        flags = static_cast<u8>((r.U8(5) != 0 ? 1 : 0) | (r.U8(6) != 0 ? 2 : 0) | (r.U8(7) != 0 ? 4 : 0));
        if (extras) AddPickBody();
        if (extras) StartLoopingEffect(r);
        if (extras) StartMapObjectEngineEffect(*this);
    }
}

void MAP_OBJECT::StartLoopingEffect(const DataRow& r) {
    ReleaseEffect(effectHandle);
    const u32 id = r.U16(RowEffectWord);
    if (id == 0) return;
    effectHandle = EffectCreate(id, 0);
    if (effectHandle == 0) return;
    QsEffStartParams p;
    InitEffectStartParams(p, effectHandle, LoopingEffectUpdateClass);
    p.origin = {world.x, world.y, world.z, 1.0f};
    EffectStart(&p);
    QsEffSetVisible(effectHandle, false);
    if (id == MarkedEffectId) {
        QsEffSetRelative(effectHandle, true);
        if (QsEffInstance* i = QsEffFindInstance(effectHandle); i != nullptr)
            i->flags = static_cast<u8>(i->flags | EffectFlagBit6);
    }
    const u32 column = InBackgroundStateBand() ? 1 : 0;
    const u8 sequence = r.U8(RowSequenceByte + column);
    const bool plays = EffectPlayEntry(effectHandle, sequence);
    nn::diag::LogVerbose(1, "kivo: map object %u at (%d, %d) loops effect %u (handle %u) hidden, sequence %u%s",
                         listIndex, cell.SignedX(), cell.SignedY(), id, effectHandle, sequence,
                         plays ? " playing" : " not played");
}

void MAP_OBJECT::PlayEffectSequence(u32 column) {
    if (inUse == 0 || effectHandle == 0 || column > 1) return;
    EffectPlayEntry(effectHandle,
                    g_battleDataManager.mapObjectSortTable().RowOrFirst(tableRow).U8(RowSequenceByte + column));
}

void MAP_OBJECT::AddPickBody() {
    if (body || kind != KindOrdinary || g_battleDataManager.mapObjectSortTable().RowOrFirst(tableRow).U8(4) != 0) return;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision == nullptr) return;
    Ov::Collision::CollisionBodyDesc desc{};
    desc.position[0] = world.x;
    desc.position[1] = world.y + pickHeight * 0.5f + pickLift;
    desc.position[2] = world.z;
    desc.position[3] = 1.0f;
    desc.group = PickBodyKind;
    desc.userValue0 = listIndex;
    body = collision->CreateBoxBody(desc, 0.5f, pickHeight * 0.5f + pickLift, 0.5f);
    if (body) collision->AddBody(body);
}

void MAP_OBJECT::SyncPickBodyIndex() {
    if (auto* b = dynamic_cast<Ov::Collision::Kesto::CollisionBodyKesto*>(body.get())) b->userValue0 = listIndex;
}

void MAP_OBJECT::RemovePickBody() {
    RemoveObjectCollision(body);
}

void MAP_OBJECT::Release() {
    RemovePickBody();
    StopMapObjectEngineEffect(*this);
    if (inUse != 0) ReleaseEffect(effectHandle);
}

void MAP_OBJECT::Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) {
    if (inUse == 0 || display.alpha == 0) return;
    if (kind == KindSpecial) {
        DrawSpecial(context, offset);
        return;
    }
    if (kind != KindOrdinary) return;
    if (g_battleDataManager.mapObjectSortTable().RowOrFirst(tableRow).U8(4) != 0) return;
    const MenuDynamicTexture* texture = GetMapObjectTexture(tableRow);
    if (texture == nullptr) return;
    texture->LoadClut(context, 0);
    if (!texture->BindBackEnd(context, 0)) return;
    // Where its nudge and bounce have moved it.
    Vec4 at = GetMotionPosition();
    if (offset != nullptr) at = at + *offset;
    SetMapSpriteDrawState(context);
    DrawSpriteAnimFrame(display, context, at, static_cast<i32>(texture->GetWidth()),
                        static_cast<i32>(texture->GetHeight()));
    mark = 0;
}

void MAP_OBJECT::DrawSpecial(Ov::Graphics::CommandContext& context, const Vec4* offset) {
    // The unit graphic of the stand-in, in its palette.
    MenuDynamicTexture* texture =
        g_unitGraphicTable != nullptr ? g_unitGraphicTable->FindTexture(graphicId, 1, &context) : nullptr;
    if (texture == nullptr || texture->texture == nullptr) return;
    texture->LoadClut(context, paletteIndex);
    if (!texture->BindBackEnd(context, 0)) return;
    Vec4 at = GetMotionPosition();
    if (offset != nullptr) at = at + *offset;
    SetMapSpriteDrawState(context);
    DrawSpriteAnimFrame(display, context, at, static_cast<i32>(texture->GetWidth()),
                        static_cast<i32>(texture->GetHeight()));
}

const MenuDynamicTexture* GetMapObjectTexture(u32 row) {
    return row < MapObjectTextureRows ? GetDynamicTexture(static_cast<int>(MapObjectTextureSlot + row)) : nullptr;
}

i32 GetMapCellValueC(int x, int y) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr || x < 0 || y < 0 || x >= map->width || y >= map->depth) return 0;
    return map->GetCellTable3(x, y);
}

i32 GetMapCellValueD(int x, int y) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr || x < 0 || y < 0 || x >= map->width || y >= map->depth) return 0;
    return map->GetCellTable4(x, y);
}

MAP_OBJECT* AddMapObject(MAP_OBJECT* objects, PackedCell cell, u8 kind, u8 group, i32 value, i32 a, bool b) {
    MAP_OBJECT* o = group == MAP_OBJECT::KindSpecial ? FindFreeMapObject(objects) : nullptr;
    for (int i = 0; i < MapObjectCount && group != MAP_OBJECT::KindSpecial && o == nullptr; ++i)
        if (objects[i].inUse == 0) o = &objects[i];
    if (o != nullptr) o->Setup(cell, 0, kind, static_cast<u8>(value), static_cast<u8>(a), b);
    return o;
}

u32 CreateMapObjectsFromMap(Battle& battle) {
    u32 placed = 0;
    const int width = battle.mapSize & 0xFF;
    const int depth = battle.mapSize >> 8;
    for (int y = 0; y < depth; ++y)
        for (int x = 0; x < width; ++x) {
            const i32 n = GetMapCellValueC(x, y);
            if (n <= 0) continue;
            const PackedCell cell{static_cast<u16>(x), static_cast<u16>(y)};
            const u8 kind = static_cast<u8>(GetMapCellValueD(x, y));
            // Only the live record's objects are picked; the computer side's copies are not shown.
            MAP_OBJECT* o = AddMapObject(battle.mapObjects, cell, kind, 0, n, 0, battle.index == 0);
            if (o == nullptr) {
                nn::diag::LogVerbose(0, "kivo: the map's object at (%d, %d) finds no free map object", x, y);
                continue;
            }
            ++placed;
            if (battle.index == 0)
                nn::diag::LogVerbose(1, "kivo: map object %u at (%d, %d): row %d, kind %u, %u hit points%s", o->listIndex,
                                     x, y, n, kind, o->hitPoints, o->body ? ", with its pick body" : "");
        }
    return placed;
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
    // Lit by its cell like the units; grey (neutral) where the map gives no colour. A unit's
    // stand-in keeps its own colours.
    if (kind == KindSpecial) return;
    const u32 lit = CellLightColour(GetCurrentBattle(), cell);
    display.colors[0] = (lit & 0x00FFFFFFu) != 0 ? lit : 0xFF808080u;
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
    o.Setup(PackedCell{x, y}, record[6], record[5], record[10], record[13], true);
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
void DROP_ITEM::Clear() {
    display.offset = Vec4{};
    display.colors[0] = display.colors[1] = 0xFF808080u;
    display.alpha = 255;
    spriteOffset = Vec4{};
    RemoveObjectCollision(body);
}

void DROP_ITEM::SetInUse(u8 flag, const UNIT*) {
    inUse = flag;
    // Off the map, nothing may pick it any more.
    if (flag == 0) RemoveObjectCollision(body);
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
    // A reused slot must not leave its old box pickable in the world.
    RemoveObjectCollision(body);
    hidden = onSpecialTerrain = vanishing = frozen = appearing = 0;
    angle = 0.0f;
    spinSpeed = 3.0f;
    appearTime = appearScale = 0.0f;
    displayHeight = 0.0f;
}
void DROP_ITEM::AddPickBody(u32 mode, f32 extraLift) {
    if (body || mode > 1) return;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision == nullptr) return;
    const f32 height = shape[2 * mode];
    const f32 lift = shape[2 * mode + 1];
    Ov::Collision::CollisionBodyDesc desc{};
    desc.position[0] = world.x;
    desc.position[1] = world.y + height * 0.5f + lift + extraLift;
    desc.position[2] = world.z;
    desc.position[3] = 1.0f;
    desc.group = DropPickBodyKind;
    desc.userValue0 = listIndex;
    body = collision->CreateBoxBody(desc, 0.5f, height * 0.5f + lift, 0.5f);
    if (!body) return;
    collision->AddBody(body);
    nn::diag::LogVerbose(1, "kivo: drop item at (%u, %u): kind %u, pick body %u (mode %u)", cell.x, cell.y,
                         displayKind, DropPickBodyKind, mode);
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

namespace {
constexpr i64 ObjectLimitConstants = 350;
} // namespace

MAP_OBJECT* SpawnObjectSlot(MAP_OBJECT* objects, u8 kind) {
    // The limits by kind are rule constants 350 + kind; without a positive one the special
    // objects keep their ten and other kinds have none.
    const i64 row = ObjectLimitConstants + kind;
    const i32 given = row < g_battleDataManager.gameConstantTable().Count() ? g_battleDataManager.Constant(row) : 0;
    const int limit = given > 0 ? given : kind == MAP_OBJECT::KindSpecial ? MaxSpecialMapObjects : MapObjectCount;
    int same = 0;
    for (int i = 0; i < MapObjectCount; ++i)
        if (objects[i].inUse != 0 && objects[i].kind == kind) ++same;
    if (same >= limit) return nullptr;
    for (int i = 0; i < MapObjectCount; ++i)
        if (objects[i].inUse == 0) return &objects[i];
    return nullptr;
}

MAP_OBJECT* FindFreeMapObject(MAP_OBJECT* objects) {
    return SpawnObjectSlot(objects, MAP_OBJECT::KindSpecial);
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
