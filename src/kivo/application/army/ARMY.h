#pragma once
// The player's army (stock of items and abilities, owned custom and individual items, the
// custom-item slots, two army names and the roster of 105 units) and the owned-id lists of the
// game-progress record.
#include <cstddef>

#include <string>

#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/OrderLists.h"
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
    u8 availableAbilities[100]; // bit n: ability row n has been available to the unit
    u8 derived[360];
    u32 points; // level point accumulator
};
static_assert(sizeof(ARMY_UNIT_SLOT) == 2016);
static_assert(offsetof(ARMY_UNIT_SLOT, param) == 64);

struct ARMY_NAME_SHORT {
    char text[48];
    u16 zero;
    u16 defaultNameId;
    u8 languageTag;
};

// A stock block: counts of items (by id) and spells (by id - 1000), owned bits of second-block
// items (id - 3000) and item instances (id - 2000).
constexpr u32 StockItemSlots = 768;
constexpr u32 StockInstanceBits = 88;
struct ArmyStock {
    u16 itemCount[StockItemSlots]; // ids 1-760; 761-767 are no item
    u16 spellCount[ArmyAbilityCounts];
    u8 secondBlockOwned[125];
    u8 instanceOwned[11];
};
static_assert(sizeof(ArmyStock) == 3672);

// The copies roster units have equipped: the first block counts every id but spells, the
// second block spells.
struct EquippedStock {
    ArmyStock blocks[2];
};
extern EquippedStock g_equippedStock;

struct ARMY {
    ArmyStock stock;
    u32 money; // at most ArmyMoneyCap
    u8 unused3676[4];
    CUSTOM_ITEM_SLOT customSlots[CustomItemSlots]; // custom item 2000 + i
    u8 customTail[344];                            // custom data kept behind the definitions
    u8 knownIds[356];                              // OWNED_ID_BITS: every id ever obtained
    u8 battleDone;                                 // set when a battle's results are committed
    // Set when a battle's results changed what the units carry; the world map clears it when it
    // checks the carried items against the stock. Not saved: the check runs at every world-map
    // open anyway.
    u8 equipCheckPending;
    u16 battleStageId; // the stage of the last committed battle
    i32 pointPool;     // points that battle results exchange for reward items
    // One bit per entry id whose new mark the equipment select dialog has shown (finishing
    // moves); saved with the army's extension block.
    u8 selectSeenBits[256];
    u8 otherState[2264];
    u8 entryBytesA[128];
    u8 entryBytesB[128];
    u8 byte14304;
    ARMY_NAME_SHORT firstName;
    STORED_NAME secondName;
    ARMY_UNIT_SLOT roster[ArmyRosterSlots];
    u32 systemTime; // the low 32 bits of the system time when the start-up reset the army

    // Stock operations (ArmyStock.cpp). AddItem stocks one copy when the cap leaves room, else
    // sells it; it answers the money gained (0 when stocked).
    u32 AddItem(ITEM_ID id);
    // Sells `copies` of an id at once, as AddItem sells a copy it cannot stock; answers their
    // money value (held at 0xFFFFFFFF).
    u32 SellCopies(ITEM_ID id, u32 copies);
    // Places custom items and custom records first; the money of a sold item is in the upper
    // half of the answer, the placement code in the lower bits.
    u32 AddItemChecked(ITEM_ID id, const void* data);
    // The placement code: id | 0x1010000 for a new custom item or record, 0x10000 for a stocked
    // copy (plus 0x1000000 when it is the first), 0 when nothing was placed.
    u32 PlaceCustomItem(ITEM_ID id, const void* data);

    // The empty starting army: everything cleared, every roster entry free with the unit
    // record's defaults, the default army name and the leader named after unit name 1.
    static void Reset(ARMY& army);
    // Whether the stock holds anything whose record category (byte 2) is `category`: abilities
    // for 32 and above, else items, owned records and custom items. `skipUnconsumed` passes
    // over stocked items and abilities marked as never consumed.
    static bool HasStockInCategory(const ARMY* stock, u16 category, bool skipUnconsumed);
};
static_assert(offsetof(ARMY, stock) + offsetof(ArmyStock, spellCount) == 1536);
static_assert(offsetof(ARMY, stock) + offsetof(ArmyStock, secondBlockOwned) == 3536);
static_assert(offsetof(ARMY, stock) + offsetof(ArmyStock, instanceOwned) == 3661);
static_assert(offsetof(ARMY, customSlots) == 3680);
static_assert(offsetof(ARMY, entryBytesA) == 14048);
static_assert(offsetof(ARMY, equipCheckPending) == 11521);

