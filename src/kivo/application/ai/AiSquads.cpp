#include "kivo/application/ai/AiSquads.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"

namespace Kivo::Application {

namespace {

constexpr AiSquadKindRow KindTable[AiSquadKindCount] = {
    {0, 0, 0, 0}, {1, 1, 30, 0}, {10, 1, 1, 2}, {9, 1, 1, 4}, {8, 1, 1, 8}};

const AiSquadDefaultObjective g_defaultObjective;
const AiSquadFlankObjective g_flankObjective;
const AiSquadRescueObjective g_rescueObjective;
const AiSquadObjective* const ObjectiveTable[AiSquadKindCount] = {nullptr, &g_defaultObjective, &g_rescueObjective,
                                                                  &g_flankObjective, &g_defaultObjective};

int RecordIndexOf(int allegiance) {
    return allegiance == 2 ? 1 : allegiance == 3 ? 2 : 0;
}

bool IsFieldUnit(const UNIT& u) {
    return u.inUse != 0 && u.param.withdrawn == 0;
}

bool HasEntryOfKind(const AiSquadRecord& record, u32 kind) {
    return CountEntriesOfKind(record, kind) > 0;
}

AiSquadEntry* FirstListed(AiSquadRecord& record, u32 kind) {
    for (int i = 0; i < record.listCount && i < 8; ++i)
        if (record.list[i] != nullptr && record.list[i]->kind == kind) return record.list[i];
    return nullptr;
}

int MemberCount(u32 members) {
    int n = 0;
    for (; members != 0; members &= members - 1)
        ++n;
    return n;
}

bool AddEntry(AiSquadRecord& record, u32 kind) {
    AiSquadEntry* e = FindFreeEntry(record);
    if (e == nullptr) return false;
    *e = AiSquadEntry{kind, 0};
    return true;
}

} // namespace

const AiSquadKindRow& GetSquadKindRow(u32 kind) {
    return KindTable[kind < AiSquadKindCount ? kind : 0];
}

const AiSquadObjective* GetSquadObjective(u32 kind) {
    return kind < AiSquadKindCount ? ObjectiveTable[kind] : nullptr;
}

bool AiSquadDefaultObjective::IsOver(int) const {
    return false;
}

int AiSquadDefaultObjective::FilterTargets(Battle*, UNIT** out, UNIT* const* candidates, int count) const {
    for (int i = 0; i < count; ++i)
        out[i] = candidates[i];
    return count;
}

bool AiSquadFlankObjective::IsOver(int side) const {
    AiSquadRecord& record = g_aiThinkContext.squads[RecordIndexOf(side)];
    const AiSquadEntry* lead = FirstListed(record, AiSquadDefault);
    return lead == nullptr || MemberCount(lead->members) < 4;
}

int AiSquadFlankObjective::FilterTargets(Battle*, UNIT** out, UNIT* const* candidates, int count) const {
    if (count <= 0) return 0;
    out[0] = candidates[0];
    return 1;
}

bool AiSquadRescueObjective::IsOver(int side) const {
    const Battle* b = GetScratchBattle();
    return b == nullptr || !SideHasDownedUnit(*b, side);
}

int AiSquadRescueObjective::FilterTargets(Battle* battle, UNIT** out, UNIT* const* candidates, int count) const {
    if (battle == nullptr || count <= 0) return 0;
    const int side = candidates[0]->param.side;
    UNIT* best = nullptr;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const UNIT* c = candidates[i];
        for (const UNIT& d : battle->units) {
            if (d.param.side != side || !IsDownedUnit(d)) continue;
            const int distance =
                std::abs(d.cell.SignedX() - c->cell.SignedX()) + std::abs(d.cell.SignedY() - c->cell.SignedY());
            if (best == nullptr || distance < bestDistance) {
                best = candidates[i];
                bestDistance = distance;
            }
        }
    }
    if (best == nullptr) return 0;
    out[0] = best;
    return 1;
}

void InitSquadRecord(AiSquadRecord& record, int side) {
    record.side = side;
    for (AiSquadEntry& e : record.entries)
        e = AiSquadEntry{0, 0};
    record.entries[0].kind = AiSquadDefault;
    for (AiSquadEntry*& p : record.list)
        p = nullptr;
    record.listCount = 0;
}

u32 GetUnitMovementFlags(const UNIT& unit) {
    u32 flags = 0;
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.param.abilities.slots[i].id;
        if (id == 147 || id == 148) flags |= 2;
    }
    if (unit.param.movementKind == 5) flags |= 4;
    if (unit.param.other174[0] & 1) flags |= 8;
    return flags;
}

bool IsDownedUnit(const UNIT& unit) {
    return IsFieldUnit(unit) && unit.HasStatus(0) && IsUnitOnField(&unit);
}

bool SideHasDownedUnit(const Battle& battle, int side) {
    for (const UNIT& u : battle.units)
        if (u.param.side == side && IsDownedUnit(u)) return true;
    return false;
}

