#include "kivo/application/ai/AiPlan.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kivo/application/ai/AiGoalMaps.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiTactics.h"
#include "kivo/application/ai/AiThinkSteps.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/TurnReplay.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellZones.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ActionTableEntry = 23;
constexpr u32 ClassTableEntry = 21;
constexpr u32 TerrainTableEntry = 31;
constexpr u16 DualWieldAbility = 192;
constexpr u32 ItemBarredByte = 6;      // unit row: the unit uses no carried item
constexpr u32 ItemUseActionColumn = 68; // item record: the item's own action (its use)
constexpr u32 ItemCountsUsesColumn = 70; // item record: its uses are counted
constexpr u32 ObjectClassByte = 31;     // map-object row: the class a kind-2 object keeps away (0 all)
constexpr u8 FieldObjectKind = 2;
constexpr u32 OrderIdByte = 92; // of the parameter row: the behaviour rule set of the unit's orders
constexpr u8 OrderMove = 1, OrderStay = 6;
constexpr u32 ItemCategoryByte = 2;
constexpr u8 OffHandCategory = 22;
// Terrain codes 86 and 87 (43 once halved) are no place to act from.
constexpr int ClosedTerrainHalf = 43;
// The parameter word that weighs the objective map; non-zero also asks for the map.
constexpr u32 ObjectiveWeightWord = 80;
constexpr u16 OncePerBattleIds[8] = {13, 31, 49, 67, 85, 103, 123, 164};

DataRow ActionRowOf(const ACTION_REF& ref) {
    return g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(ref.derived);
}

// The parameter row the unit thinks with: its AI type, the default row under status 5 or
// without a type.
u32 ParamRowOf(const UNIT& unit) {
    const u8 type = GetAiType(unit);
    return unit.HasStatus(5) || type == 0 ? AiDefaultParamRow : type;
}

void Append(AiActionEntry* out, u32& n, u8 kind, u16 id, i32 usability = 0) {
    if (n >= AiActionLimit) return;
    out[n].action = ACTION_REF{};
    out[n].action.Set(kind, id, 0);
    out[n].usability = usability;
    ++n;
}

void LiftUnit(Battle& battle, const UNIT& unit) {
    BattleGridCell* c = GetGridCell(battle.grid, unit.cell);
    if (c != nullptr && c->occupant == &unit) c->occupant = nullptr;
    if (c != nullptr && c->shown == &unit) c->shown = nullptr;
}

void PlaceUnit(Battle& battle, UNIT& unit, PackedCell cell) {
    BattleGridCell* c = GetGridCell(battle.grid, cell);
    if (c == nullptr) return;
    c->occupant = &unit;
    c->shown = &unit;
}

void ClearCell(Battle& battle, PackedCell cell) {
    BattleGridCell* c = GetGridCell(battle.grid, cell);
    if (c == nullptr) return;
    c->occupant = nullptr;
    c->shown = nullptr;
}

bool IsItemAction(const ACTION_REF& a) {
    return a.kind == 2;
}

} // namespace

bool IsDualWielding(const UNIT& unit) {
    if (IsUnitSimulated(unit) || GetUnitAbilityLevel(unit.param, DualWieldAbility) == 0) return false;
    const u16 main = GetEquipmentId(unit.param, 0);
    const u16 off = GetEquipmentId(unit.param, 1);
    return main != 0 && off != 0 && IsItemCategoryFlagA(main) && IsItemCategoryFlagA(off) &&
           GetItemRecord(off).U8(ItemCategoryByte) != OffHandCategory;
}

