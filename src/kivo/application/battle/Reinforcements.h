#pragma once
// Reinforcements at a turn's end: while fewer units of a kind stand or wait than the set-up's
// target, candidates drawn by weight are made and wait to enter, up to the kind's limit.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
struct ReinforcementCandidate;

// The target for unit kind 2 or 3: kind 2 by the set-up's byte, or with 0 by its progress
// table (progress 1-6, held there).
u32 GetReinforcementTarget(const Battle& battle, u32 kind);
// One unit of `kind` drawn from the candidates and added waiting to enter; false when no
// candidate qualifies or the battle has no room.
bool SpawnReinforcement(Battle& battle, u32 kind, u32* random);
// Both kinds, 2 then 3; nothing without a set-up. Answers how many units were added.
u32 RunReinforcements(Battle& battle, u32* random);

} // namespace Kivo::Application
