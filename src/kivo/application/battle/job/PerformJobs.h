#pragma once
// An action's visual effect played at a unit, with the action's results applied to the battle
// as the effect shows them.
#include "common/Types.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class UNIT;
struct ActionLog;
} // namespace Kivo::Application

namespace Kivo::Application {

class VfxJob : public BattleStateAtomicJob {
public:
    VfxJob(u16 actionId, UNIT* unit, Battle* battle, u32* random, ActionLog* log)
        : unit(unit), battle(battle), random(random), log(log), actionId(actionId) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override;

    UNIT* unit;
    Battle* battle;
    u32* random;
    ActionLog* log;
    u16 actionId;
    ActionEvaluation exec;
    ActionHitList hitList;
    u32 handle = 0;
    u32 phase = 0;
    u32 shownPhase = 0;

private:
    void ShowResults();
    void StartEffect();
};

// Null when `*actionId` is 0 (or the battle area is full).
VfxJob* CreateVfxJob(const u16* actionId, UNIT* unit, Battle* battle, u32* random, ActionLog* log);

} // namespace Kivo::Application
