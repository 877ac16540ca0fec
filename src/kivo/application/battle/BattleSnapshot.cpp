#include "kivo/application/battle/BattleSnapshot.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/save/SaveStream.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

// The parameter record travels as its own bytes: every field is an integer, and the format is
// little-endian like the host.
static_assert(std::is_trivially_copyable_v<UNIT_PARAM>);
static_assert(std::endian::native == std::endian::little);

namespace {

struct Reader {
    SaveReadCursor in;
    const char* fault = nullptr;

    u8 U8() { return in.U8(); }
    i8 I8() { return static_cast<i8>(in.U8()); }
    u16 U16() { return in.U16(); }
    i16 I16() { return static_cast<i16>(in.U16()); }
    u32 U32() { return in.U32(); }
    i32 I32() { return static_cast<i32>(in.U32()); }
    u64 U64() {
        const u64 lo = in.U32();
        return lo | (static_cast<u64>(in.U32()) << 32);
    }
    f32 F32() {
        u8 b[4];
        in.Read(b, 4);
        return ks::util::loadLEF32(b);
    }
    void Bytes(void* out, u64 n) { in.Read(out, n); }
    // A decoded value outside what a snapshot can hold.
    void Bad(const char* why) {
        if (fault == nullptr) fault = why;
    }
    bool Ok() const { return !in.failed && fault == nullptr; }
    const char* Error() const { return in.failed ? "battle snapshot is truncated" : fault; }
};

bool ValidCell(i32 v) {
    return v >= -1 && v < static_cast<i32>(MapGridSize);
}

void ReadUnit(Reader& r, UnitSnapshot& u, int slot) {
    u.inUse = r.U8();
    u.facing = r.U8();
    u.cellX = r.I16();
    u.cellY = r.I16();
    for (f32& w : u.world)
        w = r.F32();
    u.floorHeight = r.U8();
    u.sideIndex = r.U8();
    u.team = r.U8();
    u.index = r.I8();
    u.unitKind = r.U8();
    u.equipmentKind = r.U8();
    u.classRow = r.U8();
    u.terrainKind = r.U8();
    r.Bytes(u.terrainSink, sizeof u.terrainSink);
    u.stateByte = r.U8();
    u.flags = r.U32();
    u.slot = r.U8();
    u.orderIndex = r.U8();
    u.links[0] = r.I8();
    u.links[1] = r.I8();
    r.Bytes(u.flagRecords, sizeof u.flagRecords);
    u.actionFlags = r.U8();
    for (u32& w : u.pendingState)
        w = r.U32();
    u.randomByte = r.U8();
    u.spriteKind = r.U8();
    u.lastAttacker = r.U8();
    u.turnsTaken = r.U8();
    u.turnValue = r.U16();
    u.previousTurnValue = r.U16();
    u.entryNumber = r.U8();
    u.entryCountdown = r.I8();
    u.mpRegenCarry = r.I8();
    u.hpRegenCarry = r.I8();
    u.pendingEffect = r.U16();
    u.attackRating = r.U8();
    u.exposureRating = r.U8();
    r.Bytes(u.aiBlock, sizeof u.aiBlock);
    r.Bytes(u.aiMemory, sizeof u.aiMemory);
    u.aiIgnored = r.U8();
    r.Bytes(&u.param, sizeof u.param);
    if (u.inUse > 1) r.Bad("battle snapshot unit has a bad in-use byte");
    if (u.facing > 3) r.Bad("battle snapshot unit has a bad facing");
    if (u.slot != slot) r.Bad("battle snapshot unit is not in its own slot");
    if (u.inUse != 0 && (!ValidCell(u.cellX) || !ValidCell(u.cellY)))
        r.Bad("battle snapshot unit stands outside the map");
}

void ReadMapObject(Reader& r, MapObjectSnapshot& m, u32 version) {
    m.inUse = r.U8();
    m.kind = r.U8();
    m.tableRow = r.U8();
    m.ownerUnit = r.U8();
    m.mark = r.U8();
    m.fadeOut = r.U8();
    m.timerKind = r.U8();
    m.expired = r.U8();
    m.timerFlag = r.U8();
    m.facing = r.U8();
    m.cellX = r.I8();
    m.cellY = r.I8();
    m.timer = r.U16();
    // Older snapshots keep no hit points: the object's placing gives it its row's.
    m.keptState = version >= BattleSnapshotVersion ? 1 : 0;
    m.hitPoints = m.maxHitPoints = m.graphicId = m.paletteIndex = 0;
    if (m.keptState != 0) {
        m.hitPoints = r.U8();
        m.maxHitPoints = r.U8();
        m.graphicId = r.U8();
        m.paletteIndex = r.U8();
    }
    if (m.inUse > 1 || m.kind > MAP_OBJECT::KindSpecial || m.facing > 3) r.Bad("battle snapshot map object is damaged");
}

void ReadDropItem(Reader& r, DropItemSnapshot& d) {
    d.inUse = r.U8();
    d.displayKind = r.U8();
    d.content = r.U8();
    d.covered = r.U8();
    d.aiIgnored = r.U8();
    d.facing = r.U8();
    d.cellX = r.I8();
    d.cellY = r.I8();
    d.itemId = r.U16();
    d.age = r.U16();
    d.lootOwner = r.U8();
    d.lifetime = r.U8();
    r.in.Skip(2);
    if (d.inUse > 1 || d.displayKind > 2 || d.facing > 3) r.Bad("battle snapshot dropped item is damaged");
}

void CaptureUnit(const UNIT& s, UnitSnapshot& u) {
    u.inUse = s.inUse;
    u.facing = s.facing;
    u.cellX = static_cast<i16>(s.cell.SignedX());
    u.cellY = static_cast<i16>(s.cell.SignedY());
    u.world[0] = s.world.x;
    u.world[1] = s.world.y;
    u.world[2] = s.world.z;
    u.world[3] = s.world.w;
    u.floorHeight = s.floorHeight;
    u.sideIndex = s.sideIndex;
    u.team = s.team;
    u.index = s.index;
    u.unitKind = s.unitKind;
    u.equipmentKind = s.equipmentKind;
    u.classRow = s.classRow;
    u.terrainKind = s.terrainKind;
    std::memcpy(u.terrainSink, s.terrainSink, sizeof u.terrainSink);
    u.stateByte = s.stateByte;
    u.flags = s.flags;
    u.slot = s.slot;
    u.orderIndex = s.orderIndex;
    u.links[0] = s.links[0];
    u.links[1] = s.links[1];
    std::memcpy(u.flagRecords, s.flagRecords, sizeof u.flagRecords);
    u.actionFlags = s.actionFlags;
    std::memcpy(u.pendingState, s.pendingState, sizeof u.pendingState);
    u.randomByte = s.randomByte;
    u.spriteKind = s.spriteKind;
    u.lastAttacker = s.lastAttacker;
    u.turnsTaken = s.turnsTaken;
    u.turnValue = s.turnValue;
    u.previousTurnValue = s.previousTurnValue;
    u.entryNumber = s.entryNumber;
    u.entryCountdown = s.entryCountdown;
    u.mpRegenCarry = s.mpRegenCarry;
    u.hpRegenCarry = s.hpRegenCarry;
    u.pendingEffect = s.pendingEffect;
    u.attackRating = s.attackRating;
    u.exposureRating = s.exposureRating;
    std::memcpy(u.aiBlock, s.aiBlock, sizeof u.aiBlock);
    std::memcpy(u.aiMemory, s.aiMemory, sizeof u.aiMemory);
    u.aiIgnored = s.aiIgnored;
    u.param = s.param;
}

void LoadUnit(Battle& battle, UNIT& d, const UnitSnapshot& u) {
    d.Reset(&battle);
    d.inUse = u.inUse;
    d.facing = u.facing;
    d.cell = PackedCell{static_cast<u16>(u.cellX), static_cast<u16>(u.cellY)};
    d.world = Vec4{u.world[0], u.world[1], u.world[2], u.world[3]};
    d.floorHeight = u.floorHeight;
    d.sideIndex = u.sideIndex;
    d.team = u.team;
    d.index = u.index;
    d.unitKind = u.unitKind;
    d.equipmentKind = u.equipmentKind;
    d.classRow = u.classRow;
    d.terrainKind = u.terrainKind;
    std::memcpy(d.terrainSink, u.terrainSink, sizeof d.terrainSink);
    d.stateByte = u.stateByte;
    d.flags = u.flags;
    d.slot = u.slot;
    d.orderIndex = u.orderIndex;
    d.links[0] = u.links[0];
    d.links[1] = u.links[1];
    std::memcpy(d.flagRecords, u.flagRecords, sizeof d.flagRecords);
    d.actionFlags = u.actionFlags;
    std::memcpy(d.pendingState, u.pendingState, sizeof d.pendingState);
    d.randomByte = u.randomByte;
    d.spriteKind = u.spriteKind;
    d.lastAttacker = u.lastAttacker;
    d.turnsTaken = u.turnsTaken;
    d.turnValue = u.turnValue;
    d.previousTurnValue = u.previousTurnValue;
    d.entryNumber = u.entryNumber;
    d.entryCountdown = u.entryCountdown;
    d.mpRegenCarry = u.mpRegenCarry;
    d.hpRegenCarry = u.hpRegenCarry;
    d.pendingEffect = u.pendingEffect;
    d.attackRating = u.attackRating;
    d.exposureRating = u.exposureRating;
    std::memcpy(d.aiBlock, u.aiBlock, sizeof d.aiBlock);
    std::memcpy(d.aiMemory, u.aiMemory, sizeof d.aiMemory);
    d.aiIgnored = u.aiIgnored;
    d.param = u.param;
}

PackedCell CellOf(i8 x, i8 y) {
    return PackedCell{static_cast<u16>(static_cast<i16>(x)), static_cast<u16>(static_cast<i16>(y))};
}

} // namespace

