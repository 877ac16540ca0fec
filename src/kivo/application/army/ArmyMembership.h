#pragma once
// Story events adding units to the army and taking them away: joins from the unit data table,
// rejoins, leaving with a copy of the last removed unit, generic units with names unique in the
// army, the army colour and the stock tests of the organize and shop screens.
#include <string>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameVariable.h"

namespace Kivo::Application {

// Unit data table: "xlc", u32 row count at 4, u32 offset of row 0 at 8, u32 stride at 12; each
// row holds 196 bytes of unit data: a unit template (UnitGeneration.h) with the row's own bytes
// where the template reads nothing (the generic mark at 10, the restore flag at 25).
namespace UnitDataColumn {
constexpr u32 nameRule = 0;   // the template's name id: 0 asks a generic name unique in the army
constexpr u32 unitId = 2;
constexpr u32 nameIdHigh = 5; // the template's name group
constexpr u32 flags = 10;     // 0x40: a generic unit
constexpr u32 forcedOne = 16; // the template's side
constexpr u32 restore = 25;
} // namespace UnitDataColumn
constexpr u32 UnitDataRowBytes = 196;
constexpr u32 UnitDataHeaderBytes = 16;

// A bounded view of a unit data table. A table whose header, rows, offset or stride do not fit
// its buffer is absent: it has no rows, and Open logs it once under the given file name.
class UnitDataTable {
public:
    UnitDataTable() = default;
    UnitDataTable(const void* data, u32 size);
    // As the constructor, logging an absent table with `file`.
    static UnitDataTable Open(const void* data, u32 size, const char* file);

    bool Present() const { return rows_ != 0; }
    u32 Rows() const { return rows_; }
    // Row i (0-based), null past the rows.
    const u8* Row(u32 i) const;
    // Why the table is absent ("" when present).
    const char* Problem() const { return problem_; }

private:
    const u8* data_ = nullptr;
    u32 rows_ = 0;
    u32 offset_ = 0;
    u32 stride_ = 0;
    const char* problem_ = "no table";
};

// One copy of the last removed unit, with its valid byte.
struct LastRemovedUnit {
    u8 valid;
    ARMY_UNIT_SLOT slot;
};
extern LastRemovedUnit g_lastRemovedUnit;

// Bits of the colour word (UNIT_PARAM::variantFlags).
constexpr u16 ColourMask = 0x1F;
constexpr u16 EventJoinMark = 0x20;
constexpr u16 TemporaryMark = 0x40;
constexpr u16 NoLeaderColour = 19;

// The first row of the table whose unit id is `id`; null for an absent table or no such row.
const u8* FindUnitDataRow(const UnitDataTable& table, u16 id);

// Sets the character's joined flag and clears its left flag; nothing for generic units or
// units without a character.
void MarkCharacterJoined(const FlagStore& flags, const UNIT_PARAM& param);
bool IsNamedCharacter(const UNIT_PARAM& param);

// 1 when the unit joined (or rejoined); out takes its parameters.
int JoinUnitFromData(UNIT_PARAM& out, const UnitDataTable& table, u16 id, int flag);
int RejoinArmyMember(UNIT_PARAM& out, ARMY_UNIT_SLOT& member, u16 id, int flag);

// Takes a unit out of the army. Mode 0 keeps a copy of the whole roster slot for a later
// BuildUnitFromData; a set mode makes the unit take its items along. 1 when the army changed.
int RemoveArmyUnit(int mode, u16 id, bool alsoBattle, bool markCharacter);
void ClearUnitSideFlags(UNIT_PARAM& param);
// The unit's equipment and abilities leave the stock and the equipped tally.
void RemoveUnitItemsFromStocks(ARMY& army, EquippedStock& equipped, UNIT_PARAM& param);
// Unequips everything, so that the copies stay free in the stock.
void StripUnit(UNIT_PARAM& param);

// 1 for an army member made ready for the event, else BuildUnitFromData's result.
int PrepareEventUnit(UNIT_PARAM& out, const UnitDataTable& table, u16 id);
void ActivateArmyMember(ARMY_UNIT_SLOT& member);
// 0 built (from the last removed unit when the row allows it), -1 without a row.
int BuildUnitFromData(UNIT_PARAM& out, const UnitDataTable& table, u16 id);
void SetEventUnitRef(UNIT_PARAM& param, u16 id);
// row counts from 1 (0 is 1). 1 for a named member made ready, 0 built, -1 for no row.
int CreateGenericUnit(UNIT_PARAM& out, const UnitDataTable& table, u32 row, int flag);
// The bound on name rerolls; the last name is kept after it.
constexpr u32 GenericNameTries = 256;
// The name a unit shows: its unit reference's name (an army unit's roster name record, the
// hero's the player's name, any other record's the name table's text of its name id); a
// reference without a text falls back to the name table, then to "#" and the number.
std::string UnitDisplayName(const UNIT_PARAM& param);

void SetArmyColour(u16 colour);

bool HasStockItem(const ArmyStock& stock, u32 id);
// Up to four {id, count} pairs, then their number.
struct ItemRequirement {
    u16 pairs[4][2];
    u32 count;
};
struct StockView {
    const ArmyStock* army;
    const ArmyStock* reserve;
};
bool CheckRequiredItems(const StockView& view, const ItemRequirement& requirement);

void CalcUnitGraphicIdSafe(UNIT_PARAM* param);
bool UseLeaderAltResource();

// Roster slots in use; with `countedOnly` those the member limit counts (flags bit 5 clear or
// bit 6 set), as the organize's release and the shop's hire both count them.
u32 CountArmyUnits(const ARMY& army, bool countedOnly);

} // namespace Kivo::Application
