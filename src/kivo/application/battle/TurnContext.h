#pragma once
// One active turn: the acting unit, the turn-start state the rewind restores, the pending
// record and the turn's flags, with the lane's own job composite. A battle record holds
// sixteen such lanes; one runs at a time.
#include "common/Types.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {

class Battle;
class UNIT;

constexpr u32 TurnLaneCount = 16;

// What a turn starts from; the rewind fills it from the battle's saved turn start. The
// unit-work record is the command of the turn it starts.
struct TurnStartState {
    AiCommand unitWork{};
    u16 values[2] = {};
    u32 value = 0;
    u16 more[6] = {};
};

struct TurnContext {
    UNIT* unit = nullptr;
    i32 word = -1;
    TurnStartState start;
    u64 pending[2] = {};
    u32 pendingValue = 0;
    u8 turnDone = 0;  // the unit's turn is over
    u8 handOver = 0;  // the turn passes to the computer side
    u8 flashback = 0; // a replay after a rewind
    u8 flag = 0;
    Battle* battle = nullptr;
    u32 resetWord = 0;
    u64 actionWord = 0;
    BattleStateCompositeJob jobs;
    u32 starts = 0;
    // The turn's command and the state its action runs in.
    COMMAND_ID command;
    u32* randomSource = nullptr; // an outside random state; null: `random`
    u32 random = 0;
    ActionContext action;
    ActionLog turnLog;
    // A computer turn's command as its think wrote it, with the think's copy of the unit's AI
    // memory and output counter.
    AiCommand aiCommand{};
    u8 aiMemory[16] = {};
    i32 thinkCounter = 0;
    u8 commandReceived = 0;
    // The move points a computer turn has left after its move; -1 before it moved.
    i32 moveLeft = -1;

    // The turn's random state: x = x * 214013 + 2531011 on the outside state or the inline one.
    u32* Random() { return randomSource != nullptr ? randomSource : &random; }

    // Everything but the jobs and the start count.
    void Reset();
    void Begin(UNIT* acting, Battle* owner);
    bool IsIdle() const { return jobs.index >= jobs.count; }
    // Deletes every job and returns the composite to its unstarted form.
    void ClearJobs() { jobs.Release(); }
};

} // namespace Kivo::Application
