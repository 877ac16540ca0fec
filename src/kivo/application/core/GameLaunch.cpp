#include "kivo/application/core/GameLaunch.h"

#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/effect/EffectSampleDriver.h"
#include "kivo/application/hud/UnitPopupDriver.h"
#include "kivo/application/menu/MenuSampleDriver.h"
#include "kivo/application/result/BattleEndDriver.h"
#include "kivo/application/save/GameStateDigest.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/MenuAdvertise.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "ov/framework/ProgramApplication.h"

namespace Kivo::Application {

namespace {

GameLaunchOptions g_launch;

} // namespace

void SetGameLaunchOptions(const GameLaunchOptions& options) {
    g_launch = options;
}

const std::string& GetSettingsRoot() {
    return g_launch.settingsRoot;
}

bool CollisionDebugAsked() {
    return g_launch.collisionDebug;
}

void ApplyGameLaunchOptions() {
    SetMenuSample(g_launch.menuSample.c_str());
    Kivo::Framework::SetEfxSample(g_launch.efxSample.c_str());
    Kivo::Framework::SetGfxSample(g_launch.gfxSample.c_str());
    SetUnitPopupDriver(g_launch.popupDriver);
    SetBattleEndDriver(g_launch.battleEndDriver || g_launch.battleLoseDriver, g_launch.battleLoseDriver);
    SetEffectSample(g_launch.effectSample, g_launch.effectSampleVariant);
    Title::SetSkipCharacterCreation(g_launch.skipCreation);
    SetAdvertiseSkipRequested(g_launch.skipAdvertise);
    SetGameStateDigestAsked(g_launch.digest);
}

} // namespace Kivo::Application

namespace Ov {

void PrepareProgramApplication() {
    Kivo::Application::ApplyGameLaunchOptions();
    // The content mount aborts without content; the game says first what is missing.
    (void)Kivo::Application::CheckGameContent();
}

std::unique_ptr<Kesto::KestoFramework> CreateProgramApplication() {
    auto framework = std::make_unique<Kivo::Application::GameFramework>();
    framework->stepPerFrame = Kivo::Application::g_launch.stepPerFrame;
    return framework;
}

} // namespace Ov
