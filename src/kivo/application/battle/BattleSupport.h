#pragma once
// Small routines of the battle rules: formation cells, treasure values of special cells, the
// computer side's influence map, counts and single-unit scans over the 30 slots, placement
// indices and the desaturated panel colour.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class Battle;
class UNIT;
struct ARMY;

// Cell n of a four-wide formation: n % 4 steps toward (facing + 3) % 4 and n / 4 toward
// (facing + 2) % 4 from the origin.
PackedCell FormationCell(PackedCell origin, u32 facing, u32 n);
// 0, 1, 2, 3, 4, 5 for kind 0 and 0, 1, 2, 6, 7, 8 for kind 1 (i 0-5); 0 otherwise.
u32 GetPlacementIndex(u32 kind, u32 i);
// The value of a treasure entry for the unit: the tier by its equipment percentage against
// constants 161 and 162 (one lower under status 21), then column tier x 4 + two random bits
// (at most 11) of the entry's row of the treasure table; 0 without a row. Clears the entry's
// used byte.
u16 PickTreasureValue(u8* used, const DataRow& treasureRow, const UNIT& unit, u32* random);
// The treasure cell a unit of side 1 (not flagged 0x20) stands on: the first enabled special
// cell equal to `cell`, and with its check byte only when a covered drop marks the cell.
// Answers the entry index and its value, -1 when none.
i32 FindSpecialCell(const u8 enabled[6], const UNIT& unit, PackedCell cell, const Battle& battle, u16* value);
// Row `row` of the treasure table: twelve u16 values in three tiers of four (row 0 past the
// end; an empty row without game data).
DataRow GetTreasureRow(u16 row);
// Counts the active units of the 30 slots by their side byte (counts[0..255]).
void CountUnitsBySide(u8 counts[256], const Battle& battle);
// The only slot in use, not withdrawn and not on side 1 (-1 when none or several); `marked`
// asks for flag byte bit 7 too.
i32 FindSoleEnemy(const UNIT* units, bool marked);

// The active slots (in use, not withdrawn) whose relation to `unit` is opposed, in slot order:
// their slot numbers into `out` (room for 30) and their count, or as a bit set of slots.
u32 ListRelatedUnits(const Battle& battle, const UNIT& unit, u16* out);
u32 MarkRelatedSlots(const Battle& battle, const UNIT& unit);
// Value n (1-12) of a row of a table of twelve 32-bit values; 0 for another n or a row the
// table does not have.
u32 GetSectionValue(const DataTable& table, i64 row, u32 n);
// Two 32 x 32 grids of floats and which one is current.
struct InfluenceMaps {
    f32 grids[2][1024] = {};
    u32 current = 0;
};
// Flips the current grid; each cell moves toward its strongest neighbour (by magnitude, the
// first non-zero one winning ties) times e^-decay by `rate`.
void DiffuseInfluence(InfluenceMaps& maps, f32 rate, f32 decay);

// The battle's objective gauge and its update by an effect on a unit; `rule` is the battle's
// special rule record (byte 27 the gauge mode; none: no gauge). The value stays in -9999..9999.
struct ObjectiveGauge {
    u8 winnerSide = 0;
    u8 decided = 0;
    u8 spare[2] = {};
    i32 value = 0;
};
void UpdateObjectiveGauge(ObjectiveGauge& gauge, u32 effectType, i32 amount, const UNIT* unit, const u8* rule);

// With drops allowed (no rule record or its byte 199 clear) in the live record: one draw, and
// below `percent` a random buff card on a free cell of the size-3 area around `cell` (terrain V
// left out; a second draw picks the cell). Answers the drop entry, -1 for none.
i32 ScatterItem(Battle& battle, PackedCell cell, i32 percent, u32* random, const u8* rule);
// Sets the cell's bit in the battle's cell map and, for a kind other than 17, lays a drop item
// of `kind` there. Answers the drop entry, -1 for none.
i32 MarkCellAndDrop(Battle& battle, PackedCell cell, i32 kind);
// A drop item of `kind` on the cell when drops are allowed (as for ScatterItem) and the kind is
// not 17. Answers the drop entry, -1 for none.
i32 DropItemUnderRule(Battle& battle, PackedCell cell, i32 kind, const u8* rule);

// Hands one queued loot item to a side (the force's stock); true when it was taken.
using LootGrant = bool (*)(Battle& battle, u32 side, u16 id);
// Collects the queued loot of `group` for `side` in passes of at most 128 distinct items:
// entries held back (hold byte) stay; entries of summoned units (their owner bit set in
// `summonedBits`, 256 bits, or none) are dropped; the rest are merged by id, cleared and granted
// count times. Answers the number of grants made. Without a grant nothing is collected.
u32 CollectLoot(Battle& battle, u32 side, u8 group, const u8* summonedBits, LootGrant grant);

// A unit changing sides: side and faction (low five bits of the faction word), flag bit 7,
// and for a graded unit (flags bits 3-4) stat 11 moved by the low half of constant 166 + grade.
void SetUnitSide(UNIT_PARAM& param, u8 side, u8 faction);

// A side-1 unit of `slot` copied as an enemy into the first free slot at `cell` (`rule` as for
// the gauge: signed byte 229 a level bonus, byte 228 strips the linked-id block). Null when the
// slot is not a side-1 unit or no slot is free.
UNIT* CopyUnitAsEnemy(Battle& battle, u32* random, PackedCell cell, u32 slot, const u8* rule);