void CaptureBattleSnapshot(const Battle& b, BattleSnapshot& out, BattleSnapshotExtra* extra) {
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    for (int i = 0; i < BattleUnitCount; ++i)
        CaptureUnit(b.units[i], out.units[i]);
    for (int i = 0; i < MapObjectCount; ++i) {
        const MAP_OBJECT& s = b.mapObjects[i];
        MapObjectSnapshot& m = out.mapObjects[i];
        m = MapObjectSnapshot{s.inUse,
                              s.kind,
                              s.tableRow,
                              s.ownerUnit,
                              s.mark,
                              s.fadeOut,
                              s.timerKind,
                              s.expired,
                              s.timerFlag,
                              s.facing,
                              static_cast<i8>(s.cell.SignedX()),
                              static_cast<i8>(s.cell.SignedY()),
                              s.timer,
                              s.hitPoints,
                              s.maxHitPoints,
                              static_cast<u8>(s.graphicId),
                              s.paletteIndex,
                              1};
    }
    for (int i = 0; i < DropItemCount; ++i) {
        const DROP_ITEM& s = b.dropItems[i];
        out.dropItems[i] = DropItemSnapshot{s.inUse,
                                            s.displayKind,
                                            s.content,
                                            s.covered,
                                            s.aiIgnored,
                                            s.facing,
                                            static_cast<i8>(s.cell.SignedX()),
                                            static_cast<i8>(s.cell.SignedY()),
                                            s.itemId,
                                            s.serial,
                                            s.lootOwner,
                                            s.lifetime};
    }
    for (int i = 0; i < 6; ++i)
        if (b.sixBytes[i] != 0) out.mapFlags = static_cast<u8>(out.mapFlags | (1u << i));
    std::memcpy(out.forceDamage, b.forceDamage, sizeof out.forceDamage);
    for (int i = 0; i < 5; ++i)
        out.sides[i] = b.sides[i];
    std::memcpy(out.armyHead, &b.army, SnapshotArmyHeadSize);
    if (extra != nullptr)
        std::memcpy(extra->armyTail, reinterpret_cast<const u8*>(&b.army) + SnapshotArmyHeadSize, SnapshotArmyTailSize);
    out.favouredSide = b.relation.favouredSide;
    out.favourSet = b.relation.favourSet;
    out.balance = b.relation.balance;
    out.result = b.result;
    out.forceState = b.endState.forceState;
    out.dropMissCounter = b.endState.dropMissCounter;
    std::memcpy(out.cellBits, b.cellBits, sizeof out.cellBits);
    out.random = b.random;
    out.totalTicks = b.totalTicks;
    out.turnCounter = b.turnCounter;
    out.weatherLevel = b.endState.weatherLevel;
    out.weatherType = b.endState.weatherType;
    out.tickCounter = b.tickCounter;
    out.endRule = b.endState.endRule;
    out.ended = b.endState.ended;
    out.dropItemCounter = b.dropItemCounter;
    out.mapSize = b.mapSize;
    out.stageId = b.stageId;
    out.thirdSideMode = b.relation.thirdSideMode;
    out.turnUnitSlot = SnapshotNoTurnUnit;
    if (b.currentUnit != nullptr && b.currentUnit >= b.units && b.currentUnit < b.units + BattleUnitCount)
        out.turnUnitSlot = static_cast<u8>(b.currentUnit - b.units);
    out.computerControlled = b.computerControlled;
    out.downedCount = b.downedCount;
    out.lostCount = b.lostCount;
    out.capturedCount = b.capturedCount;
    out.noRevival = b.noRevival;
    out.rewardA = b.rewardA;
    out.rewardB = b.rewardB;
    std::memcpy(out.elementBalance, b.elementBalance, sizeof out.elementBalance);
    std::memcpy(out.defeatedByClass, b.defeatedByClass, sizeof out.defeatedByClass);
    std::memcpy(out.frontlineMap, b.frontlineMap, sizeof out.frontlineMap);
    static_assert(sizeof out.loot == sizeof b.loot.entries);
    std::memcpy(out.loot, b.loot.entries, sizeof out.loot);
}

