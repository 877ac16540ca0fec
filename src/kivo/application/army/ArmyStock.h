#pragma once
// Stock accounting of the army: stock caps, selling what does not fit, custom items and
// custom records, sortie slots, the result listing and committing a battle's results.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

constexpr u16 StockCapUnique = 1;
constexpr u16 StockCapNormal = 999;
constexpr u32 PlacedCustom = 0x1010000;
constexpr u32 PlacedStock = 0x10000;
constexpr u32 PlacedFirst = 0x1000000;
constexpr u32 BattleExperienceCap = 99999;
constexpr u32 SortieSlotCount = 30;
constexpr u32 BattleCommitUnits = 30;
constexpr u32 CommitAbilityFlags = 732;
constexpr int CustomWeaponVariable = 3716;

// What the custom-item data of the game data gives; each may be absent until that data is read
// (no custom-weapon bases, custom records left as the bits say).
struct CustomItemData {
    bool (*isCustomWeaponBase)(ITEM_ID id) = nullptr;
    // Fills custom record `index` (3000 + index) from the base and the extra data and rebuilds its
    // item record.
    void (*fillCustomRecord)(ARMY& army, u32 index, ITEM_ID base, const void* data, i32 serial) = nullptr;
    // The id that stands for a custom record when all 1000 are taken.
    ITEM_ID (*recordFallbackId)() = nullptr;
};
void SetCustomItemData(const CustomItemData& data);
// Whether the custom-item data names `id` a custom-weapon base (false until it is installed).
bool IsCustomWeaponBase(ITEM_ID id);

// What `current` holds beyond `earlier`: counts of items 0-760 and spells 1000-1731 as 16-bit
// differences (a decrease wraps), and the owned bits `current` has that `earlier` lacks.
ArmyStock StockDifference(const ArmyStock& current, const ArmyStock& earlier);
// The 88 custom-item bits of `current` that `earlier` lacks.
void NewBitsOf(const u8* current, const u8* earlier, u8 out[StockInstanceBits / 8]);
// Logs every id the difference names (count entries that are not 0, set bits) with `what`.
void LogStockDifference(const ArmyStock& difference, const char* what);

// 1 for a unique ability (ability row byte 12) or item (item row byte 80), else 999.
u16 StockCap(ITEM_ID id);
// The next creation serial of custom items and records (starts at 0).
i32 TakeCustomSerial();
void ResetCustomSerial();

// The five variant bits of a custom item base row 610-626.
u32 CountVariantBits(const u8* bits, u32 bitBytes, u32 baseRow);

// Sortie slots of the progress record.
u32 CountSortieMembers(const GAME_PROGRESS& progress);
// Puts the roster slot into the first empty sortie slot unless one holds it already; false when
// nothing was added.
bool AddToSortieIfAbsent(GAME_PROGRESS& progress, int rosterSlot);

struct ResultUnitEntry {
    u8 tag;
    u8 rosterSlot;
    u8 more[2];
};
struct ResultUnitRecord {
    u8 tag;
    u8 rosterSlot;
    u8 byte340; // the roster slot's byte 340
    u8 reserved;
    i32 experience; // the roster slot's experience total
};
static_assert(sizeof(ResultUnitRecord) == 8);
// One record per entry; entries naming a slot past the roster are left out.
u32 ListResultUnits(const ARMY& army, ResultUnitRecord* out, const ResultUnitEntry* entries, u32 count);

// The 152-byte item record of a custom item definition in use (nothing for one not in use).
void BuildCustomItemRecord(const CUSTOM_ITEM_SLOT& definition, ITEM_RECORD& record);
// Every record, then the definitions and the data behind them copied behind the records.
void BuildCustomItemRecords(ItemRecords& records, const ARMY& army);

// A battle unit as the commit sees it.
struct BattleCommitUnit {
    u8 inUse = 0;
    u8 present = 0;
    u8 state = 0;  // 3: left the army
    u32 flags = 0; // 0x20: gains no experience total
    const UNIT_PARAM* param = nullptr;
    const void* battleUnit = nullptr; // handed to the write-back
};

// What a finished battle hands to the commit.
struct BattleCommitRecord {
    BattleCommitUnit units[BattleCommitUnits];
    const u16* obtainedIds = nullptr; // items obtained in the battle
    u32 obtainedCount = 0;
    const u8* abilityFlags = nullptr; // bit i: ability 1000 + i flagged by the battle (732 bits)
    u8 outcome = 0;
    u16 stageId = 0;
    u32 money = 0;
    u32 otherCount = 0;
    const void* statistics = nullptr;
};

// The steps of other subsystems that the commit runs; an absent one is left out.
struct BattleCommitServices {
    // Copies the battle's tallies into the army (a summary before and after is compared).
    void (*copyBattleTallies)(ARMY& army) = nullptr;
    // The base item of a custom item slot in use.
    ITEM_ID (*customSlotBase)(const ARMY& army, u32 slot) = nullptr;
    void (*writeBackBattleUnit)(const BattleCommitUnit& unit, ARMY& army) = nullptr;
    // Learns the mastered abilities of the slot's learning entries in state 1.
    void (*updateLearning)(ARMY_UNIT_SLOT& slot) = nullptr;
    // The class-dependent flags after a class change.
    void (*classChanged)(ARMY_UNIT_SLOT& slot) = nullptr;
    void (*setVariable)(int variable, int value) = nullptr;
    void (*writeBattleStatistics)(const void* statistics, GAME_PROGRESS& progress) = nullptr;
    // Takes off equipment that the unit's class no longer allows.
    void (*removeDisallowedEquipment)(ARMY_UNIT_SLOT& slot) = nullptr;
    void (*recalcUnitParam)(UNIT_PARAM& param) = nullptr;
    // Position, the per-battle status bits, the battle block and its four floats.
    void (*resetBattleState)(ARMY_UNIT_SLOT& slot) = nullptr;
};

// The game variable of battle outcome index `index` (outcome - 1).
int OutcomeVariable(int index);

// Commits a battle to the army in this order: tallies, obtained bits, custom item records,
// the battle units into the roster (experience totals capped), battle done and stage,
// the outcome variable, statistics and lifetime counters, then the roster's per-battle state.
void CommitBattleResults(ARMY& army, GAME_PROGRESS& progress, const BattleCommitRecord& battle, const i32 exp[30],
                         const BattleCommitServices& services);

} // namespace Kivo::Application
