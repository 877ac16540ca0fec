#pragma once
// The story's progress tables (the chapter's, and scenario modes A and B of the common event
// data), the record look-ups, the step condition test, the preloading of a picked step's stage
// data and the flag snapshot the battle interface keeps.
#include "common/Types.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// A progress table in a loaded block: +6 i16 count, 44-byte records from +8.
struct ProgressTable {
    const u8* data = nullptr;
    u32 size = 0;
    // Records that lie inside the block.
    i32 Count() const;
    const EVENT_PROGRESS_DATA* Record(i32 index) const;
    explicit operator bool() const { return data != nullptr; }
};

struct StepAction {
    u8 state = 0; // 0 idle, 1 running, 4 finished with a unit added, 5 finished
    u8 type = 0;
    u16 afterActionEntry = 0;
    i32 operandA = 0;
    i32 operandB = 0;
    UNIT_PARAM unit{};
    // The record (of the current table) whose action ran since the step started: the common end
    // after the action advances the story again, which then goes on from that record instead of
    // running its entries and its action a second time.
    i32 ranRecord = -1;
};

struct EventProgress {
    ProgressTable current;
    ProgressTable modeA;
    ProgressTable modeB;
    ProgressTable chapter;
    StepAction action;
    u8 transitionArgument = 0;
    i32 pendingTransition = 0;
    i16 noticeIds[2] = {-1, -1};
    u8 mapObjectResetPending = 0;
    u8 commonEventAfterResult = 0;
    u8 battleRetreatOption = 0;
    u8 unitWithdrawalPending = 0;
    u8 noticePending = 0;
    // The units that decided to leave the battle, for the leave hook and the common event.
    struct LeaveRow {
        i32 objectIndex = -1;
        u16 textRow = 0;
        u16 flagEntry = 0;
    };
    static constexpr i32 LeaveRows = 30;
    LeaveRow leaveRows[LeaveRows];
    i32 leaveCount = 0;
    u8 battleEnded = 0; // this step's battle end was taken
    u8 battleRetreat = 0;

    const EVENT_PROGRESS_DATA* FindStep(i32 stepId) const;
    const EVENT_PROGRESS_DATA* FindStageRun(i32 stage, i32* first, i32* last) const;
    bool TestStepCondition(const EVENT_PROGRESS_DATA& record);
    void RestoreStepPosition(int battleCount, u16 stage, bool resume);
    void SetChapterTable(ProgressTable table) { chapter = table; }
    // The table and flag-script pair of the scenario mode of the story position (mode B wins).
    void SelectScenarioTable();

    // The story's moves from step to step (their bodies are the story progression's).
    bool AdvanceStory(bool skipFade);
    // The end-of-step fade of a record: 60 when the music or the bus fades, else 0.
    int StepEndFade(const EVENT_PROGRESS_DATA& record);
    bool GoToNextStep(const EVENT_PROGRESS_DATA& record);
    bool JumpToOtherStage(const EVENT_PROGRESS_DATA& record);
    bool RunStepAction(const EVENT_PROGRESS_DATA& record);
    void BeginStepAction(const EVENT_PROGRESS_DATA& record);
    bool ApplyTransition(bool force);
    bool EndStepBattle(bool retreat, bool noResultScreen);
    void ReturnToWorldMap();
    bool SelectModeBStep(u16 branchCase);
    void ResolvePendingStep();
    void ShowPendingNotice();
    void ResetStepState(const EVENT_PROGRESS_DATA& record);
    void WithdrawUnits();
    bool UpdateStepAction();
    void LeaveForSuspend();
};
extern EventProgress g_eventProgress;

// The event flow variables (not saved).
struct EventFlow {
    i32 pendingChapter = 0;
    i32 pendingStepId = -1;
    u8 stageLoadRequests = 0;
    u8 mapLoadRequests = 0;
    u8 mapLoadFinished = 0;
    u8 replay = 0;
    // Set when the story comes back from the world map with a step picked.
    u8 worldMapReturn = 0;
    // A suspended game was loaded: the next step start runs no script.
    u8 resumed = 0;
    // The world map's last value for condition type 1, and whether the world map is shown.
    i32 lastWorldMapValue = 0;
    u8 onWorldMap = 0;
    // Set by the battle flow: a game over to show, a battle end to hand to the story (with its
    // retreat option).
    u8 gameOverRequest = 0;
    u8 battleEndRequest = 0;
    u8 battleEndOption = 0;
    u8 gameOverChoice = 0;
    // The next step start runs the common event script (common block 9).
    u8 commonEvent = 0;
    u8 commonEventRequest = 0;
    // The suspend save came back to the story.
    u8 suspendReturn = 0;
    // Bit 0: a step action or a battle end is shown; bit 1 a question is open; bit 2 (first
    // byte) a speech choice is open.
    u8 pauseFlags[2] = {};
    // The pending step saved when a replay started.
    i32 replayChapter = 0;
    i32 replayStepId = -1;
};
extern EventFlow g_eventFlow;

// After a save was loaded: the story position's pending step becomes the next step to start
// (`resume`: a suspended game, its resume step), the chapter is switched to and the step found
// again.
void RestoreEventState(bool resume);

// The game-state reset's part: the progress object and the flow cleared, the mode tables
// taken from common blocks 10 and 15.
void ResetEventProgress();

// The pending step's stage event data: with `prefetchOnly` its file is prefetched, otherwise
// its load is requested and counted. False when there was nothing to ask for.
bool RequestStageEventData(bool prefetchOnly);
// The pending step's map: with `prefetchOnly` its files are prefetched (0: nothing to
// prefetch); otherwise its background load is requested and counted.
int LoadCurrentStageMap(bool prefetchOnly);
// True once no map load is counted; the load that ends sets the map-load-finished flag.
bool IsBgLoadDone();
// Asks the map background manager for map `mapId` at row parameter `parameter`.
void RequestMapBackground(u16 mapId, u8 parameter);

// The flag part of the game flag work: bytes 0-1343, 1344, 1345 and 1359.
constexpr u32 FlagSnapshotSize = 1347;
void SaveFlagSnapshot(u8* snapshot);
// Variables whose descriptor has bit 30 set keep their current values.
void RestoreFlagSnapshot(const u8* snapshot);

} // namespace Kivo::Application
