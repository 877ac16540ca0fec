#include "kivo/application/battle/ActionCommit.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/PerformWork.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void SetElementShift(i8 shift[8], u32 element, i32 v) {
    static constexpr u8 Partner[9] = {0, 2, 3, 4, 5, 6, 1, 8, 7};
    if (element == 0 || element > 8) return;
    shift[element - 1] = static_cast<i8>(std::clamp(v, -100, 100));
    shift[Partner[element] - 1] = static_cast<i8>(std::clamp(-(v / 2), -100, 100));
}

void TurnToward(UNIT& unit, PackedCell cell) {
    const i32 dx = cell.SignedX() - unit.cell.SignedX();
    const i32 dy = cell.SignedY() - unit.cell.SignedY();
    if (dx == 0 && dy == 0) return;
    u8 facing;
    if (std::abs(dy) < std::abs(dx))
        facing = dx > 0 ? 0 : 2;
    else
        facing = dy < 1 ? 3 : 1;
    unit.SetDirection(facing);
}

bool HasKnockedBackTarget(const ActionResult* results, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const ActionResult& r = results[i];
        if (r.targetIndex < 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& o = r.entries[k].targetOutcome;
            if ((o.flags & OutcomeFlag::knockedBack) && (o.display == 2 || o.display == 3)) return true;
        }
    }
    return false;
}

u16 GetActionTypeHpCost(const ACTION_REF& action) {
    if (action.kind != 3 && action.kind != 4) return 0;
    const DataRow row = GetActionRow(action);
    return row.U8(7) == 1 ? row.U16(8) : 0;
}

void BuildResultMasks(const ActionEvaluation& e, const Battle& battle, u32 out[8]) {
    for (u32 i = 0; i < 8; ++i)
        out[i] = 0;
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.targetIndex < 0) continue;
        const u32 bit = 1u << (static_cast<u32>(r.targetIndex) & 31);
        if (static_cast<u32>(r.targetIndex) < battle.objects.count) {
            const OBJECT* o = battle.objects.entries[r.targetIndex];
            if (o != nullptr && o->IsUnit() && o->inUse != 0) out[0] |= 1u << (static_cast<const UNIT*>(o)->slot & 31);
        }
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& t = r.entries[k].targetOutcome;
            if (t.flags & OutcomeFlag::knockedBack) out[1] |= bit;
            if (t.noteFlag != 0) out[2] |= bit;
            if (t.display == 9) out[3] |= bit;
            if (t.display == 7 || t.display == 8) out[4] |= bit;
            if (t.display == 10 || t.display == 11) out[5] |= bit;
            if (t.display == 12) out[6] |= bit;
        }
        if ((r.flags & ResultFlag::critical) && r.entryCount > 0) out[7] |= bit;
    }
}

bool EvaluationDiffers(const ActionEvaluation& e, const ForecastUnitStates& recorded) {
    auto plainKind = [](u8 k) {
        return k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 18 || k == 19 || k == 20 || k == 41 || k == 73;
    };
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const ActionEffectEntry& entry = r.entries[k];
            if (!plainKind(entry.actorOutcome.effectKind) || !plainKind(entry.targetOutcome.effectKind)) return true;
            if (entry.targetOutcome.display != 0 || (entry.entryFlags & 0x17) != 0) return true;
        }
    }
    for (i32 s = 0; s < ForecastUnitCount; ++s) {
        const ForecastUnitState& a = e.unitStates.units[s];
        const ForecastUnitState& b = recorded.units[s];
        if (a.hp != b.hp || a.mp != b.mp || a.percentParam != b.percentParam) return true;
        for (u32 j = 0; j < 11; ++j)
            if (a.statuses.bytes[j] != b.statuses.bytes[j]) return true;
        if ((a.statuses.bytes[11] != 0) != (b.statuses.bytes[11] != 0)) return true;
        for (u32 j = 0; j < 4; ++j)
            if (a.traits[j] != b.traits[j]) return true;
    }
    return false;
}

