#pragma once
// The records that travel between an action's forecast, its effect passes and the code that
// applies the results: the effect slot of the game data, the evaluation parameters, the per-unit
// outcome, the effect entries and knock-backs of one result, and the forecast's inputs.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;
struct ForecastUnitStates;

// One effect slot of an action (26 bytes of the action row from byte 42, three in a row).
struct ActionEffectSlot {
    u8 kind = 0;
    u8 byte1 = 0;
    u16 param = 0;
    u8 condition = 0;
    u8 hitFormula = 0;
    u8 chance = 0;
    u8 hitKind = 0;
    u8 valueFormula = 0;
    u8 weightRow = 0;
    u16 power[4] = {};
    u8 paramA = 0; // byte 18
    u8 paramB = 0; // byte 19
    u8 byte20 = 0;
    u8 self = 0;
    u8 delay = 0;
    u8 minimumA = 0; // byte 23
    u8 minimumB = 0; // byte 24
    u8 byte25 = 0;
};
constexpr u32 ActionEffectSlotSize = 26;
constexpr u32 ActionEffectSlotStart = 42;
// Slot `index` (0-2) of an action row.
ActionEffectSlot ReadActionEffectSlot(const DataRow& actionRow, u32 index);

struct EffectMarks {
    u16 ids[4] = {};
    i32 count = 0;
};

struct EffectParams {
    const i8* elementTable = nullptr; // by element - 1
    i32 battleWord = 0;
    i32 hitBonusIndex = 0; // the weather level
    ACTION_REF action{};
    u16 sourceItem = 0;
    u8 spare[2] = {};
    i32 power = 0;
    i32 damageElement = 0; // 0-9, 0 none
    i32 elementMultiplier = 0;
    u8 term8 = 0;
    i32 term32 = 0;
    u8 element = 0; // item category, or the element of the action's element rule
    i32 percent = 100;
    u16 statusId = 0;
    u16 knockbackBase = 0;
    u8 markedBonus = 0;
    u8 noNegate = 0;
    u8 preview = 0;
    u8 spare2 = 0;
    i32 frontalHit = 0;
    u8 condition = 26;
    u8 alwaysHit = 0;
    u8 spare3[2] = {};
    EffectMarks actorMarks;
    EffectMarks targetMarks;
    u8 contextFlag = 0;
};

// What one effect entry does to one unit.
struct UnitOutcome {
    i16 unitIndex = 0;
    i32 display = 0;
    u8 noteFlag = 0;
    u8 effectKind = 0;
    u8 facing = 0;
    i32 amount = 0;
    i32 extra = 0;
    i16 cellX = 0;
    i16 cellY = 0;
    i16 destinationX = 0;
    i16 destinationY = 0;
    i16 knockbackValue = 0;
    u16 extraPoints = 0;
    i16 bonusTP = 0;
    i16 resistedAmount = 0;
    u8 traitUsed = 0;
    u8 bonusPoints = 0;
    u8 reserved[10] = {};
    i16 coverShare = 0;
    i16 coverUnit = 0;
    u8 flags = 0;
};
namespace OutcomeFlag {
constexpr u8 knockedBack = 0x01;
constexpr u8 covered = 0x02;
constexpr u8 removeCategory5Traits = 0x04;
constexpr u8 clearGroupA = 0x10;
constexpr u8 clearGroupB = 0x20;
constexpr u8 statusPopup = 0x40;
} // namespace OutcomeFlag

struct ActionEffectEntry {
    u8 used = 0;
    u8 hit = 0;
    i16 hitChance = 0;
    i16 order = 0;
    i32 rolledValue = 0;
    i32 appliedValue = 0;
    u8 entryFlags = 0;
    u8 objectVariant = 0;
    UnitOutcome actorOutcome;
    UnitOutcome targetOutcome;
};

struct KnockbackResult {
    i16 entryIndex = 0;
    i32 display = 0;
    i32 value = 0;
    u16 x = 0;
    u16 y = 0;
};

constexpr int ActionEntryLimit = 4;
constexpr i32 NoCard = 17;

// One action against one target. A value-initialised record is the cleared one.
struct ActionResult {
    i16 actorIndex = 0;
    i16 targetIndex = 0;
    u32 facing = 0;
    u8 hitPending = 0;
    i16 targetX = 0;
    i16 targetY = 0;
    u8 counterChance = 0;
    u8 persuadeChance = 255;
    u8 objectPower = 0;
    u8 objectHitChance = 0;
    i32 objectCardKind = NoCard;
    i32 cellCardKind = NoCard;
    u8 reflectorSlot = 255;
    u8 flags = 0;
    i8 entryCount = 0;
    ActionEffectEntry entries[ActionEntryLimit];
    i32 optionValue = 0;
    u8 resultFlags = 0;
    i32 grantedCard = NoCard;
    u8 slotHit[4] = {};
    i32 chanceSource[4] = {}; // the forecast sets 0, 1, 2, 3
    u16 rowValues[4] = {};
    KnockbackResult knockbacks[4];
    i8 knockbackCount = 0;
    i32 responseKind = 0;
    i32 followKind = 0;
    // Working fields of the effect passes.
    u32 hitUseMask[2] = {};    // actor, target
    u32 effectUseMask[2] = {}; // actor, target
    u8 pickedAlly = 0;
    u8 trailerFlags = 0;
    u8 workFlags = 0;        // bit 0: a pass ran
    i32 pointTotals[2] = {}; // action points by constants 8 and 9
    u8 lostSign = 0;         // the sign a defeated side-1 unit gives up (bits 0-2)
    u8 wonSign = 0;          // the sign a defeater of the same sign wins
    u32 relationIds[2] = {}; // rows of the battle's relation bytes the result raises (0: none)
};
namespace ResultFlag {
constexpr u8 objectHit = 0x01;
constexpr u8 cellEffect = 0x02;
constexpr u8 cellFree = 0x04;
constexpr u8 critical = 0x08;
} // namespace ResultFlag

struct ForecastOptions {
    i32 value = 0;
    u8 flag = 0;
    u8 one = 1;
    u8 passFlag = 0;
    u8 spare = 0;
};
extern const ForecastOptions DefaultForecastOptions;

struct ForecastContext {
    Battle* battle = nullptr;
    u32* random = nullptr;                // null for a preview: no draws, every chance succeeds
    ForecastUnitStates* states = nullptr; // null: the live units
    const void* board = nullptr;
    u8 flagA = 0;
    u8 flagB = 0;
};

struct ActionActorRef {
    UNIT* unit = nullptr;
    u32 cell = 0; // packed: x low, y high
    u32 facing = 0;
};

struct ForecastTarget {
    OBJECT* object = nullptr;
    i16 x = 0;
    i16 y = 0;
};

struct ActionUse {
    const ACTION_REF* action = nullptr;
    u32 targetCell = 0; // packed
    i32 aux = 0;
    i32 percent = 100;
    u8 stepFlag = 1;
    u8 mainTarget = 1;
    u16 hpCost = 0;
    u16 mpCost = 0;
};

// Everything zero, then the "none" values: persuasion and reflector 255, cards 17.
void InitActionResult(ActionResult& result);

} // namespace Kivo::Application