int CountEntriesOfKind(const AiSquadRecord& record, u32 kind) {
    if (kind == 0) return 0;
    int n = 0;
    for (const AiSquadEntry& e : record.entries)
        if (e.kind == kind) ++n;
    return n;
}

AiSquadEntry* FindFreeEntry(AiSquadRecord& record) {
    for (AiSquadEntry& e : record.entries)
        if (e.kind == 0) return &e;
    return nullptr;
}

void EnsureSquadEntries(AiSquadRecord& record) {
    const Battle* b = GetScratchBattle();
    if (b == nullptr) return;
    if (SideHasDownedUnit(*b, record.side) && !HasEntryOfKind(record, AiSquadRescue)) AddEntry(record, AiSquadRescue);
    bool first = true;
    bool guardAdded = false;
    for (const UNIT& u : b->units) {
        if (!IsFieldUnit(u) || !IsUnitAbleToMove(&u)) continue;
        if (first && !HasEntryOfKind(record, AiSquadFlank)) AddEntry(record, AiSquadFlank);
        first = false;
        if (!guardAdded && (u.aiMemory[0] & 1) != 0) guardAdded = AddEntry(record, AiSquadGuard);
    }
}

void UpdateSquads(AiSquadRecord records[3]) {
    for (int i = 0; i < 3; ++i)
        UpdateSquadRecord(records[i]);
}

void UpdateSquadRecord(AiSquadRecord& record) {
    for (int i = 0; i < record.listCount && i < 8; ++i) {
        AiSquadEntry* e = record.list[i];
        if (e == nullptr) continue;
        const AiSquadObjective* objective = GetSquadObjective(e->kind);
        if (e->kind == 0 || objective == nullptr || objective->IsOver(record.side)) *e = AiSquadEntry{0, 0};
    }
    record.listCount = 0;
    for (AiSquadEntry& e : record.entries)
        if (e.kind != 0 || e.members != 0) record.list[record.listCount++] = &e;
    std::sort(record.list, record.list + record.listCount, [](const AiSquadEntry* a, const AiSquadEntry* b) {
        return GetSquadKindRow(a->kind).priority > GetSquadKindRow(b->kind).priority;
    });
    for (int i = 0; i < record.listCount; ++i)
        record.list[i]->members = 0;
    u32 freeSlots = 0;
    if (const Battle* b = GetScratchBattle())
        for (int s = 0; s < BattleUnitCount; ++s)
            if (b->units[s].param.side == record.side && IsFieldUnit(b->units[s])) freeSlots |= 1u << s;
    for (int i = 0; i < record.listCount; ++i)
        freeSlots = FillSquad(*record.list[i], freeSlots);
}

u32 FillSquad(AiSquadEntry& entry, u32 freeSlots) {
    Battle* b = GetScratchBattle();
    if (b == nullptr) return freeSlots;
    const AiSquadKindRow& row = GetSquadKindRow(entry.kind);
    UNIT* candidates[BattleUnitCount];
    int count = 0;
    for (int s = 0; s < BattleUnitCount; ++s) {
        if (((freeSlots >> s) & 1) == 0) continue;
        UNIT& u = b->units[s];
        if (entry.kind >= 2 && (GetUnitMovementFlags(u) & static_cast<u32>(row.moveMask)) == 0) continue;
        candidates[count++] = &u;
    }
    if (count == 0) return freeSlots;
    const AiSquadObjective* objective = GetSquadObjective(entry.kind);
    if (objective == nullptr) return freeSlots;
    UNIT* out[BattleUnitCount];
    const int n = objective->FilterTargets(b, out, candidates, count);
    if (n <= 0) return freeSlots;
    const int take = std::min(std::min(n, row.memberLimit), BattleUnitCount);
    for (int i = 0; i < take; ++i) {
        const u32 bit = 1u << (out[i]->slot % 32);
        entry.members |= bit;
        freeSlots &= ~bit;
    }
    return freeSlots;
}

int GetSquadKindOfUnit(const AiSquadRecord records[3], int slot) {
    if (slot < 0 || slot >= BattleUnitCount) return AiSquadDefault;
    const Battle* b = GetScratchBattle();
    const int allegiance = b != nullptr ? b->units[slot].param.side : 1;
    const AiSquadRecord& record = records[RecordIndexOf(allegiance)];
    for (const AiSquadEntry& e : record.entries)
        if ((e.members >> slot) & 1) return static_cast<int>(e.kind);
    return AiSquadDefault;
}

AiSquadEntry* GetLeadSquad(AiSquadRecord records[3], int allegiance) {
    return FirstListed(records[RecordIndexOf(allegiance)], AiSquadDefault);
}

AiSquadEntry* GetOpposingLeadSquad(AiSquadRecord records[3], int allegiance) {
    if (allegiance == 2) return FirstListed(records[0], AiSquadDefault);
    if (allegiance == 1) return FirstListed(records[1], AiSquadDefault);
    return nullptr;
}

} // namespace Kivo::Application
