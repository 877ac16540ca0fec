#pragma once
// The root jobs of a battle's job tree and the decorator that installs a control mode.
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application::BattleJobs {

// Installs row `traits` of the control-mode table into the battle on every frame, then runs
// the inner job.
class StateTraitsJobDecorator : public BattleStateJobDecorator {
public:
    StateTraitsJobDecorator(BattleStateJob* inner, Battle* battle, i32 traits)
        : BattleStateJobDecorator(inner), battle(battle), traits(traits) {}
    u32 Update() override;

    Battle* battle = nullptr;
    i32 traits = 0;
};

// The free-roaming root of the sneak-in mode. Its scene comes with the battle root jobs; until
// then it ends on its first frame.
class SneakInRootJob : public BattleStateAtomicJob {
public:
    explicit SneakInRootJob(Battle* battle) : battle(battle) {}
    bool IsFinished() override { return true; }

    Battle* battle = nullptr;
    u8 mode = 255;
    i8 countdown = 0;
};

// The turn-order loop of a normal battle: one cycle over the lanes after another, forever.
class WholeUnitUpdateJob : public BattleStateDoWhileJob {
public:
    explicit WholeUnitUpdateJob(Battle* battle) : battle(battle) {}
    void BuildQueue() override;

    Battle* battle = nullptr;
};

} // namespace Kivo::Application::BattleJobs
