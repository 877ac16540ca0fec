#pragma once
// The battle snapshot: the state of a whole battle record that a rewind, a flashback or the
// computer side's scratch copy puts back into a record. The image is the decoded form; the
// byte form is checked in full before anything of the record changes.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleEndRecords.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;

// The battle-unit state of one slot (presentation excluded: a load sets it up afresh).
struct UnitSnapshot {
    u8 inUse;
    u8 facing;
    i16 cellX;
    i16 cellY;
    f32 world[4];
    u8 floorHeight;
    u8 sideIndex;
    u8 team;
    i8 index;
    u8 unitKind;
    u8 equipmentKind;
    u8 classRow;
    u8 terrainKind;
    u8 terrainSink[32];
    u8 stateByte;
    u32 flags;
    u8 slot;
    u8 orderIndex;
    i8 links[2];
    u8 flagRecords[8];
    u8 actionFlags;
    u32 pendingState[3];
    u8 randomByte;
    u8 spriteKind;
    u8 lastAttacker;
    u8 turnsTaken;
    u16 turnValue;
    u16 previousTurnValue;
    u8 entryNumber;
    i8 entryCountdown;
    i8 mpRegenCarry;
    i8 hpRegenCarry;
    u16 pendingEffect;
    u8 attackRating;
    u8 exposureRating;
    u8 aiBlock[16];
    u8 aiMemory[16];
    u8 aiIgnored;
    UNIT_PARAM param;
};

struct MapObjectSnapshot {
    u8 inUse;
    u8 kind;
    u8 tableRow;
    u8 ownerUnit;
    u8 mark;
    u8 fadeOut;
    u8 timerKind;
    u8 expired;
    u8 timerFlag;
    u8 facing;
    i8 cellX;
    i8 cellY;
    u16 timer;
    u8 hitPoints;
    u8 maxHitPoints;
    u8 graphicId; // its low byte, as the save keeps it
    u8 paletteIndex;
    u8 keptState; // 1: the four fields above were saved (not by a snapshot older than them)
};

struct DropItemSnapshot {
    u8 inUse;
    u8 displayKind;
    u8 content;
    u8 covered;
    u8 aiIgnored;
    u8 facing;
    i8 cellX;
    i8 cellY;
    u16 itemId;
    u16 age;
    u8 lootOwner; // whose loot entries a treasure holds
    u8 lifetime;  // turns a timed drop lasts
};

constexpr u32 BattleSnapshotMagic = 0x4E53424Bu; // "KBSN"
// Version 2 adds the frontline map, version 3 the loot table; older snapshots load with them empty.
constexpr u32 BattleSnapshotVersion = 4;
constexpr u32 BattleSnapshotVersionNoHitPoints = 3;
constexpr u32 BattleSnapshotVersionNoLoot = 2;
constexpr u32 BattleSnapshotVersionNoFrontline = 1;
constexpr u32 SnapshotLootBytes = 450 * 8;
// The part of the army copy in the main record; the rest is the optional second record.
constexpr u32 SnapshotArmyHeadSize = 3680;
constexpr u32 SnapshotArmyTailSize = static_cast<u32>(sizeof(ARMY)) - SnapshotArmyHeadSize;
constexpr u8 SnapshotNoTurnUnit = 255;

// Encoded sizes of the sections.
constexpr u32 UnitSnapshotBytes = 141 + sizeof(UNIT_PARAM);
constexpr u32 MapObjectSnapshotBytes = 18; // 14 before version 4, without the hit points
constexpr u32 DropItemSnapshotBytes = 16;

struct BattleSnapshot {
    UnitSnapshot units[30];
    MapObjectSnapshot mapObjects[110];
    DropItemSnapshot dropItems[60];
    u8 mapFlags; // bits 0-5: the six map flags
    u32 forceDamage[5];
    BattleSideRecord sides[5];
    u8 armyHead[SnapshotArmyHeadSize];
    i8 favouredSide;
    u8 favourSet;
    i32 balance;
    u64 result;
    u8 forceState;
    u8 dropMissCounter;
    // Scalars.
    u32 cellBits[32];
    u32 random;
    u32 totalTicks;
    u16 turnCounter;
    i8 weatherLevel;
    u8 weatherType;
    u16 tickCounter;
    u32 endRule;
    u8 ended;
    u16 dropItemCounter;
    u16 mapSize;
    i32 stageId;
    u8 thirdSideMode;
    u8 turnUnitSlot; // 255: none
    u8 computerControlled;
    u8 downedCount;
    u8 lostCount;
    u8 capturedCount;
    u8 noRevival;
    u32 rewardA;
    u32 rewardB;
    i8 elementBalance[8];
    u8 defeatedByClass[8];
    u8 frontlineMap[1024];
    u8 loot[SnapshotLootBytes]; // the battle's loot entries as they stand
};

struct BattleSnapshotExtra {
    u8 armyTail[SnapshotArmyTailSize];
};

// The record's state as a snapshot; `extra` (may be null) takes the army copy's large part.
void CaptureBattleSnapshot(const Battle& battle, BattleSnapshot& out, BattleSnapshotExtra* extra);
// Decodes the byte form. False with `error` naming the fault when the bytes are short, carry
// more than the snapshot, or hold a value no snapshot can; `out` is then unspecified.
bool ReadBattleSnapshot(const u8* data, u64 size, BattleSnapshot& out, const char** error);
bool ReadBattleSnapshotExtra(const u8* data, u64 size, BattleSnapshotExtra& out, const char** error);

// Puts the snapshot into `battle`: units, map objects and dropped items, the force, relation
// and scalar state, the turn unit by slot, then the grid from the stage's terrain and the unit
// grid. `extra` null keeps the army copy's large part. With `full` the map background's cell
// flags and doors are refreshed as well (the background reports them; nothing here yet).
void LoadBattleSnapshot(Battle& battle, const BattleSnapshot& snapshot, const BattleSnapshotExtra* extra, bool full);
// The checked byte form: decodes into `staging` first and changes `battle` only when every
// part is sound. `second` may be null.
bool LoadBattleSnapshotBytes(Battle& battle, const u8* main, u64 mainSize, const u8* second, u64 secondSize, bool full,
                             BattleSnapshot& staging, BattleSnapshotExtra* stagingExtra, const char** error);

} // namespace Kivo::Application
