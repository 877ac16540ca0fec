#include "kivo/application/event/DefeatDrops.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 PlayerSide = 1;
constexpr u16 NoDropItem = 999;
// Seven drop pairs {u16 item, byte, byte chance}, one per equipment slot, then four extra drops
// {u16 item, byte owner code, byte chance}.
constexpr u32 EntryPairFirst = 74;
constexpr u32 EntryPairs = 7;
constexpr u32 EntryDropFirst = 118;
constexpr u32 EntryDrops = 4;
constexpr u32 EntryDropSize = 4;
constexpr u32 EntryOwnEquipmentFlag = 28;
constexpr u32 ItemDropChance = 105;
constexpr u32 LootHeldByte = 5;
constexpr u32 LootLiveByte = 6;
// Ability ids and the condition their ability row may name.
constexpr u16 AbilityFirst = 1000;
constexpr u16 AbilityLast = 1999;
constexpr u32 AbilityConditionColumn = 50;
// Bit 0 of the battle's flags: a fallen unit with nothing to drop may leave a treasure.
constexpr u32 BattleFlagSpawnsTreasure = 0x1;

bool Rolls(u32* random, u8 chance) {
    return BattleRandom(random) % 255 < chance;
}

// The first free entry, with the extra drop's owner code in the live byte.
bool AddCodedEntry(LootTable& list, u16 item, u8 owner, u8 code) {
    for (LootEntry& e : list.entries) {
        if (e.Id() != 0) continue;
        e = LootEntry{};
        e.bytes[0] = static_cast<u8>(item & 0xFF);
        e.bytes[1] = static_cast<u8>(item >> 8);
        e.bytes[2] = owner;
        e.bytes[3] = owner;
        e.bytes[LootLiveByte] = code != 0 ? code : 1;
        return true;
    }
    return false;
}

u32 CountOwnerEntries(const LootTable& list, u8 owner) {
    u32 n = 0;
    for (const LootEntry& e : list.entries)
        if (e.Id() != 0 && e.bytes[3] == owner) ++n;
    return n;
}

u16 U16At(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}

} // namespace

bool AddDropEntry(LootTable& list, u16 item, u8 owner) {
    if (item == 0) return false;
    if (item >= AbilityFirst && item <= AbilityLast) {
        const DataRow row = g_battleDataManager.abilityTable().Row(item - AbilityFirst);
        if (row.valid() && row.U16(AbilityConditionColumn) != 0) return false;
    }
    return AddCodedEntry(list, item, owner, 1);
}

int AddPlayerUnitDrops(LootTable& list, const UNIT_PARAM& param, u8 owner) {
    int added = 0;
    for (u16 item : param.equipment.itemIds)
        if (!IsItemFlag81Set(item) && AddDropEntry(list, item, owner)) ++added;
    for (u16 spell : param.setSpells)
        if (!IsItemFlag81Set(spell) && !IsItemActionFlagged(spell) && AddDropEntry(list, spell, owner)) ++added;
    return added;
}

int AddEntryExtraDrops(LootTable& list, const u8* entry, const UNIT& unit, u32* random) {
    if (entry == nullptr) return 0;
    int added = 0;
    for (u32 i = 0; i < EntryDrops; ++i) {
        const u8* d = entry + EntryDropFirst + i * EntryDropSize;
        const u16 item = U16At(d);
        const u8 chance = d[3];
        if (item == 0 || chance == 0) continue;
        if (!Rolls(random, chance) || item == NoDropItem || !GetItemRecord(item).valid()) continue;
        if (AddCodedEntry(list, item, unit.entryNumber, d[2])) ++added;
    }
    return added;
}

int AddEnemyUnitDrops(LootTable& list, const u8* entry, const UNIT* unit, u32* random) {
    if (entry == nullptr) return 0;
    int added = 0;
    const u8 owner = unit != nullptr ? unit->entryNumber : 0;
    for (u32 i = 0; i < EntryPairs; ++i) {
        const u8* d = entry + EntryPairFirst + i * EntryDropSize;
        u16 item = U16At(d);
        u8 chance = d[3];
        if (unit != nullptr && (chance == 0 || item == 0 || item == NoDropItem) &&
            entry[EntryOwnEquipmentFlag] != 0 && item == 0) {
            item = unit->param.equipment.itemIds[i];
            const DataRow record = GetItemRecord(item);
            chance = record.valid() ? record.U8(ItemDropChance) : 0;
        }
        if (item == 0 || item == NoDropItem || chance == 0) continue;
        if (!Rolls(random, chance)) continue;
        if (AddDropEntry(list, item, owner)) ++added;
    }
    if (unit != nullptr) added += AddEntryExtraDrops(list, entry, *unit, random);
    return added;
}

bool IsBattleTargetUnit(const Battle& battle, const UNIT& unit) {
    // The target record names one unit: another unit of its side is not the target.
    return battle.targetUnit == &unit;
}

bool HasPendingDrops(const LootTable& list, u8 owner) {
    for (const LootEntry& e : list.entries)
        if (e.Id() != 0 && e.bytes[3] == owner && e.bytes[LootHeldByte] == 0) return true;
    return false;
}

void DropAtUnitCell(Battle& battle, PackedCell cell, UNIT& unit) {
    DROP_ITEM* there = FindDropItemAt(battle.dropItems, cell);
    if (there != nullptr && there->displayKind == DropKind::Treasure) {
        nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d) drops %u items into the chest there", unit.slot,
                             cell.SignedX(), cell.SignedY(), CountOwnerEntries(battle.loot, unit.entryNumber));
        RekeyOwnerEntries(battle.loot, unit.entryNumber, there->lootOwner);
        return;
    }
    const i32 slot = DropUnitItem(battle, cell, &unit);
    if (slot >= 0 && slot < static_cast<i32>(DropItemCount)) battle.dropItems[slot].lootOwner = unit.entryNumber;
    nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d) drops a chest (drop item %d, %u items)", unit.slot,
                         cell.SignedX(), cell.SignedY(), slot, CountOwnerEntries(battle.loot, unit.entryNumber));
    MarkOwnerEntries(battle.loot, unit.entryNumber);
}

void SpawnDropItem(Battle& battle, PackedCell cell, UNIT& unit, u32* random) {
    if ((battle.flags & BattleFlagSpawnsTreasure) == 0) return;
    const i32 slot = PlaceTreasureWithLifetime(battle, cell, &unit, random);
    nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d) leaves a treasure (drop item %d)", unit.slot, cell.SignedX(),
                         cell.SignedY(), slot);
}

void HandleDefeatDrops(UNIT& unit, Battle* battle) {
    if (battle == nullptr || g_battleManager.battleMode != 0) return;
    u32* random = &battle->random;
    bool spawn = false;
    if (unit.param.side == PlayerSide || unit.param.reportFlag != 0) {
        if (AddPlayerUnitDrops(battle->loot, unit.param, unit.entryNumber) > 0) {
            DropAtUnitCell(*battle, unit.cell, unit);
            return;
        }
    } else {
        if (AddEnemyUnitDrops(battle->loot, GetUnitEntry(unit), &unit, random) > 0) {
            DropAtUnitCell(*battle, unit.cell, unit);
            return;
        }
        spawn = !IsBattleTargetUnit(*battle, unit);
    }
    if (HasPendingDrops(battle->loot, unit.entryNumber)) {
        DropAtUnitCell(*battle, unit.cell, unit);
        return;
    }
    if (spawn) SpawnDropItem(*battle, unit.cell, unit, random);
}

} // namespace Kivo::Application
