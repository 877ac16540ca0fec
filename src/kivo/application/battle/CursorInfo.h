#pragma once
// What the battle shows about the cell under its cursor: a unit picked from a list or the map,
// the name of whatever stands there, the camera kept on a moving point, the deployment cells,
// and the game-flag test the battle's records use.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/GameVariable.h"

namespace Kivo::Framework {
struct CameraRecord;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class Battle;
class UNIT;

// What the cursor left when it moved to a picked unit.
enum CursorLeft : u8 { CursorLeftOther = 0, CursorLeftActingUnit = 1, CursorLeftUnit = 2 };
// The pick sound, the cursor onto the unit's cell (the camera turned to it with `withLook`)
// and, for a unit on the field, its name line in the help window. Answers what stood on the
// cell the cursor left: the acting unit, another unit, or neither.
CursorLeft SelectUnitAtCursor(Battle& battle, UNIT* unit, u32 mode, bool withLook);

// The help line of the cursor's cell: a unit's name line, else the name of the map object or
// dropped item there (an item by its name, a chest by its fixed text). `out` becomes {4, 1}.
// The name shown, or null when the cell shows nothing.
const char* ShowCursorObjectInfo(Battle& battle, i32 out[2]);

// Keeps `point` inside the box x 128-352, y 80-190 of the 480 x 270 HUD space: when it leaves
// the box the camera pans by the excess. False when the point is in the box or behind the camera.
bool FollowCamera(Kivo::Framework::CameraRecord& camera, const Vec4& point);
// The excess of a HUD position over the follow box (0 inside it).
void FollowBoxExcess(const f32 hud[2], f32 excess[2]);

// The game flag a record names (its descriptor: kind in the low four bits) reads 0.
bool IsFlagClear(VariableDescriptor flag);

// The twelve formation cells from the stage's deployment origin in `facing`, drawn as one set
// of map panels in `colour`; cells off the map are left out. Answers the cells drawn.
u32 DrawDeploymentCells(Ov::Graphics::CommandContext& list, const Battle& battle, PackedCell origin, u32 facing,
                        u32 colour);

} // namespace Kivo::Application