namespace {

constexpr u32 TraitTableEntry = 14;
constexpr u32 AbilityPointTableEntry = 13;
constexpr u32 CategoryTableEntry = 25;
constexpr u32 StatusTableEntry = 27;
constexpr i64 AbilityUseScore = 11;
constexpr i64 AbilityNoUseScore = 12;
constexpr i64 LevelCapConstant = 25;
constexpr i64 PointSlopeConstant = 305;
constexpr u32 ScoreCap = 9999;
constexpr u32 PointPopup = 29;
constexpr i64 RelationConstants = 175;
constexpr i32 PointSound = 2021;
constexpr i32 HitSound = 2133;
constexpr i64 CellCardConstant = 210;

UNIT* UnitOfObject(const Battle* battle, i32 index) {
    if (battle == nullptr || index < 0 || static_cast<u32>(index) >= battle->objects.count) return nullptr;
    OBJECT* o = battle->objects.entries[index];
    return o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
}

UNIT* ActorOf(const ActionEvaluation& e, Battle& battle) {
    return e.actorSlot < BattleUnitCount ? &battle.units[e.actorSlot] : nullptr;
}

u32 AddScore(u32 score, i32 add) {
    const u32 sum = score + static_cast<u32>(add);
    return sum > ScoreCap - 1 ? ScoreCap : sum;
}

// The point value of the kind-4 ability in slot `k`.
u16 SlotPointValue(const UNIT& unit, u32 k) {
    const u16 id = GetEquippedAbility(unit, k);
    if (id == 0) return 0;
    return g_battleDataManager.Entry(AbilityPointTableEntry).RowOrFirst(id).U16(98);
}

// The first of the action row's three effect slots whose kind is one of `kinds`; -1 for none.
i32 FindEffectSlot(const DataRow& row, std::initializer_list<u8> kinds) {
    for (i32 k = 0; k < 3; ++k) {
        const u8 kind = row.U8(42 + 26 * k);
        for (const u8 wanted : kinds)
            if (kind == wanted) return k;
    }
    return -1;
}

// Whether `unit` fails the condition `type` for the evaluation's actor at its cell and facing.
bool FailsCondition(const ActionEvaluation& e, const Battle& battle, const UNIT& unit, u8 type) {
    UNIT* actor = e.actorSlot < BattleUnitCount ? const_cast<UNIT*>(&battle.units[e.actorSlot]) : nullptr;
    const ActionActorRef a{actor, actor != nullptr ? actor->cell.Packed() : 0u, static_cast<u32>(e.facing)};
    return CheckActionTargetCondition(type, a, ActionTargetRef{&unit, nullptr}, &battle) != 0;
}

} // namespace

bool IsNotAbilityId(u16 id) {
    return id < 1000 || id > 1999;
}

u16 GetEquippedAbility(const UNIT& unit, u32 k) {
    return k < 4 ? unit.param.abilities.slots[k].id : 0;
}

u32 CountAreaExclusions(const ActionEvaluation& e, const Battle& battle, const TargetCellList& targets) {
    const DataRow row = GetActionRow(e.action);
    const i32 slot = FindEffectSlot(row, {48, 63, 72});
    if (slot < 0) return 0;
    const u8 condition = row.U8(42 + 26 * slot + 4);
    u32 n = 0;
    for (i32 i = 0; i < targets.count && i < static_cast<i32>(TargetCellCapacity); ++i) {
        const UNIT* unit = GetActiveUnitAtCell(battle.grid, targets.cells[i]);
        if (IsUnitActive(unit) && FailsCondition(e, battle, *unit, condition)) ++n;
    }
    return n;
}

u8 CheckTargetList(const ActionEvaluation& e, const TargetCellList& targets, const Battle& battle) {
    if (targets.count <= 1) return 0;
    if (e.action.kind == 2) return 1;
    const DataRow row = GetActionRow(e.action);
    for (i32 k = 0; k < 3; ++k) {
        if (row.U8(42 + 26 * k) != 1) continue;
        const u8 condition = row.U8(42 + 26 * k + 4);
        for (i32 i = 0; i < targets.count && i < static_cast<i32>(TargetCellCapacity); ++i) {
            const UNIT* unit = GetActiveUnitAtCell(battle.grid, targets.cells[i]);
            if (unit != nullptr && FailsCondition(e, battle, *unit, condition)) return 1;
        }
    }
    return 0;
}

