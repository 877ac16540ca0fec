#pragma once
// The computer side's game-data behaviour rules (weights, flags and forced commands switched by
// conditions), the rating of candidate move cells, and the records that keep the best
// candidates by several criteria while a think walks them.
#include "common/Types.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// Catalogue entries of the computer side's tables.
namespace AiTable {
constexpr u32 params = 6;       // AI parameter rows
constexpr u32 tactics = 7;      // tactic rows
constexpr u32 routes = 8;       // route points
constexpr u32 ruleSetIndex = 9; // first rule of each set
constexpr u32 rules = 10;       // behaviour rules
} // namespace AiTable

constexpr u32 AiParamBytes = 88;

// One behaviour rule row.
namespace RuleField {
constexpr u32 group = 0;   // u16
constexpr u32 last = 2;    // u8
constexpr u32 combine = 3; // u8
constexpr u32 kind = 4;    // u16
constexpr u32 type = 6;    // u16
constexpr u32 arg = 8;     // u16
constexpr u32 value = 10;  // u16
constexpr u32 targetKind = 12;
constexpr u32 filterCode = 14;
constexpr u32 filterValue = 16;
constexpr u32 conditionA = 18; // u16 present, then the 8-byte condition
constexpr u32 conditionB = 28;
constexpr u32 conditionSize = 10;
constexpr u32 rowSize = 38;
} // namespace RuleField

// What a rule can force: an action, a target, a value and flag bits.
struct AiRuleCommand {
    i32 done = 0;
    ACTION_REF action{};
    UNIT* target = nullptr;
    i32 value = 0;
    u8 flags = 0; // bit 0 action, bits 1 and 2 weapon or item use, bit 3 a further mode
    u8 settings[2] = {};
};

struct AiRuleContext {
    UNIT* unit = nullptr;
    Battle* battle = nullptr;  // the scratch battle
    u8* weights = nullptr;     // the unit's 88-byte copy of its parameter row
    u8* battleFlags = nullptr; // the scratch battle's behaviour flags byte
    u16 thirdSideValue = 0;
    ACTION_REF defaultCommand{}; // the think's default command (type 6)
    u32* random = nullptr;       // the think's random state, stepped by the roll conditions
};

constexpr u32 BehaviourStepLimit = 63;

// 1 when a rule set the command (or would have, without a command record).
i32 RunBehaviourRules(const AiRuleContext& context, AiRuleCommand* command, i32 set, i32 group, u8 out[2]);
void ApplyBehaviourModifier(const AiRuleContext& context, u8 out[2], const DataRow& rule);
i32 SetBehaviourCommand(const AiRuleContext& context, AiRuleCommand& command, const DataRow& rule);
UNIT* FindRuleTarget(const AiRuleContext& context, const DataRow& rule);
bool UnitMatchesFilter(const UNIT& unit, u16 code, i16 value);

// One candidate of a think: where the unit stands, what it does and where, and three pairs.
struct AiCandidate {
    PackedCell moveCell{0xFFFF, 0xFFFF};
    PackedCell targetCell{0xFFFF, 0xFFFF};
    ACTION_REF action{};
    i32 usability = 0;
    AiScorePair cellPair;
    AiScorePair actionPair;
    AiScorePair targetPair;
    bool Empty() const { return moveCell.x == 0xFFFF && moveCell.y == 0xFFFF; }
    i64 Gain() const { return static_cast<i64>(cellPair.gain) + actionPair.gain + targetPair.gain; }
    i64 Loss() const { return static_cast<i64>(cellPair.loss) + actionPair.loss + targetPair.loss; }
    i64 Net() const { return Gain() - Loss(); }
};
static_assert(sizeof(AiCandidate) == 44);

struct AiCandidateBlock {
    AiCandidate slots[7];
    AiScorePair worst;
};
// Blocks 0-3 order the candidates of one action each, block 4 all of them.
struct AiResultSet {
    AiCandidateBlock blocks[5];
};
static_assert(sizeof(AiResultSet) == 1580);

void ResetCandidateBlock(AiCandidateBlock& block);
void ResetCandidateRecord(AiResultSet& record);
void OfferCandidate(AiCandidateBlock& block, const AiCandidate& candidate);
// The block of the first four that holds the action in slot 0, else the last of them with an
// empty slot 0, else null.
AiCandidateBlock* FindCandidateBlock(AiResultSet& record, const ACTION_REF& action, i32 usability);
// Mode 1: slot 2, mode 2: slot 6, else slot 0 of the overall block; null when that slot is empty.
const AiCandidate* GetCandidateByMode(const AiResultSet& record, i32 mode);

// Ability ids 1000-1999: the ability row's AI class; item ids: the item record's.
i32 GetItemAiClass(u16 id);
// Whether word k - 1 (word 0 for k 0) of the cell's entry of a per-cell word map is set.
bool TestUnitCellMask(const u32* map, u32 wordsPerCell, PackedCell cell, i32 k);

// The move context of the cell ratings.
struct AiMoveContext {
    const u8* params = nullptr; // 88-byte weight copy
    const UNIT* unit = nullptr;
    const i8 (*goalMaps)[1024] = nullptr; // ally, enemy, pick-up, revive, flank, goal-value, objective
    const i8 (*cellMaps)[1024] = nullptr; // the six cell value maps
    const CellBitMap* skip = nullptr;
    i32 moveMode = 0; // 1 for a flank squad
};
// The seven goal bytes at a cell in rating order (enemy, ally, then the other five).
void ReadCellMaps(i8 out[7], const i8 (*goalMaps)[1024], PackedCell cell);
AiScorePair CellPositionScore(const AiMoveContext& move, PackedCell cell, i32 step);
AiScorePair CellThreatScore(const AiMoveContext& move, PackedCell cell);
// Final ratings of `count` cells into `out` (one per listed cell); `steps` the cells' step values.
void RateCandidateCells(const AiMoveContext& move, const PackedCell* cells, const i32* steps, i32 count,
                        AiScorePair* out);

} // namespace Kivo::Application
