#pragma once
// The engine effects of a battle (efx/battle.arc), played through the starter the game installs
// at start-up: an action's own effect ("action_N" for action row N) at the caster's cell when its
// cast effect starts, and a map object's ("object_R" for a map object of row R) on the object for
// as long as it stands. They draw with the battle's picture, under its windows, and an effect
// whose root the battle camera leaves out of view submits nothing.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MAP_OBJECT;

// Start-up: from here on the calls below play effects; before it they do nothing.
void InstallEngineEffectStarter();
bool IsEngineEffectStarterInstalled();

// The action's effect at the cell, when the archive holds one; false otherwise.
bool PlayActionEngineEffect(u16 action, PackedCell cell);
// The object's effect, started when it is placed and stopped when it goes.
bool StartMapObjectEngineEffect(const MAP_OBJECT& object);
void StopMapObjectEngineEffect(const MAP_OBJECT& object);

// Once a game frame, before the effect module's update: the effects' camera follows the battle
// view, and what each drew last frame is logged as it changes.
void StepEngineEffects();
// In the battle scene's draw, after the map and its objects: the effects drawn by their owners.
void DrawEngineEffects(Ov::Graphics::CommandContext& context);
// At exit, while the effect module still runs: the effects go and the archive is unregistered.
void EndEngineEffects();

// How many effects the starter is playing, and whether the one on the object is culled (false
// when it has none).
u32 EngineEffectCount();
bool IsMapObjectEngineEffectCulled(const MAP_OBJECT& object);

} // namespace Kivo::Application
