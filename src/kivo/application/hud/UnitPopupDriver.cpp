#include "kivo/application/hud/UnitPopupDriver.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int PostEvery = 90;
constexpr int FirstPost = 10;
constexpr u32 DamageType = 1;
constexpr u32 DamageValues[3] = {128, 7, 2045};

bool g_on = false;
int g_frame = 0;
int g_posts = 0;

} // namespace

void SetUnitPopupDriver(bool on) {
    g_on = on;
}

void StepUnitPopupDriver() {
    if (!g_on || GetUnitNumPopupManager() == nullptr) return;
    UNIT* unit = g_battleManager.GetFirstPlayerUnit();
    if (unit == nullptr) return;
    if (g_frame++ % PostEvery != FirstPost) return;
    const u32 value = DamageValues[g_posts++ % 3];
    // Damage numbers are posted at the unit with anchor 1, as the battle's hits post them.
    PostHudPopupMessage(unit, DamageType, value, 1, 0, 0);
    const Kivo::Framework::MenuWindow* shown = GetLastOpenedUnitNumPopup();
    f32 hud[2] = {-1.0f, -1.0f};
    ProjectToHud(hud, unit->GetDisplayPosition());
    nn::diag::LogVerbose(0, "kivo: pop-up driver: damage %u posted over unit %d (%s) at HUD %d,%d", value, unit->slot,
                         shown != nullptr && shown->GetLayoutInstance() != nullptr ? "with its layout"
                                                                                   : "without a layout",
                         static_cast<int>(hud[0]), static_cast<int>(hud[1]));
}

} // namespace Kivo::Application
