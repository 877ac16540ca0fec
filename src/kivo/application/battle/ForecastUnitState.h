#pragma once
// The working copy of the units that a chain of forecasts writes into instead of the live
// units, and the small unit rules that the forecast, the effect application and the computer
// side share: the equipment percentage, traits and their turns, the element relation, the
// status a resist ability answers, and the item level curve of one item.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

struct ForecastUnitState {
    i16 hp = 0;
    i16 mp = 0;
    i32 fate = 0; // 0-8; 0 while hp is above 0
    UNIT_STATUS_RECORD statuses{};
    u8 traits[4] = {};
    u8 traitTurns[4] = {}; // 0: lasting
    i16 x = -1;
    i16 y = -1;
    u8 percentParam = 0; // stat 10
};

constexpr int ForecastUnitCount = 30;

struct ForecastUnitStates {
    i8 summonCount = 0;
    i8 summonLimit = 0;
    u8 spare[2] = {};
    i32 chainTurns = 0;
    u8 selfDone[3] = {};
    u8 spare2 = 0;
    ForecastUnitState units[ForecastUnitCount];
};

// Clears the block (its two spare bytes aside), takes the summon limit from byte 216 of the
// stage record (none: 0) plus one random bit with a random state (one draw), then fills the 30
// states from the units in slot order.
void BuildForecastUnitStates(ForecastUnitStates& block, const UNIT* units, u32* random, const u8* stageRecord);
// Everything but the two spare bytes of the head.
void ClearForecastUnitStates(ForecastUnitStates& block);
void ClearForecastUnitState(ForecastUnitState& state);
// Cleared, then copied from the unit when it is in use.
void FillForecastUnitState(ForecastUnitState& state, const UNIT& unit);
void SetForecastFate(ForecastUnitState& state, i32 kind);
void ClearForecastFate(ForecastUnitState& state);
// The six flag bytes of a fate kind (bytes 0-3 low, 4-5 high); flag 4 is "out of play".
u64 GetFateFlags(i32 kind);
bool IsFateOutOfPlay(i32 kind);
// The fate kind a unit's state stands for (0 while it is in play).
i32 GetUnitFate(const UNIT& unit);

// 0 under status 21; else stat 10 plus byte 37 of each equipped item, held to 0-100.
i32 CalcEquipPercentParam(const UNIT_PARAM& param);
// Some status in effect has byte 124 of its row set (it blocks knock-back).
bool HasAnchoringStatus(const UNIT_STATUS_RECORD& statuses);
// 0 when the battle's suppression applies to the unit (it is being simulated), else 1.
bool IsUnitUnsuppressed(const UNIT& unit);
bool HasSureHitTrait(const u8* traits, const ACTION_REF& action);
// 0 when the attacker holds trait 2, 5 or 44 for the action; 1 otherwise (also without one).
bool CanTargetNegate(const UNIT* attacker, const ACTION_REF& action);
// Rule constant 172-174 for the grade (flags bits 3-4) 1-3; 0 for grade 0.
i32 GetGradeChance(const UNIT_PARAM& param);
bool EquipmentKindTest(const UNIT& unit, int type);

// Traits: four ids with four turn counters.
void AddTrait(u8* traits, u8* turns, u8 id, i32 level);
void RemoveTraitById(u8* traits, u8* turns, u8 id);
void RemoveCategory5Traits(u8* traits, u8* turns);
void ConsumeTraitTurn(u8* traits, u8* turns, u8 id);

// The element relation of an attacker's element to a defender's: 0 neutral, 1 or 2. The same
// table serves the value formulas and the magic-loss formula.
u8 GetElementRelation(u32 attacker, u32 defender);
// The ability that resists a status (statuses 4-24; 0 for others).
u16 GetStatusResistAbility(u32 status);
void MakeBitMask8(u8& destination, u32 n);

// The level curve of one item at level n.
struct ItemCurve {
    i32 level = 0;
    f32 factor = 0.0f;
    f32 ratio = 0.0f;
    f32 f = 0.0f;
    i32 maxLevel = 0;
    i32 base = 0;
    f32 top = 0.0f;
    f32 at = 0.0f;
    i32 slope = 0;
    i32 offset = 0;
    f32 k = 0.0f;
    f32 value = 0.0f;
};
ItemCurve BuildItemCurveA(const DataRow& item, i32 n);
ItemCurve BuildItemCurveB(const DataRow& item, i32 n);
f32 ItemStepValue(i32 n, i32 s);
// Fills ratio, f, k and value; a zero top gives a ratio of 0.
f32 EvalItemCurve(ItemCurve& curve);

} // namespace Kivo::Application
