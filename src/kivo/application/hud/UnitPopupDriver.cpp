#include "kivo/application/hud/UnitPopupDriver.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/hud/PopUpBar.h"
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
    // The first post also raises a hit-point bar beside the numbers, falling by a quarter of
    // the unit's hit points (never to 0), which the driver takes off for it.
    if (g_posts == 1 && GetPopUpBarManager() != nullptr) {
        const PopUpBarRequest bar{unit, 0, 1};
        const u16 before = unit->param.pool0;
        const bool opened = OpenPopUpBar(bar);
        const u16 cut = static_cast<u16>(unit->param.derived[0] / 4);
        unit->param.pool0 = static_cast<u16>(before > cut ? before - cut : (before > 0 ? 1 : 0));
        nn::diag::LogVerbose(0, "kivo: pop-up driver: %s over unit %d, hit points %u -> %u",
                             opened ? "a bar rises" : "no bar is free", unit->slot, unsigned(before),
                             unsigned(unit->param.pool0));
    }
}

} // namespace Kivo::Application
