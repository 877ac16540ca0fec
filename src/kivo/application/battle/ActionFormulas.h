#pragma once
// The formulas behind an action's numbers: the value formulas of an effect slot, healing, hit
// chance, the guard test, the miss handler, the weighted sums of the damage and magic-loss
// formulas and the element term. All integer arithmetic truncates toward zero; without a
// random state (a preview) every random term is 0.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class UNIT;

// Element affinity of a unit's element to an action's, and the element advantage of one
// element over another (the same table as the element relation).
u8 GetElementAffinity(u32 unitElement, u32 actionElement);
u8 GetElementAdvantage(u32 first, u32 second);
// 0 front, 1 and 3 the sides, 2 behind: where cell b lies seen from cell a facing f.
i32 GetRelativeDirection(i32 ax, i32 ay, i32 bx, i32 by, u32 f);
// The unit's terrain pair at a cell: (t1, t2), each at least 0.
void GetTerrainPair(const UNIT& unit, u32 cell, i32& t1, i32& t2);

// The unit's element (byte 75 of its parameter record).
u32 GetUnitElement(const UNIT& unit);

// A row of one of the weight tables, read by column (16-bit signed values).
struct WeightRow {
    DataRow row;
    i32 operator[](u32 column) const { return row.I16(2 * column); }
};
namespace WeightTable {
constexpr u32 hit = 33;
constexpr u32 damage = 34;
constexpr u32 heal = 35;
constexpr u32 mpLoss = 36;
} // namespace WeightTable
WeightRow GetWeightRow(u32 table, u32 row);

i32 CalcEffectValue(const ActionResult& result, const UNIT* actor, const UNIT* target, const ActionEffectSlot& slot,
                    const EffectParams& params, u32* random);

i32 CalcHealValue(const UNIT* actor, const UNIT* target, u32 row, const EffectParams& params, u32* random);
i32 SumHealPower(const UNIT& unit, const WeightRow& w);
i32 SumHealBonus(const UNIT& unit, const WeightRow& w, u16 itemId, i64 elementWord, const EffectParams& params);
i32 SumHealStatusBonus(const UNIT& unit, const WeightRow& w);

i32 CalcHitChance(const UNIT* actor, u32 actorCell, const UNIT* target, u32 row, const EffectParams& params,
                  u32* random);
i32 SumHitPower(const UNIT& unit, u32 cell, u32 row, u16 firstItem);
i32 SumHitBonus(const UNIT& unit, u32 row, u32 element, u16 status, i32 index);

bool CheckEffectNegated(const ACTION_REF& action, const UNIT* actor, const UNIT& target, u32* random);
// The miss handler: marks the entry that ends an evaluation.
void MarkEndingEntry(ActionResult& result, ActionEffectEntry& entry, u32 valueFormula, u32 kind);

// The damage and magic-loss sums.
i32 SumKind1Base(const UNIT& unit, const WeightRow& w, u16 itemId, i32 bonusValue, i32 levelLimit);
i32 SumKind1Stats(const UNIT& unit, const WeightRow& w, const WeightRow& ids, u16 itemId, i32 elementIndex);
i32 SumKind1Bonus(const UNIT& unit, const UNIT* other, const WeightRow& w, const WeightRow& ids, u16 itemId,
                  i64 elementWord, i32 bonusIndex);
i32 CalcElementResistance(u32 element, i32 amount, const UNIT* unit, const WeightRow& w);
i32 SumKind4Power(const UNIT& unit, const WeightRow& w);
i32 SumKind4Bonus(const UNIT& unit, const WeightRow& w, i64 elementPair, i64 elementWord, const EffectParams& params);

// The hit-point damage of effect kind 1 and the magic-point loss of kind 4.
i32 CalcHpDamageValue(const UNIT* actor, const UNIT* target, u32 row, const EffectParams& params, u32* random);
i32 CalcMpLossValue(const UNIT* actor, const UNIT* target, u32 row, const EffectParams& params, u32* random);

} // namespace Kivo::Application
