#pragma once
// The battle's phase step: the opening title and its camera, the job phase that runs the job
// tree, and the lane steppers that advance the sixteen turn lanes' effects and pending hits.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct TurnContext;

namespace BattlePhase {
constexpr u32 Opening = 0;
constexpr u32 Jobs = 1;
constexpr u32 Flashback = 19;
constexpr u32 Over = 22;
constexpr u32 Keep = 29; // a next phase that changes nothing
} // namespace BattlePhase

// Bits of Battle::flowFlags the opening uses.
namespace BattleFlowFlag {
constexpr u8 OpeningRunning = 1u << 0;
constexpr u8 CameraOnOpening = 1u << 4;
} // namespace BattleFlowFlag

// The opening's state inside the battle record. The stage's set-up fills the kind and the
// stage's opening value; a kind of 0 has no opening.
struct BattleOpening {
    u32 subState = 0;
    u32 nextPhase = BattlePhase::Jobs;
    u32 kind = 0;       // 0 none, 2 without a leading unit
    u32 stageValue = 0; // the stage record's opening value
    u8 valueKind = 0;   // 1: the effect id comes from the stage value
    u32 handle = 0;     // the opening effect
    i32 counter = 0;    // frames of the current title part
    u8 skip = 0;
    u8 releaseAtEnd = 0;
    u8 autoPlay = 0;    // camera waits are not awaited
    u8 displayMask = 0; // bit 2 of the battle display's mask words while the title shows
};
// The display-mask bit the opening holds: the battle HUD stays put away under it.
constexpr u8 OpeningDisplayMaskBit = 1u << 2;

// What the opening asks of the effect library, the skip input and the turn order. Each member
// may be left null: the effect library's own calls, the menu input's decide trigger and the
// first unit of the side then serve.
struct BattlePhaseServices {
    u32 (*createEffect)(u32 id) = nullptr;
    i32 (*effectState)(u32 handle) = nullptr;
    void (*startEffect)(u32 handle) = nullptr;
    void (*playEntry)(u32 handle, i32 entry) = nullptr;
    void (*releaseEffect)(u32 handle) = nullptr;
    bool (*skipPressed)() = nullptr;
    UNIT* (*leadingUnit)(Battle& battle, u32 kind) = nullptr;
};
void SetBattlePhaseServices(const BattlePhaseServices& services);

// Phase 1 with the job phase's control values (cursor, help kind, control row).
void EnterJobPhase(Battle& battle);
// Phase `mode` with its control row and help text (Keep changes nothing); phase 4 first shows
// the movement area of the unit under the cursor.
void SetBattlePhase(Battle& battle, u32 mode);
// One frame of the battle's flow: the battle-end check when asked, then the phase.
void StepBattlePhase(Battle& battle, UNIT* unit);
// One frame of the opening; true when it has ended.
bool RunOpeningSequence(Battle& battle, UNIT* unit);

// The lane steppers: each visits the sixteen lanes in order and works only on running ones.
// The lane's result phase (its flying object); a non-zero answer is kept as the lane's first
// effect handle.
void StepLaneResultPhases(TurnContext* lanes, Battle& battle);
void StepLaneResultPhase(TurnContext& lane, Battle& battle);
// Each running lane's flying object into its draw order table.
void DrawLaneFlightObjects(TurnContext* lanes);
// The lane's targets when its target-step request is set; answers the last unit stepped.
UNIT* StepLaneTargets(TurnContext* lanes, Battle& battle);
// One lane's targets when its request is set; true when they were stepped.
bool StepLaneTarget(TurnContext& lane, Battle& battle);
void StepLanePendingHits(TurnContext* lanes, Battle& battle);
// Forgets each of the lane's two effect handles whose effect has finished.
void ReleaseLaneEffects(TurnContext* lanes);
void ReleaseLaneEffect(TurnContext& lane);

// The first unit of side `kind` on the field (lowest slot); null when there is none.
UNIT* FindLeadingUnit(Battle& battle, u32 kind);

} // namespace Kivo::Application
