#pragma once
// The battle map's model, the banner on the meadow's high corner: made in the graphics system's
// model database when the battle is set up, animated and placed each game frame, released with it.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace ks::gfx {
class Model;
}

namespace Kivo::Application {

// Once per frame while the battle is set up: the first call makes the models.
void UpdateBattleModels();
// Whether the models show: made, and the map they stand on drawn.
bool BattleModelsShown();
// Records the models' draws (command 0x26) after the battle camera's matrices, while the battle
// screen does not draw them.
void DrawBattleModels(Ov::Graphics::CommandContext& context);
// The banner's engine model, null while there is none.
ks::gfx::Model* BattleBannerModel();
// Releases the models (delayed: the GPU may still read them); nothing when none are held.
void ReleaseBattleModels();

} // namespace Kivo::Application
