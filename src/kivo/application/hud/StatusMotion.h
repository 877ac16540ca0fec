#pragma once
// Which of a unit's statuses shows over its sprite, and the motion it shows with; and the
// statuses a battle takes with it when it ends.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;
struct UNIT_STATUS_RECORD;

// Among the set statuses with a display priority (status-row byte 114) and a motion, the one of
// the smallest priority, the lower id on a tie; -1 when none.
i32 GetTopStatus(const UNIT_STATUS_RECORD& statuses);
// Statuses 4, 5, 10 and 15 have motions of their own; others show motion 4 when their row's
// byte 14 is set, else none (-1).
i32 GetStatusMotion(i32 status);
// Clears every set status whose row's byte 9 is set; the number cleared.
int ClearEndOfBattleStatuses(UNIT_STATUS_RECORD& statuses, UNIT* unit);

} // namespace Kivo::Application
