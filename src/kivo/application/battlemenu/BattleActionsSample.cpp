#include "kivo/application/battlemenu/BattleActionsSample.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The sample's ability (its linked action uses an item of an ability slot) and the ability item
// it is used with. Nothing in the stage's entry records gives a unit abilities, so the sample
// hands them to its unit.
constexpr u8 SampleAbility = 4;
constexpr u16 SampleAbilityItem = 1001;
constexpr f32 MenuX = 640, MenuY = 360;
// Frames after the battle's first command request.
constexpr int OpenDelay = 30;

BattleCommandRequest g_sampleRequest;

UNIT* SampleUnit(Battle& battle) {
    if (battle.actingUnit != nullptr) return battle.actingUnit;
    return g_battleManager.GetFirstPlayerUnit();
}

} // namespace

bool OpenBattleActionsSample(Battle& battle, int frame) {
    // The battle flow makes the menus with its first command request; until then the opening
    // scene still runs.
    static int wait = 0;
    if (g_contextMenu == nullptr || g_battleActionMenu == nullptr) return false;
    if (++wait < OpenDelay) return false;
    UNIT* unit = SampleUnit(battle);
    if (unit == nullptr || g_battleActionMenu == nullptr) return false;
    bool hasAbility = false;
    for (u8 t : unit->param.traits)
        hasAbility = hasAbility || t == SampleAbility;
    for (u8& t : unit->param.traits)
        if (!hasAbility && t == 0) {
            t = SampleAbility;
            hasAbility = true;
        }
    UNIT_ABILITY_SLOT& slot = unit->param.abilities.slots[0];
    if (slot.id == 0) slot = UNIT_ABILITY_SLOT{SampleAbilityItem, 0, 0, 0};
    nn::diag::LogVerbose(1, "kivo: menu sample: unit %u holds ability %u and item %u in slot 0",
                         static_cast<unsigned>(unit->param.unitId), static_cast<unsigned>(SampleAbility),
                         static_cast<unsigned>(slot.id));
    BattleCommandRequest request = BattleCommandRequest::FromFlags(unit, 0, 0, false);
    request.unitIsCurrent = unit == battle.actingUnit ? 1 : 0;
    request.positionX = MenuX;
    request.positionY = MenuY;
    g_sampleRequest = request;
    g_battleActionMenu->Setup(request);
    nn::diag::LogVerbose(1, "kivo: menu sample: the action menu opens for unit %u at frame %d",
                         static_cast<unsigned>(unit->param.unitId), frame);
    return true;
}

void StepBattleActionsSample(int frame) {
    // The menu opens twice, so that a script can walk two chains; the second record ends it.
    static int handedBack = 0;
    static int reopenAt = -1;
    CommandRef decided;
    if (reopenAt >= 0 && frame >= reopenAt && g_battleActionMenu != nullptr) {
        reopenAt = -1;
        g_battleActionMenu->Setup(g_sampleRequest);
        nn::diag::LogVerbose(1, "kivo: menu sample: the action menu opens again at frame %d", frame);
        return;
    }
    if (handedBack >= 2 || reopenAt >= 0 || g_battleActionMenu == nullptr || !g_battleActionMenu->GetDecided(decided))
        return;
    ++handedBack;
    nn::diag::LogVerbose(1, "kivo: menu sample: the action menu hands back command %d (value %d, param %d) at frame %d",
                         decided.command, decided.value, decided.param, frame);
    if (handedBack == 1) reopenAt = frame + OpenDelay;
}

} // namespace Kivo::Application
