#pragma once
// The end of a battle: the battle result is opened with the battle's outcome, polled each frame
// and taken down once it reaches its stage end; the battle's units, experience and obtained items
// are committed to the army while the result is made.
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/result/BattleResultManager.h"

namespace Kivo::Application {

class Battle;
struct ChallengeReward;

// What the routine counts besides the result; each may be absent until the event flow's progress
// records exist (then nothing is counted).
struct BattleEndServices {
    void (*countBattle)(bool won) = nullptr;
    void (*markStageCleared)(i32 stageId) = nullptr;
};
void SetBattleEndServices(const BattleEndServices& services);

struct BattleEndRoutineState {
    u8 flagBytes[2] = {}; // bit 0 of each: a battle end is being shown
    u8 withdrawal = 0;    // the battle ended without being won (battle mode 1, or a give-up)
    u8 running = 0;
    u8 handled = 0;          // the current battle's end was taken (until its phase leaves the end)
    BattleResultInput input; // read by the result's create message
};
extern BattleEndRoutineState g_battleEndRoutine;

// A challenge's reward as a result bonus: kind 1 an item and its count, kind 2 an amount of
// experience; false for a reward of nothing.
bool BonusFromReward(const ChallengeReward& reward, ResultBonusEntry& out);
// A won battle's last challenge checks; each reward (an item and its count, or an amount of
// experience) joins the result's bonuses, achieved when its challenge was met.
void AddChallengeBonuses(BattleResultLogs& logs, Battle& battle);
// Opens the result for the battle: kind 1 when the withdrawal flag is set (the battle counts as
// fought only), otherwise kind 0 (a win, and the stage is marked cleared). False when a result
// is open already or cannot be made.
bool StartBattleEnd(Battle& battle, u8 stopMusic, u8 endInBlack);
// The poll: once the result's stage end is reached it releases the reaction request, destroys
// the manager and clears bit 0 of both flag bytes. True when the routine is done (also when
// nothing runs).
bool PollBattleEnd();

// The battle flow's end of battle, each battle frame: once the end check has ended the current
// battle with a result (a victory, or a battle of battle mode 1 ended without a game over) the
// routine starts once; then it is polled until done, and the hand-back is logged.
void StepBattleEnd();

// The commit record of a battle: its 30 units and the ids the result collected. `ids` keeps the
// obtained ids the record points at. A unit taken off the field (withdrawn 2) still counts as
// present in battle mode 1, as it does for the result's shares: a lost battle of that mode
// costs the army none of its units.
BattleCommitRecord BuildBattleCommitRecord(const Battle& battle, const BattleResultRecords& results,
                                           std::vector<u16>& ids, u32 battleMode = 0);
// The commit steps this program has; the others are left out until their subsystems exist.
BattleCommitServices GetBattleCommitServices();
// Installs the commit into the result computation (the battle units into the roster, each
// unit's share into its experience total).
void InstallBattleCommit();

} // namespace Kivo::Application
