#include "kivo/application/battleflow/BattleMenuDriver.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "nn/host/HostOptions.h"

namespace Kivo::Application {

namespace {

// The unit array the menus were made for: when the battle's units go, so do the menus, which
// hold pointers into them.
const UNIT* g_drivenUnits = nullptr;

} // namespace

void StepBattleMenuDriver() {
    if (!nn::host::Options().battleMenuDriver) return;
    const UNIT* units = g_battleManager.GetCurrentUnits();
    if (g_contextMenu != nullptr && units != g_drivenUnits) {
        ContextMenu::Destroy();
        nn::host::LogVerbose(0, "kivo: battle menu driver: command menus destroyed with their battle");
    }
    g_drivenUnits = units;
    UNIT* unit = g_battleManager.GetFirstPlayerUnit();
    if (unit == nullptr) return;
    if (g_contextMenu == nullptr) {
        ContextMenu::Create();
        if (g_contextMenu == nullptr) return;
        nn::host::LogVerbose(0, "kivo: battle menu driver: command menus created for unit %d", unit->slot);
    }
    CommandRef decided;
    if (g_contextMenu->TakeDecided(decided))
        nn::host::LogVerbose(0, "kivo: battle menu driver: command %d handed back (value %d)", decided.command,
                             decided.value);
    if (g_contextMenu->state != ContextMenu::StateIdle) return;
    BattleCommandRequest request;
    request.unit = unit;
    request.kind = 0;
    request.unitIsCurrent = 1;
    ContextMenu::Submit(request);
}

} // namespace Kivo::Application
