#include "kivo/application/army/ARMY.h"

#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

ARMY g_army;
u32 g_armyValue = 0;
GAME_PROGRESS g_gameProgress;

namespace {
const ARMY* g_entryArmy = nullptr;
const ARMY* g_battleArmy = nullptr;
RosterEntryRules g_rosterRules;

bool BitOf(const u8* bytes, u32 bit) { return (bytes[bit >> 3] >> (bit & 7)) & 1; }

// Writes the id into the first empty entry unless it is already there; a full list keeps it out.
void AddToList(u16* list, u32 capacity, ITEM_ID id) {
    for (u32 i = 0; i < capacity; ++i) {
        if (list[i] == id) return;
        if (list[i] == 0) {
            list[i] = id;
            return;
        }
    }
}

// Closes the gap the id leaves: later entries move one place forward up to the first empty
// entry, and the last moved place is cleared.
void RemoveFromList(u16* list, u32 capacity, ITEM_ID id) {
    u32 i = 0;
    while (i < capacity && list[i] != 0 && list[i] != id)
        ++i;
    if (i >= capacity || list[i] != id) return;
    while (i + 1 < capacity && list[i + 1] != 0) {
        list[i] = list[i + 1];
        ++i;
    }
    list[i] = 0;
}

} // namespace

void SetEntryArmy(const ARMY* army) { g_entryArmy = army; }
void SetCurrentBattleArmy(const ARMY* army) { g_battleArmy = army; }
const ARMY* GetEntryArmy() { return g_entryArmy; }
const ARMY* GetCurrentBattleArmy() { return g_battleArmy; }

int OwnedIdBit(ITEM_ID id) {
    if (id >= 1 && id <= 760) return id;
    if (id >= 1000 && id <= 2084) return id - 239;
    if (id >= 3000 && id <= 3999) return id - 1154;
    return -1;
}

ITEM_ID OwnedIdOfBit(u32 bit) {
    if (bit >= 1 && bit <= 760) return static_cast<ITEM_ID>(bit);
    if (bit >= 761 && bit <= 1845) return static_cast<ITEM_ID>(bit + 239);
    if (bit >= 1846 && bit < OwnedIdBitCount) return static_cast<ITEM_ID>(bit + 1154);
    return 0;
}

void CollectOwnedIds(const ARMY& army, OWNED_ID_BITS& out) {
    std::memset(out.bytes, 0, sizeof(out.bytes));
    for (u32 i = 1; i < ArmyItemCounts; ++i)
        if (army.itemCounts[i]) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(i))));
    for (u32 i = 0; i < ArmyAbilityCounts; ++i)
        if (army.abilityCounts[i]) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(1000 + i))));
    for (u32 i = 0; i < CustomItemSlots; ++i)
        if (BitOf(army.customBits, i)) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(2000 + i))));
    for (u32 i = 0; i < IndividualItemCount; ++i)
        if (BitOf(army.individualBits, i)) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(3000 + i))));
}

void AddOwnedId(GAME_PROGRESS& progress, ITEM_ID id) {
    if (IsAbilityId(id))
        AddToList(progress.abilityIds, AbilityOwnedIds, id);
    else
        AddToList(progress.generalIds, GeneralOwnedIds, id);
    if (IsItemCategory34(id)) AddToList(progress.category34Ids, Category34OwnedIds, id);
}

void RemoveOwnedId(GAME_PROGRESS& progress, ITEM_ID id) {
    if (IsAbilityId(id))
        RemoveFromList(progress.abilityIds, AbilityOwnedIds, id);
    else
        RemoveFromList(progress.generalIds, GeneralOwnedIds, id);
    if (IsItemCategory34(id)) RemoveFromList(progress.category34Ids, Category34OwnedIds, id);
}

void UpdateOwnedIdLists(GAME_PROGRESS& progress, const OWNED_ID_BITS& before, const OWNED_ID_BITS& after) {
    // Bit order is id order: items, abilities, custom items, individual items.
    for (u32 bit = 1; bit < OwnedIdBitCount; ++bit)
        if (after.Test(bit) && !before.Test(bit)) AddOwnedId(progress, OwnedIdOfBit(bit));
    for (u32 bit = 1; bit < OwnedIdBitCount; ++bit)
        if (before.Test(bit) && !after.Test(bit)) RemoveOwnedId(progress, OwnedIdOfBit(bit));
}

void RebuildOwnedIdLists(GAME_PROGRESS& progress, const OWNED_ID_BITS& owned) {
    std::memset(progress.generalIds, 0, sizeof(progress.generalIds));
    std::memset(progress.abilityIds, 0, sizeof(progress.abilityIds));
    std::memset(progress.category34Ids, 0, sizeof(progress.category34Ids));
    OWNED_ID_BITS none{};
    UpdateOwnedIdLists(progress, none, owned);
}

void SetRosterEntryRules(const RosterEntryRules& rules) { g_rosterRules = rules; }

void SetRosterEntry(ARMY_UNIT_SLOT& slot, const UNIT_PARAM& param, u16 value, void* context) {
    const u8 previousClass = slot.param.classId;
    slot.param = param;
    slot.param.byte8 = 0;
    slot.param.word2 = value;

    if (slot.param.classId != previousClass) {
        if (g_rosterRules.buildClassAbilities) g_rosterRules.buildClassAbilities(slot);
        const DataTable kinds = g_battleDataManager.abilityKindTable();
        const u32 count = slot.classAbilities.count < 127 ? slot.classAbilities.count : 127;
        for (u32 i = 0; i < count; ++i) {
            const u8 kind = kinds.Row(slot.classAbilities.ids[i]).U8(7);
            if (kind >= 1 && kind <= AbilityKindFlags) slot.kindFlags[kind - 1] = 1;
        }
        if (g_rosterRules.checkEquipment && g_rosterRules.checkEquipment(slot) &&
            g_rosterRules.refreshAbilitySlotsFromEquipment)
            g_rosterRules.refreshAbilitySlotsFromEquipment(slot);
        if (g_rosterRules.refreshClassRecords) g_rosterRules.refreshClassRecords(slot, context);
    }

    if (slot.param.word26 != 0) {
        i32 level = slot.param.levelValue;
        const i32 cap = GetCurrentLevelCap();
        if (level > cap) {
            level = cap;
            if (g_rosterRules.adjustToLevelCap) g_rosterRules.adjustToLevelCap(slot.param, cap);
        }
        slot.levelValue = level < 2 ? 0 : g_battleDataManager.levelTable().Row(level - 2).U32(0);
    }

    if (g_rosterRules.recalcUnitParam) g_rosterRules.recalcUnitParam(&slot.param);
    if (g_rosterRules.refreshAbilityData) g_rosterRules.refreshAbilityData(slot);
}

} // namespace Kivo::Application
