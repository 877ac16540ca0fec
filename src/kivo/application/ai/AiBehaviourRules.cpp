#include "kivo/application/ai/AiBehaviourRules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kivo/application/ai/AiConditions.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 17;

DataTable Table(u32 entry) {
    return g_battleDataManager.Entry(entry);
}

i32 Percent(i32 current, i32 maximum) {
    return maximum == 0 ? 0 : current * 100 / maximum;
}

// The first rule of `set` at or after `from` whose group is `group`; -1 when a rule with `last`
// set ends the scan first or the table ends.
i64 FindGroupStart(const DataTable& rules, i64 from, i32 group) {
    const i64 rows = static_cast<u32>(rules.Count());
    for (i64 r = from; r >= 0 && r < rows; ++r) {
        const DataRow row = rules.Row(r);
        if (row.U16(RuleField::group) == static_cast<u16>(group)) return r;
        if (row.U8(RuleField::last) != 0) return -1;
    }
    return -1;
}

// The output pair stands for the AI memory of the conditions: byte 1 holds the flag bits the
// modifiers set.
bool RuleHolds(const AiRuleContext& c, const DataRow& rule, const u8 out[2]) {
    auto test = [&](u32 at) -> int {
        if (rule.U16(at) == 0) return -1;
        const AiBehaviourCondition condition{rule.I16(at + 2), rule.I16(at + 4), rule.I16(at + 6), rule.I16(at + 8)};
        return TestBehaviourCondition(AiConditionTester{c.unit, c.random}, condition, out) != 0 ? 1 : 0;
    };
    const int a = test(RuleField::conditionA);
    const int b = test(RuleField::conditionB);
    if (b < 0) return a != 0; // none counts as true
    if (a < 0) return b != 0;
    return rule.U8(RuleField::combine) == 1 ? (a && b) : (a || b);
}

i16 LoadWord(const u8* p, u32 word) {
    return static_cast<i16>(AiParamWord(p, 2 * word));
}
void StoreWord(u8* p, u32 word, i32 v) {
    const u16 w = static_cast<u16>(v);
    p[2 * word] = static_cast<u8>(w);
    p[2 * word + 1] = static_cast<u8>(w >> 8);
}

} // namespace

i32 RunBehaviourRules(const AiRuleContext& c, AiRuleCommand* command, i32 set, i32 group, u8 out[2]) {
    const DataTable index = Table(AiTable::ruleSetIndex);
    const DataTable rules = Table(AiTable::rules);
    if (set < 0 || set >= index.Count()) return 0;
    const i64 first = index.Row(set).I32(0);
    i64 r = FindGroupStart(rules, first, group);
    const i64 rows = static_cast<u32>(rules.Count());
    for (u32 step = 0; r >= 0 && r < rows && step < BehaviourStepLimit; ++step) {
        const DataRow rule = rules.Row(r);
        if (RuleHolds(c, rule, out)) {
            const u16 kind = rule.U16(RuleField::kind);
            const u16 type = rule.U16(RuleField::type);
            if (kind == 0 && type != 0) {
                ApplyBehaviourModifier(c, out, rule);
            } else if (kind == 0) {
                const u16 target = rule.U16(RuleField::arg);
                out[0] = static_cast<u8>(target);
                r = FindGroupStart(rules, first, target);
                continue;
            } else {
                if (command == nullptr) return 1;
                if (SetBehaviourCommand(c, *command, rule)) return 1;
            }
        }
        if (rule.U8(RuleField::last) != 0) break;
        if (r + 1 >= rows || rules.Row(r + 1).U16(RuleField::group) != rule.U16(RuleField::group)) break;
        ++r;
    }
    return 0;
}