// The stage's reserve: the entry records whose available byte is set.
class ENTRY_MANAGER;
u32 CountReserveEntries(const ENTRY_MANAGER& entries);
// One reserve unit at `cell`: a random available entry (one draw) made into a unit with the
// same random state for its draws, a random facing (one draw), added to the 30 slots under the
// next arrival number and marked summoned. Null when no entry is available or no slot is free;
// a full battle empties the cell.
UNIT* PickReserveEntry(Battle& battle, PackedCell cell, u32* random);
// PickReserveEntry, and the force's summoned count goes up by one when a unit arrived.
UNIT* SummonReinforcement(Battle& battle, PackedCell cell, u32 force, u32* random);

// The battle plays itself (the opening's auto-play byte) or stands paused (every camera wait
// holds at once): camera waits are not awaited.
bool IsAutoOrPaused(const Battle& battle);
// At the battle's end: the end effect (what the opening leaves running), when there is one, plays
// its entry 1 and is forgotten.
void ReleaseEndEffect(Battle& battle);
// The roster's colour table: 105 bytes with their mirror 128 bytes on (the army's slot-mark
// tables A and B); a slot past the roster changes nothing.
void SetRosterIndexColour(ARMY& army, i32 rosterIndex, u8 colour);
// The table filled from the battle's units of the roster, then copied back to every unit on the
// field whose roster index is valid. Answers the units refreshed.
u32 RebuildRosterColours(Battle& battle, ARMY& army);

// 60 % toward grey, then red and blue lowered by 10 and green by 30 (not below 0).
u32 DesaturateColour(u32 rgba);

// Whether trait `trait` (its row of the trait table) permits the action: abilities by their
// action row's category (1-13: byte 25 + c; byte 39 for categories 22-43; byte 40 for 18),
// items by their category (1-22: byte c + 1; 30: byte 24; 31: byte 25); nothing else. The
// battle's action-allowed rule.
struct ACTION_REF;
bool IsActionAllowedForClass(const ACTION_REF& action, u8 trait);

// The stage's placement of its own units.
struct BattleSetupRecord;
struct StageGroupUnit;
// The computer units' level: the stage's fixed level, else the best level among the roster
// units going in (at least 1) plus the stage's offset; within 1 and the game's level cap.
i32 GetEnemyLevel(const BattleSetupRecord& stage);
// Places the record's unit on its cell and facing under the next creation number (at most 255),
// marks its roster bit when it has one, and marks the record placed. Null when refused.
UNIT* CreatePlacedUnit(Battle& battle, StageGroupUnit& record, int index);
// Fields the units of `group`: every fixed record not yet placed, in list order, then weighted
// random picks (one draw each) among the random records left until `count` are in or no weight
// is left. The units (null for a refused one) go into `out` (room for 30)
// when given; answers the picks.
int PlaceGroupUnits(BattleSetupRecord& stage, Battle& battle, u32* random, u8 group, int count, UNIT** out);

// The cell outline grid: 32 x 32 16-bit entries, cell (x, y) at y x 32 + x + 1 (entry 0 is
// before the first cell); cells not marked keep the caller's mark value.
constexpr u32 OutlineGridEntries = 32 * 32 + 1;
struct OutlineGrid {
    i16 entries[OutlineGridEntries] = {};
};
// Each listed cell's entry becomes its terrain height (cells off the 32 x 32 grid are skipped).
void MarkOutlineGrid(OutlineGrid& grid, const Battle& battle, const PackedCell* cells, u32 n);
// The sides whose neighbour is off the map or has another entry: bit 1 left (x - 1), 2 right,
// 4 up (y - 1), 8 down.
u32 OutlineNeighbourMask(const OutlineGrid& grid, const Battle& battle, PackedCell cell);
// The same, but a differing neighbour set in `cells` counts only when its terrain height also
// differs from the cell's entry.
u32 FilteredNeighbourMask(const OutlineGrid& grid, const Battle& battle, PackedCell cell, const CellBitMap& cells);
// The cells of a 32 x 32 value map at least `x`, in index order; their count.
u32 ListCellsAtLeast(const i32* map, PackedCell* out, i32 x);
// The cells of a 32 x 32 value map whose value lies in [low, high].
CellBitMap MarkCellsInRange(const i32* map, i32 low, i32 high);

// A vertex of the outline strips and the map panels: a colour word, then the position (16 bytes,
// the coloured vertex form of the battle overlays).
struct OutlineVertex {
    u32 colour = 0;
    f32 x = 0, y = 0, z = 0;
};
static_assert(sizeof(OutlineVertex) == 16);
constexpr u32 OutlineStripVertices = 24;
// The cell's four border strips, two triangles each, at the cell's terrain height plus
// `heightOffset`: a side whose `mask` bit is set (1 left, 2 right, 4 up, 8 down) is a sixteenth
// of a cell wide in `first`, the others half that in `second`. Writes 24 vertices.
void BuildOutlineStrips(OutlineVertex* out, PackedCell cell, u32 mask, u32 first, u32 second, f32 heightOffset);
// The draw state the strips are drawn in: blending on, the coloured vertex form, no texture.
void BeginOutlineDraw(Ov::Graphics::CommandContext& list);
// A unit quad (-0.5, -0.5) to (0.5, 0.5) whose corner k is black when bit k of `corners` is set
// (1, 2, 4, 8 in the order of the quad's corners), else dark grey.
void DrawPanelQuad(Ov::Graphics::CommandContext& list, u32 corners);

} // namespace Kivo::Application