void MarkCardDropCells(ActionResult* results, i32 count, const Battle& battle, u32* random, u8 cardFlag) {
    bool any = false;
    for (i32 i = 0; i < count; ++i)
        any = any || (results[i].flags & ResultFlag::cellEffect) != 0;
    if (!any) return;
    // Where the units will stand once this step's knock-backs have moved them.
    PackedCell standing[BattleUnitCount];
    bool placed[BattleUnitCount] = {};
    for (u32 u = 0; u < BattleUnitCount; ++u) {
        placed[u] = IsUnitActive(&battle.units[u]);
        standing[u] = battle.units[u].cell;
    }
    for (i32 i = 0; i < count; ++i)
        for (i32 k = 0; k < results[i].entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& o = results[i].entries[k].targetOutcome;
            if ((o.flags & OutcomeFlag::knockedBack) == 0) continue;
            const UNIT* moved = (o.unitIndex & 0x8000) ? nullptr : UnitOfObject(&battle, o.unitIndex);
            if (moved == nullptr || !IsUnitActive(moved) || moved->slot >= BattleUnitCount) continue;
            standing[moved->slot] = PackedCell{static_cast<u16>(o.destinationX), static_cast<u16>(o.destinationY)};
        }
    CellBitMap taken;
    MarkObjectCells(battle.grid, taken);
    for (u32 u = 0; u < BattleUnitCount; ++u)
        if (placed[u]) SetCellBit(taken, standing[u], true);
    for (i32 i = 0; i < count; ++i) {
        ActionResult& r = results[i];
        if ((r.flags & ResultFlag::cellEffect) == 0) continue;
        if (TestCellBit(taken, PackedCell{static_cast<u16>(r.targetX), static_cast<u16>(r.targetY)})) continue;
        r.flags = static_cast<u8>(r.flags | ResultFlag::cellFree);
        if (random != nullptr && (cardFlag & 1) != 0 &&
            static_cast<i32>(BattleRandom(random) % 100) < g_battleDataManager.Constant(CellCardConstant))
            r.cellCardKind = PickBuffCardKind(random);
    }
}

void RemoveTraitId(u8 traits[4], u8 values[4], u8 id) {
    for (u32 i = 0; i < 4; ++i)
        if (traits[i] == id) {
            traits[i] = 0;
            values[i] = 0;
        }
}

void CollectActionTraits(ActionEvaluation& e, const UNIT* actor) {
    e.traitCount = 0;
    if (actor == nullptr || IsUnitSimulated(*actor)) return;
    const DataTable table = g_battleDataManager.Entry(TraitTableEntry);
    const DataRow actionRow = GetActionRow(e.action);
    const u8 passes[4] = {1, 3, 7, 8};
    const u32 passCount = e.mainStep != 0 ? 4 : 2;
    for (u32 p = 0; p < passCount; ++p)
        for (u8 trait : actor->param.traits) {
            if (trait == 0 || table.RowOrFirst(trait).U8(41) != passes[p] || e.traitCount >= 16) continue;
            const bool takesPart = passes[p] == 3 ? e.action.kind == 2 || (e.action.kind == 3 && actionRow.U8(2) == 18)
                                                  : HasTraitAndAllowed(actor->param.traits, trait, e.action);
            if (takesPart) e.traitList[e.traitCount++] = trait;
        }
}

void SetActionElementShift(ActionEvaluation& e) {
    if (e.action.kind != 3) return;
    const DataRow row = GetActionRow(e.action);
    SetElementShift(e.elementShift, row.U8(122), static_cast<i8>(row.U8(123)));
}

