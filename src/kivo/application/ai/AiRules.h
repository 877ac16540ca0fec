#pragma once
// Small rules that the battle AI and the battle flow share: comparisons and merges of the AI's
// plan records, target kinds, the table factor of an action and the random pick of one of four.
#include "common/Types.h"

namespace Kivo::Application {

// A plan record of the AI: six 32-bit fields and two bytes.
struct AI_PLAN_RECORD {
    u32 fields[6];
    u8 a;
    u8 b;
};
bool AiPlanRecordsEqual(const AI_PLAN_RECORD& x, const AI_PLAN_RECORD& y);

// A tally of the AI's evaluation: a byte total, a byte count and up to eight u16 values.
struct AI_TALLY_SOURCE {
    u8 total;
    u8 count; // values held, at most 8
    u16 values[8];
};
// The merged tally: a byte total and at most four u16 values.
struct AI_TALLY_TARGET {
    u8 total;
    u8 count; // values held, at most 4
    u16 values[4];
};
// Adds the source's total (wrapping) and appends its values in order until the target is full.
void MergeAiTally(AI_TALLY_TARGET& target, const AI_TALLY_SOURCE& source);

// Four ability ids (bytes) with four values.
struct AI_ABILITY_SET {
    u8 ids[4];
    u8 values[4];
};
// Clears every id whose row of the ability-category table has byte 41 equal to 6, with its value.
void DropKind6Abilities(AI_ABILITY_SET& set);

// A target of an action: a kind byte and a u16 id.
struct AI_TARGET {
    u8 kind;
    u8 reserved;
    u16 id;
};
// Kind 2: true unless the id's item record has category 22; kind 3: true unless the id is
// 878-881; any other kind: false.
bool IsAiTargetKindUsable(const AI_TARGET& target);

// The factor of an action record whose u16 id sits at byte 6: 1.0 for id 0 or without the
// factor index table; else the u16 at byte 10 of the factor-table row that byte 2 of index
// row `id` selects, divided by 100. `record` must hold at least 8 bytes.
f32 GetActionTableFactor(const u8* record);

// One of the non-zero bytes among four, chosen by one roll (roll mod count); 0 without a roll
// when all four are zero.
u8 PickRandomNonZero(const u8 values[4], u32* randomState);

} // namespace Kivo::Application