constexpr u32 ArmyMoneyCap = 99999999;
// The leader name's text: 56 bytes and its end.
constexpr u32 LeaderNameBytes = 56;

// The player's army, zero before the program's entry.
extern ARMY g_army;
// ARMY::HasStockInCategory on the player's army, counting every stocked id.
bool HasArmyStockInCategory(u16 category);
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

// The army's side of the game-progress record. The obtained-id lists themselves are the saved
// ones of the progress record's order part (ObtainedIdLists).
struct GAME_PROGRESS {
    u8 dirty; // the army changed
    u8 reservedAfterDirty[3];
    u32 lifetimeMoney; // funds ever gained, saturating
    u32 lifetimeCount; // the battles' other tally, saturating
    u32 fundsSpent;    // funds ever spent, saturating
    // Bit 4: the sortie list keeps its own order; bits 5 and 6 pick the battle display mode
    // (1 and 2).
    u8 options;
    // Sortie slots: byte 1 the roster slot, negative for an empty slot; a new record has none.
    i8 sortieSlots[30][2] = {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1},
                             {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1},
                             {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}};
    // The units that took part in the scenes of a step: {companion byte, unit number}, bit 7 of
    // the unit number set for a free entry.
    u8 deploymentList[30][2] = {{255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255},
                                {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255},
                                {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255},
                                {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255},
                                {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}};
    // Named so that a fresh record's bytes are all set (a copy need not copy padding).
    u8 reservedAfterDeployment[3] = {};
    // The three battle counters the story's battle ends raise, saturating.
    u32 battleCounters[3] = {};
    // One bit per map id (0-255) whose story battle was won; the battle ends set them.
    u8 mapBattleBits[32] = {};
};
extern GAME_PROGRESS g_gameProgress;
constexpr u8 ProgressOptionSortieOrder = 1u << 4;
constexpr u8 ProgressOptionDisplayA = 1u << 5;
constexpr u8 ProgressOptionDisplayB = 1u << 6;

constexpr u32 GeneralOwnedIds = ORDER_LISTS::List1Size;
constexpr u32 AbilityOwnedIds = ORDER_LISTS::List2Size;
constexpr u32 Category34OwnedIds = ORDER_LISTS::List3Size;

// The three obtained-id lists, each filled from the front in the order the ids were first owned
// and ended by the first 0: list 1 every id but abilities, list 2 abilities, list 3 the items of
// category 34. They live in the progress record the game image saves.
ORDER_LISTS& ObtainedIdLists();

void AddOwnedId(ORDER_LISTS& lists, ITEM_ID id);
void RemoveOwnedId(ORDER_LISTS& lists, ITEM_ID id);
// Adds the ids newly set in `after`, then removes those cleared, each in id order.
void UpdateOwnedIdLists(ORDER_LISTS& lists, const OWNED_ID_BITS& before, const OWNED_ID_BITS& after);
// Clears the three lists and adds every owned id.
void RebuildOwnedIdLists(ORDER_LISTS& lists, const OWNED_ID_BITS& owned);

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

// Stock of an id by its thousand: item counts, spell counts, instance and second-block bits;
// ids 761-999, 2088-2999 and 4000 up hold nothing.
u32 GetStock(const ArmyStock& stock, u32 id);
// Removes one copy (never below 0) or clears an owned bit; ids that hold nothing are left alone.
ArmyStock& RemoveStockItem(ArmyStock& stock, u32 id);
// Whether the stock holds at least one of the id.
bool HasStock(const ArmyStock& stock, u32 id);
// Equipped copies of an id: spells from the second block, everything else from the first.
u32 GetEquippedCount(const EquippedStock& equipped, u32 id);

// Uses up one copy after a use unless the item is never consumed; the last copy also leaves
// the progress record's owned-id lists.
void ConsumeItem(ARMY& army, u32 id);
// Carried items (the four linked ids) of used roster entries that equal the id; flagged
// (unbacked) ones only with includeFlagged.
u32 CountEquipped(const ARMY& army, u32 id, bool includeFlagged);
// For each unbacked carried item of the entry: out[0] = 1; the item becomes backed when the
// backed copies are fewer than the stock, otherwise out[1] = 1. The caller clears out.
void CheckEquipStock(const ARMY& army, u8 out[2], ARMY_UNIT_SLOT& entry);