void GainAbilityPoints(ActionEvaluation& e, UNIT& unit, u32 k, i32 amount, bool final) {
    if (k >= 4 || amount <= 0) return;
    UNIT_ABILITY_SLOT& slot = unit.param.abilities.slots[k];
    const i32 level = slot.id != 0 ? slot.a : 0;
    const i32 cap = g_battleDataManager.Constant(LevelCapConstant);
    if (level >= cap) return;
    f32 rate = 1.0f;
    if (e.action.derived != 0) {
        const u8 category = GetActionRow(e.action).U8(2);
        rate = static_cast<f32>(g_battleDataManager.Entry(CategoryTableEntry).RowOrFirst(category).U16(10)) / 100.0f;
    }
    const f32 slope = static_cast<f32>((cap - level) * g_battleDataManager.Constant(PointSlopeConstant)) / 100.0f;
    i32 n = static_cast<i32>(rate * ((slope + 1.0f) * static_cast<f32>(amount)));
    n = std::max(n, amount);
    const UNIT_ABILITY_SLOT before = slot;
    AddAbilityPoints(unit.param, k, n);
    const bool taken = slot.a != before.a || slot.c != before.c;
    const bool levelled = slot.a > before.a;
    if (!taken || unit.HasStatus(0)) return;
    if (final) {
        PostHudPopupMessage(&unit, PointPopup, levelled ? 1u : 0u, 1, 0, levelled ? slot.a : 0u);
        Kivo::Framework::PlaySe(PointSound, 0, true, 1.0f);
    }
    e.pointGainers |= 1u << (unit.slot % 32);
}

void GainAbilityPointsByMask(ActionEvaluation& e, UNIT& unit, u32 mask, bool final) {
    for (u32 bit = 0; bit < 4; ++bit)
        if (mask & (1u << bit)) GainAbilityPoints(e, unit, bit, SlotPointValue(unit, bit), final);
}

void ApplyResultRelations(const ActionResult& r, u8 table[RelationIdCount]) {
    for (u32 k = 0; k < 2; ++k) {
        const u32 id = r.relationIds[k];
        if (id == 0 || id >= RelationIdCount) continue;
        const i32 c = g_battleDataManager.Constant(RelationConstants + k);
        table[id] = static_cast<u8>(std::clamp<i32>(table[id] + c, 0, 100));
    }
}

void NoteFirstStrike(Battle& battle, const ACTION_REF& action, const UNIT* unit) {
    const u8 rule = battle.firstStrikeRule;
    if (unit == nullptr || rule < 2 || rule > 4 || action.kind != 3) return;
    const u8 category = GetActionRow(action).U8(2);
    if (category < 1 || category > 10) return;
    const u8 side = unit->param.side;
    if (side != 1 && side != 2) return;
    if (rule == 4) {
        if (battle.firstStrikeSide != 0) return;
        battle.firstStrikeSide = side;
    } else if ((rule == 3 && side == 2) || (rule == 2 && side == 1)) {
        battle.firstStrikeMarks = static_cast<u8>(battle.firstStrikeMarks | (side == 1 ? 1 : 2));
    } else {
        return;
    }
    nn::diag::LogVerbose(1, "kivo: first strike (rule %u): side %u acts", rule, side);
}

void RegisterStatusOutcomes(StatusOutcomeTable& table, const Battle& battle, ActionEffectEntry& entry) {
    for (UnitOutcome* o : {&entry.actorOutcome, &entry.targetOutcome}) {
        if (o->effectKind != 18 || o->amount < 0 || o->amount >= StatusCount) continue;
        const UNIT* unit = UnitOfObject(&battle, o->unitIndex);
        if (unit == nullptr || unit->inUse == 0) continue;
        table.entries[static_cast<u32>(o->amount) * BattleUnitCount + unit->slot] = o;
    }
}

void FlagStatusHandles(const StatusOutcomeTable& table) {
    for (UnitOutcome* o : table.entries)
        if (o != nullptr) o->flags = static_cast<u8>(o->flags | OutcomeFlag::statusPopup);
}

