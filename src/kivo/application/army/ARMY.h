#pragma once
// The player's army (stock of items and abilities, owned custom and individual items, the
// custom-item slots, two army names and the roster of 105 units) and the owned-id lists of the
// game-progress record.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

using ITEM_ID = u16;

constexpr u32 ArmyItemCounts = 761;
constexpr u32 ArmyAbilityCounts = 1000;
constexpr u32 ArmyRosterSlots = 105;
constexpr u32 AbilityKindFlags = 99;

// The abilities that a class grants a unit (built by the battle-state rules).
struct CLASS_ABILITY_LIST {
    u16 count;
    u16 ids[127];
};
static_assert(sizeof(CLASS_ABILITY_LIST) == 256);

struct ARMY_UNIT_SLOT {
    u8 inUse;
    u8 reserved1;
    STORED_NAME name;
    UNIT_PARAM param;
    CLASS_ABILITY_LIST classAbilities;
    u64 kindFlags[AbilityKindFlags]; // flag of ability kind k at kindFlags[k - 1]
    u8 derived[460];
    u32 levelValue; // level-dependent value from the level table
};
static_assert(sizeof(ARMY_UNIT_SLOT) == 2016);
static_assert(offsetof(ARMY_UNIT_SLOT, param) == 64);

struct ARMY_NAME_SHORT {
    char text[48];
    u16 zero;
    u16 defaultNameId;
    u8 languageTag;
};

struct ARMY {
    u16 itemCounts[ArmyItemCounts]; // item id i at index i
    u8 unused1522[14];
    u16 abilityCounts[ArmyAbilityCounts]; // ability 1000 + i at index i
    u8 individualBits[125];               // bit i: item 3000 + i owned
    u8 customBits[11];                    // bit i: item 2000 + i owned (0-84)
    u8 unused3672[8];
    CUSTOM_ITEM_SLOT customSlots[CustomItemSlots]; // custom item 2000 + i
    u8 otherState[3228];
    u8 entryBytesA[128];
    u8 entryBytesB[128];
    u8 byte14304;
    ARMY_NAME_SHORT firstName;
    STORED_NAME secondName;
    ARMY_UNIT_SLOT roster[ArmyRosterSlots];
};
static_assert(offsetof(ARMY, abilityCounts) == 1536);
static_assert(offsetof(ARMY, individualBits) == 3536);
static_assert(offsetof(ARMY, customBits) == 3661);
static_assert(offsetof(ARMY, customSlots) == 3680);

// The player's army, zero before the program's entry.
extern ARMY g_army;
// The 32-bit value kept beside the army.
extern u32 g_armyValue;

// Which army record a custom-item name is taken from besides the player's: the battle entry
// manager's and the current battle's copies register themselves here (null: none yet).
void SetEntryArmy(const ARMY* army);
void SetCurrentBattleArmy(const ARMY* army);
const ARMY* GetEntryArmy();
const ARMY* GetCurrentBattleArmy();

// Owned-id bit set: one bit per id that can be owned (items 1-760 at their id, abilities
// 1000-1999 and custom items 2000-2084 at id - 239, individual items 3000-3999 at id - 1154).
constexpr u32 OwnedIdBitCount = 2846;
struct OWNED_ID_BITS {
    u8 bytes[356];
    bool Test(u32 bit) const { return bit < OwnedIdBitCount && ((bytes[bit >> 3] >> (bit & 7)) & 1); }
    void Set(u32 bit) {
        if (bit < OwnedIdBitCount) bytes[bit >> 3] = static_cast<u8>(bytes[bit >> 3] | (1u << (bit & 7)));
    }
};
// The bit of an id, -1 for an id that cannot be owned.
int OwnedIdBit(ITEM_ID id);
// The id of a bit, 0 for bit 0 and bits past the set.
ITEM_ID OwnedIdOfBit(u32 bit);
// Everything the army holds: counts above 0, the individual and custom ownership bits.
void CollectOwnedIds(const ARMY& army, OWNED_ID_BITS& out);

constexpr u32 GeneralOwnedIds = 1846;
constexpr u32 AbilityOwnedIds = 1000;
constexpr u32 Category34OwnedIds = 264;

// The game-progress record: the three owned-id lists, each filled from the front in the order
// the ids were first owned and ended by the first 0.
struct GAME_PROGRESS {
    u8 head[68];
    u16 generalIds[GeneralOwnedIds];
    u16 abilityIds[AbilityOwnedIds];
    u16 category34Ids[Category34OwnedIds];
    u8 dirty;
};
static_assert(offsetof(GAME_PROGRESS, generalIds) == 68);
extern GAME_PROGRESS g_gameProgress;

void AddOwnedId(GAME_PROGRESS& progress, ITEM_ID id);
void RemoveOwnedId(GAME_PROGRESS& progress, ITEM_ID id);
// Adds the ids newly set in `after`, then removes those cleared, each in id order.
void UpdateOwnedIdLists(GAME_PROGRESS& progress, const OWNED_ID_BITS& before, const OWNED_ID_BITS& after);
// Clears the three lists and adds every owned id.
void RebuildOwnedIdLists(GAME_PROGRESS& progress, const OWNED_ID_BITS& owned);

// The battle-state rules that setting a roster entry runs; each may be absent until the
// battle-state subsystem installs it.
struct RosterEntryRules {
    // Builds the class-ability list from the class, byte 276 and the unit id.
    void (*buildClassAbilities)(ARMY_UNIT_SLOT& slot) = nullptr;
    // Checks the equipment against the class; true when any equipped item changed.
    bool (*checkEquipment)(ARMY_UNIT_SLOT& slot) = nullptr;
    void (*refreshAbilitySlotsFromEquipment)(ARMY_UNIT_SLOT& slot) = nullptr;
    // Class-dependent records and derived data; also clears the two 64-bit class fields.
    void (*refreshClassRecords)(ARMY_UNIT_SLOT& slot, void* context) = nullptr;
    // Adjusts the parameters to the level cap.
    void (*adjustToLevelCap)(UNIT_PARAM& param, i32 cap) = nullptr;
    void (*recalcUnitParam)(UNIT_PARAM* param) = nullptr;
    void (*refreshAbilityData)(ARMY_UNIT_SLOT& slot) = nullptr;
};
void SetRosterEntryRules(const RosterEntryRules& rules);

// Sets a roster entry from unit parameters: copies them (byte 8 cleared, `value` at offset 2),
// on a class change grants the class's ability kinds, and fills the level-dependent value.
void SetRosterEntry(ARMY_UNIT_SLOT& slot, const UNIT_PARAM& param, u16 value, void* context);

} // namespace Kivo::Application
