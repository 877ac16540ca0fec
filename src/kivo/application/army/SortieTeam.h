#pragma once
// The sortie team as the story's flag scripts see it: the five formation sets of the progress
// record (twelve cells each) and the current set the next battle takes.
#include "common/Types.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/save/OrderLists.h"

namespace Kivo::Application {

// The current formation set, 0-4.
int GetFormationSet(const GAME_PROGRESS_WORK& work);
// Sets outside 0-4 are refused (the current set stays); whether it was taken.
bool SetFormationSet(GAME_PROGRESS_WORK& work, int set);
// The units the current set places: its cells that hold a roster slot 0-104 (a saved slot byte
// of 105 or more is an empty cell).
u32 CountSortieTeamUnits(const GAME_PROGRESS_WORK& work);

// Script bit 31 set, bits 32-80 clear, and the current sortie team holds exactly one unit.
bool IsSoloTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work);
// Script bits 31-33 set, bits 34-80 clear, and the current sortie team holds exactly three.
bool IsTrioTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work);
// The same over the game's flag store and progress record.
bool IsSoloTeam();
bool IsTrioTeam();

// ---- The sortie team screen's records ----

struct UnitListEntry;
struct ARMY;
struct UNIT_PARAM;
struct SORTIE_RECORD;
class DataTable;
class DataRow;

constexpr u32 SortieCellCount = 12;
constexpr u32 UnitListEntriesMax = 105;
constexpr int SortieColumns = 4, SortieRows = 3;
struct SortiePosition {
    i8 column, row;
};
// The order free panel cells are taken in, and the order the team is written to the battle:
// the front row (row 2) first.
extern const SortiePosition SortiePlacementOrder[SortieCellCount];

// List-entry flags of the sortie screen (beside those of the organize lists).
namespace SortieEntryFlag {
constexpr u16 Placed = 0x2;
constexpr u16 Required = 0x4; // must enter the battle; cannot be taken out
constexpr u16 Notice = 0x8;   // deciding it shows the unit's comment
constexpr u16 Unplaceable = 0x20;
constexpr u16 Filtered = 0x80;
constexpr u16 Dragged = 0x100;
constexpr u16 Highlight = 0x200;
} // namespace SortieEntryFlag

struct SortieCell {
    i16 column = 0, row = 0;
    i8 slot = -1; // negative: empty
};

// The working formation of the sortie screen with its five saved sets.
struct SortieFormation {
    SortieCell cells[SortieCellCount];
    i32 formationSet = 0;
    // Before a set is applied: apply the current set at the next open; after: the set held a unit.
    u8 formationLoaded = 1;

    void ResetCells();
    // Into the first empty working cell; a negative slot or a full formation changes nothing.
    bool PlaceUnitInCell(i8 slot, i16 column, i16 row);
    bool FindUnitCell(i8 slot, i16& column, i16& row) const;
    // The occupied working cell at the position, or null.
    SortieCell* FindCellAt(i16 column, i16 row);
    u32 PlacedCount() const;
    // Takes a unit out of the working formation; whether it stood in it.
    bool RemoveSlot(i8 slot);
    // The working formation into set `formationSet` (emptied first, working order, a full set
    // ignores the rest); `set` becomes the record's current set.
    void SaveFormationSet(GAME_PROGRESS_WORK& work, int set) const;
    // With formationLoaded: the current set's unplaceable units dropped from it, the forced unit
    // given a cell (`forcedRule`: the battle's row asks for it), then its cells copied into the
    // working formation.
    void ApplyFormationSet(GAME_PROGRESS_WORK& work, const UnitListEntry* entries, u32 count, bool forcedRule);
    // The screen's open: the record's current set becomes `formationSet` and is applied when one is
    // due; after it none is due, so an open on the way back from the organize screens keeps the
    // working formation as it stands instead of adding the set's units to it a second time.
    void OpenCurrentSet(GAME_PROGRESS_WORK& work, const UnitListEntry* entries, u32 count, bool forcedRule);
    // Saves the working formation into the current set, then takes `set` up.
    void SelectFormationSet(GAME_PROGRESS_WORK& work, int set, const UnitListEntry* entries, u32 count,
                            bool forcedRule);
};
// The set after (step 1) or before (step -1) `set`: 4 is followed by 0.
int StepFormationSet(int set, int step);
// Saved cells outside the panel (columns 0-3, rows 0-2) and roster slots of 105 or more are
// emptied; answers how many.
u32 SanitizeFormationSets(GAME_PROGRESS_WORK& work);

