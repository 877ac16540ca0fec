#pragma once
// The class texts of the organize screens: a unit's class name and the style variant a class's
// text is drawn in.
#include "common/Types.h"

namespace Kivo::Application {

struct UNIT_PARAM;

// The label of the unit's class-text row its class value chooses (the first label when that one
// is empty); empty without a unit.
const char* GetUnitClassName(const UNIT_PARAM* unit);
// Label `index` (0-2) of the class's text row as the current language shows it (the first
// label when that one is empty); empty when the class has none.
const char* GetClassLabel(int classId, int index);
// `classId` + 256 when the class row's style byte is 1, or when it is not 2 and `alternative`;
// otherwise `classId`.
int GetClassStyleIndex(int classId, bool alternative);

} // namespace Kivo::Application
