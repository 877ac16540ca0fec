#include "kivo/application/battle/job/PerformJobs.h"

#include <memory>

#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

constexpr u32 EffectReady = 2;

bool EffectReadyState(u32 handle) {
    if (handle == 0) return true;
    const int state =
        QsEffHandleKind(handle) == QsEffHandleKindList ? QsEffGetListState(handle) : QsEffGetState(handle);
    return state == static_cast<int>(EffectReady);
}

} // namespace

VfxJob* CreateVfxJob(const u16* actionId, UNIT* unit, Battle* battle, u32* random, ActionLog* log) {
    if (actionId == nullptr || *actionId == 0) return nullptr;
    return BattleStateJob::Create<VfxJob>(*actionId, unit, battle, random, log);
}

void VfxJob::OnBegin() {
    const Vec4 position = GridToWorld(unit->cell.x, unit->cell.y);
    ACTION_REF action{};
    action.Set(3, actionId, 0);
    InitActionEvaluation(exec, &action, unit, unit->facing & 3, position, 0, 1);
    auto list = std::make_unique<TargetCellList>();
    list->cells[list->count++] = unit->cell;
    ForecastActionOverTargets(exec, unit, *list, *battle, random, -1, 100, DefaultForecastOptions);

    const CastEffect effect = GetActionCastEffect(*unit, action);
    handle = 0;
    phase = 0;
    if (effect.id != 0) {
        handle = EffectCreate(effect.id, effect.variant);
        phase = 1;
        shownPhase = 1;
    } else {
        // Nothing to play: the results are shown and applied at once.
        shownPhase = 3;
        ShowResults();
    }
    if (log != nullptr) log->Append(3, static_cast<i16>(actionId));
}

// A loaded effect only plays once started; one that cannot start is let go, so the job is not
// left waiting for an effect that never runs.
void VfxJob::StartEffect() {
    if (handle == 0) return;
    const Vec4 at = unit->GetDisplayPosition();
    EffectSetPosition(handle, at.x, at.y, at.z);
    QsEffStartParams params;
    InitEffectStartParams(params, handle, 0);
    if (EffectStart(&params) != 0) return;
    QsEffRelease(handle);
    handle = 0;
}

void VfxJob::ShowResults() {
    hitList.count = 0;
    for (i32 i = 0; i < exec.resultCount && i < ActionResultLimit; ++i)
        hitList.entries[hitList.count++] = {0, static_cast<u32>(i)};
}

void VfxJob::OnStep() {
    if (phase == 1 && EffectReadyState(handle)) phase = 2;
    if (phase != shownPhase && shownPhase < 2) {
        if (phase == 2) {
            ShowResults();
            StartEffect();
        }
        shownPhase = phase;
    }
    const ActionExecEnv env{battle, random, log, nullptr, 0};
    StepActionTargets(exec, env, hitList);
    StepPendingHits(exec, env, false);
}

bool VfxJob::IsFinished() {
    return shownPhase >= 2 && IsEffectFinished(handle) && !HasPendingHits(exec);
}

} // namespace Kivo::Application
