#pragma once
// The scene commands of event scripts (waits, the event end, fades, scene presets, speech and
// actor movement) and the scene-wide values they set.
#include "common/Types.h"

namespace Kivo::Application {

struct ScriptCommandEntry;

// The map background's blend level, 0 to 1, moved by its step once a frame; the step stops when
// the level reaches an end.
struct SceneBgBlend {
    f32 level = 0.0f;
    f32 step = 0.0f;
};
extern SceneBgBlend g_sceneBgBlend;
void StepSceneBgBlend();

// The scene flag byte of entries 9 and 10.
extern u8 g_sceneFlag;

// The event flow's bytes that the scene-flow commands set: the fast-forward of the unit-action
// wait (cleared at a step transition), the world map's music cue (played when the story returns
// to the world map), the battle-result flag (cleared when the battle result is over) and the
// units-in-front byte of the battle's object drawing.
struct SceneFlowBytes {
    u8 fastForward = 0;
    u8 worldMapMusic = 0;
    u8 battleResult = 0;
    u8 unitsInFront = 0;
};
extern SceneFlowBytes g_sceneFlowBytes;

// Puts the built commands and their names into the group-0 table.
void InstallSceneCommands(ScriptCommandEntry* table, const char** names, u32 count);
// The actor commands of entries 47-99 (facing and turns, classes and motion sets, stances,
// queries, game values, walks by actor id).
void InstallActorCommands(ScriptCommandEntry* table, u32 count);
// The effect-slot commands of entries 239-257 and 275-277.
void InstallEffectCommands(ScriptCommandEntry* table, u32 count);
// The scene-flow commands of entries 266-326 (map-object layer, menu blocks, sized markers,
// discards and the event-flow bytes).
void InstallSceneFlowCommands(ScriptCommandEntry* table, u32 count);

} // namespace Kivo::Application