u32 BuildCandidateActions(const UNIT& unit, const Battle* battle, AiActionEntry out[AiActionLimit]) {
    u32 n = 0;
    const UNIT_PARAM& p = unit.param;
    if (IsDualWielding(unit)) {
        // One entry for both hands: its second byte asks for the paired attack.
        Append(out, n, 2, GetEquipmentId(p, 0));
        out[n - 1].action.spare = 1;
    } else {
        // Weapons: the off hand, then the main hand.
        for (int slot : {1, 0}) {
            const u16 id = GetEquipmentId(p, slot);
            if (id != 0) Append(out, n, 2, id);
        }
    }
    if (const u16 v = GetUnitClassValue50(p); v != 0) Append(out, n, 2, v);
    if (const u16 v = GetUnitClassValue50B(p);
        v != 0 && g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(p.classId).U8(116) != 0)
        Append(out, n, 2, v);
    // The items it carries that have a use of their own, unless its unit row keeps it from them.
    if (g_battleDataManager.UnitRow(GetUnitId(p)).U8(ItemBarredByte) == 0) {
        for (u32 slot = 0; slot < 7 && n < AiActionLimit; ++slot) {
            const u16 id = p.equipment.itemIds[slot];
            if (id == 0 || GetItemRecord(id).U16(ItemUseActionColumn) == 0) continue;
            // A counted item with no use left is not offered.
            if (GetItemRecord(id).U8(ItemCountsUsesColumn) != 0 && p.equipment.first[slot] == 0) continue;
            ACTION_REF ref = MakeItemUseRef(id);
            ref.parameter = static_cast<u16>(slot);
            if (CheckActionUsable(ref, unit, battle, false, true) != 0) continue;
            out[n].action = ref;
            out[n].usability = 0;
            ++n;
        }
    }
    const u16 excluded = static_cast<u16>(GetAbility779Value(unit));
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = p.abilities.slots[k].id;
        if (id == 0 || id == excluded) continue;
        ACTION_REF ref{};
        ref.Set(4, id, 0);
        if (CheckActionUsable(ref, unit, battle, false, true) == 0) Append(out, n, 4, id);
    }
    auto oncePerBattleBit = [](u16 id) -> i32 {
        for (i32 b = 0; b < 8; ++b)
            if (OncePerBattleIds[b] == id) return b;
        return -1;
    };
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = p.setSpells[k];
        if (id == 0 || oncePerBattleBit(id) >= 0) continue;
        ACTION_REF ref{};
        ref.Set(3, id, 0);
        if (CheckActionUsable(ref, unit, battle, false, true) == 0) Append(out, n, 3, id);
    }
    u32 once = 0;
    for (u32 k = 0; k < 4 && once < 4; ++k) {
        const u16 id = p.setSpells[k];
        const i32 bit = oncePerBattleBit(id);
        if (id == 0 || bit < 0 || (unit.aiBlock[6] >> bit) & 1) continue;
        ACTION_REF ref{};
        ref.Set(3, id, 0);
        const u32 code = CheckActionUsable(ref, unit, battle, false, true);
        if (code == 0 || code == 7) {
            Append(out, n, 3, id, static_cast<i32>(code));
            ++once;
        }
    }
    if (n < AiActionLimit) Append(out, n, 1, 0);
    return n;
}

void BuildActionTerms(const AiWeights& w, AiTerm t[7], const ACTION_REF& a, i32 remaining) {
    for (u32 i = 0; i < 7; ++i)
        t[i] = AiTerm{};
    t[2] = {remaining, 1, static_cast<i16>(w.wRemain)};
    if (a.kind == 5) t[6] = {GetItemAiClass(a.id), 1, static_cast<i16>(w.wValue)};
    if (a.kind == 3 || a.kind == 4 || a.kind == 5) {
        const u32 cost = w.unit != nullptr ? CalcActionCost(w.unit, a) : 0;
        t[1] = {static_cast<i32>((cost & 0xFFFF) + (cost >> 16)), 1, static_cast<i16>(w.wCost)};
        t[3] = {0, 1, static_cast<i16>(w.wTrait)};
    }
    if (IsItemAction(a)) t[0] = {GetItemAiClass(a.parameter != 0 ? a.parameter : a.id), 1, static_cast<i16>(w.wValue)};
}

AiScorePair SumTerms(const AiTerm t[7]) {
    AiScorePair p;
    for (u32 i = 0; i < 7; ++i) {
        if (t[i].multiplier == 0) continue;
        const i64 s = static_cast<i64>(t[i].value) * t[i].multiplier * t[i].weight;
        AddSignedScore(p, s);
    }
    return p;
}

void PrepareCandidateCells(AiPlanState& s, i32 reachMode) {
    AiCellList& list = s.context->candidates;
    Battle& battle = *s.battle;
    const UNIT& unit = *s.context->unit;
    RebuildUnitGrid(battle.grid, battle);
    ResetAiCellGrid(list);
    MarkThreatCells(battle.grid, list.threatBits, battle, unit);
    // Move costs by the step flood from the unit's cell.
    CellBitMap reach;
    const i32 movePoints = GetAiMovePoints(unit);
    ComputeAiReach(battle, unit, movePoints, reach);
    list.reachBits = reach;
    std::memset(s.context->reachWork, -1, sizeof s.context->reachWork);
    const u8* entry = GetUnitEntry(unit);
    const PackedCell post = entry != nullptr ? PackedCell{entry[10], entry[11]} : PackedCell{0, 0};
    for (u32 i = 0; i < AiMapCells; ++i) {
        const PackedCell c = CellIndexToPos(i);
        if (!TestCellBit(reach, c)) continue;
        list.cellValue[i] = static_cast<u16>(ManhattanDistance(c, unit.cell));
        s.context->reachWork[i] = static_cast<i8>(std::clamp(movePoints - list.cellValue[i], 0, 127));
        // The unit's own cell is listed once, last.
        if (c == unit.cell) continue;
        if (reachMode >= 0 && ManhattanDistance(c, post) > reachMode) continue;
        list.cells[list.count++] = c;
    }
    if (unit.cell.x < 32 && unit.cell.y < 32) {
        list.cellValue[unit.cell.y * 32u + unit.cell.x] = 0;
        s.context->reachWork[unit.cell.y * 32u + unit.cell.x] = static_cast<i8>(std::clamp(movePoints, 0, 127));
        list.cells[list.count++] = unit.cell;
    }
}

