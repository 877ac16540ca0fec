#include "kivo/application/battle/job/FrontlineJobs.h"

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/core/BackgroundTask.h"

namespace Kivo::Application::BattleJobs {

namespace {

// Written by the main thread at each post, before the slot's thread starts; the slot's start
// publishes it to that thread.
UpdateBattleFrontlineJob* g_frontlineJob = nullptr;

bool SlotsReady() {
    return g_backgroundTaskSlots != nullptr && g_backgroundTaskSlots->setUpWord == 2;
}

} // namespace

void UpdateBattleFrontlineJob::Task(void*) {
    UpdateBattleFrontlineJob* job = g_frontlineJob;
    if (job == nullptr) return;
    if (job->battle != nullptr && job->unit != nullptr)
        AnalyseFrontline(*job->battle, *job->unit, job->grid, DefaultFrontlineParams, job->work);
    job->done.store(1, std::memory_order_release);
}

UpdateBattleFrontlineJob::~UpdateBattleFrontlineJob() {
    if (posted != 0 && done.load(std::memory_order_acquire) == 0 && SlotsReady()) JoinBackgroundTask(FrontlineTaskSlot);
    if (g_frontlineJob == this) g_frontlineJob = nullptr;
}

void UpdateBattleFrontlineJob::OnStep() {
    if (steps < 2) ++steps;
    if ((posted == 0 || steps >= 2) && done.load(std::memory_order_acquire) != 0) finished = 1;
}

void UpdateBattleFrontlineJob::OnBegin() {
    done.store(0, std::memory_order_relaxed);
    finished = 0;
    if (battle == nullptr || unit == nullptr) {
        done.store(1, std::memory_order_release);
        return;
    }
    grid = battle->grid;
    work.thirdSideValue = g_aiThinkContext.sides[3].sumMaxHp;
    g_frontlineJob = this;
    if (SlotsReady()) {
        if (PostBackgroundTask(FrontlineTaskSlot, &Task)) {
            posted = 1;
            return;
        }
        // A slot still held by a finished run: wait for it and post again.
        JoinBackgroundTask(FrontlineTaskSlot);
        if (PostBackgroundTask(FrontlineTaskSlot, &Task)) {
            posted = 1;
            return;
        }
    }
    // Without background slots the analysis runs here.
    Task(nullptr);
}

} // namespace Kivo::Application::BattleJobs
