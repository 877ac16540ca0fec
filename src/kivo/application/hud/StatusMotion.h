#pragma once
// Which of a unit's statuses shows over its sprite, and the motion it shows with; and the
// statuses a battle takes with it when it ends.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class UNIT;
struct UNIT_STATUS_RECORD;

// Bit of the status sprite's display bits: set while a status shows through it.
constexpr u8 StatusSpriteShown = 0x4;
// The game data's sprite animation entry of the status sprite: its sets are the status motions.
constexpr u32 StatusSpriteEntry = 23;
// No status shown.
constexpr u8 NoShownStatus = 255;

// Among the set statuses with a display priority (status-row byte 114) and a motion, the one of
// the smallest priority, the lower id on a tie; -1 when none.
i32 GetTopStatus(const UNIT_STATUS_RECORD& statuses);
// Statuses 4, 5, 10 and 15 have motions of their own; others show motion 4 when their row's
// byte 14 is set, else none (-1).
i32 GetStatusMotion(i32 status);
// Puts the top status's motion on the status sprite (restarted when it changes) and advances
// it; the top status, or 255 (the sprite's shown bit cleared) when none shows.
u8 ApplyStatusMotion(const UNIT_STATUS_RECORD& statuses, ObjectDisplay& sprite);
// The icon number and raise (sprite pixels) of the generic status motion for `status` of `unit`;
// false when the status shows no icon.
bool GetStatusIconOf(const UNIT& unit, i32 status, u32* icon, i32* raise);
// The status sprite's current frame over the unit at `position` (world space): the generic motion
// with the status's own icon, the others with the shared overlay sheet. Answers the parts drawn;
// nothing for 255, a status without motion or a missing picture.
u32 DrawStatusIcon3D(UNIT& unit, Ov::Graphics::CommandContext& context, const ObjectDisplay& sprite, i32 status,
                     const Vec4& position);
// The same frame for menus, as screen rectangles at (x, y) raised by the same number of pixels.
u32 DrawStatusIcon(UNIT& unit, Ov::Graphics::CommandContext& context, const ObjectDisplay& sprite, i32 status, i32 x,
                   i32 y);
// Clears every set status whose row's byte 9 is set; the number cleared.
int ClearEndOfBattleStatuses(UNIT_STATUS_RECORD& statuses, UNIT* unit);

} // namespace Kivo::Application
