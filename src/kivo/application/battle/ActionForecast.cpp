#include "kivo/application/battle/ActionForecast.h"

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {
constexpr u8 CostHp = 1;
constexpr u8 CostMp = 2;
constexpr u8 FreeMagicTrait = 10;
} // namespace

const ForecastOptions DefaultForecastOptions{};

ActionEffectSlot ReadActionEffectSlot(const DataRow& row, u32 index) {
    const u32 at = ActionEffectSlotStart + ActionEffectSlotSize * index;
    ActionEffectSlot s;
    s.kind = row.U8(at + 0);
    s.byte1 = row.U8(at + 1);
    s.param = row.U16(at + 2);
    s.condition = row.U8(at + 4);
    s.hitFormula = row.U8(at + 5);
    s.chance = row.U8(at + 6);
    s.hitKind = row.U8(at + 7);
    s.valueFormula = row.U8(at + 8);
    s.weightRow = row.U8(at + 9);
    for (u32 i = 0; i < 4; ++i)
        s.power[i] = row.U16(at + 10 + 2 * i);
    s.paramA = row.U8(at + 18);
    s.paramB = row.U8(at + 19);
    s.byte20 = row.U8(at + 20);
    s.self = row.U8(at + 21);
    s.delay = row.U8(at + 22);
    s.minimumA = row.U8(at + 23);
    s.minimumB = row.U8(at + 24);
    s.byte25 = row.U8(at + 25);
    return s;
}

void InitActionResult(ActionResult& result) {
    result = ActionResult{};
}

ACTION_REF ConvertItemUseRef(const ACTION_REF& ref) {
    if (!IsProxyActionRef(ref)) return ref;
    ACTION_REF out{};
    out.kind = 5;
    out.spare = 0;
    out.id = ref.parameter;
    out.parameter = 0;
    out.derived = static_cast<u16>(GetItemTypeId(ref.parameter) & 0xFFFF);
    return out;
}

u32 CalcActionCost(const UNIT* unit, const ACTION_REF& action) {
    if (unit == nullptr) return 0;
    if (action.kind != 3 && action.kind != 4) return 0;
    const DataRow row = GetActionRow(action);
    const u16 hpCost = row.U8(7) == CostHp ? row.U16(8) : 0;
    i16 mpCost = 0;
    if (!HasTraitAndAllowed(unit->param.traits, FreeMagicTrait, action) && row.U8(7) == CostMp)
        mpCost = static_cast<i16>(row.U16(8));
    if (mpCost != 0 && !IsUnitSimulated(*unit)) {
        for (u16 k = 0; k < 4; ++k) {
            if (GetUnitAbilityLevel(unit->param, static_cast<u16>(161 + k)) == 0) continue;
            const i32 cut = mpCost * g_battleDataManager.Constant(124 + k) / 100;
            mpCost = static_cast<i16>(mpCost - cut);
        }
    }
    return (static_cast<u32>(static_cast<u16>(mpCost)) << 16) | hpCost;
}

bool CanAffordAction(const UNIT& unit, const ACTION_REF& action) {
    const u32 cost = CalcActionCost(&unit, action);
    return unit.param.pool0 >= (cost & 0xFFFF) && unit.param.pool1 >= (cost >> 16);
}

} // namespace Kivo::Application
