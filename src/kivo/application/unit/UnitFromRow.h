#pragma once
// Unit records made from the data rows that describe a unit's start: the hero's template of the
// title data and the story units' rows.
//   row: +0 u16 unit id, +2 i16 kind, +4 class, +5 level (0: the caller's), +6 deity (9: the
//   army's companion entry of the unit), +7 graphics variant, +8 u16 name text id, +10 ten
//   stat growth bytes in whole points; a row shorter than 20 bytes leaves the rest at default.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace UnitRowColumn {
constexpr u32 unitId = 0;
constexpr u32 kind = 2;
constexpr u32 classId = 4;
constexpr u32 level = 5;
constexpr u32 deity = 6;
constexpr u32 graphicsVariant = 7;
constexpr u32 nameId = 8;
constexpr u32 growth = 10;
constexpr u32 bytes = growth + UnitStatCount;
} // namespace UnitRowColumn

// A deity value of a row that takes the companion table's entry instead.
constexpr u8 CompanionDeityMarker = 9;

// The companion table entry of a unit: 0 the hero (unit 1); 1-6 the six story companions; -1
// for every other unit.
int CompanionDeityEntry(u16 unitId);
// The deity of the unit in the army's seven-byte table; 0 for units without an entry.
u8 GetCompanionDeity(const u8* table, u16 unitId);

// Clears the record and fills it from the row (rowBytes long). `list` (units to leave out, -1
// ended) refuses a unit on it; `level` stands for a row level of 0 (1 when null). The random
// state is the shared one of unit creation; `companions` is the army's deity table (null:
// none). False when the row is missing, too short for its id and kind, or excluded.
bool CreateUnitParamFromRow(UNIT_PARAM& out, const u8* row, u32 rowBytes, const i32* list, const u8* level,
                            u32* random, const u8* companions);

// The battle entry record (196 bytes) a stage fields a unit from. Its first 173 bytes are a unit
// template (UnitGeneration.h), so a fielded unit is made as a reinforcement is; the entry's own
// bytes sit where the template reads nothing (the drops, the off-field byte, the tail).
namespace EntryRecordColumn {
constexpr u32 unitId = 2; // the template's
constexpr u32 facing = 7;
constexpr u32 x = 10; // the unit's post, where it is placed
constexpr u32 y = 11;
constexpr u32 weight = 12;
constexpr u32 group = 13;     // the stage group that fields the unit (1-3); 0 leaves it to the sortie
constexpr u32 placement = 14; // 2: a random pick of its group by `weight`; else always fielded
} // namespace EntryRecordColumn
constexpr u32 EntryRecordBytes = 196;

// A unit made from the template that begins an entry record or a unit data row: `level` stands for a template level of 0,
// `randomA` and `randomB` are MakeUnitParamFromTemplate's (stat growth from `randomB`). It takes
// the record's facing and enters alive with full hit and magic points. `list` (-1 ended) refuses
// the units on it. False without a record or for a refused unit.
bool MakeEntryUnitParam(UNIT_PARAM& out, const u8* record, const i32* list, const u8* level, u32* randomA,
                        u32* randomB);

// Whether the class lets its units take deity 1-6: the class row's byte 170 + deity - 1 is 1.
constexpr u32 ClassDeityColumn = 170;
bool ClassAllowsDeity(u8 classId, u8 deity);

} // namespace Kivo::Application
