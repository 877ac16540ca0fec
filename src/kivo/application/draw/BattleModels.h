#pragma once
// The battle map's models: the meadow and its banner, made in the graphics system's model
// database when the battle is set up, animated and placed each game frame, released with it.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// A whole model file ("rom:/model/NAME.bmar") in a block of `pool`; false (logged) when it
// cannot be read.
bool ReadModelFile(ks::memory::MemoryPool* pool, const char* path, void** data, u64* size);
// Once per frame while the battle is set up: the first call makes the models.
void UpdateBattleModels();
// Records the models' draws (command 0x26) after the battle camera's matrices.
void DrawBattleModels(Ov::Graphics::CommandContext& context);
// Releases the models (delayed: the GPU may still read them); nothing when none are held.
void ReleaseBattleModels();

} // namespace Kivo::Application