void ApplyBehaviourModifier(const AiRuleContext& c, u8 out[2], const DataRow& rule) {
    const u16 type = rule.U16(RuleField::type);
    const u16 arg = rule.U16(RuleField::arg);
    const i16 value = rule.I16(RuleField::value);
    const u32 words = AiParamBytes / 2;
    switch (type) {
    case 100:
        if (arg < 8) out[1] = static_cast<u8>(out[1] | (1u << arg));
        break;
    case 101:
        if (arg < 8) out[1] = static_cast<u8>(out[1] & ~(1u << arg));
        break;
    case 102:
        out[1] = 255;
        break;
    case 103:
        out[1] = 0;
        break;
    case 200:
        if (c.weights != nullptr && arg < words) StoreWord(c.weights, arg, value);
        break;
    case 201:
        if (c.weights != nullptr && arg < words) {
            const i32 w = LoadWord(c.weights, arg);
            i32 s = w + value;
            if ((w > 0 && s < 0) || (w < 0 && s > 0)) s = 0;
            StoreWord(c.weights, arg, std::clamp(s, -32768, 32767));
        }
        break;
    case 202: {
        const DataTable params = Table(AiTable::params);
        if (c.weights != nullptr && arg < static_cast<u32>(params.Count()))
            params.Row(arg).CopyTo(c.weights, AiParamBytes);
        break;
    }
    case 203:
    case 204:
        if (c.weights != nullptr && arg < words) {
            const i32 f = type == 203 ? 100 + value : 100 - value;
            StoreWord(c.weights, arg, std::clamp(LoadWord(c.weights, arg) * f / 100, -32768, 32767));
        }
        break;
    case 300:
        if (c.battleFlags != nullptr && arg < 8) *c.battleFlags = static_cast<u8>(*c.battleFlags | (1u << arg));
        break;
    case 301:
        if (c.battleFlags != nullptr && arg < 8) *c.battleFlags = static_cast<u8>(*c.battleFlags & ~(1u << arg));
        break;
    default:
        break;
    }
}

i32 SetBehaviourCommand(const AiRuleContext& c, AiRuleCommand& command, const DataRow& rule) {
    command = AiRuleCommand{};
    command.target = FindRuleTarget(c, rule);
    const u16 kind = rule.U16(RuleField::kind);
    const u16 type = rule.U16(RuleField::type);
    const u16 arg = rule.U16(RuleField::arg);
    const i32 word = rule.I32(RuleField::arg);
    if (kind == 3 || kind == 1) {
        ACTION_REF ref{};
        ref.Set(kind == 3 ? 4 : 2, type, 0);
        if (c.unit == nullptr || !IsActionUsable(ref, *c.unit, true)) return 0;
        command.action = ref;
        command.flags |= 1;
        return 1;
    }
    if (kind != 4) return 0;
    switch (type) {
    case 1:
        command.action = ACTION_REF{};
        command.action.kind = 6;
        return 1;
    case 2:
        if (c.unit == nullptr) return 0;
        command.action.Set(2, GetEquipmentIdBySlotKind(c.unit->param, 0), 0);
        command.flags |= 3;
        command.value = word;
        return 1;
    case 6:
        command.action = c.defaultCommand;
        command.flags |= 2;
        command.value = word;
        return 1;
    case 7:
        command.flags |= 4;
        break;
    case 8:
        command.settings[0] = static_cast<u8>(arg);
        break;
    case 9:
        command.settings[0] = static_cast<u8>(arg);
        command.settings[1] = static_cast<u8>(rule.U16(RuleField::value));
        break;
    case 10:
        command.flags |= 8;
        break;
    default:
        return 0;
    }
    command.done = 1;
    return 1;
}

UNIT* FindRuleTarget(const AiRuleContext& c, const DataRow& rule) {
    const u16 targetKind = rule.U16(RuleField::targetKind);
    if (targetKind == 0 || c.battle == nullptr || c.unit == nullptr) return nullptr;
    const u16 code = rule.U16(RuleField::filterCode);
    const i16 value = rule.I16(RuleField::filterValue);
    for (UNIT& u : c.battle->units) {
        if (!IsUnitActive(&u)) continue;
        const int relation = GetUnitRelation(*c.unit, u);
        const bool wanted = targetKind == 1   ? relation == 0
                            : targetKind == 2 ? (relation == 1 || relation == -1)
                                              : false;
        if (wanted && UnitMatchesFilter(u, code, value)) return &u;
    }
    return nullptr;
}

bool UnitMatchesFilter(const UNIT& u, u16 code, i16 value) {
    const UNIT_PARAM& p = u.param;
    switch (code) {
    case 100:
        return p.classId == value;
    case 101:
        return p.classId != value;
    case 200:
        return GetUnitKindRecord(u).kind == value;
    case 201:
        return GetUnitKindRecord(u).kind != value;
    case 300:
        return (p.variantFlags & 0x80) != 0;
    case 301:
        return (p.variantFlags & 0x80) == 0;
    case 400:
        return GetUnitId(p) == static_cast<u16>(value);
    case 401:
        return GetUnitId(p) != static_cast<u16>(value);
    case 500:
        return value >= Percent(p.pool0, p.derived[0]);
    case 501:
        return Percent(p.pool0, p.derived[0]) >= value;
    case 600:
        return value >= Percent(p.pool1, p.derived[1]);
    case 601:
        return Percent(p.pool1, p.derived[1]) >= value;
    case 701:
    case 1200:
        return true;
    default:
        return false;
    }
}

void ResetCandidateBlock(AiCandidateBlock& block) {
    for (AiCandidate& c : block.slots)
        c = AiCandidate{};
    block.worst = WorstScore;
}

