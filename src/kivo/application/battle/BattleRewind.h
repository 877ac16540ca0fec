#pragma once
// Rewind and flashback over the fortune ring. A rewind puts the live battle back to a stored
// turn start and lets the running turn loop go on from there; a flashback replays a stored
// turn on the replay battle (record 2), over and over, until the ring view ends it.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class BattleManager;
struct FortuneRingNode;
struct FortuneRingRoot;
struct TurnStartState;

// The turn start's save: skipped once after a rewind (the skip flag cleared); otherwise one
// random draw, then the battle's turn entry (its turn log, turn record and turn start, and
// the unit of `unitSlot`) appended to `ring` when there is one.
void SaveFortuneRing(Battle& battle, FortuneRingRoot* ring, u8 unitSlot);

// The ring's rewind to `node` (its own moment with `kept`, else its parent's), then the live
// battle set to go on: job phase, resume and skip-save flags, the loaded weather.
void RewindLiveBattle(Battle& live, FortuneRingRoot& ring, FortuneRingNode* node, bool kept);

// The rewind chosen in the ring's tree while a turn is under way: the running turn's jobs end
// (none of its end work runs) and the battle goes on from the node's moment as above.
void RewindLiveBattleInTurn(Battle& live, FortuneRingRoot& ring, FortuneRingNode* node, bool kept);

// The replay of `node`'s moment on `replay`, acted by unit `unitSlot`; `turnStart` (may be
// null) becomes the battle's saved turn start.
// A battle entered again from a suspend save whose ring holds the moments from before it: once
// its opening ends it goes on from the ring's current moment instead of a first turn (no
// rewind is counted). Every battle entry sets or clears the request.
void SetBattleResume(bool resume);
bool ResumeBattleIfRequested(Battle& live);

void StartFlashback(Battle& replay, const FortuneRingNode* node, const TurnStartState* turnStart, u8 unitSlot);
// One frame of phase 19: a replayed turn started in a lane when all are idle, the lanes run,
// and a turn that reached its end replayed again from the remembered entry.
void StepFlashback(Battle& battle);
// Stops a replay still running on `battle`: every lane's jobs deleted.
void WindDownReplay(Battle& battle);

} // namespace Kivo::Application
