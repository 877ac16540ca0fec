#pragma once
// The story's progression from step to step: the step start, the advance over the progress
// table's records, the step actions, the transitions that hand the game to another activity,
// the battle step's hand-back and the event skip's end. The event state is the game-state word
// (g_gameStateSwitch.sceneKind); the story writes it without raising the state-changed flag.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/StageRewards.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/event/EventProgress.h"

namespace Kivo::Framework {
class MenuWindow;
}

namespace Kivo::Application {

class UNIT;

// The event states the story sets and the game-state step reacts to.
namespace EventState {
constexpr i32 Idle = 0;
constexpr i32 StepStart = 1;
constexpr i32 Script = 2;
constexpr i32 Ending = 3;
constexpr i32 StepAction = 4;
constexpr i32 Waiting = 5;
constexpr i32 BackToMap = 6;
constexpr i32 GameOver = 7;
constexpr i32 BattleEnd = 8;
constexpr i32 StoryEnd = 9;
constexpr i32 NoScript = 10;
constexpr i32 HandBack = 12;
} // namespace EventState

i32 GetEventState();
void SetEventState(i32 state);

// The activity requests a transition hands the game's main loop; each is the game state it
// switches to.
namespace ActivityRequest {
constexpr i32 Stage = 1;     // the story's next stage
constexpr i32 WorldMap = 2;
constexpr i32 Title = 3;
constexpr i32 InStage = 5;   // the next step continues in its stage
constexpr i32 Chapter = 6;   // the next chapter's opening
constexpr i32 Ending = 7;
} // namespace ActivityRequest
void PushActivityRequest(i32 activity);
// Runs every queued call, the last pushed first.
void RunQueuedInitCallbacks();

// The map-object layer of the battle map (weather and ambient effects), as far as the story
// uses it.
// The map-object layer is the battle's map ambience record.
using MapObjectLayer = MapAmbience;
// The effect of a layer type on a map kind: 19 for type 0, 20 for type 1, and for type 2 20 on
// kind 1 and 21 on kind 2; 0 (none) for any other pair.
u32 MapLayerEffectId(int type, int kind);
inline MapAmbience& g_storyMapObjectLayer = g_mapAmbience;
// The layer's variant with a 60-frame transition: a transition still running tells the layer's
// effect to cut over (entry 4), on a type-2 layer only over a map of kind 1; any other type also
// lets its sound go over 1000 ms and blends the map background's level to the variant.
void SetUnitVisibleInEvent(MapObjectLayer& layer, int variant);
// Whether the layer's transition still runs.
bool IsMapLayerBusy(const MapObjectLayer& layer);
// One frame of the layer's transition.
void StepMapObjectLayer(MapObjectLayer& layer);

// The step start: the game-over and battle-end requests first, then the step's script (or
// none, with its fade).
void StartStepEvent();

// The battle result flow is done: bit 0 of both pause flags cleared. True once it is.
bool FinishBattleResult();

// The common event (common block 9) runs at the next step start.
void StartCommonEvent();

// Clears the skip bytes; with an active skip also the script skip bit, the scene buses, the
// step's music (restoreMusic) and the fade back in (fade).
void EndEventSkip(bool restoreMusic, bool fade);
// The scene's own state back to neutral: both speech windows closed at once, the nine effect
// slots let go; `full` also ends the event camera's move and hands the view to the battle.
void ResetEventSceneState(bool full);
// Puts the running scene into skip mode: group 0's skip bit, every active actor's work finished
// at once, both speech windows closed, a fade request posted.
void StartEventSkip();
// The event pause menu's skip: starts the skip unless one runs, then makes fade channel 2 black
// unless it holds a request above the default priority.
void SkipEvent();
// The scene change of the story progression: the side-one units' state (full), the actors and
// the battle's scene objects reset, the map background released (releaseBackground).
void ChangeScene(bool full, bool releaseBackground);
// The side-1 units (and those held to level cap 2) of the live battle back to their battle's
// start state, once until the step's bytes are cleared; answers how many.
int ResetSideOneUnitState();
// Whether a unit of side 1 stands on `cell`: `unit` itself when given (in use and not withdrawn),
// else the active unit found there.
bool IsSideOneUnitAt(PackedCell cell, const UNIT* unit);
// The battle's reward roll for `id` and the chapter tier into the reward record.
void RollChapterReward(int id);
// The reward record of the step's battle (the chapter tier's draw of its reward list).
extern StageRewards g_chapterReward;

void EndStory();
void JumpToChartPosition();
// The class's first variable (470 + class) := 2 and its second (520 + class) cleared while it
// holds 0 or 4, for classes 1-50.
void MarkUnitClassJoined(const UNIT_PARAM& unit);
// False while the resident confirm dialog is still open (an answered one is closed on the way);
// once it is gone, forgets the owner's remembered notice (the first one with its pending flag,
// or the second) and answers true.
bool ResetOrganizeCursor(EventProgress& owner, bool second);
void ApplyMapEnvironment(u8 override);

// The notice id of the first matching row of a step notice table for `pendingStep` (0 none).
u16 FindStepNotice(const DataTable& table, i32 pendingStep);
// Where the step notice of a step the world map runs in place goes (a menu text id): the
// application installs the information panel at start-up; without one the notice goes nowhere.
// A scene's step notice goes to the platform's progress service instead.
using StepNoticeReceiver = void (*)(u16 notice);
void SetStepNoticeReceiver(StepNoticeReceiver receiver);
void DeliverStepNotice(u16 notice);
// The notice of step `stepId` from the menu data's step notice table, delivered at once (a
// world-map event's step, which never runs a script); false when the step has none.
bool DeliverNoticeOfStep(i32 stepId);
// Sets every common block 18 variable of `stepId` to 1 (during replay only rows marked so).
void SetStepVariables(i32 stepId, bool replay);

// The event skip and the step-start bytes.
struct EventSkipState {
    u8 active = 0;
    u8 requested = 0;
    u8 sceneChanged = 0;
    u8 stateReset = 0;
};
extern EventSkipState g_eventSkip;

// The event script block given to a step start: common block `commonBlock` (-1 for the stage's
// kind-0 block of the step) and whether a step without one fades in.
struct StepScriptChoice {
    int commonBlock = -1;
    const void* script = nullptr;
    i32 size = 0;
    bool fade = false;
};
StepScriptChoice ChooseStepScript();

} // namespace Kivo::Application
