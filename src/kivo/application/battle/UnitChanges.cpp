#include "kivo/application/battle/UnitChanges.h"

#include <algorithm>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/SpoilsRecord.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr u8 SecondBlockFlag = 0x40;
constexpr u16 SecondBlockBase = 1000;
} // namespace

bool IsProtectedUnit(const UNIT_PARAM& param, i32 stageId) {
    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
    if (!stage.valid()) return false;
    const u16 id = static_cast<u16>(param.unitId + ((param.flags & SecondBlockFlag) != 0 ? SecondBlockBase : 0));
    for (u32 i = 0; i < StageProtection::count; ++i) {
        const u16 listed = stage.U16(StageProtection::list + 2 * i);
        if (listed == 0) break;
        if (listed == id) return true;
    }
    return param.side != 2 && stage.U8(StageProtection::byUnitRow) != 0 &&
           g_battleDataManager.UnitRow(GetUnitId(param)).U16(StageProtection::unitWord) != 0;
}

u32 StockUnitItems(Battle& battle, u32 side, const UNIT_PARAM& param) {
    // Only the live battle books what the player's side gains.
    if (side != 1 || battle.index != 0) return 0;
    u32 stocked = 0;
    u32& total = battle.sides[1].money;
    auto stock = [&](u16 id) {
        if (id == 0) return;
        if (StockAddCapped(g_spoilsRecord.stock, id) != 0) ++stocked;
        total = static_cast<u32>(std::min<u64>(static_cast<u64>(total) + GetItemMoneyValue(id), BattleMoneyCap));
    };
    for (u16 id : param.equipment.itemIds)
        stock(id);
    for (u16 id : param.setSpells)
        stock(id);
    nn::diag::LogVerbose(1, "kivo: side %u stocks %u items of unit %u (running total %u)", side, stocked,
                         GetUnitId(param), total);
    return stocked;
}

u16 GetCharacterGraphic(const UNIT& unit, u16 id, u8 variant) {
    return CalcGraphicIdByClass(static_cast<u16>(id % SecondBlockBase), unit.param.classId, variant,
                                static_cast<u8>(unit.param.variantFlags & 0x1F), unit.param.side);
}

void ChangeUnitCharacter(UNIT& unit, u16 id, u8 variant) {
    UNIT_PARAM& p = unit.param;
    p.unitId = static_cast<u16>(id % SecondBlockBase);
    p.flags = static_cast<u8>(id >= SecondBlockBase ? p.flags | SecondBlockFlag : p.flags & ~SecondBlockFlag);
    p.graphicsVariant = variant;
    CalcUnitGraphicId(p);
    RecalcUnitParam(p);
    if (p.pool0 > p.derived[0]) p.pool0 = p.derived[0];
    if (p.pool1 > p.derived[1]) p.pool1 = p.derived[1];
    RefreshUnitLooks(unit);
    nn::diag::LogVerbose(1, "kivo: unit %u becomes character %u (variant %u, graphic %u)", unit.slot, id, variant,
                         p.graphicId);
}

bool RecruitUnit(const UNIT& actor, UNIT& unit) {
    SetUnitSide(unit.param, actor.param.side, static_cast<u8>(actor.param.variantFlags & 0x1F));
    unit.unitKind = unit.param.side;
    RefreshUnitLooks(unit);
    if (unit.param.side != 1 || unit.param.rosterIndex >= 0) return true;
    ARMY_UNIT_SLOT* member = AddMember(g_army, unit.param, nullptr, 0);
    if (member == nullptr) return false;
    unit.param.rosterIndex = member->param.rosterIndex;
    nn::diag::LogVerbose(1, "kivo: unit %u is recruited into roster slot %d", unit.slot, member->param.rosterIndex);
    return true;
}

} // namespace Kivo::Application
