#pragma once
// The game's side of the effect library: the 22 hooks that the effect manager installs. The
// hooks of the battle's effect camera, unit colours and screen fades come with the battle's
// effect hooks; until then they answer the neutral value (no target, identity matrices, no
// effect on the battle).
#include "qs/QsEffLibrary.h"
#include "qs/QsEffView.h"

namespace Kivo::Application::Effect {

// Every hook of the table, filled.
QsEffHooks GameEffectHooks();

// Hook 9: a child list effect of the run's entry, started at the parent's origin and playing
// entry `play` (1-15); nothing when the run already holds 31 children or, for a battle effect,
// the run's target record refuses the target mode.
void EffectHookSpawnChild(QsEffSeqRun* run, u32 entry, u32 targetMode, u32 play);
// Hook 20: what the game attached to the instance goes.
void EffectHookInstanceDestroyed(QsEffInstance* instance, u32 value);
// Hook 21: events 33-36; 33 and 34 set the effect step count back to 1.
u32 EffectHookEvent(i32 code, u32 a, u32 b);
// The active camera record's matrices, eye and target for the library's view set-up.
bool EffectCameraFrame(QsEffCameraFrame* out);
// Hook 22: the bank's sounds stop and it unloads.
void EffectHookUnloadBank(i32 bank);

} // namespace Kivo::Application::Effect
