#pragma once
// The computer side's squads: each allegiance groups its units into squads whose kind names an
// objective that says when the squad is over and which candidates join it. Every think
// refreshes them on the scratch battle.
#include "common/Types.h"
#include "kivo/application/ai/AiThinkContext.h"

namespace Kivo::Application {

class Battle;
class UNIT;

enum AiSquadKind : u32 {
    AiSquadNone = 0,
    AiSquadDefault = 1,
    AiSquadRescue = 2,
    AiSquadFlank = 3,
    AiSquadGuard = 4,
    AiSquadKindCount = 5
};

// Per kind: priority, second value, member limit, movement-flag mask.
struct AiSquadKindRow {
    i32 priority;
    i32 second;
    i32 memberLimit;
    i32 moveMask;
};
const AiSquadKindRow& GetSquadKindRow(u32 kind);

class AiSquadObjective {
public:
    virtual ~AiSquadObjective() = default;
    // The squad of this kind is no longer needed for `side`.
    virtual bool IsOver(int side) const = 0;
    // Writes the chosen members to `out`; answers how many.
    virtual int FilterTargets(Battle* battle, UNIT** out, UNIT* const* candidates, int count) const = 0;
};
class AiSquadDefaultObjective final : public AiSquadObjective {
public:
    bool IsOver(int side) const override;
    int FilterTargets(Battle* battle, UNIT** out, UNIT* const* candidates, int count) const override;
};
class AiSquadFlankObjective final : public AiSquadObjective {
public:
    bool IsOver(int side) const override;
    int FilterTargets(Battle* battle, UNIT** out, UNIT* const* candidates, int count) const override;
};
class AiSquadRescueObjective final : public AiSquadObjective {
public:
    bool IsOver(int side) const override;
    int FilterTargets(Battle* battle, UNIT** out, UNIT* const* candidates, int count) const override;
};
// Null for kind 0 and kinds past the table.
const AiSquadObjective* GetSquadObjective(u32 kind);

// Side `side`, one default squad with no members, the rest free.
void InitSquadRecord(AiSquadRecord& record, int side);
// 2 with action 147 or 148 learned, 4 more with movement kind 5, 8 more with bit 0 of byte 174.
u32 GetUnitMovementFlags(const UNIT& unit);
// In use, not withdrawn, under status 0 and still on the field.
bool IsDownedUnit(const UNIT& unit);
bool SideHasDownedUnit(const Battle& battle, int side);

void EnsureSquadEntries(AiSquadRecord& record);
void UpdateSquads(AiSquadRecord records[3]);
void UpdateSquadRecord(AiSquadRecord& record);
u32 FillSquad(AiSquadEntry& entry, u32 freeSlots);
int GetSquadKindOfUnit(const AiSquadRecord records[3], int slot);
AiSquadEntry* GetLeadSquad(AiSquadRecord records[3], int allegiance);
AiSquadEntry* GetOpposingLeadSquad(AiSquadRecord records[3], int allegiance);
int CountEntriesOfKind(const AiSquadRecord& record, u32 kind);
AiSquadEntry* FindFreeEntry(AiSquadRecord& record);

} // namespace Kivo::Application
