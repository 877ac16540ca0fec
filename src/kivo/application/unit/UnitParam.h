#pragma once
// The operations of a unit parameter record: its derived values, graphic id, turn-order value
// and the table values it reads.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// Columns of the tables that the record's rules read.
namespace UnitParamColumn {
constexpr u32 unitClassValue = 3;      // unit row, byte
constexpr u32 unitEquipSum = 46;       // unit row, signed byte
constexpr u32 unitMovementKind = 48;   // unit row, byte; 0: the class's
constexpr u32 unitGraphicMarker = 61;  // unit row, byte; 255: the graphic varies by side
constexpr u32 unitGraphic = 64;        // unit row, u16; 0: none
constexpr u32 classEquipSum = 64;      // class row, u16
constexpr u32 classMovementKind = 78;  // class row, byte
constexpr u32 classOwnGraphic = 89;    // class row, byte; 1: the class's graphic always
constexpr u32 classGraphic = 104;      // class row, u16
constexpr u32 classSideGraphics = 118; // class row, u16 per side column
constexpr u32 itemSum27 = 27;          // item record, signed bytes summed for the derived values
constexpr u32 itemSum28 = 28;
constexpr u32 itemEquipSum = 38;      // item record, signed byte
constexpr u32 itemSkillBonusId = 76;  // item record, u16 ability
constexpr u32 itemSkillBonus = 78;    // item record, byte
constexpr u32 itemMovementKind = 138; // item record, byte
constexpr u32 variantSide1Column = 2; // graphic variant row, byte
constexpr u32 variantOtherColumn = 3;
} // namespace UnitParamColumn

constexpr u32 GraphicVariantTableWord = 38;

// The graphic id of a unit from its stored id, class, graphics variant, graphic variant row and
// side.
u16 CalcGraphicIdByClass(u16 unit, u8 classId, u8 variant, u8 variantRow, u8 side);
void CalcUnitGraphicId(UNIT_PARAM& param);
// Byte 3 of the unit row of the stored unit id.
u8 GetUnitClassValue(const UNIT_PARAM& param);
// The turn-order value at creation: equipment, unit and class terms; never below 0.
i16 CalcUnitEquipSum(const UNIT_PARAM& param);
// The movement kind from the unit or class table and the equipment (kind 4 before 5 before 6).
u8 CalcUnitMovementKind(const UNIT_PARAM& param);

// Recomputes everything derived: movement kind, skill bonus levels, equipment set, the ten
// derived values; the current pools are held to their new maxima.
void RecalcUnitParam(UNIT_PARAM& param);

// The unit's movement pair (low byte, high byte) for a movement-table row; kind -1 is the
// unit's own movement kind.
u16 GetUnitTypedParamPair(const UNIT_PARAM& param, i8 kind);
// The class's bonus value (byte 86 of its row); without `base` the status, trait and ability
// terms are added, and a negative result is 0.
i32 CalcUnitClassBonusValue(const UNIT_PARAM& param, bool base);
// The innate weapon id: 0 when a hand holds an item of the category flag (a shield in the second
// hand aside), else the unit row's u16 at 50 (52), or the class row's at 74 (76) when that is 0.
u16 GetUnitClassValue50(const UNIT_PARAM& param);
u16 GetUnitClassValue50B(const UNIT_PARAM& param);
// The four set skills, each 0 when the unit cannot use it, slot 0 in the low 16 bits.
u64 LookupFourUnitIds(const UNIT_PARAM& param);

// The ability checks of the battle state: the unit's level in an ability, and the value the
// ability check gives for an ability; both 0 until the battle state installs them.
struct UnitAbilityRules {
    u32 (*abilityLevel)(const UNIT_PARAM& param, u16 ability) = nullptr;
    u32 (*abilityValue)(const UNIT_PARAM& param, u16 ability) = nullptr;
};
void SetUnitAbilityRules(const UnitAbilityRules& rules);

// The two skill rule values of the battle rules that the derived values receive; both 0 until
// the battle rules install them.
using UnitSkillRuleValue = u32 (*)(const UNIT_PARAM* param);
void SetUnitSkillRuleValues(UnitSkillRuleValue a, UnitSkillRuleValue b);

} // namespace Kivo::Application
