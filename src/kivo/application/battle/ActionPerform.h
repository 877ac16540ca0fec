#pragma once
// The action performance's parameters, and the steps that show an evaluated action's results on
// the live battle: the object part of each shown result and the effect entries whose delay has
// run out.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class PERFORM;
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
    ActionEvaluation* context = nullptr;
    const void* targetBlock = nullptr;
    u32* runWords = nullptr;
    const void* throwRecord = nullptr;
};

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
