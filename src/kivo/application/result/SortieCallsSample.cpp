#include "kivo/application/result/SortieCallsSample.h"

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/result/MenuBtMerits.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

namespace {

enum class Step { Idle, Banner, UnitScreen, Finished };
Step g_step = Step::Idle;

} // namespace

void OpenSortieCallsSample(int frame) {
    // The sortie list passes the chosen battle's objective row: the sample's one battle.
    const int row = static_cast<int>(GetVariable(GameFlagWorkStore(), ObjectiveVariableRow));
    MenuBtMerits::ShowStageObjective(MenuBtMerits::ModeBanner, row, MenuBtMerits::DefaultPriorityOffset);
    g_step = Step::Banner;
    nn::diag::LogVerbose(0, "kivo: sortie sample: frame %d the objective banner opens for row %d", frame, row);
}

void StepSortieCallsSample(int frame) {
    switch (g_step) {
    case Step::Banner: {
        if (!MenuBtMerits::IsClosed()) return;
        BattleMenuRoot* root = BattleMenuRoot::Get();
        const bool opened = root != nullptr && root->OpenUnitScreen(2, false, false, true, false);
        nn::diag::LogVerbose(0, "kivo: sortie sample: frame %d the banner is closed; the unit screen of mode 2 %s",
                             frame, opened ? "opens" : "does not open");
        g_step = opened ? Step::UnitScreen : Step::Finished;
        return;
    }
    case Step::UnitScreen:
        if (BattleMenuRoot::Get() == nullptr || BattleMenuRoot::Get()->unitScreenBusy == 0) {
            nn::diag::LogVerbose(0, "kivo: sortie sample: frame %d the unit screen is closed", frame);
            g_step = Step::Finished;
        }
        return;
    default:
        return;
    }
}

} // namespace Kivo::Application::BattleResult
