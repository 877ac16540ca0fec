#include "ov/framework/ViewFramework.h"

#include "nn/diag/Log.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/collision/KiCollision.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/input/InputManager.h"
#include "ov/io/FileManager.h"
#include "ov/jpeg/Codec.h"
#include "ov/platform/PlatformManager.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"
#include "ov/screenshot/ScreenShotManagerSwitch.h"
#include "ov/textservice/KestoTextServiceManager.h"
#include "ov/threading/FiberManager.h"
#include "ov/threading/ThreadManager.h"
#include "ov/timer/StepTimer.h"
#include "ov/trophy/KestoTrophyManager.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"
#include "ov/util/KestoUtilities.h"

namespace Ov {

ViewFramework* ViewFramework::s_instance = nullptr;

std::mutex& ViewFramework::GetFrameworkLock() {
    static std::mutex lock;
    return lock;
}

ViewFramework::ViewFramework() = default;

ViewFramework::~ViewFramework() {
    { std::lock_guard wait(GetFrameworkLock()); }
    if (s_instance == this) s_instance = nullptr;
}

u32 ViewFramework::GetFramesPerSecond() {
    return stepTimer ? stepTimer->FramesPerSecond() : 0;
}

void ViewFramework::Initialize() {
    stepTimer.reset();
    stepTimer = std::make_shared<StepTimerImpl>();
}

void ViewFramework::Finalize() {
    akwManager.reset();
    platformManager.reset();
    trophyManager.reset();
    universalDataSystemManager.reset();
    graphicsManager.reset();
    inputManager.reset();
    fileManager.reset();
    stepTimer.reset();
    utilities.reset();
    powerManager.reset();
    collision.reset();
    screenShotManager.reset();
    textService.reset();
}

void ViewFramework::Defer(std::function<void()> call) {
    std::lock_guard lock(deferredMutex);
    deferredCalls.push_back(std::move(call));
}

void ViewFramework::RunDeferredCalls() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(deferredMutex);
        calls.swap(deferredCalls);
    }
    for (auto& call : calls) {
        if (call) call();
        call = nullptr;
    }
}

void ViewFramework::UpdatePowerManagement() {
    if (powerManager) powerManager->Update();
}

void ViewFramework::UpdateTrophies() {
    if (trophyManager) trophyManager->Update();
}

void ViewFramework::UpdateScreenShots() {
    if (screenShotManager) screenShotManager->Update();
}

void ViewFramework::UpdateAKW() {
    if (akwManager) akwManager->Update();
}

void ViewFramework::UpdateInput() {
    if (inputManager) inputManager->Update();
}

void ViewFramework::UpdateInputMouse() {
    if (inputManager) inputManager->UpdateMouse();
}

void ViewFramework::SetOptionScales(f32 first, f32 second) {
    if (first == optionScales[0] && second == optionScales[1]) return;
    optionScales[0] = first;
    optionScales[1] = second;
    nn::diag::LogVerbose(1, "framework: option scales %.2f and %.2f", static_cast<double>(first),
                         static_cast<double>(second));
}

void ViewFramework::SetOptionSwitch(bool on) {
    if (on == optionSwitch) return;
    optionSwitch = on;
    nn::diag::LogVerbose(1, "framework: option switch %s", on ? "on" : "off");
}

} // namespace Ov
