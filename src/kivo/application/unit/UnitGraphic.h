#pragma once
// Which unit graphic shows a unit: the one rule behind the unit body on the battle map and the
// unit sprites of the menus and the HUD.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class UNIT;

// Columns of the class and unit tables that the rule reads.
namespace UnitGraphicColumn {
constexpr u32 classForcesOwnGraphic = 89; // byte: 1 ignores the unit table's override
constexpr u32 classGraphic = 144;         // u16
constexpr u32 classAltGraphic = 146;      // u16: taken when the unit row's flag byte is set
constexpr u32 unitFlagByte = 3;           // byte
constexpr u32 unitGraphicOverride = 58;   // u16, 0: none
} // namespace UnitGraphicColumn

// Units 1 and 3 change their look with the special equipment variants 7 and 9.
constexpr u16 UnitGraphicSpecialUnitA = 1;
constexpr u16 UnitGraphicSpecialUnitB = 3;
constexpr u32 UnitGraphicSpecialRowA = 51;
constexpr u32 UnitGraphicSpecialRowB = 55;
constexpr u8 UnitGraphicExemptClass = 54; // unit 3 keeps its own look in this class

struct UnitGraphicKey {
    u16 unitId = 0; // the stored unit id
    u8 classId = 0; // class row
    u8 variant = 0; // equipment kind: 7 and 9 are the special looks
};

// The class row the graphic is taken from: 51 or 55 for the special looks, else the unit's class.
u32 UnitGraphicClassRowOf(const UnitGraphicKey& key);
bool IsSpecialUnitGraphic(const UnitGraphicKey& key);

// The unit graphic id. Special looks take the u16 at 144 of their class row; otherwise the unit
// row's override (u16 at 58) unless it is 0 or the class row's byte 89 is 1, else the class
// row's u16 at 146 when the unit row's flag byte is set and at 144 when it is not. Rows past a
// table's count read row 0; a missing table reads as zeros, so the answer may be 0 (none).
u16 SelectUnitGraphic(const UnitGraphicKey& key, const DataTable& classTable, const DataTable& unitTable);
// The same over the game data's class and unit tables.
u16 SelectUnitGraphic(const UnitGraphicKey& key);

// The key of a battle unit: its stored unit id, class and equipment kind.
UnitGraphicKey UnitGraphicKeyOf(const UNIT& unit);

} // namespace Kivo::Application