// What the army asks of the subsystems around it. Each may be absent until its subsystem is
// built; an absent step is left out.
struct ArmyServices {
    // Enters the set skills and the class abilities up to the growth level into the entry.
    void (*registerUnitAbilities)(ARMY_UNIT_SLOT& entry) = nullptr;
    // The name record of a parameter record.
    void (*buildUnitName)(const UNIT_PARAM& param, STORED_NAME& out) = nullptr;
    void (*updateLearnableAbilities)(ARMY_UNIT_SLOT& entry) = nullptr;
    // Enters a slot into the roster display order of the progress record.
    void (*addRosterSlot)(GAME_PROGRESS& progress, u32 slot, const UNIT_PARAM& param) = nullptr;
    // Takes a slot out of the display order and the group lists of the progress record.
    void (*removeRosterSlot)(GAME_PROGRESS& progress, u32 slot) = nullptr;
    // Takes the entry's equipment into the stock and reconciles the other entries.
    void (*takeEquipmentIntoStock)(ARMY& army, ARMY_UNIT_SLOT& entry) = nullptr;
    // Applies the levels the entry's points reach and reports what changed.
    void (*processLevelUp)(ARMY_UNIT_SLOT& entry, void* report, void* work) = nullptr;
    // The graphics variant byte of the game flag work.
    u8 (*graphicsVariant)() = nullptr;
    // Unit graphics of the picture cache and the unit-graphic table.
    void (*resetGraphicRefs)() = nullptr;
    void (*readResourcePack)(ARMY& army) = nullptr;
    void (*readResource)(ARMY& army, ARMY_UNIT_SLOT& entry) = nullptr;
    void (*releasePicture)(u16 graphicId) = nullptr;
    void (*releaseUnitGraphic)(u16 unitGraphic) = nullptr;
};
void SetArmyServices(const ArmyServices& services);
const ArmyServices& GetArmyServices();
// The names of the services that are installed (or absent), comma-separated.
std::string ArmyServiceNames(bool installed);
// The start-up's one installation point: the services that are built so far, logged under
// -v with those still absent.
void InstallArmyServices();

// One more of an id in the stock: counts of items and spells (up to 999), the owned bit of
// instances and second-block items; other ids change nothing.
ArmyStock& AddStockItem(ArmyStock& stock, u32 id);
// The entry's equipment, set skills and backed carried items go into the stock, the equipped
// tally is rebuilt over the equipment and carried items of every used entry, and the entry's
// carried items are checked against the stock.
void TakeEquipmentIntoStock(ARMY& army, ARMY_UNIT_SLOT& entry);
// The entry's custom-weapon bases become records of the army's second block, worn in their
// slots (what the custom-item data names; nothing before it is installed).
void TakeCustomWeapons(ARMY& army, ARMY_UNIT_SLOT& entry);

constexpr u32 AddMemberTakeEquipment = 1;
// Adds a unit in the first free slot; null when all 105 are in use.
ARMY_UNIT_SLOT* AddMember(ARMY& army, const UNIT_PARAM& param, const STORED_NAME* name, u32 options,
                          void* levelUpWork = nullptr);
ARMY_UNIT_SLOT* FindMember(ARMY& army, u16 unitId);
// Clears slot's entry and its per-slot bytes and takes it out of the progress record's lists;
// false for a negative slot.
bool ClearUnitSlot(ARMY& army, int slot);
// ClearUnitSlot on the roster slot the record names; false for a negative index.
bool ReleaseRosterSlot(ARMY& army, const UNIT_PARAM& param);
// Adds points up to the need of level min(limit, level cap 1) (nothing below level 2) and runs
// the level-up; answers the points that did not fit.
u32 AddUnitPoints(ARMY_UNIT_SLOT& entry, void* report, u32 points, u32 levelLimit, void* work);
// The points level `level` needs (level point row level - 2), 0 below level 2.
u32 LevelPoints(i32 level);
// Clears the battle state of a roster record after it joined or a battle ended.
void ClearMemberBattleState(UNIT_PARAM& param);
void RefreshMemberResources(ARMY& army);
// Makes a member's picture and unit graphic resident (through the army's services).
void ReadMemberResource(ARMY& army, ARMY_UNIT_SLOT& entry);
// Drops one reference of the record's unit graphic and of its graphic id.
void ReleaseUnitGraphics(const UNIT_PARAM& param);
// The unit graphic ReleaseUnitGraphics releases.
u16 GetRecordUnitGraphic(const UNIT_PARAM& param);
// Clears a slot's byte in the two per-slot arrays; slots above 104 are ignored.
void ClearSlotBytes(ARMY& army, u32 slot);

} // namespace Kivo::Application