void ResetCandidateRecord(AiResultSet& record) {
    for (AiCandidateBlock& b : record.blocks)
        ResetCandidateBlock(b);
}

void OfferCandidate(AiCandidateBlock& b, const AiCandidate& c) {
    AiCandidate* s = b.slots;
    const auto g13 = [](const AiCandidate& x) { return static_cast<i64>(x.cellPair.gain) + x.targetPair.gain; };
    const auto l13 = [](const AiCandidate& x) { return static_cast<i64>(x.cellPair.loss) + x.targetPair.loss; };
    if (s[0].Empty() || c.Net() > s[0].Net()) s[0] = c;
    if (s[1].Empty() || c.Gain() > s[1].Gain()) s[1] = c;
    if (s[2].Empty() || l13(c) < l13(s[2]) || (l13(c) == l13(s[2]) && g13(c) > g13(s[2]))) s[2] = c;
    if (s[3].Empty() || (c.targetPair.gain > 0 && l13(c) < l13(s[3]))) s[3] = c;
    if (s[4].Empty() || (c.cellPair.gain >= s[4].cellPair.gain && c.targetPair.gain >= s[5].targetPair.gain)) s[4] = c;
    if (s[5].Empty() || (c.targetPair.gain >= s[5].targetPair.gain && c.cellPair.gain >= s[4].cellPair.gain)) s[5] = c;
    if (s[6].Empty() || s[6].Gain() + s[6].Loss() < c.Gain() + c.Loss()) s[6] = c;
}

AiCandidateBlock* FindCandidateBlock(AiResultSet& record, const ACTION_REF& action, i32 usability) {
    AiCandidateBlock* free = nullptr;
    for (int i = 0; i < 4; ++i) {
        const AiCandidate& head = record.blocks[i].slots[0];
        if (head.Empty()) {
            free = &record.blocks[i];
            continue;
        }
        if (std::memcmp(&head.action, &action, sizeof action) == 0 && head.usability == usability)
            return &record.blocks[i];
    }
    return free;
}

const AiCandidate* GetCandidateByMode(const AiResultSet& record, i32 mode) {
    // The overall block is the last one.
    const AiCandidate& c = record.blocks[4].slots[mode == 1 ? 2 : mode == 2 ? 6 : 0];
    return c.Empty() ? nullptr : &c;
}

i32 GetItemAiClass(u16 id) {
    if (id >= 1000 && id <= 1999) return Table(AbilityTableEntry).RowOrFirst(id - 1000).U8(27);
    u32 row = id;
    if (id >= 2000) {
        row = (id - 2000) / 5 + 610;
        if (id > 2754) row = 0;
    } else if (id > 760) {
        row = 0;
    }
    return g_battleDataManager.itemTable().RowOrFirst(row).U8(118);
}

bool TestUnitCellMask(const u32* map, u32 wordsPerCell, PackedCell cell, i32 k) {
    if (map == nullptr || cell.x >= 32 || cell.y >= 32) return false;
    const u32 word = k >= 1 ? static_cast<u32>(k - 1) : 0u;
    if (word >= wordsPerCell) return false;
    return map[(cell.y * 32u + cell.x) * wordsPerCell + word] != 0;
}

void ReadCellMaps(i8 out[7], const i8 (*maps)[1024], PackedCell cell) {
    if (maps == nullptr || cell.x >= 32 || cell.y >= 32) {
        std::fill(out, out + 7, static_cast<i8>(-1));
        return;
    }
    const u32 i = cell.y * 32u + cell.x;
    out[0] = maps[1][i];
    out[1] = maps[0][i];
    for (u32 k = 2; k < 7; ++k)
        out[k] = maps[k][i];
}

namespace {

i32 W(const AiMoveContext& m, u32 offset) {
    return AiParamWord(m.params, offset);
}

u8 ThreatByte(const AiMoveContext& m, PackedCell cell, u32 k) {
    if (m.cellMaps == nullptr || cell.x >= 32 || cell.y >= 32) return 0;
    return static_cast<u8>(m.cellMaps[k][cell.y * 32u + cell.x]);
}

// Sums terms 2-15 with the move mode's factors.
AiScorePair SumCellTerms(const AiMoveContext& m, const i64 (&terms)[16]) {
    AiScorePair p;
    for (u32 t = 2; t < 16; ++t) {
        const f64 factor = (m.moveMode == 1 && t != 6 && t != 7) ? 0.1 : 1.0;
        const i64 v = terms[t];
        const i64 gain = v > 0 ? static_cast<i64>(static_cast<f64>(v) * factor) : 0;
        const i64 loss = v < 0 ? static_cast<i64>(static_cast<f64>(-v) * factor) : 0;
        if (loss < 0) return InvalidScore;
        p.gain = SaturatingAdd(p.gain, gain);
        p.loss = SaturatingAdd(p.loss, loss);
    }
    return p;
}

} // namespace

