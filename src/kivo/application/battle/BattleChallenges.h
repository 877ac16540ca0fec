#pragma once
// Battle challenges: up to ten conditions a battle is played against, tested against running
// statistics after each action and at fixed points of the battle; a met challenge is
// announced once in the progress record's notice list and earns its reward.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;
struct ACTION_REF;
struct ActionEvaluation;
struct SaveReadCursor;
struct SaveWriteStream;

constexpr int ChallengeLimit = 10;
// The save-format tag from which the statistics carry the side-1 state and the full results.
constexpr u32 StatisticsFullTag = 0x81000041u;

struct BattleStatistics {
    u8 eventBits[16];
    u8 spare0;
    u8 itemUsed;
    u8 specialUsed;
    u8 flaggedSide2Action;
    i16 bestBlow;
    i16 hits;
    i16 side1Total;
    i16 side1UnitsAtStart;
    i16 side1Units;
    i16 treasureAtStart;
    i16 treasure;
    i16 markedActions;
    i16 spare1;
    i16 lastItemAction;
    i16 lastKind3Action;
    i16 lastKind4Action;
    i16 lastRangedTypeAction;
    u8 side1State; // bit 0: a side-1 unit is out
    u32 turns;
    u16 fullResults;
};

enum ChallengeState : u8 { ChallengePending = 0, ChallengeMet = 1, ChallengeFailed = 2 };

struct ChallengeEntry {
    u16 id = 0;
    DataRow condition; // condition-table row: u8 type, u8 sub-type, u16 param, u8 value
    DataRow reward;    // reward-table row
    u8 state = ChallengePending;
};

struct ChallengeBlock {
    ChallengeEntry entries[ChallengeLimit];
    u8 count = 0;
    BattleStatistics stats{};
};

struct SavedChallenge {
    u16 id = 0;
    u8 state = 0;
};

struct ChallengeTurnInfo {
    u32 turn = 0;
    bool active = false;
};

// One reward: kind 1 item `a` times `b`, kind 2 amount `a`, 0 nothing.
struct ChallengeReward {
    u8 kind = 0;
    u16 a = 0;
    u16 b = 0;
    u16 challenge = 0;
    u8 met = 0;
};

void ClearChallenges(ChallengeBlock& block);
// At most ten entries are made, whatever the count.
void SetChallenges(ChallengeBlock& block, const u16* ids, int count);
void RestoreChallenges(ChallengeBlock& block, const SavedChallenge* saved, int count, const BattleStatistics& stats);

void ResetStatistics(BattleStatistics& stats, const Battle& battle);
void RefreshStatistics(BattleStatistics& stats, const Battle& battle);
void UpdateStatisticsAfterAction(BattleStatistics& stats, const Battle& battle, const ActionEvaluation& action,
                                 const UNIT* actor);

// Each answers how many entries it newly met.
int EvaluateChallenges(ChallengeBlock& block, const Battle& battle);
int EvaluateTurnChallenges(ChallengeBlock& block, const Battle& battle, const ChallengeTurnInfo& turn);
int EvaluateFinalChallenges(ChallengeBlock& block, const Battle& battle);

ChallengeReward GetChallengeReward(const ChallengeEntry& entry, const u8* earnedBits, u32 earnedBitCount);

// Bit n of a byte array, LSB first (SetBit is the cell maps' own).
bool TestBit(const u8* bits, u32 n);
// Entry i of the battle's object list, null past it.
OBJECT* GetBattleObject(const Battle& battle, int i);

// Action-reference queries of the estimate and the statistics.
bool IsSpecialActionRef(const ACTION_REF& ref);
bool IsActionOfTypeRange(const ACTION_REF& ref);
bool IsItemActionRef(const ACTION_REF& ref);

void SaveStatistics(SaveWriteStream& stream, const BattleStatistics& stats);
void LoadStatistics(SaveReadCursor& stream, u32 version, BattleStatistics& stats);

// The battle's hooks: the challenges of the stage at its start, the statistics and checks after
// each action, and the turn checks.
void StartBattleChallenges(Battle& battle, const u16* ids, int count);
void RecordActionForChallenges(Battle& battle, const ActionEvaluation& action, const UNIT* actor);
// The battle's action record: the running counters and challenges, and an action of a side-1
// unit not marked (flag 0x20) counted for the stage's action challenges.
void NoteBattleAction(Battle& battle, const ActionEvaluation& action, const UNIT* actor);
void EvaluateBattleTurnChallenges(Battle& battle, bool active);
// A won battle: the last turn and final checks, the met challenges marked earned in the battle
// manager and their rewards listed (copied into `out`, room for ChallengeLimit, when given); the
// number of rewards.
int FinishBattleChallenges(Battle& battle, ChallengeReward* out = nullptr);
// The rewards of the battle's entries in order (by the manager's earned bits); their number.
int ListChallengeRewards(const Battle& battle, ChallengeReward* out);
void MarkEarnedChallenges(const Battle& battle);

} // namespace Kivo::Application