// The sortie battle index: 11 when the game-state byte is 0; otherwise the value of the stage
// list's record for `stageId` (rows of 44 bytes: u16 id at +0, u16 value at +12), 0 without one.
u16 FindSortieBattleIndex(u8 gameStateByte, i32 stageId, const DataTable& stageList);
// The map picture of the sortie screen in file 500.
u32 SortieMapPictureIndex(u16 mapVariable, int language);

// Columns of a sortie battle's row.
namespace SortieBattleColumn {
constexpr u32 unitLimit = 16, guestCount = 17, guestUnits = 29, leaveAllowed = 34, forcedUnit = 36, entryId = 40,
              syncLevel = 180, syncLevelAlt = 222, secondStart = 182, limitByDifficulty = 194, entryIdHard = 218;
}
// The row's limit, or when it is 0 the limit of the difficulty (1-6; others clamped).
u8 GetSortieUnitLimit(const DataRow& battleRow, i32 difficulty);
// 0 when 1 to `limit` units are placed; else the message: 5045 none placed, 5044 too many.
int CheckPlacedCount(u32 placed, u32 limit);
// The list's answer to the panel's hand-over (8 or 10 start, 9 leave): 2 go, 3 nothing to do,
// 4 refused.
int GetDeployState(u8 handOver, u32 placed, u32 limit, u8 leaveAllowed);
// The sortie list's command menu, in menu order: 116 start, 117 the second start (row byte 182),
// 565 the slot marks (its game flag), 118 remove all, 114 battle information, 115 organize, 416
// items and leave, 429 leave (row byte 34); the closing empty item (id 0) ends the list. With
// every optional command offered the list holds all nine places. Answers the count with the
// closing item.
constexpr u32 SortieCommandCapacity = 9;
int BuildSortieCommandIds(bool secondStart, bool slotMarks, bool leaveAllowed, u16 out[SortieCommandCapacity]);
// Whether the unit is one the battle's row names as required (at most 5).
bool IsSortieRequiredUnit(const DataRow& battleRow, u16 unitId);
// Moves the battle's required units (at most 5) out of the first `count` entries, keeping the
// others' order in front; their roster slots go to `slots`. Answers how many were taken.
u8 TakeReservedUnits(const DataRow& battleRow, UnitListEntry* entries, u32& count, i8 slots[5]);

// The sortie list's filters: the distinct classes and element values (low three bits of the
// unit's flag byte) of the listed units, sorted, and the chosen index into each (below 1: all).
struct SortieListFilter {
    u16 classes[UnitListEntriesMax] = {};
    u32 elements[UnitListEntriesMax] = {};
    u32 classCount = 0, elementCount = 0;
    i32 classIndex = -1, elementIndex = -1;
    // Gathers the values of the listed units and resets both choices.
    void Collect(const UnitListEntry* entries, u32 count);
    // Marks the units that fail the chosen filters 0x80 and answers how many remain shown.
    u32 Apply(UnitListEntry* entries, u32 count) const;
};

// Which of a class's two label rows names it in the class filter: 0 the first, 1 the second.
// `classByte10` is byte 10 of the class's row, `flags` its 64-bit word of the class flag table.
int ClassFilterLabelIndex(int classId, u8 classByte10, u64 flags);

// Entry records of the battle (196 bytes): each guest (byte 17 set) whose character is in the
// army by its state (`inArmyByState`; null: the character's state variable is 1) and whom no
// roster unit is yet joins the army, made as the battle makes its entry units. Answers how many
// joined.
u32 JoinSortieGuests(ARMY& army, const u8* records, i32 count, u32* random,
                     bool (*inArmyByState)(const UNIT_PARAM&) = nullptr);

// The committed sortie: the record, and whether the next battle's set-up takes its team from it
// (set when the battle is started from the sortie screen; a leave writes the record only).
extern SORTIE_RECORD g_sortieRecord;
extern u8 g_sortieCommitted;
// The working formation written back to its set and, in placement order, to the sortie
// record with each unit's display-order byte; the slot marks copied back into the army.
void CommitSortie(const SortieFormation& formation, GAME_PROGRESS_WORK& work, ARMY& army, u8 limit);

} // namespace Kivo::Application
