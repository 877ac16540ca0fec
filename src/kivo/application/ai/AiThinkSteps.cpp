#include "kivo/application/ai/AiThinkSteps.h"

#include <cstring>

#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {
constexpr u16 DecoyAbility = 190;
constexpr u8 MarkedBit = 0x80; // of the unit's variant flags byte

bool IsFlaggedUnit(const UNIT& u) {
    return (u.param.flags & 0x20) != 0 || g_battleDataManager.UnitRow(GetUnitId(u.param)).U8(6) != 0;
}

// The four equipped ability ids.
void EquippedAbilityIds(const UNIT& u, u16 ids[4]) {
    for (u32 k = 0; k < 4; ++k)
        ids[k] = u.param.abilities.slots[k].id;
}
} // namespace

void CountSideUnit(AiSideTally& t, const UNIT& u) {
    if (!IsUnitActive(&u)) return;
    if (t.present != 0xFF) ++t.present;
    if (IsUnitAbleToAct(&u)) {
        ++t.perClass[u.param.classId];
        // The word's low half is the unit's kind.
        const u32 kind = GetUnitKindWord(u.param) & 0xFFFFu;
        if (kind < sizeof t.perKind) ++t.perKind[kind];
        if ((u.param.variantFlags & MarkedBit) != 0) ++t.marked;
    }
    if (IsFlaggedUnit(u) && t.countE != 0xFF) ++t.countE;
    u16 abilities[4];
    EquippedAbilityIds(u, abilities);
    if (AnyEquippedAbilityHasAction(abilities) && t.countF != 0xFF) ++t.countF;
    if (GetAbility80Level(u) > 0) t.hasAbility80 = 1;
    if (HasGuardWeapon(u)) t.flagB = 1;
    if (HasFlagBWeapon(u)) t.flagC = 1;
    if (AnyEquippedAbilityHasEffect(abilities, 1)) t.flagD = 1;
    t.sumHp = static_cast<u16>(t.sumHp + u.param.pool0);
    t.sumMaxHp = static_cast<u16>(t.sumMaxHp + u.param.derived[0]);
    if (u.aiBlock[7] < t.lowestAiByte7) t.lowestAiByte7 = u.aiBlock[7];
}

void FillSideTallies(AiThinkContext& c, const Battle& battle) {
    std::memset(c.sides, 0, sizeof c.sides);
    for (AiSideTally& t : c.sides)
        t.lowestAiByte7 = 0xFF;
    for (const UNIT& u : battle.units)
        if (u.param.side < 5) CountSideUnit(c.sides[u.param.side], u);
    // The force table lists the five forces in allegiance order.
    for (u32 k = 0; k < BattleForceCount; ++k)
        c.sides[k].forceByte = battle.forceSpawned[k];
}

i32 CalcThinkMode(const AiThinkContext& c, i8 m1, i8 m2, const Battle* battle) {
    const i32 present1 = c.sides[1].present, present2 = c.sides[2].present;
    if (!(present1 - c.sides[1].forceByte < m1 || present2 - c.sides[2].forceByte < m2)) return 0;
    if (!(m1 >= 2 * present1 || m2 >= 2 * present2)) return 1;
    return battle != nullptr && HoldsLastStand(c, *battle) ? 3 : 2;
}

const UNIT* EvaluateThinkObjective(AiThinkContext& c, Battle& battle) {
    if (battle.victoryKind > 1) return nullptr;
    const u16 id = battle.victoryUnits[battle.victoryKind == 1 ? 1 : 0];
    if (id == 0) return nullptr;
    for (const UNIT& u : battle.units)
        if (IsUnitActive(&u) && GetUnitId(u.param) == id) {
            ScoreThreats(c.objective, u, battle);
            return &u;
        }
    return nullptr;
}

bool HoldsLastStand(const AiThinkContext& c, const Battle& battle) {
    if (battle.victoryKind > 1) return false;
    const bool leader = battle.victoryKind == 1;
    const UNIT* last = nullptr;
    int count = 0;
    for (const UNIT& u : battle.units) {
        if (!IsUnitActive(&u) || u.param.side == 1) continue;
        if (leader && (u.param.variantFlags & MarkedBit) == 0) continue;
        last = &u;
        ++count;
    }
    if (count != 1 || last->param.pool0 >= c.objective.total) return false;
    if (!leader) return true;
    for (const UNIT& u : battle.units)
        if (&u != last && IsUnitActive(&u) && u.param.side == 2 && IsUnitAbleToAct(&u)) return false;
    return true;
}

bool ApplyFinalStandParams(AiThinkContext& c, const UNIT& thinker) {
    constexpr u32 FinalStandRow = 98;
    if (thinker.param.side != 2 || c.thinkMode != 3 || c.objective.done == 0 || c.objective.unitSlot != thinker.slot)
        return false;
    const DataRow row = g_battleDataManager.Entry(AiTable::params).RowOrFirst(FinalStandRow);
    row.CopyTo(c.params, AiParamBytes);
    return true;
}

u32 MarkDecoyTargets(const AiThinkContext& c, Battle& battle, const UNIT& thinker) {
    u32 decoys[2] = {};
    int available[2] = {};
    for (UNIT& u : battle.units) {
        if (!IsUnitActive(&u) || u.slot >= 32) continue;
        const int h = GetBattleUnitRelation(thinker, u) == 1 ? 1 : 0;
        const bool manySides = u.param.side < 5 && c.sides[u.param.side].present >= 2;
        // A decoy hidden from the think by its statuses is not seen as one.
        const bool decoy = manySides && !IsUnitSimulated(u) && GetUnitAbilityLevel(u.param, DecoyAbility) != 0;
        if (decoy)
            decoys[h] |= 1u << u.slot;
        else if (IsUnitAbleToMove(&u))
            ++available[h];
    }
    u32 set = 0;
    for (int h = 0; h < 2; ++h) {
        if (available[h] <= 0) continue;
        for (UNIT& u : battle.units)
            if (u.slot < 32 && (decoys[h] & (1u << u.slot)) != 0 && &u != &thinker) {
                u.aiIgnored = 1;
                set |= 1u << u.slot;
            }
    }
    return set;
}

void RefreshThinkSquads(AiThinkContext& c) {
    EnsureSquadEntries(c.squads[0]);
    UpdateSquads(c.squads);
}

} // namespace Kivo::Application