void CommitActionUse(ActionEvaluation& e, Battle& battle, bool final) {
    UNIT* u = ActorOf(e, battle);
    if (u != nullptr) {
        // An equipped item used up one of its charges.
        if (e.action.kind == 5 && IsNotAbilityId(e.action.id))
            UseEquipmentCharge(u->param.equipment, e.action.parameter);
        // Thrown items are counted out of the unit's stock by the item subsystem.
        const u16 hp = static_cast<u16>(e.cost);
        const u16 mp = static_cast<u16>(e.cost >> 16);
        if (hp != 0) ApplyDamage(*u, hp, nullptr);
        if (mp != 0) SpendMagicPoints(*u, mp, false);
        for (i8 i = 0; i < e.traitCount && i < 16; ++i)
            RemoveTraitId(u->param.traits, u->param.traitValues, e.traitList[i]);
    }
    // The element balance moves by the step's shift.
    for (u32 i = 0; i < 8; ++i)
        battle.elementBalance[i] =
            static_cast<i8>(std::clamp<i32>(battle.elementBalance[i] + e.elementShift[i], -100, 100));
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i)
        ApplyResultRelations(e.results[i], battle.relationBytes);
    NoteFirstStrike(battle, e.action, u);

    // Ability-use marks: who used which ability slot in this action.
    u16 masks[2][BattleUnitCount] = {};
    bool anyEffect = false;
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.actorIndex >= 0 && r.actorIndex < BattleUnitCount) {
            masks[0][r.actorIndex] |= static_cast<u16>(r.hitUseMask[0]);
            masks[1][r.actorIndex] |= static_cast<u16>(r.effectUseMask[0]);
        }
        if (r.targetIndex >= 0 && r.targetIndex < BattleUnitCount) {
            masks[0][r.targetIndex] |= static_cast<u16>(r.hitUseMask[1]);
            masks[1][r.targetIndex] |= static_cast<u16>(r.effectUseMask[1]);
        }
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k)
            anyEffect = anyEffect || r.entries[k].targetOutcome.effectKind != 0 || r.entries[k].entryFlags != 0 ||
                        r.entries[k].objectVariant != 0;
    }
    if (e.action.kind == 4)
        battle.rewardB =
            AddScore(battle.rewardB, g_battleDataManager.Constant(anyEffect ? AbilityUseScore : AbilityNoUseScore));
    for (u32 slot = 0; slot < BattleUnitCount; ++slot) {
        UNIT* o = UnitOfObject(&battle, static_cast<i32>(slot));
        if (o == nullptr || o->inUse == 0) continue;
        GainAbilityPointsByMask(e, *o, masks[0][slot], final);
        GainAbilityPointsByMask(e, *o, masks[1][slot], final);
    }
    if (u == nullptr) return;
    if (e.action.kind == 4) {
        const DataRow row = g_battleDataManager.Entry(AbilityPointTableEntry).RowOrFirst(e.action.id);
        if (row.U8(7) != 0) {
            for (u32 k = 0; k < 4; ++k)
                if (u->param.abilities.slots[k].id == e.action.id || (k == 0 && IsUnitSimulated(*u))) {
                    GainAbilityPoints(e, *u, k, row.U16(98), final);
                    break;
                }
        }
    }
    const u16 status = GetActionRow(e.action).U16(168);
    if (status != 0 && status < StatusCount)
        SetUnitStatus(u->param.status, status, g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(status).U8(3), u);
}

namespace {

// The map-object hit of a result; `shown` gives the hit its pop-up, bounce and log line.
void ApplyObjectHit(const ActionExecEnv& env, ActionResult& r, bool shown) {
    Battle* battle = (r.flags & ResultFlag::objectHit) != 0 ? env.battle : nullptr;
    MAP_OBJECT* object = nullptr;
    if (battle != nullptr && r.targetIndex >= 0 && static_cast<u32>(r.targetIndex) < battle->objects.count) {
        OBJECT* o = battle->objects.entries[r.targetIndex];
        if (o != nullptr && o->IsMapObject()) object = static_cast<MAP_OBJECT*>(o);
    }
    if (object != nullptr && object->inUse != 0 && r.objectHitChance != 0 && object->maxHitPoints != 0 &&
        object->fadeOut == 0) {
        const u32 power = static_cast<u32>(std::abs(static_cast<i32>(static_cast<i8>(r.objectPower))));
        if (object->Damage(power, shown)) DropItemUnderRule(*battle, object->cell, r.objectCardKind, nullptr);
        if (shown && env.log != nullptr)
            PushLogConditionLine(env.log, static_cast<u8>(r.actorIndex), static_cast<i16>(power),
                                 static_cast<u8>(r.optionValue));
    }
    r.flags = static_cast<u8>(r.flags & ~ResultFlag::objectHit);
    r.hitPending = 0;
}

void ApplyCellDrop(const ActionExecEnv& env, ActionResult& r) {
    constexpr u8 both = ResultFlag::cellEffect | ResultFlag::cellFree;
    if ((r.flags & both) == both && env.battle != nullptr)
        MarkCellAndDrop(*env.battle, PackedCell{static_cast<u16>(r.targetX), static_cast<u16>(r.targetY)},
                        r.cellCardKind);
    r.flags = static_cast<u8>(r.flags & ~ResultFlag::cellEffect);
}

} // namespace