bool PaintObjectiveMap(AiThinkContext& c, const Battle& battle, const UNIT& unit) {
    const PackedCell goal = battle.objectiveCell;
    // A unit that weighs no objective, or a stage without one, keeps the map it had.
    if (AiParamWord(c.params, ObjectiveWeightWord) == 0 || ((goal.x | goal.y) & 0x8000) != 0) return false;
    PaintUnitGoalDistance(battle, unit, &goal, 1, c.byteMaps[AiMapObjective]);
    return true;
}

void PaintThinkMaps(AiPlanState& s) {
    Battle& battle = *s.battle;
    const UNIT& unit = *s.context->unit;
    PaintThinkGoalMaps(*s.context, battle, unit);
    PaintObjectiveMap(*s.context, battle, unit);
    // Threats and unit evaluation.
    PaintThreatMasks(s.context->threat, battle);
    for (const UNIT& v : battle.units)
        if (v.slot < 30) EvaluateUnitEntry(s.context->unitEval[v.slot], battle, v, s.context->threat, false);
    AiCellMapInput in;
    in.battle = &battle;
    in.unit = &unit;
    in.threats = &s.context->threat;
    in.goalCells = &s.context->goalWork.cells;
    in.aiType = GetAiType(unit);
    in.aiA = unit.aiBlock[8];
    in.aiB = unit.aiBlock[9];
    const DataRow row = g_battleDataManager.Entry(AiTable::params).RowOrFirst(ParamRowOf(unit));
    in.routeId = row.I16(94);
    PaintCellMaps(s.context->cellMaps, in);
    PaintGoalValueMap(*s.context, battle, unit);
}

namespace {

struct TargetAccumulator {
    AiScorePair cache[30];
    u32 cached = 0; // slot bits
};

bool AllHostilesDisabled(const AiPlanState& s) {
    for (const UNIT& v : s.battle->units)
        if (IsUnitActive(&v) && IsUnitAbleToAct(&v) && AreUnitsHostile(*s.context->unit, v) && !v.HasStatus(4) &&
            !v.HasStatus(5))
            return false;
    return true;
}

void InsertCandidate(AiResultSet& results, const AiCandidate& c) {
    OfferCandidate(results.blocks[4], c);
    if (AiCandidateBlock* b = FindCandidateBlock(results, c.action, c.usability)) OfferCandidate(*b, c);
}

void EvaluateAction(AiPlanState& s, AiResultSet& results, PackedCell cell, const AiScorePair& cellPair,
                    const AiWeights& w, const AiActionEntry& entry, i32 threshold, bool flag) {
    AiCandidate c;
    c.moveCell = cell;
    c.action = entry.action;
    c.usability = entry.usability;
    const u32 index = cell.y * 32u + cell.x;
    const i32 cost =
        s.context->candidates.cellValue[index] == 0xFFFF ? 0 : (s.context->candidates.cellValue[index] & 0xFF);
    AiTerm terms[7];
    BuildActionTerms(w, terms, entry.action, GetAiMovePoints(*s.context->unit) - cost);
    const AiScorePair actionPair = SumTerms(terms);
    c.cellPair = cellPair;
    c.actionPair = actionPair;
    if (entry.action.kind == 1) {
        c.targetCell = cell;
        InsertCandidate(results, c);
        return;
    }
    TargetCellList& list = s.targetCells;
    CollectActionRangeCells(list, *s.battle, entry.action, cell, *s.context->unit);
    TargetAccumulator acc;
    for (i32 i = 0; i < list.count; ++i) {
        const PackedCell t = list.cells[i];
        const AiScorePair tp = EvaluateTargetCell(s, w, entry.action, cell, t, flag, acc.cache, acc.cached);
        if (!tp.Valid() || tp.Net() <= threshold) continue;
        c.targetCell = t;
        c.targetPair = tp;
        InsertCandidate(results, c);
    }
}

} // namespace