bool ReadBattleSnapshot(const u8* data, u64 size, BattleSnapshot& out, const char** error) {
    Reader r{SaveReadCursor(data, data != nullptr ? size : 0)};
    if (r.U32() != BattleSnapshotMagic && !r.in.failed) r.Bad("not a battle snapshot");
    u32 version = 0;
    if (r.Ok()) version = r.U32();
    if (r.Ok() && version != BattleSnapshotVersion && version != BattleSnapshotVersionNoHitPoints &&
        version != BattleSnapshotVersionNoLoot &&
        version != BattleSnapshotVersionNoFrontline && !r.in.failed)
        r.Bad("battle snapshot of an unknown version");
    if (r.Ok())
        for (int i = 0; i < BattleUnitCount && r.Ok(); ++i)
            ReadUnit(r, out.units[i], i);
    for (int i = 0; i < MapObjectCount && r.Ok(); ++i)
        ReadMapObject(r, out.mapObjects[i], version);
    for (int i = 0; i < DropItemCount && r.Ok(); ++i)
        ReadDropItem(r, out.dropItems[i]);
    if (r.Ok()) {
        out.mapFlags = r.U8();
        if (out.mapFlags > 0x3F) r.Bad("battle snapshot map flags are damaged");
        for (u32& w : out.forceDamage)
            w = r.U32();
        for (BattleSideRecord& s : out.sides) {
            for (u32& w : s.words)
                w = r.U32();
            s.money = r.U32();
            r.Bytes(s.rosterBits, sizeof s.rosterBits);
        }
        r.Bytes(out.armyHead, sizeof out.armyHead);
        // The relation section: {byte, byte, two zero bytes, i32}, then an 8-byte value.
        out.favouredSide = r.I8();
        out.favourSet = r.U8();
        r.in.Skip(2);
        out.balance = r.I32();
        out.result = r.U64();
        out.forceState = r.U8();
        out.dropMissCounter = r.U8();
        r.in.Skip(2);
        if (out.favourSet > 1 || out.forceState > 2) r.Bad("battle snapshot force state is damaged");
        for (u32& w : out.cellBits)
            w = r.U32();
        out.random = r.U32();
        out.totalTicks = r.U32();
        out.turnCounter = r.U16();
        out.weatherLevel = r.I8();
        out.weatherType = r.U8();
        out.tickCounter = r.U16();
        out.endRule = r.U32();
        out.ended = r.U8();
        out.dropItemCounter = r.U16();
        out.mapSize = r.U16();
        out.stageId = r.I32();
        out.thirdSideMode = r.U8();
        out.turnUnitSlot = r.U8();
        out.computerControlled = r.U8();
        out.downedCount = r.U8();
        out.lostCount = r.U8();
        out.capturedCount = r.U8();
        out.noRevival = r.U8();
        out.rewardA = r.U32();
        out.rewardB = r.U32();
        r.Bytes(out.elementBalance, sizeof out.elementBalance);
        r.Bytes(out.defeatedByClass, sizeof out.defeatedByClass);
        std::memset(out.frontlineMap, 0, sizeof out.frontlineMap);
        if (version >= BattleSnapshotVersionNoLoot) r.Bytes(out.frontlineMap, sizeof out.frontlineMap);
        std::memset(out.loot, 0, sizeof out.loot);
        if (version >= BattleSnapshotVersionNoHitPoints) r.Bytes(out.loot, sizeof out.loot);
        if (out.turnUnitSlot != SnapshotNoTurnUnit && out.turnUnitSlot >= BattleUnitCount)
            r.Bad("battle snapshot names a turn unit outside the unit slots");
        if (out.computerControlled > 1 || out.ended > 2) r.Bad("battle snapshot turn state is damaged");
        if ((out.mapSize & 0xFF) > MapGridSize || (out.mapSize >> 8) > MapGridSize)
            r.Bad("battle snapshot map is larger than the grid");
        if (r.Ok() && r.in.Remaining() != 0) r.Bad("battle snapshot has bytes after its end");
    }
    if (error != nullptr) *error = r.Ok() ? nullptr : r.Error();
    return r.Ok();
}