void ApplyResultObjectPart(const ActionExecEnv& env, ActionResult& r, u32 mode) {
    if (mode == 1) ApplyCellDrop(env, r);
    if (mode == 0) ApplyObjectHit(env, r, true);
}

void ApplyResultObjectParts(ActionEvaluation& e, const ActionExecEnv& env) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        ApplyObjectHit(env, e.results[i], false);
        ApplyCellDrop(env, e.results[i]);
    }
}

void ApplyResultsInstantly(ActionEvaluation& e, const ActionExecEnv& env) {
    Battle* battle = env.battle;
    if (battle == nullptr) return;
    UNIT* performer = ActorOf(e, *battle);
    if (performer != nullptr) performer->SetDirection(static_cast<u8>(e.facing & 3));
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        ActionResult& r = e.results[i];
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            ActionEffectEntry& entry = r.entries[k];
            if (entry.used == 0) continue;
            ApplyEffectEntry(r, entry, env, false);
            entry.used = 0;
            UNIT* target = r.targetIndex >= 0 ? UnitOfObject(battle, r.targetIndex) : nullptr;
            if (target == nullptr || target->inUse == 0) continue;
            const UnitOutcome& o = entry.targetOutcome;
            switch (o.display) {
            case 2:
            case 3:
            case 4:
                target->SetGridPosition(PackedCell{static_cast<u16>(o.destinationX), static_cast<u16>(o.destinationY)});
                RebuildUnitGrid(battle->grid, *battle);
                if (o.display == 4) {
                    RemoveFromField(*target);
                    RebuildUnitGrid(battle->grid, *battle);
                }
                break;
            case 5:
                target->SetDirection(static_cast<u8>((o.facing + 2) % 4));
                break;
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
                if (performer != nullptr) TurnToward(*target, performer->cell);
                break;
            default:
                break;
            }
            if ((o.display == 3 || o.display == 6) && target->inUse != 0) ApplyDamage(*target, o.knockbackValue, nullptr);
        }
    }
}

namespace {

constexpr u8 HitMotion = 11;

// The picture a unit's stand-in borrows: fixed class rows for two winged heroes, else the unit's
// own sprite, its class's alternate picture or its class's picture.
u16 StandInGraphic(const UNIT& actor) {
    const DataTable classes = g_battleDataManager.classTable();
    const u16 character = GetUnitId(actor.param);
    const bool winged = actor.terrainKind == 7 || actor.terrainKind == 9;
    if (character == 1 && winged) return classes.RowOrFirst(51).U8(144);
    if (character == 3 && actor.param.classId != 54 && winged) return classes.RowOrFirst(55).U8(144);
    const DataRow c = classes.RowOrFirst(actor.param.classId);
    const DataRow u = g_battleDataManager.UnitRow(character);
    if (c.U8(89) != 1 && u.U16(58) != 0) return u.U16(58);
    return u.U8(3) != 0 ? c.U8(146) : c.U8(144);
}

MAP_OBJECT* PlaceStandIn(Battle& battle, PackedCell cell, const UNIT& actor, i32 value) {
    MAP_OBJECT* o = AddMapObject(battle.mapObjects, cell, MAP_OBJECT::KindSpecial, MAP_OBJECT::KindSpecial, value,
                                 actor.slot, battle.index == 0);
    if (o == nullptr) return nullptr;
    o->graphicId = StandInGraphic(actor);
    o->side = actor.param.side;
    RebuildUnitGrid(battle.grid, battle);
    nn::diag::LogVerbose(1, "kivo: unit %u leaves a stand-in at (%d, %d) (graphic %u)", actor.slot, cell.SignedX(),
                         cell.SignedY(), o->graphicId);
    return o;
}

} // namespace

