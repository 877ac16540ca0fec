#pragma once
// A command as a short program of action steps: the defender's pre-emptive strikes, the actor's
// attack (once, with two weapons or doubled) and the counter-attacks of the units it hit; the
// evaluation of a step into up to 30 results over its target cells.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/event/ProjectileFlight.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct TargetCellList;

struct ActionStep {
    ACTION_REF action{};
    i16 targetX = 0;
    i16 targetY = 0;
    u32 param = 0;
    UNIT* owner = nullptr;
    UNIT* performer = nullptr;
    UNIT* answered = nullptr;
    i32 kind = 0; // 0 normal, 1 counter, 2 follow-up
    u8 followUps = 0;
    u8 counters = 0;
    u8 distinctCells = 0;
    u8 lastOfPair = 0;
    u8 pairedStep = 0;
    u8 optionFlag = 0;
    i32 percent = 100;
    u8 battleFlag = 1;
    u8 mainStep = 1;
    u8 passFlag = 0;
};

constexpr int ActionResultLimit = 30;

struct ActionEvaluation {
    ACTION_REF action{};
    Vec4 position;
    i32 facing = 0;
    u8 actorSlot = 255;
    u8 cancelled = 0;
    u8 mainStep = 0;
    ActionResult results[ActionResultLimit];
    i8 resultCount = 0;
    u8 targetCheck = 0;
    u32 areaCount = 0; // units on the area an exclusion effect leaves out
    ForecastUnitStates unitStates;
    u32 cost = 0;
    u8 noRolls = 0;
    // The actor's traits that take part in the step, and the element shift the action sets.
    u8 traitList[16] = {};
    i8 traitCount = 0;
    i8 elementShift[8] = {};
    u32 pointGainers = 0; // slots of the units that gained ability points
};

constexpr int ActionStepLimit = 16;
constexpr int FollowUpRingSize = 30;

// Results whose object part is shown: {mode 0 the object hit, 1 the cell card drop; result}.
struct ActionHitList {
    struct Entry {
        u8 mode = 0;
        u32 result = 0;
    };
    Entry entries[ActionResultLimit];
    i32 count = 0;
};

// The results whose follow-up flags the result phase consumes: {kind 0 or 1, result index}.
struct FollowUpList {
    struct Entry {
        u8 kind = 0;
        u32 unitIndex = 0;
    };
    Entry entries[ActionResultLimit];
    i32 count = 0;
};

struct FollowUpRequest {
    u8 attacker = 0;
    u8 target = 0;
    u8 flag = 0;
};

struct ActionContext;

// The run words the action performance and the lane steppers share.
namespace ActionRunWord {
constexpr u32 TargetStep = 0; // set: the lane steps its targets this frame
constexpr u32 Effect = 1;     // the shown effect's handle
constexpr u32 SecondEffect = 2;
} // namespace ActionRunWord

// The result phase of an action: its state word (1 while a flight is under way) and the flight
// of the thrown or shot object.
struct ResultPhaseRecord {
    u32 state = 0;
    ProjectileFlight flight;
};

// The running state of a command.
struct ActionRun {
    ActionContext* context = nullptr; // the step list
    i32 stepIndex = 0;                // the next step to test
    i32 currentStep = -1;             // the step being performed
    ActionEvaluation evaluation;
    ResultPhaseRecord phase; // its state word is 1 while a thrown or shot object flies
    Vec4 vectors[8];
    u32 words[4] = {}; // word 1: the shown effect's handle
    u8 runState = 0;
    FollowUpRequest ring[FollowUpRingSize];
    u8 head = 0;
    u8 tail = 0;
    u32 doneBits = 0; // units that made a follow-up in this run
    u8 battleFlag = 0;
    u8 pairBroken = 0;
    u8 noEffectLogged = 0;
};

struct ActionContext {
    ActionStep steps[ActionStepLimit];
    i8 stepCount = 0;
    ActionRun run;
    FollowUpList followUps;
    // Appends a step; a seventeenth is dropped (false).
    bool Append(const ActionStep& step);
    void ClearSteps();
};

// The command's steps: the defender's strikes first (traits 19 and 50), then two weapons, a
// doubled action or the one step.
void BuildActionSteps(ActionContext& context, const Battle& battle, UNIT& unit, const ACTION_REF& action,
                      PackedCell target, u32 param, bool withBattleFlag);
// The counter step of every result with a counter chance, for a step whose hits may be countered.
void AddCounterSteps(ActionContext& context, const ActionStep& step, const ActionEvaluation& evaluation,
                     const Battle& battle);
// No status of the unit forbids reactions.
bool CanUnitReact(const UNIT& unit);
// Whether a status-9 fumble cancels a normal step: one percent draw below constant 7.
bool RollStepFumble(const ActionStep& step, u32* random);

void InitActionEvaluation(ActionEvaluation& evaluation, const ACTION_REF* action, const UNIT* actor, i32 facing,
                          const Vec4& position, u8 noRolls, u8 mainStep);
// The index of `cell` in the list; -1 when it is not listed.
i32 FindUnitCellIndex(const TargetCellList& list, PackedCell cell);
// marks[i] = 1 for the last occurrence of each distinct cell of the list, 0 for the others.
void MarkLastDistinctCells(const TargetCellList& list, u8* marks);
// Hits spread over targets: the listed cells that hold a target (at most 30) take `hits`, one
// more when a percent draw falls below rule constant 300; returns the hit cells written.
constexpr u32 SpreadCellLimit = 30;
u32 PickSpreadTargets(const TargetCellList& list, const Battle& battle, u32* random, u32 hits, PackedCell* out,
                      u32 capacity);
// Each cell hits / count times in list order, then the rest of the hits on distinct cells drawn
// at random (one draw each).
u32 SpreadHits(const PackedCell* cells, u32 count, u32 hits, u32* random, PackedCell* out, u32 capacity);
// Farthest from `from` (Manhattan distance) first.
void SortCellsByDistance(PackedCell* cells, u32 count, PackedCell from);
// Forecasts the action over the target list into the evaluation's results (at most 30).
void ForecastActionOverTargets(ActionEvaluation& evaluation, UNIT* actor, const TargetCellList& list, Battle& battle,
                               u32* random, i32 aux, i32 percent, const ForecastOptions& options);

} // namespace Kivo::Application
