#pragma once
// The action performance's parameters, and the steps that show an evaluated action's results on
// the live battle: the object part of each shown result and the effect entries whose delay has
// run out.
#include <string>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class PERFORM;
class UNIT;
struct ActionEvaluation;
struct ActionExecEnv;
struct ActionHitList;
struct ActionLog;
struct ActionResult;

struct ActionPerformParams {
    ACTION_REF action{};
    u8 denied = 0; // the action does not happen
    u8 showHeader = 0;
    u8 startNow = 0;
    u8 noLine = 0;
    u8 noScene = 0;
    u32 lineMode = 0;
    u16 lineId = 0;
    ActionLog* log = nullptr;
    // The turn's random state: a summon among the entries draws its unit (null: no draws).
    u32* random = nullptr;
    ActionEvaluation* context = nullptr;
    const void* targetBlock = nullptr;
    u32* runWords = nullptr;
    const void* throwRecord = nullptr; // the run's result phase, for an object that flies
    PackedCell target;                  // the step's target cell
};

// The performance's phases.
namespace ActionPhase {
constexpr u32 CameraWait = 0;
constexpr u32 Turn = 1;
constexpr u32 Acting = 2;
constexpr u32 Speech = 3;
constexpr u32 Denied = 5;
} // namespace ActionPhase

// The sprite's event cue bits the performance reacts to.
namespace ActionCue {
constexpr u8 Hits = 0x01;
constexpr u8 Reactions = 0x02;
constexpr u8 Throw = 0x04;
constexpr u8 FirstEffect = 0x10;
constexpr u8 Element = 0x40;
} // namespace ActionCue

constexpr u32 DeniedSound = 2128;
constexpr u32 ElementSound = 2049;
constexpr i32 DeniedLogLine = 891;
constexpr u32 DeniedPopup = 13;
constexpr u8 HitInterval = 16;

// What a performing unit shows: its phase, the frames its timer holds, and the hits and
// reactions still to come. False when the unit is not playing an action.
struct ActionPerformState {
    u32 phase = 0;
    u8 timer = 0;
    i8 hitsLeft = 0;
    i8 reactionsLeft = 0;
    u8 hitsOn = 0;
};
bool GetActionPerformState(const UNIT& unit, ActionPerformState& out);

// The effect an action of kinds 3-5 plays for the unit (its cast effect): the action row's effect
// id at byte 174 and its variant at 176, the signed variant at 177 taking its place for unit 139
// when it is not negative. Id 0: none.
struct CastEffect {
    u16 id = 0;
    u8 variant = 0;
};
CastEffect GetActionCastEffect(const UNIT& unit, const ACTION_REF& action);

// The battle line an action of kinds 3-5 may have the unit speak (0: none). A line of a row
// without variants (byte 28 clear) is spoken once per action per battle, and then only on one
// draw in eight; that use is marked in the battle. `random` null: no draw, nothing is spoken.
u16 PickActionBattleLine(Battle& battle, const UNIT& unit, const ACTION_REF& action, u32* random);

// A battle line's text with the action's name at its first "%s" mark and the speaker's at the
// second, at most 384 bytes (cut before a character's first byte). The text is data: no other
// mark is interpreted.
std::string FillActionLineText(const char* text, const char* action, const char* speaker);

// The shared action performance (kind 2).
PERFORM& ActionPerform();

// The object part of every listed result, in order (each acts once on its result).
void StepActionTargets(ActionEvaluation& evaluation, const ActionExecEnv& env, const ActionHitList& hits);
// For each shown result (hit no longer pending), each used entry: a delay counts down, a zero
// delay applies the entry now with presentation and posts the pop-ups it queued.
void StepPendingHits(ActionEvaluation& evaluation, const ActionExecEnv& env, bool flag);
// Whether some shown result still has an entry to apply.
bool HasPendingHits(const ActionEvaluation& evaluation);
// State 0 (gone) or 5 by handle kind, or 4 with the hidden flag; a handle of 0 is finished.
bool IsEffectFinished(u32 handle);

} // namespace Kivo::Application
