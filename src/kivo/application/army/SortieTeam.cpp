#include "kivo/application/army/SortieTeam.h"

#include "kivo/application/army/ARMY.h"

#include <algorithm>
#include <utility>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "nn/diag/Log.h"
#include "kivo/application/save/GameImage.h"

namespace Kivo::Application {

namespace {

// The script bits that name who stands in the team (31 onwards) end at 80.
constexpr u32 FirstTeamBit = 31;
constexpr u32 LastTeamBit = 80;

bool ScriptBitSet(const FlagStore& store, u32 n) {
    const u32 at = TriggerBitsAt + n / 8;
    return store.bytes != nullptr && at < store.size && ((store.bytes[at] >> (n % 8)) & 1) != 0;
}

// Bits 31 .. 31 + set - 1 set and every later team bit clear.
bool TeamBitsAre(const FlagStore& store, u32 set) {
    for (u32 n = FirstTeamBit; n <= LastTeamBit; ++n)
        if (ScriptBitSet(store, n) != (n < FirstTeamBit + set)) return false;
    return true;
}

} // namespace

int GetFormationSet(const GAME_PROGRESS_WORK& work) {
    return work.formationSet < GAME_PROGRESS_WORK::FormationCount ? work.formationSet : 0;
}

bool SetFormationSet(GAME_PROGRESS_WORK& work, int set) {
    if (set < 0 || set >= GAME_PROGRESS_WORK::FormationCount) return false;
    work.formationSet = static_cast<u8>(set);
    return true;
}

u32 CountSortieTeamUnits(const GAME_PROGRESS_WORK& work) {
    u32 n = 0;
    for (const FORMATION_CELL& cell : work.formations[GetFormationSet(work)])
        n += cell.slot >= 0 && cell.slot < static_cast<int>(ArmyRosterSlots) ? 1 : 0;
    return n;
}

bool IsSoloTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work) {
    return TeamBitsAre(store, 1) && CountSortieTeamUnits(work) == 1;
}

bool IsTrioTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work) {
    return TeamBitsAre(store, 3) && CountSortieTeamUnits(work) == 3;
}

bool IsSoloTeam() {
    return IsSoloTeam(GameFlagWorkStore(), GetProgressRecord().work);
}

bool IsTrioTeam() {
    return IsTrioTeam(GameFlagWorkStore(), GetProgressRecord().work);
}

// ---- The sortie team screen's records ----

const SortiePosition SortiePlacementOrder[SortieCellCount] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 1}, {1, 1},
                                                              {2, 1}, {3, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}};

SORTIE_RECORD g_sortieRecord;
u8 g_sortieCommitted = 0;

namespace {

bool OnPanel(int column, int row) {
    return column >= 0 && column < SortieColumns && row >= 0 && row < SortieRows;
}

bool IsRosterSlot(int slot) {
    return slot >= 0 && slot < static_cast<int>(ArmyRosterSlots);
}

void EmptyCell(FORMATION_CELL& c) {
    c = FORMATION_CELL{};
}

FORMATION_CELL* FirstFreeCell(FORMATION_CELL* set) {
    for (u32 i = 0; i < SortieCellCount; ++i)
        if (set[i].slot < 0) return &set[i];
    return nullptr;
}

FORMATION_CELL* CellOfSet(FORMATION_CELL* set, int column, int row) {
    for (u32 i = 0; i < SortieCellCount; ++i)
        if (set[i].slot >= 0 && set[i].x == column && set[i].y == row) return &set[i];
    return nullptr;
}

int ValidSet(int set) {
    return set >= 0 && set < GAME_PROGRESS_WORK::FormationCount ? set : 0;
}

} // namespace

void SortieFormation::ResetCells() {
    for (SortieCell& c : cells)
        c = SortieCell{};
}

bool SortieFormation::PlaceUnitInCell(i8 slot, i16 column, i16 row) {
    if (slot < 0) return false;
    for (SortieCell& c : cells)
        if (c.slot < 0) {
            c = SortieCell{column, row, slot};
            return true;
        }
    return false;
}

bool SortieFormation::FindUnitCell(i8 slot, i16& column, i16& row) const {
    if (slot < 0) return false;
    for (const SortieCell& c : cells)
        if (c.slot == slot) {
            column = c.column;
            row = c.row;
            return true;
        }
    return false;
}

SortieCell* SortieFormation::FindCellAt(i16 column, i16 row) {
    for (SortieCell& c : cells)
        if (c.slot >= 0 && c.column == column && c.row == row) return &c;
    return nullptr;
}

