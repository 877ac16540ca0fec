#include "kivo/application/result/BattleResultFlow.h"

#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

BattleResultManager* OpenBattleResult(const BattleResultParams& params, const BattleResultInput& input) {
    if (BattleResultManager::Get() != nullptr) return nullptr;
    CloseSystemCommand(false);
    BattleResultManager* m = BattleResultManager::Create(params, input);
    if (m != nullptr)
        nn::diag::LogVerbose(1, "kivo: battle result opened (kind %d, stop music %d)", params.resultKind,
                             params.stopMusic);
    return m;
}

} // namespace Kivo::Application