void ApplyEffectEntry(ActionResult& r, ActionEffectEntry& entry, const ActionExecEnv& env, bool show) {
    Battle* battle = env.battle;
    UNIT* actor = (r.actorIndex & 0x8000) ? nullptr : UnitOfObject(battle, r.actorIndex);
    if (actor != nullptr && actor->inUse == 0) actor = nullptr;
    if (r.reflectorSlot < BattleUnitCount && battle != nullptr) {
        UNIT& reflector = battle->units[r.reflectorSlot];
        RemoveTraitId(reflector.param.traits, reflector.param.traitValues, 35);
    }
    // A struck actor recoils in its hit motion unless its motion is locked.
    if (actor != nullptr && show && entry.actorOutcome.display == 1 && (actor->motionFlags & 1) == 0)
        SetUnitAnimation(*actor, HitMotion);
    const PackedCell cell{static_cast<u16>(r.targetX), static_cast<u16>(r.targetY)};
    if (battle != nullptr) {
        // A reserve unit answers the actor's call.
        if ((entry.entryFlags & 0x01) && env.random != nullptr)
            SummonReinforcement(*battle, cell, actor != nullptr ? actor->param.side : 0, env.random);
        // A called ally joins the other side as a copy.
        if ((entry.entryFlags & 0x02) && env.random != nullptr)
            CopyUnitAsEnemy(*battle, env.random, cell, r.pickedAlly, nullptr);
        if (entry.entryFlags & 0x08) {
            OBJECT* struck = GetOccupantAtCell(battle->grid, cell);
            if (struck != nullptr && struck->IsMapObject() &&
                static_cast<MAP_OBJECT*>(struck)->kind == MAP_OBJECT::KindSpecial)
                struck->inUse = 0;
        }
        // The actor leaves a stand-in of itself on the cell.
        if ((entry.entryFlags & 0x04) && actor != nullptr) PlaceStandIn(*battle, cell, *actor, entry.appliedValue);
        if (entry.entryFlags & 0x10) OpenElementWindow(battle);
    }
    const OutcomeApplyContext context{battle, env.random, env.log, 0};
    UNIT* target = r.targetIndex != -1 ? UnitOfObject(battle, r.targetIndex) : nullptr;
    if (target != nullptr && show && target->inUse != 0) {
        const u8 actorSlot = actor != nullptr ? actor->slot : 255;
        if (entry.targetOutcome.noteFlag != 0)
            ShowEvadeReaction(context, actorSlot, *target, r.targetIndex, r.optionValue);
        if (entry.targetOutcome.display == 12)
            ShowGuardReaction(context, actorSlot, *target, r.targetIndex, r.optionValue);
    }
    OutcomePresentation presentation;
    presentation.bytes[0] = show ? 1 : 0;
    const OutcomeCommand command{r.optionValue, static_cast<u8>((r.flags & 0x08) ? 1 : 0)};
    if (r.targetIndex != -1) ApplyUnitOutcome(entry.targetOutcome, context, actor, &command, presentation);
    if (actor != nullptr) ApplyUnitOutcome(entry.actorOutcome, context, actor, &command, presentation);
    if (r.grantedCard != NoCard && actor != nullptr) AddGrantedCard(actor->param.ring, r.grantedCard);
    const i32 display = entry.targetOutcome.display;
    if ((r.resultFlags & 0x04) && show && display >= 1 && display <= 6) PlayOutcomeSound(HitSound);
}

void DiscardPendingPopups(UNIT* units) {
    for (u32 i = 0; i < BattleUnitCount; ++i)
        if (units[i].inUse != 0) units[i].notices.read = units[i].notices.write;
}

void FlushPendingPopups(UNIT* units) {
    for (u32 i = 0; i < BattleUnitCount; ++i) {
        if (units[i].inUse == 0) continue;
        UnitNoticeRing& ring = units[i].notices;
        while (ring.read % 4 != ring.write % 4) {
            const UnitNoticeRing::Entry& n = ring.entries[ring.read % 4];
            PostHudPopupMessage(&units[n.unit % BattleUnitCount], 1, n.value, 1);
            ring.read = static_cast<u8>((ring.read + 1) % 4);
        }
    }
}

} // namespace Kivo::Application