u32 SortieFormation::PlacedCount() const {
    u32 n = 0;
    for (const SortieCell& c : cells)
        n += c.slot >= 0 ? 1 : 0;
    return n;
}

bool SortieFormation::RemoveSlot(i8 slot) {
    for (SortieCell& c : cells)
        if (slot >= 0 && c.slot == slot) {
            c = SortieCell{};
            return true;
        }
    return false;
}

void SortieFormation::SaveFormationSet(GAME_PROGRESS_WORK& work, int set) const {
    FORMATION_CELL* target = work.formations[ValidSet(formationSet)];
    for (u32 i = 0; i < SortieCellCount; ++i)
        EmptyCell(target[i]);
    (void)SetFormationSet(work, set);
    for (const SortieCell& c : cells) {
        if (c.slot < 0) continue;
        FORMATION_CELL* free = FirstFreeCell(target);
        if (free == nullptr) break;
        *free = FORMATION_CELL{static_cast<i8>(c.column), static_cast<i8>(c.row), c.slot, 0};
    }
}

void SortieFormation::ApplyFormationSet(GAME_PROGRESS_WORK& work, const UnitListEntry* entries, u32 count,
                                        bool forcedRule) {
    if (formationLoaded == 0) return;
    FORMATION_CELL* set = work.formations[ValidSet(formationSet)];
    int forced = -1;
    for (u32 i = 0; i < count && entries != nullptr; ++i) {
        const UnitListEntry& e = entries[i];
        const bool unplaceable =
            (e.flags & SortieEntryFlag::Unplaceable) != 0 || (e.unit != nullptr && (e.unit->variantFlags & 0x20) != 0);
        if (unplaceable)
            for (u32 k = 0; k < SortieCellCount; ++k)
                if (set[k].slot == e.rosterSlot) EmptyCell(set[k]);
        if ((e.flags & SortieEntryFlag::Required) != 0) forced = e.rosterSlot;
    }
    bool placed = false;
    for (u32 k = 0; k < SortieCellCount && forced >= 0; ++k)
        placed = placed || set[k].slot == forced;
    if (forced >= 0 && !placed && forcedRule) {
        FORMATION_CELL* cell = nullptr;
        for (const SortiePosition& p : SortiePlacementOrder)
            if (CellOfSet(set, p.column, p.row) == nullptr) {
                cell = FirstFreeCell(set);
                if (cell != nullptr) *cell = FORMATION_CELL{p.column, p.row, static_cast<i8>(forced), 0};
                break;
            }
        // A full set: the forced unit takes the front corner.
        if (cell == nullptr)
            if (FORMATION_CELL* front = CellOfSet(set, SortiePlacementOrder[0].column, SortiePlacementOrder[0].row))
                front->slot = static_cast<i8>(forced);
    }
    // A unit already standing in the working formation (an open after a set was chosen, on the
    // way back from the organize screens) keeps its cell and is not counted a second time.
    u32 held = 0;
    for (u32 k = 0; k < SortieCellCount; ++k) {
        i16 column = 0, row = 0;
        if (set[k].slot < 0) continue;
        if (FindUnitCell(set[k].slot, column, row) || PlaceUnitInCell(set[k].slot, set[k].x, set[k].y)) ++held;
    }
    formationLoaded = held != 0 ? 1 : 0;
}

void SortieFormation::OpenCurrentSet(GAME_PROGRESS_WORK& work, const UnitListEntry* entries, u32 count,
                                     bool forcedRule) {
    formationSet = GetFormationSet(work);
    ApplyFormationSet(work, entries, count, forcedRule);
    formationLoaded = 0;
}

void SortieFormation::SelectFormationSet(GAME_PROGRESS_WORK& work, int set, const UnitListEntry* entries, u32 count,
                                         bool forcedRule) {
    set = ValidSet(set);
    SaveFormationSet(work, set);
    (void)SetFormationSet(work, set);
    ResetCells();
    formationSet = set;
    formationLoaded = 1;
    ApplyFormationSet(work, entries, count, forcedRule);
}

int StepFormationSet(int set, int step) {
    const int n = GAME_PROGRESS_WORK::FormationCount;
    return ((ValidSet(set) + step) % n + n) % n;
}