AiScorePair CellPositionScore(const AiMoveContext& m, PackedCell cell, i32 step) {
    if (m.skip != nullptr && TestCellBit(*m.skip, cell)) return ZeroScore;
    i8 cur[7], cand[7];
    ReadCellMaps(cur, m.goalMaps, m.unit != nullptr ? m.unit->cell : cell);
    ReadCellMaps(cand, m.goalMaps, cell);
    auto diff = [&](u32 k) -> i64 { return (cur[k] == -1 || cand[k] == -1) ? 0 : cur[k] - cand[k]; };
    i64 t[16] = {};
    t[2] = diff(0) * W(m, 42);
    t[3] = (static_cast<i64>(std::abs(cur[1] - W(m, 64))) - std::abs(cand[1] - W(m, 64))) * W(m, 48);
    t[4] = diff(2) * W(m, 72);
    if (m.moveMode == 2) t[5] = diff(3) * W(m, 76);
    t[6] = diff(4) * W(m, 78);
    t[7] = static_cast<i64>(step) * W(m, 0);
    t[8] = static_cast<i64>(ThreatByte(m, cell, 1)) * W(m, 60);
    t[9] = static_cast<i64>(ThreatByte(m, cell, 2)) * W(m, 66);
    t[10] = static_cast<i64>(ThreatByte(m, cell, 4)) * std::max(0, W(m, 74)) / 100;
    t[11] = static_cast<i64>(ThreatByte(m, cell, 3)) * W(m, 68);
    t[14] = (static_cast<i64>(std::abs(cur[5] - W(m, 52))) - std::abs(cand[5] - W(m, 52))) * W(m, 62);
    t[15] = diff(6) * W(m, 80);
    return SumCellTerms(m, t);
}

AiScorePair CellThreatScore(const AiMoveContext& m, PackedCell cell) {
    i64 t[16] = {};
    t[12] = std::min<i64>(W(m, 56), ThreatByte(m, cell, 4)) * W(m, 54);
    t[13] = static_cast<i64>(ThreatByte(m, cell, 5)) * std::min(0, W(m, 58)) / 100;
    return SumCellTerms(m, t);
}

void RateCandidateCells(const AiMoveContext& m, const PackedCell* cells, const i32* steps, i32 count,
                        AiScorePair* out) {
    if (count <= 0) return;
    i64 lowest = 0, highest = 0;
    bool any = false;
    for (i32 i = 0; i < count; ++i) {
        out[i] = CellPositionScore(m, cells[i], steps != nullptr ? steps[i] : 0);
        if (!out[i].Valid()) continue;
        const i64 n = out[i].Net();
        if (!any || n < lowest) lowest = n;
        if (!any || n > highest) highest = n;
        any = true;
    }
    if (lowest >= highest) {
        for (i32 i = 0; i < count; ++i)
            out[i] = CellThreatScore(m, cells[i]);
        return;
    }
    const i64 range = highest - lowest;
    i64 tLow = 0, tHigh = 0;
    any = false;
    for (i32 i = 0; i < count; ++i) {
        const AiScorePair t = CellThreatScore(m, cells[i]);
        if (!t.Valid()) continue;
        if (!any || t.Net() < tLow) tLow = t.Net();
        if (!any || t.Net() > tHigh) tHigh = t.Net();
        any = true;
    }
    if (tLow == tHigh) return; // the position pairs stand
    const i64 spread = tHigh - tLow;
    const i32 w50 = W(m, 50);
    if (spread < range * w50 / 100) {
        for (i32 i = 0; i < count; ++i)
            out[i] = AddScores(out[i], CellThreatScore(m, cells[i]));
        return;
    }
    for (i32 i = 0; i < count; ++i) {
        const AiScorePair t = CellThreatScore(m, cells[i]);
        if (!out[i].Valid() || !t.Valid()) {
            out[i] = InvalidScore;
            continue;
        }
        const f32 o = (static_cast<f32>(tHigh + t.loss - t.gain) / static_cast<f32>(spread) * static_cast<f32>(range) +
                       static_cast<f32>(lowest)) *
                      static_cast<f32>(w50) / -100.0f;
        const i64 oi = static_cast<i64>(o);
        out[i] = {SaturatingAdd(out[i].gain, std::max<i64>(oi, 0)), SaturatingAdd(out[i].loss, std::max<i64>(-oi, 0))};
    }
}

} // namespace Kivo::Application
