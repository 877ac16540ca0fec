#include "kivo/application/unit/ItemUseCheck.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {
constexpr u32 SortieEntryCount = 12;
}

const UNIT_PARAM* FindPartnerRecord(const SortieSlot* entries, int index) {
    if (entries == nullptr || index < 0 || static_cast<u32>(index) >= ArmyRosterSlots) return nullptr;
    for (u32 i = 0; i < SortieEntryCount; ++i)
        if (entries[i].inUse != 0 && entries[i].rosterIndex == index) return &g_army.roster[index].param;
    return nullptr;
}

u32 CheckUnitCanUseItem(const UNIT_PARAM& param, u16 id, const SortieSlot* sortie) {
    const u32 own = GetUnitParamAbilityValue(param, id);
    if (param.rosterIndex < 0 || (own & 0xFFFF) != 0) return own;
    const UNIT_PARAM* partner =
        FindPartnerRecord(sortie != nullptr ? sortie : g_battleSetupRecord.sortie, param.rosterIndex);
    if (partner == nullptr) return own;
    return CheckUnitCanUseAbility(param.EquipSetId(), id, {partner->classId, partner->growthLevel, partner->unitId},
                                  param.rosterIndex, param.linkClass, param.linkLevel);
}

} // namespace Kivo::Application