bool ReadBattleSnapshotExtra(const u8* data, u64 size, BattleSnapshotExtra& out, const char** error) {
    const char* why = nullptr;
    if (data == nullptr || size < SnapshotArmyTailSize)
        why = "battle snapshot second record is truncated";
    else if (size > SnapshotArmyTailSize)
        why = "battle snapshot second record has bytes after its end";
    else
        std::memcpy(out.armyTail, data, SnapshotArmyTailSize);
    if (error != nullptr) *error = why;
    return why == nullptr;
}

void LoadBattleSnapshot(Battle& b, const BattleSnapshot& s, const BattleSnapshotExtra* extra, bool full) {
    // Re-initialised for its kind: every object slot empty and listed again, units first.
    for (int i = 0; i < BattleUnitCount; ++i)
        LoadUnit(b, b.units[i], s.units[i]);
    b.RegisterObjects(true, b.index == 0);
    for (int i = 0; i < MapObjectCount; ++i) {
        const MapObjectSnapshot& m = s.mapObjects[i];
        MAP_OBJECT& d = b.mapObjects[i];
        d.Reset();
        // A real restore sets the object up as its placing did (its motion, looping effect and, on
        // the live record, its pick body); the saved state then goes over it.
        if (full && m.inUse != 0)
            d.Setup(CellOf(m.cellX, m.cellY), m.facing, m.kind, m.tableRow, m.ownerUnit, b.index == 0);
        d.inUse = m.inUse;
        d.kind = m.kind;
        d.tableRow = m.tableRow;
        d.ownerUnit = m.ownerUnit;
        d.mark = m.mark;
        d.fadeOut = m.fadeOut;
        d.timerKind = m.timerKind;
        d.expired = m.expired;
        d.timerFlag = m.timerFlag;
        d.facing = m.facing;
        d.cell = CellOf(m.cellX, m.cellY);
        d.timer = m.timer;
        // A snapshot older than the hit points keeps what the placing gave.
        if (m.keptState != 0) {
            d.hitPoints = m.hitPoints;
            d.maxHitPoints = m.maxHitPoints;
            d.graphicId = m.graphicId;
            d.paletteIndex = m.paletteIndex;
        }
    }
    for (int i = 0; i < DropItemCount; ++i) {
        const DropItemSnapshot& m = s.dropItems[i];
        DROP_ITEM& d = b.dropItems[i];
        d.Reset();
        d.inUse = m.inUse;
        d.displayKind = m.displayKind;
        d.content = m.content;
        d.covered = m.covered;
        d.aiIgnored = m.aiIgnored;
        d.facing = m.facing;
        d.cell = CellOf(m.cellX, m.cellY);
        d.itemId = m.itemId;
        d.serial = m.age;
        d.lootOwner = m.lootOwner;
        d.lifetime = m.lifetime;
    }
    for (int i = 0; i < 6; ++i)
        b.sixBytes[i] = static_cast<u8>((s.mapFlags >> i) & 1);
    std::memcpy(b.forceDamage, s.forceDamage, sizeof b.forceDamage);
    for (int i = 0; i < 5; ++i)
        b.sides[i] = s.sides[i];
    std::memcpy(&b.army, s.armyHead, SnapshotArmyHeadSize);
    if (extra != nullptr)
        std::memcpy(reinterpret_cast<u8*>(&b.army) + SnapshotArmyHeadSize, extra->armyTail, SnapshotArmyTailSize);
    b.relation.favouredSide = s.favouredSide;
    b.relation.favourSet = s.favourSet;
    b.relation.balance = s.balance;
    b.relation.thirdSideMode = s.thirdSideMode;
    b.result = s.result;
    b.endState.forceState = s.forceState;
    b.endState.dropMissCounter = s.dropMissCounter;
    std::memcpy(b.cellBits, s.cellBits, sizeof b.cellBits);
    b.random = s.random;
    b.totalTicks = s.totalTicks;
    b.turnCounter = s.turnCounter;
    b.endState.weatherLevel = s.weatherLevel;
    b.endState.weatherType = s.weatherType;
    b.tickCounter = s.tickCounter;
    b.endState.endRule = s.endRule;
    b.endState.ended = s.ended;
    b.dropItemCounter = s.dropItemCounter;
    b.mapSize = s.mapSize;
    b.stageId = s.stageId;
    b.currentUnit = s.turnUnitSlot < BattleUnitCount ? &b.units[s.turnUnitSlot] : nullptr;
    b.computerControlled = s.computerControlled;
    b.downedCount = s.downedCount;
    b.lostCount = s.lostCount;
    b.capturedCount = s.capturedCount;
    b.noRevival = s.noRevival;
    b.rewardA = s.rewardA;
    b.rewardB = s.rewardB;
    std::memcpy(b.elementBalance, s.elementBalance, sizeof b.elementBalance);
    std::memcpy(b.defeatedByClass, s.defeatedByClass, sizeof b.defeatedByClass);
    std::memcpy(b.frontlineMap, s.frontlineMap, sizeof b.frontlineMap);
    std::memcpy(b.loot.entries, s.loot, sizeof s.loot);
    // The map background's cell flags and doors have no refresh call yet.
    b.grid.CopyTerrain(s.mapSize, g_stageTerrain.tables);
    RebuildUnitGrid(b.grid, b);
    // A rewound live battle shows its items again, with their motions and pick boxes. The other
    // records' copies stay bare: their boxes would share the collision world with the live ones.
    if (full && b.index == 0) {
        for (DROP_ITEM& d : b.dropItems) {
            if (d.inUse == 0) continue;
            if (d.displayKind == DropKind::Card)
                d.SetupCard(b, d.cell, d.itemId, true, false);
            else
                d.Setup(b, d.cell, d.displayKind, d.content, d.itemId, true);
        }
    }
}

bool LoadBattleSnapshotBytes(Battle& battle, const u8* main, u64 mainSize, const u8* second, u64 secondSize, bool full,
                             BattleSnapshot& staging, BattleSnapshotExtra* stagingExtra, const char** error) {
    if (!ReadBattleSnapshot(main, mainSize, staging, error)) return false;
    const BattleSnapshotExtra* extra = nullptr;
    if (second != nullptr) {
        if (stagingExtra == nullptr) {
            if (error != nullptr) *error = "battle snapshot second record has no room to be read";
            return false;
        }
        if (!ReadBattleSnapshotExtra(second, secondSize, *stagingExtra, error)) return false;
        extra = stagingExtra;
    }
    LoadBattleSnapshot(battle, staging, extra, full);
    return true;
}

} // namespace Kivo::Application