AiScorePair EvaluateTargetCell(AiPlanState& s, const AiWeights&, const ACTION_REF& action, PackedCell cell,
                               PackedCell t, bool flag, AiScorePair cache[30], u32& cached) {
    Battle& battle = *s.battle;
    UNIT& unit = *s.context->unit;
    const i32 area = std::max(1, GetActionAreaSize(action, 0));
    if (!TestUnitCellMask(&s.context->distance.masks[0][0], 8, t, area)) return InvalidScore;
    if (!IsItemAction(action) && !IsCellInActionRange(battle.mapSize, t, action, unit, cell, &battle.grid, false))
        return InvalidScore;
    PackedCell affected[TargetCellCapacity];
    u32 count = 1;
    affected[0] = t;
    if (area > 1) count = CollectActionAreaCells(battle, affected, TargetCellCapacity, action, cell, unit, t);
    i64 gain = 0, loss = 0;
    u32 hits = 0;
    for (u32 i = 0; i < count; ++i) {
        UNIT* v = GetActiveUnitAtCell(battle.grid, affected[i]);
        if (v == nullptr || v->slot >= 30) continue;
        const int r = GetUnitRelation(unit, *v);
        if (r == -1) continue;
        if (r == 1 && !flag && (v->HasStatus(4) || v->HasStatus(5))) continue;
        ++hits;
        AiScorePair p;
        if ((cached >> v->slot) & 1) {
            p = cache[v->slot];
        } else {
            AiActionEval eval;
            eval.params = s.context->params;
            eval.actor = &unit;
            eval.target = v;
            eval.battle = &battle;
            eval.cell = cell.Packed();
            eval.action = action;
            eval.hostile = r == 1 ? 1 : 0;
            eval.targetThreats = &s.context->unitEval[v->slot];
            eval.thirdSideValue = s.context->sides[3].sumMaxHp;
            p = EvaluateActionCandidate(eval);
            cache[v->slot] = p;
            cached |= 1u << v->slot;
        }
        if (!p.Valid()) return InvalidScore;
        gain += p.gain;
        loss += p.loss;
        if (loss < 0) return InvalidScore;
    }
    if (hits == 0) return InvalidScore;
    return {static_cast<i32>(std::min<i64>(gain, ScoreCap)), static_cast<i32>(std::min<i64>(loss, ScoreCap))};
}

void SetListedIdBit(u8* markRecord, u16 id) {
    if (markRecord == nullptr) {
        return;
    }
    for (u32 b = 0; b < 8; ++b) {
        if (OncePerBattleIds[b] == id) {
            markRecord[6] = static_cast<u8>(markRecord[6] | (1u << b));
        }
    }
}

void MarkListedIds(const Battle& battle, UNIT& unit) {
    if (unit.param.side == 1) {
        return;
    }
    const AiCommand& listed = battle.currentCommand;
    const i32 count = std::min<i32>(static_cast<i8>(listed.stepCount), 4);
    for (i32 i = 0; i < count; ++i) {
        SetListedIdBit(unit.aiBlock, listed.steps[i].id);
    }
}

bool IsAiUsableCell(const Battle& battle, PackedCell cell) {
    const BattleGridCell* c = GetGridCell(battle.grid, cell);
    const int code = c != nullptr ? c->attribute : 0;
    // No stage setting of this build's data admits those cells, so the battle's option is off.
    return code / 2 != ClosedTerrainHalf;
}

