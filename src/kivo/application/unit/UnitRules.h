#pragma once
// What the game core asks of the battle-state rules about units: the default name of a
// name id, through the converter the start-up installs (without one, names are empty).
#include "common/Types.h"

namespace Kivo::Application {

namespace name_detail {
// Ids to displayed names and back, in the current language.
class NameConverter {
public:
    virtual ~NameConverter() = default;
    // The id whose name equals `name` byte for byte, 0 when none (or for null).
    virtual int ToId(const char* name) const = 0;
    virtual const char* ToName(int id) const = 0;
};
} // namespace name_detail

void SetUnitNameConverter(const name_detail::NameConverter* converter);
const name_detail::NameConverter* GetUnitNameConverter();
// The converter's name, or the empty text without a converter.
const char* GetDefaultUnitName(u16 id);

// The ability check for a unit outside the army without an equipment set: whether a unit of
// this class, growth level and unit id may use the ability (GetUnitParamAbilityValue checks a
// whole record).
struct UnitAbilityContext {
    u8 classId;
    u8 levelValue; // byte 276 of the parameters
    u16 unitId;
};
bool CheckUnitCanUseAbility(u16 slotValue, const UnitAbilityContext& unit);

struct UNIT_PARAM;
// 3 for a unit of side 2 or 3 with bit 7 of its variant flags (a boss), else 0.
u32 GetSideMode(const UNIT_PARAM& param);

} // namespace Kivo::Application
