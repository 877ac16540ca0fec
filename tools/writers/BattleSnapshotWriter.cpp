#include "writers/BattleSnapshotWriter.h"

#include "kivo/application/battle/BattleSetupSection.h"

namespace kivo::tools {

using namespace Kivo::Application;

namespace {

void put8(Bytes& out, u8 v) {
    out.push_back(v);
}
void putRaw(Bytes& out, const void* p, u64 n) {
    const u8* b = static_cast<const u8*>(p);
    out.insert(out.end(), b, b + n);
}
void putF(Bytes& out, f32 v) {
    out.resize(out.size() + 4);
    putF32(out, out.size() - 4, v);
}

void putUnit(Bytes& out, const UnitSnapshot& u) {
    put8(out, u.inUse);
    put8(out, u.facing);
    appendU16(out, static_cast<u16>(u.cellX));
    appendU16(out, static_cast<u16>(u.cellY));
    for (f32 w : u.world)
        putF(out, w);
    for (u8 b : {u.floorHeight, u.sideIndex, u.team, static_cast<u8>(u.index), u.unitKind, u.equipmentKind, u.classRow,
                 u.terrainKind})
        put8(out, b);
    putRaw(out, u.terrainSink, sizeof u.terrainSink);
    put8(out, u.stateByte);
    appendU32(out, u.flags);
    put8(out, u.slot);
    put8(out, u.orderIndex);
    put8(out, static_cast<u8>(u.links[0]));
    put8(out, static_cast<u8>(u.links[1]));
    putRaw(out, u.flagRecords, sizeof u.flagRecords);
    put8(out, u.actionFlags);
    for (u32 w : u.pendingState)
        appendU32(out, w);
    for (u8 b : {u.randomByte, u.spriteKind, u.lastAttacker, u.turnsTaken})
        put8(out, b);
    appendU16(out, u.turnValue);
    appendU16(out, u.previousTurnValue);
    for (u8 b : {u.entryNumber, static_cast<u8>(u.entryCountdown), static_cast<u8>(u.mpRegenCarry),
                 static_cast<u8>(u.hpRegenCarry)})
        put8(out, b);
    appendU16(out, u.pendingEffect);
    put8(out, u.attackRating);
    put8(out, u.exposureRating);
    putRaw(out, u.aiBlock, sizeof u.aiBlock);
    putRaw(out, u.aiMemory, sizeof u.aiMemory);
    put8(out, u.aiIgnored);
    putRaw(out, &u.param, sizeof u.param);
}

} // namespace

Bytes WriteBattleSnapshot(const BattleSnapshot& s) {
    Bytes out;
    appendU32(out, BattleSnapshotMagic);
    appendU32(out, BattleSnapshotVersion);
    for (const UnitSnapshot& u : s.units)
        putUnit(out, u);
    for (const MapObjectSnapshot& m : s.mapObjects) {
        for (u8 b : {m.inUse, m.kind, m.tableRow, m.ownerUnit, m.mark, m.fadeOut, m.timerKind, m.expired, m.timerFlag,
                     m.facing, static_cast<u8>(m.cellX), static_cast<u8>(m.cellY)})
            put8(out, b);
        appendU16(out, m.timer);
        put8(out, m.hitPoints);
        put8(out, m.maxHitPoints);
        put8(out, m.graphicId);
        put8(out, m.paletteIndex);
    }
    for (const DropItemSnapshot& d : s.dropItems) {
        for (u8 b : {d.inUse, d.displayKind, d.content, d.covered, d.aiIgnored, d.facing, static_cast<u8>(d.cellX),
                     static_cast<u8>(d.cellY)})
            put8(out, b);
        appendU16(out, d.itemId);
        appendU16(out, d.age);
        put8(out, d.lootOwner);
        put8(out, d.lifetime);
        appendU16(out, 0);
    }
    put8(out, s.mapFlags);
    for (u32 w : s.forceDamage)
        appendU32(out, w);
    for (const BattleSideRecord& side : s.sides) {
        for (u32 w : side.words)
            appendU32(out, w);
        appendU32(out, side.money);
        putRaw(out, side.rosterBits, sizeof side.rosterBits);
    }
    putRaw(out, s.armyHead, sizeof s.armyHead);
    // The relation record in its 8-byte form.
    put8(out, static_cast<u8>(s.favouredSide));
    put8(out, s.favourSet);
    appendU16(out, 0);
    appendU32(out, static_cast<u32>(s.balance));
    appendU32(out, static_cast<u32>(s.result));
    appendU32(out, static_cast<u32>(s.result >> 32));
    put8(out, s.forceState);
    put8(out, s.dropMissCounter);
    appendU16(out, 0);
    for (u32 w : s.cellBits)
        appendU32(out, w);
    appendU32(out, s.random);
    appendU32(out, s.totalTicks);
    appendU16(out, s.turnCounter);
    put8(out, static_cast<u8>(s.weatherLevel));
    put8(out, s.weatherType);
    appendU16(out, s.tickCounter);
    appendU32(out, s.endRule);
    put8(out, s.ended);
    appendU16(out, s.dropItemCounter);
    appendU16(out, s.mapSize);
    appendU32(out, static_cast<u32>(s.stageId));
    for (u8 b : {s.thirdSideMode, s.turnUnitSlot, s.computerControlled, s.downedCount, s.lostCount, s.capturedCount,
                 s.noRevival})
        put8(out, b);
    appendU32(out, s.rewardA);
    appendU32(out, s.rewardB);
    putRaw(out, s.elementBalance, sizeof s.elementBalance);
    putRaw(out, s.defeatedByClass, sizeof s.defeatedByClass);
    putRaw(out, s.frontlineMap, sizeof s.frontlineMap);
    putRaw(out, s.loot, sizeof s.loot);
    return out;
}

Bytes WriteBattleSnapshotExtra(const BattleSnapshotExtra& extra) {
    return Bytes(extra.armyTail, extra.armyTail + sizeof extra.armyTail);
}

Bytes WriteBattleSetupSection(const Bytes& mainRecord, const SetupSectionFields& f, u32 version) {
    Bytes out;
    appendU32(out, 0);
    for (u8 b : mainRecord)
        out.push_back(b);
    out.resize(out.size() + SetupSectionReservedSize(version), 0);
    appendU32(out, f.firstField);
    put8(out, f.secondField);
    put8(out, static_cast<u8>(f.level));
    const u64 tail = out.size();
    out.resize(tail + SetupSectionTailSize, 0);
    if (version > SetupSectionVersion::StoredClock) putU32(out, tail + 2, f.clock);
    return out;
}

} // namespace kivo::tools