void EvaluateCandidates(AiPlanState& s, AiResultSet& results, const AiWeights& w, const AiActionEntry* actions,
                        u32 count, i32 threshold) {
    ResetCandidateRecord(results);
    AiScorePair best = WorstScore;
    const bool flag = AllHostilesDisabled(s);
    Battle& battle = *s.battle;
    UNIT& unit = *s.context->unit;
    AiScorePair* cellPairs = s.cellPairs;
    i32* steps = s.steps;
    const i32 n = s.context->candidates.count;
    for (i32 i = 0; i < n; ++i) {
        const PackedCell c = s.context->candidates.cells[i];
        const u16 v = s.context->candidates.cellValue[c.y * 32u + c.x];
        steps[i] = v == 0xFFFF ? 0 : (v & 0xFF);
    }
    // The cells of the field objects of kind 2 that keep the unit's class away are rated as
    // nothing.
    CellBitMap skip;
    for (const MAP_OBJECT& o : battle.mapObjects) {
        if (o.inUse == 0 || o.kind != FieldObjectKind) continue;
        const u8 cls = g_battleDataManager.mapObjectSortTable().RowOrFirst(o.tableRow).U8(ObjectClassByte);
        if (cls == 0 || cls == unit.param.classId) SetCellBit(skip, o.cell, true);
    }
    AiMoveContext move;
    move.params = s.context->params;
    move.unit = &unit;
    move.skip = &skip;
    move.goalMaps = s.context->byteMaps;
    move.cellMaps = s.context->cellMaps;
    // A flank squad's member weighs where it stands a tenth as much as its steps.
    move.moveMode = static_cast<u32>(GetSquadKindOfUnit(s.context->squads, unit.slot)) == AiSquadFlank ? 1 : 0;
    RateCandidateCells(move, s.context->candidates.cells, steps, n, cellPairs);
    const PackedCell home = unit.cell;
    for (i32 i = 0; i < n; ++i) {
        const PackedCell cell = s.context->candidates.cells[i];
        if (s.rebuildPerCandidate) {
            PaintThinkMaps(s);
            RebuildUnitGrid(battle.grid, battle);
            LiftUnit(battle, unit);
        }
        PlaceUnit(battle, unit, cell);
        AddDistanceMasks(s.context->distance, unit.slot, cell);
        if (!IsAiUsableCell(battle, cell)) {
            RemoveDistanceMasks(s.context->distance, unit.slot, cell);
            ClearCell(battle, cell);
            continue;
        }
        if (cellPairs[i].Valid() && cellPairs[i].Net() > best.Net()) best = cellPairs[i];
        for (u32 a = 0; a < count; ++a) {
            const AiActionEntry& e = actions[a];
            // Held-back actions (7) are weighed too, so that choosing one leads to the retry.
            if (e.usability != 0 && e.usability != 7) continue;
            const u8 terrainGroup = ActionRowOf(e.action).U8(24);
            if (terrainGroup != 0 &&
                g_battleDataManager.Entry(TerrainTableEntry).RowOrFirst(GetUnitTerrainAt(unit, cell)).U8(20) !=
                    terrainGroup)
                continue;
            const AiScorePair pair = (e.action.kind != 1 && cell == home) ? best : cellPairs[i];
            EvaluateAction(s, results, cell, pair, w, e, threshold, flag);
        }
        RemoveDistanceMasks(s.context->distance, unit.slot, cell);
        ClearCell(battle, cell);
    }
}

void SetHiddenStatusMask(const AiPlanState& s) {
    u32 mask = 0;
    for (const UNIT& v : s.battle->units) {
        if (!IsUnitActive(&v) || v.slot >= 32) continue;
        const int r = GetUnitRelation(v, *s.context->unit);
        if (r == 1 || r == -1) mask |= 1u << v.slot;
    }
    g_thinkingUnitMask = mask;
}

u8 ChooseFacing(const AiPlanState& s, PackedCell cell) {
    const UNIT& unit = *s.context->unit;
    i32 q[4] = {};
    i64 sx = 0, sy = 0, count = 0;
    for (const UNIT& v : s.battle->units) {
        if (!IsUnitActive(&v) || !AreUnitsHostile(unit, v)) continue;
        sx += v.cell.SignedX();
        sy += v.cell.SignedY();
        ++count;
        if (IsUnitStatus0(v) || ManhattanDistance(cell, v.cell) > 3) continue;
        ++q[AiDirectionTo(cell, v.cell)];
    }
    if (count == 0) return unit.param.facing & 3;
    if (q[3] > q[0] && q[3] > q[1] && q[3] > q[2]) return 3;
    if (q[2] > q[0] && q[2] > q[1]) return 2;
    if (q[1] > q[0]) return 1;
    if (q[0] > 0) return 0;
    const PackedCell average{static_cast<u16>(sx / count), static_cast<u16>(sy / count)};
    if (average == cell) return unit.param.facing & 3;
    return static_cast<u8>(AiDirectionTo(cell, average));
}

