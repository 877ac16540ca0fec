#pragma once
// The staged scene clear (the old map's enemy units, drop items and special map objects taken
// off over 120 frames, or all at once) and the stage change that a scene runs on the way to the
// pending step's map.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;

// The battle's scene clear: mode 0 idle, 1 everything, 2 the enemy units marked to stay remain;
// sub-phase 0 enemy units, 1 drop items, 2 map objects.
struct SceneClear {
    i32 mode = 0;
    i32 phase = 0;
    i32 nextIndex = 0;
    i32 counter = 0;
    i32 delay = 0;
    i32 subPhase = 0;
};
extern SceneClear g_sceneClear;

// The enemy units a staged clear keeps: bit 7 of their display flags (the tint byte).
inline constexpr u8 SceneKeepBit = 0x80;
inline constexpr int SceneClearFrames = 120;

// The clear's steps over the current battle; each answers whether it found something.
bool ClearNextEnemy();
bool ClearNextMapObject();
bool ClearNextDropItem();
int CountLiveDropItems();
// The clear's share of a frame (nothing while idle).
void StepSceneClear();

// The stage change: 0 idle, 1 clearing the old scene, 2 picking the next stage, 3 waiting for
// the map background (the map load's poll).
extern int g_stageChangeState;
void BeginStageChange();
// True once the change is complete.
bool PollStageChange();

} // namespace Kivo::Application
