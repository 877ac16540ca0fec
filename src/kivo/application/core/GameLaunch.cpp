#include "kivo/application/core/GameLaunch.h"

#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/effect/EffectSampleDriver.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/hud/UnitPopupDriver.h"
#include "kivo/application/menu/MenuSampleDriver.h"
#include "kivo/application/result/BattleEndDriver.h"
#include "kivo/application/save/GameStateDigest.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/MenuAdvertise.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "ov/framework/ProgramApplication.h"

#include "ks/fio/WritableStorage.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"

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

void RequestGameCaptures(u64 frame) {
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    if (manager == nullptr) return;
    const bool stored = ks::fio::findWritableStorage(5) != nullptr || ks::fio::findWritableStorage(4) != nullptr;
    const bool capture = g_launch.captureAt >= 0 && frame == static_cast<u64>(g_launch.captureAt);
    const u64 tiles = static_cast<u64>(g_launch.captureTiles);
    const bool tile = g_launch.captureTiles >= 0 && frame >= tiles && frame < tiles + 16;
    if ((capture || tile) && !stored) {
        static bool said = false;
        if (!said) nn::diag::LogVerbose(0, "kivo: the capture of frame %llu has nowhere to go (no --capture-dir)",
                                        static_cast<unsigned long long>(frame));
        said = true;
        return;
    }
    if (capture) manager->RequestCapture();
    if (tile) manager->CaptureScreen("capture:/tiles", std::to_string(frame - tiles + 1) + "_");
    // The last tile is written a few frames on, once its batch has been drawn.
    if (g_launch.captureTiles >= 0 && frame == tiles + 16 + 4)
        manager->StitchCaptureTiles("capture:/tiles", "overview", manager->GetScreenWidth() * 4,
                                    manager->GetScreenHeight() * 4);
}

void ApplyGameLaunchOptions() {
    SetMenuSample(g_launch.menuSample.c_str());
    Kivo::Framework::SetEfxSample(g_launch.efxSample.c_str());
    Kivo::Framework::SetGfxSample(g_launch.gfxSample.c_str());
    SetUnitPopupDriver(g_launch.popupDriver);
    const bool lose = g_launch.battleLoseDriver || g_launch.battleWithdrawDriver;
    SetBattleEndDriver(g_launch.battleEndDriver || lose, lose, g_launch.battleWithdrawDriver,
                       g_launch.battleLoseRingDriver);
    SetEffectSample(g_launch.effectSample, g_launch.effectSampleVariant);
    Title::SetSkipCharacterCreation(g_launch.skipCreation);
    SetNewGameStartStep(g_launch.storyStep);
    SetAdvertiseSkipRequested(g_launch.skipAdvertise);
    Title::SetSystemFlagAtTitle(g_launch.systemFlag);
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