void WriteThinkCommand(AiPlanState& s, const AiThinkResult& plan, u8 facing) {
    AiCommand& c = s.context->output.command;
    u32 n = 0;
    auto step = [&](u8 kind, u16 id, u16 param) {
        if (n >= 4) return;
        c.steps[n] = ACTION_REF{};
        c.steps[n].Set(kind, id, param);
        ++n;
    };
    auto cost = [&](PackedCell cell) -> i32 {
        if (cell.x >= 32 || cell.y >= 32) return 99;
        const u16 v = s.context->candidates.cellValue[cell.y * 32u + cell.x];
        return v & 0xFF;
    };
    // The end step always fits: at most three steps come before it.
    const bool tactic = plan.tacticAbility != 0;
    if (tactic && plan.tacticTry == 0) step(4, plan.tacticAbility, plan.tacticParam);
    if (plan.movePresent) {
        step(1, 0, 0);
        c.moveCell = plan.moveCell;
        c.moveCost = cost(plan.moveCell);
    }
    if (tactic && plan.tacticTry == 1) step(4, plan.tacticAbility, plan.tacticParam);
    // A plan of five steps loses its last one before the end (the lowest in priority).
    auto fits = [&](const char* what) {
        if (n < 3) return true;
        nn::diag::LogVerbose(1, "kivo: the command of unit %u is full: its %s step is dropped", c.actor, what);
        return false;
    };
    if (plan.action.kind != 0 && plan.action.kind != 1 && plan.action.kind != 6 && fits("action")) {
        c.steps[n++] = plan.action;
        c.targetCell = plan.targetCell;
        // A scene's link for the unit gives its action a parameter.
        if (s.context->linkValue != 0) {
            c.steps[n - 1].parameter = s.context->linkValue;
            nn::diag::LogVerbose(1, "kivo: the action of unit %u takes the scene's link value %u", c.actor,
                                 unsigned(s.context->linkValue));
        }
    }
    if (plan.secondMovePresent && fits("second move")) {
        step(1, 0, 0);
        c.moveCell = plan.secondMoveCell;
        c.moveCost = cost(plan.secondMoveCell);
    }
    if (tactic && plan.tacticTry == 2 && fits("tactic")) step(4, plan.tacticAbility, plan.tacticParam);
    if (n > 3) n = 3;
    step(6, 0, 0);
    c.stepCount = static_cast<u8>(n);
    c.facing = facing;
    c.tacticCell = plan.tacticCell;
    ++s.context->output.counter;
}

void SelectPlan(AiPlanState& s, AiThinkResult& plan, const AiOrder* order, i32 threshold) {
    UNIT& unit = *s.context->unit;
    Battle& battle = *s.battle;
    const i32 reachMode = order != nullptr && (order->flags & 4) ? 2 : -1;
    PrepareCandidateCells(s, reachMode);
    AiActionEntry* actions = s.actions;
    u32 count = 0;
    if (order != nullptr && (order->flags & 1)) {
        actions[0] = {order->action, 0};
        count = 1;
    } else {
        count = BuildCandidateActions(unit, &battle, actions);
        if (static_cast<i32>(DrawPercent(&s.context->thinkRandom)) < AiParamWord(s.context->params, 70))
            SetHiddenStatusMask(s);
        else
            g_thinkingUnitMask = 0;
    }
    const PackedCell home = unit.cell;
    LiftUnit(battle, unit);
    AiResultSet& results = s.results;
    AiWeights w{&unit, static_cast<u16>(AiParamWord(s.context->params, 40)),
                static_cast<u16>(AiParamWord(s.context->params, 38)),
                static_cast<u16>(AiParamWord(s.context->params, 32)),
                static_cast<u16>(AiParamWord(s.context->params, 34))};
    EvaluateCandidates(s, results, w, actions, count, threshold);
    const bool lastStand = s.context->thinkMode == 3 && unit.param.side == 2;
    const AiCandidate* best = GetCandidateByMode(results, lastStand ? 2 : 0);
    AiCandidate chosen = best != nullptr ? *best : AiCandidate{};
    if (chosen.usability == 7) {
        AiActionEntry* retry = s.retryActions;
        u32 n = 0;
        for (u32 i = 0; i < count; ++i) {
            const ACTION_REF& a = actions[i].action;
            const DataRow row = ActionRowOf(a);
            if ((a.kind == 3 || a.kind == 4) && row.U8(7) == 2 && row.U16(8) != 0) continue;
            retry[n++] = actions[i];
        }
        AiWeights rw = w;
        rw.wRemain = static_cast<u16>(AiParamWord(s.context->params, 30));
        EvaluateCandidates(s, results, rw, retry, n, threshold);
        best = GetCandidateByMode(results, lastStand ? 2 : s.retryMode);
        chosen = best != nullptr ? *best : AiCandidate{};
    }
    PlaceUnit(battle, unit, home);
    if (best == nullptr) {
        // Nothing survived: no action, both cells (0, 0).
        chosen = AiCandidate{};
        chosen.moveCell = chosen.targetCell = PackedCell{0, 0};
    }
    if (chosen.usability != 0) {
        plan.action = ACTION_REF{};
        plan.action.kind = 6;
        plan.moveCell = home;
        plan.targetCell = home;
    } else {
        plan.action = chosen.action;
        plan.moveCell = chosen.moveCell;
        plan.targetCell = chosen.targetCell;
    }
    g_thinkingUnitMask = 0;
    bool askSecondMove = false;
    if (plan.action.kind != 0) {
        // The plan is played out on the scratch battle: the move, then the action itself, so the
        // move after it is weighed on the field the action leaves.
        u32* random = &s.context->thinkRandom;
        plan.movePresent = InstantMove(battle, unit, plan.moveCell, random) ? 1 : 0;
        if (plan.action.kind != 1 && plan.action.kind != 6)
            RunPlannedAction(battle, unit, random, plan.action, plan.targetCell);
        askSecondMove = plan.movePresent == 0 && plan.action.kind != 1;
    }
    if (askSecondMove) {
        PrepareCandidateCells(s, reachMode);
        LiftUnit(battle, unit);
        AiActionEntry moveOnly;
        moveOnly.action.kind = 1;
        EvaluateCandidates(s, results, w, &moveOnly, 1, 0);
        PlaceUnit(battle, unit, home);
        if (const AiCandidate* m = GetCandidateByMode(results, 0); m != nullptr && !(m->moveCell == home)) {
            plan.secondMovePresent = 1;
            plan.secondMoveCell = m->moveCell;
        }
    }
    AiThinkContext& c = *s.context;
    FindTacticForThinkResult(plan, chosen, unit, AiTacticInput{&c.thinkRandom, &c.candidates.threatBits, c.reachWork});
    const PackedCell end = plan.secondMovePresent ? plan.secondMoveCell
                           : plan.movePresent     ? plan.moveCell
                                                  : plan.startCell;
    WriteThinkCommand(s, plan, ChooseFacing(s, end));
}

