#pragma once
// Whether a unit may use an item's or ability's variant, leaning on its partner's record when
// it cannot itself.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

struct SortieSlot;

// The army record of the partner `index`: the first of the twelve sortie entries that is in use
// and names that roster index. Null for a negative index or none.
const UNIT_PARAM* FindPartnerRecord(const SortieSlot* entries, int index);

// (status << 16) | the usable variant, 0 when refused: the unit's own check, and when that
// refuses and the unit has a partner in `sortie` (the battle set-up's entries by default), the
// same check with the partner's class, growth level and unit id.
u32 CheckUnitCanUseItem(const UNIT_PARAM& param, u16 id, const SortieSlot* sortie = nullptr);

} // namespace Kivo::Application