u32 SanitizeFormationSets(GAME_PROGRESS_WORK& work) {
    u32 n = 0;
    for (auto& set : work.formations)
        for (FORMATION_CELL& c : set) {
            if (c.slot < 0 && c.x == 0 && c.y == 0) continue;
            if (c.slot < 0 || !IsRosterSlot(c.slot) || !OnPanel(c.x, c.y)) {
                n += c.slot >= 0 ? 1 : 0;
                EmptyCell(c);
            }
        }
    if (work.formationSet >= GAME_PROGRESS_WORK::FormationCount) work.formationSet = 0;
    return n;
}

u16 FindSortieBattleIndex(u8 gameStateByte, i32 stageId, const DataTable& stageList) {
    constexpr u16 NoStateBattle = 11;
    if (gameStateByte == 0) return NoStateBattle;
    if (stageId < 0) return 0;
    if (!stageList.present() || !stageList.RowsInside()) {
        nn::diag::LogVerbose(0, "kivo: sortie: no stage list; battle index 0");
        return 0;
    }
    for (i32 i = 0; i < stageList.Count(); ++i) {
        const DataRow r = stageList.Row(i);
        if (r.valid() && r.U16(0) == static_cast<u32>(stageId)) return r.U16(12);
    }
    nn::diag::LogVerbose(0, "kivo: sortie: stage %d is not in the stage list; battle index 0", stageId);
    return 0;
}

u32 SortieMapPictureIndex(u16 mapVariable, int language) {
    return 50000u + 8u * mapVariable + static_cast<u32>(language);
}

u8 GetSortieUnitLimit(const DataRow& battleRow, i32 difficulty) {
    const u8 own = battleRow.U8(SortieBattleColumn::unitLimit);
    if (own != 0) return own;
    const i32 i = std::clamp(difficulty - 1, 0, 5);
    return battleRow.U8(SortieBattleColumn::limitByDifficulty + static_cast<u32>(i));
}

int CheckPlacedCount(u32 placed, u32 limit) {
    if (placed >= 1 && placed <= limit) return 0;
    return placed > 0 ? 5044 : 5045;
}

int BuildSortieCommandIds(bool secondStart, bool slotMarks, bool leaveAllowed, u16 out[SortieCommandCapacity]) {
    struct Command {
        u16 id;
        int gate; // 0 always, 1 second start, 2 slot marks, 3 leave
    };
    constexpr Command Commands[] = {{116, 0}, {117, 1}, {565, 2}, {118, 0}, {114, 0}, {115, 0}, {416, 0}, {429, 3}};
    int n = 0;
    for (const Command& c : Commands) {
        const bool offered =
            c.gate == 0 || (c.gate == 1 && secondStart) || (c.gate == 2 && slotMarks) || (c.gate == 3 && leaveAllowed);
        if (offered) {
            out[n++] = c.id;
        }
    }
    out[n++] = 0;
    return n;
}

int GetDeployState(u8 handOver, u32 placed, u32 limit, u8 leaveAllowed) {
    if (handOver == 8 || handOver == 10) return CheckPlacedCount(placed, limit) != 0 ? 4 : 2;
    if (handOver == 9) return leaveAllowed == 0 ? 4 : 3;
    return 3;
}

bool IsSortieRequiredUnit(const DataRow& battleRow, u16 unitId) {
    const u32 n = std::min<u32>(battleRow.U8(SortieBattleColumn::guestCount), 5);
    for (u32 i = 0; i < n; ++i)
        if (unitId != 0 && battleRow.U8(SortieBattleColumn::guestUnits + i) == unitId) return true;
    return false;
}

u8 TakeReservedUnits(const DataRow& battleRow, UnitListEntry* entries, u32& count, i8 slots[5]) {
    u8 taken = 0;
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i) {
        UnitListEntry& e = entries[i];
        if (e.unit != nullptr && taken < 5 && IsSortieRequiredUnit(battleRow, GetUnitId(*e.unit))) {
            slots[taken++] = e.rosterSlot;
            continue;
        }
        if (kept != i) std::swap(entries[kept], e);
        ++kept;
    }
    count = kept;
    return taken;
}

void SortieListFilter::Collect(const UnitListEntry* entries, u32 count) {
    classCount = elementCount = 0;
    classIndex = elementIndex = -1;
    for (u32 i = 0; i < count && entries != nullptr; ++i) {
        const UNIT_PARAM* u = entries[i].unit;
        if (u == nullptr) continue;
        if (std::find(classes, classes + classCount, u->classId) == classes + classCount &&
            classCount < UnitListEntriesMax)
            classes[classCount++] = u->classId;
        const u32 element = u->flags & 7u;
        if (std::find(elements, elements + elementCount, element) == elements + elementCount &&
            elementCount < UnitListEntriesMax)
            elements[elementCount++] = element;
    }
    std::sort(classes, classes + classCount);
    std::sort(elements, elements + elementCount);
}