bool FindThinkOrder(AiPlanState& s, UNIT& unit, AiOrder& out) {
    AiThinkContext& c = *s.context;
    AiRuleContext rules;
    rules.unit = &unit;
    rules.battle = s.battle;
    rules.weights = c.params;
    rules.random = &c.thinkRandom;
    rules.defaultCommand.kind = 6;
    // The order byte lies past the copied head of the row: read it from the row itself.
    const DataRow row = g_battleDataManager.Entry(AiTable::params).RowOrFirst(ParamRowOf(unit));
    const i32 sets[2] = {row.U8(OrderIdByte), static_cast<i32>(unit.aiBlock[2] | unit.aiBlock[3] << 8)};
    bool found = false;
    for (i32 set : sets) {
        if (set == 0) continue;
        AiRuleCommand command;
        u8 state[2] = {};
        if (RunBehaviourRules(rules, &command, set, 0, state) == 0) continue;
        // The forced command is the order: to stay, or to act on its target (or with its
        // action alone).
        AiOrder order;
        if (command.action.kind == 6) {
            order.kind = 0;
            order.subkind = OrderStay;
        } else {
            order.kind = 1;
            order.action = command.action;
            if (command.flags & 1) order.flags |= 1;
            if (command.target != nullptr) order.onlyTarget = static_cast<u8>(GetUnitId(command.target->param));
        }
        if (command.flags & 8) order.flags |= 8;
        out = order;
        found = true;
    }
    if (!found) return false;
    unit.aiMemory[0] = static_cast<u8>((unit.aiMemory[0] & ~1u) | ((out.flags >> 3) & 1));
    std::memcpy(c.output.aiMemory, unit.aiMemory, sizeof c.output.aiMemory);
    nn::diag::LogVerbose(1, "kivo: think of unit %u: order kind %d (subkind %u, only target %u)", unit.slot, out.kind,
                         out.subkind, out.onlyTarget);
    return true;
}

u32 MarkOrderExclusions(Battle& battle, const UNIT& thinker, const AiOrder& order) {
    u32 marked = 0;
    for (UNIT& u : battle.units) {
        if (!IsUnitActive(&u) || &u == &thinker) continue;
        const u16 id = GetUnitId(u.param);
        const bool excluded = (order.onlyTarget != 0 && id != order.onlyTarget) || (id != 0 && id == order.avoid[0]) ||
                              (id != 0 && id == order.avoid[1]);
        if (!excluded) continue;
        u.aiIgnored = 1;
        ++marked;
    }
    return marked;
}

