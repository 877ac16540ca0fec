#pragma once
// The battle mode's map draw: the battle camera's matrices and the draw stages, among them the
// map background's backdrop and map drawn from the stage's map file.
#include "common/Types.h"
#include "kivo/application/battle/BattleView.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// The map draw of the battle mode; the battle's draw pass follows it in the same list.
void DrawBattleMapScene(Ov::Graphics::CommandContext& context);

// The view and projection of the battle map's last draw; false while no battle map is drawn.
// The overlays drawn after it set their own, so views of the scene ask here.
bool GetBattleSceneMatrices(f32 view[16], f32 projection[16]);

// The map panel's miniature for the HUD's cell panel: the image of cell (cx, cy) of the current
// battle from the map's tile atlas, a square 32 * scale on a side with its top-left corner at
// (x, y) in the menu pass's space, at `alpha`. Nothing for a cell off the map or without a
// battle.
void DrawMapPanel(Ov::Graphics::CommandContext& context, int cx, int cy, u8 alpha, f32 x, f32 y, f32 scale);

} // namespace Kivo::Application