u32 SortieListFilter::Apply(UnitListEntry* entries, u32 count) const {
    const bool byClass = classIndex >= 1 && static_cast<u32>(classIndex) <= classCount;
    const bool byElement = elementIndex >= 1 && static_cast<u32>(elementIndex) <= elementCount;
    u32 shown = 0;
    for (u32 i = 0; i < count && entries != nullptr; ++i) {
        UnitListEntry& e = entries[i];
        bool pass = e.unit != nullptr;
        if (pass && byClass) pass = e.unit->classId == classes[classIndex - 1];
        if (pass && byElement) pass = (e.unit->flags & 7u) == elements[elementIndex - 1];
        if (pass || (!byClass && !byElement)) {
            e.flags &= ~SortieEntryFlag::Filtered;
            ++shown;
        } else {
            e.flags |= SortieEntryFlag::Filtered;
        }
    }
    return shown;
}

int ClassFilterLabelIndex(int classId, u8 classByte10, u64 flags) {
    if (classId == 59) return 0;
    if (classId == 60) return 1;
    const auto bit = [flags](int b) { return ((flags >> b) & 1u) != 0; };
    const bool late = classId == 21 || bit(37);
    const bool z = classId < 80 && classByte10 == 0 && !bit(36);
    if (!z) return late ? 1 : 0;
    if (bit(0) && !bit(1)) return 0;
    if (bit(0)) return late ? 1 : 0;
    return late || bit(1) ? 1 : 0;
}

u32 JoinSortieGuests(ARMY& army, const u8* records, i32 count, u32* random, bool (*inArmyByState)(const UNIT_PARAM&)) {
    constexpr u32 GuestByte = 17;
    u32 joined = 0;
    for (i32 i = 0; i < count && records != nullptr; ++i) {
        const u8* e = records + static_cast<size_t>(i) * EntryRecordBytes;
        if (e[GuestByte] == 0) continue;
        UNIT_PARAM guest{};
        const u8 level = 1;
        u32 drawRandom = random != nullptr ? *random : 0;
        if (!MakeEntryUnitParam(guest, e, nullptr, &level, &drawRandom, random)) continue;
        if (FindMember(army, GetUnitId(guest)) != nullptr) continue;
        const int character = GetCharacterNumber(guest);
        const bool inArmy = inArmyByState != nullptr
                                ? inArmyByState(guest)
                                : character != 0 && ReadCharState(GameFlagWorkStore(), character) == 1;
        if (!inArmy) continue;
        guest.side = 1;
        if (ARMY_UNIT_SLOT* m = AddMember(army, guest, nullptr, AddMemberTakeEquipment)) {
            ++joined;
            nn::diag::LogVerbose(0, "kivo: sortie: guest unit %u joins roster slot %d", unsigned(GetUnitId(guest)),
                                 int(m->param.rosterIndex));
        }
    }
    return joined;
}

void CommitSortie(const SortieFormation& formation, GAME_PROGRESS_WORK& work, ARMY& army, u8 limit) {
    formation.SaveFormationSet(work, formation.formationSet);
    i8 slots[SortieUnits];
    u8 orders[SortieUnits];
    for (u32 i = 0; i < SortieCellCount; ++i) {
        const SortiePosition p = SortiePlacementOrder[i];
        SortieCell probe = SortieCell{};
        for (const SortieCell& c : formation.cells)
            if (c.slot >= 0 && c.column == p.column && c.row == p.row) probe = c;
        slots[i] = probe.slot;
        const ROSTER_ORDER_ENTRY* order = probe.slot >= 0 ? FindRosterOrderEntry(work, probe.slot) : nullptr;
        orders[i] = order != nullptr ? order->value : 0xFF;
    }
    BuildSortieRecord(g_sortieRecord, army, slots, orders, limit);
    for (const SORTIE_UNIT& u : g_sortieRecord.units)
        if (u.inUse != 0 && u.rosterSlot >= 0 && static_cast<u32>(u.rosterSlot) < sizeof army.entryBytesA)
            army.entryBytesA[u.rosterSlot] = u.param.slotMark;
}

} // namespace Kivo::Application
