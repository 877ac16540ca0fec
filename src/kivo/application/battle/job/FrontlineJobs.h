#pragma once
// The turn start's frontline analysis for the acting unit, run on a copy of the battle's grid
// on background-task slot 2 while the turn start waits for it.
#include <atomic>

#include "common/Types.h"
#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class Battle;
class UNIT;
} // namespace Kivo::Application

namespace Kivo::Application::BattleJobs {

constexpr int FrontlineTaskSlot = 2;

class UpdateBattleFrontlineJob : public BattleStateAtomicJob {
public:
    UpdateBattleFrontlineJob(Battle* battle, UNIT* unit) : battle(battle), unit(unit) {}
    // Waits for a posted analysis: the task writes into this job and the battle.
    ~UpdateBattleFrontlineJob() override;
    void OnBegin() override;
    void OnStep() override;
    // A posted analysis ends a frame after its post at the earliest, however fast its thread,
    // so the turn's timing does not depend on the machine. The answer is taken in the step, so
    // the job's own check and its parent's agree even when the task ends between them.
    bool IsFinished() override { return finished != 0; }

    Battle* battle;
    UNIT* unit;
    // Set by the analysis last, with release order.
    std::atomic<u8> done{0};
    u8 posted = 0;
    u8 steps = 0; // frames seen, at most 2
    u8 finished = 0;
    MapGrid grid;
    FrontlineWork work;

    // The task body of slot 2: the job it runs for is the one that posted last.
    static void Task(void* argument);
};

} // namespace Kivo::Application::BattleJobs