const AiCommand& ThinkUnitTurn(AiPlanState& s, Battle& scratch, UNIT& unit) {
    AiThinkContext& c = *s.context;
    s.battle = &scratch;
    c.unit = &unit;
    // Set by the main thread before a background think, which then only reads it.
    if (c.unitSlot != unit.slot) c.unitSlot = unit.slot;
    c.thinkRandom = scratch.random;
    const DataRow row = g_battleDataManager.Entry(AiTable::params).RowOrFirst(ParamRowOf(unit));
    c.paramRow = row.data();
    row.CopyTo(c.params, sizeof c.params);
    s.retryMode = row.I8(96);
    RebuildUnitGrid(scratch.grid, scratch);
    BuildDistanceMasks(c.distance, scratch, unit.slot);
    AiCommand& command = c.output.command;
    command = AiCommand{};
    command.actor = unit.slot;
    command.moveCell = unit.cell;
    FillSideTallies(c, scratch);
    const AiSideTally& players = c.sides[1];
    nn::diag::LogVerbose(1,
                         "kivo: think of unit %u: side 1 has %u units, %u with ability actions, kind-1 effects %u, "
                         "by kind %u %u %u %u %u %u %u %u %u %u",
                         unit.slot, players.present, players.countF, players.flagD, players.perKind[0],
                         players.perKind[1], players.perKind[2], players.perKind[3], players.perKind[4],
                         players.perKind[5], players.perKind[6], players.perKind[7], players.perKind[8],
                         players.perKind[9]);
    const UNIT* objectiveUnit = EvaluateThinkObjective(c, scratch);
    const i8* minimum = g_battleSetupRecord.minimumForce;
    c.thinkMode = CalcThinkMode(c, minimum[0], minimum[1], &scratch);
    const PackedCell goal = scratch.objectiveCell;
    char objective[32] = "none";
    if (AiParamWord(c.params, ObjectiveWeightWord) != 0 && ((goal.x | goal.y) & 0x8000) == 0)
        std::snprintf(objective, sizeof objective, "(%d, %d)", goal.SignedX(), goal.SignedY());
    nn::diag::LogVerbose(1,
                         "kivo: think of unit %u: objective %s, think mode %d (sides 1 and 2 field %d and %d, "
                         "minimum %d and %d)",
                         unit.slot, objective, static_cast<int>(c.thinkMode), c.sides[1].present - c.sides[1].forceByte,
                         c.sides[2].present - c.sides[2].forceByte, minimum[0], minimum[1]);
    if (objectiveUnit != nullptr)
        nn::diag::LogVerbose(0, "kivo: think of unit %u: objective unit %u (victory kind %u), threat total %d, think mode %d",
                             unit.slot, objectiveUnit->slot, scratch.victoryKind, c.objective.total,
                             static_cast<int>(c.thinkMode));
    AiOrder order;
    const bool ordered = FindThinkOrder(s, unit, order);
    MarkDecoyTargets(c, scratch, unit);
    if (ordered) MarkOrderExclusions(scratch, unit, order);
    if (ApplyFinalStandParams(c, unit))
        nn::diag::LogVerbose(0, "kivo: think of unit %u: the final stand's parameters (row 98)", unit.slot);
    RefreshThinkSquads(c);
    PaintThinkMaps(s);
    AiThinkResult plan;
    plan.startCell = unit.cell;
    plan.hp = unit.param.pool0;
    plan.mp = unit.param.pool1;
    std::memcpy(plan.traits, unit.param.traits, 8);
    if (IsUnitAbleToMove(&unit)) {
        if (!ordered) {
            SelectPlan(s, plan, nullptr, 0);
        } else if (order.kind == 0 && order.subkind == OrderMove) {
            // Straight to the order's cell, then face from there.
            command.steps[0] = ACTION_REF{};
            command.steps[0].kind = 1;
            command.steps[1] = ACTION_REF{};
            command.steps[1].kind = 6;
            command.stepCount = 2;
            command.moveCell = order.cell;
            command.moveCost = 99;
            command.facing = ChooseFacing(s, order.cell);
            ++c.output.counter;
        } else if (order.kind == 0 && order.subkind == OrderStay) {
            command.steps[0] = ACTION_REF{};
            command.steps[0].kind = 6;
            command.stepCount = 1;
            command.facing = unit.param.facing & 3;
            ++c.output.counter;
        } else if (order.kind == 0 || order.kind == 1) {
            SelectPlan(s, plan, &order, INT32_MIN);
        }
    } else {
        command.steps[0] = ACTION_REF{};
        command.steps[0].kind = 6;
        command.stepCount = 1;
        command.facing = unit.param.facing & 3;
        ++c.output.counter;
    }
    return command;
}

} // namespace Kivo::Application
