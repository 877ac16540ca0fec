#include "kivo/application/hud/BattleHudSettings.h"

namespace Kivo::Application {

BattleHudSettings g_battleHudSettings;

} // namespace Kivo::Application
