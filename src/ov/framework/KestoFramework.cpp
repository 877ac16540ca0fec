#include "ov/framework/KestoFramework.h"

#include <cstring>

#include "ks/system/System.h"
#include "nn/audio/AudioOut.h"
#include "nn/hid/HidHost.h"
#include "nn/oe/ApplicationServices.h"
#include "nn/os/SteppedClock.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/input/InputManager.h"
#include "ov/io/FileManager.h"
#include "ov/jpeg/KestoCodec.h"
#include "ov/platform/PlatformManager.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"
#include "ov/screenshot/ScreenShotManagerSwitch.h"
#include "ov/textservice/KestoTextServiceManager.h"
#include "ov/threading/KestoFiberManager.h"
#include "ov/threading/KestoThreadManager.h"
#include "ov/timer/StepTimer.h"
#include "ov/trophy/KestoTrophyManager.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"
#include "ov/util/KestoUtilities.h"
#include "ov/window/MainWindow.h"

namespace Ov::Kesto {

u8 g_platformHookFlag = 0;

namespace {

// The host stands in for the platform at the start of every display frame: the recorded input
// script and the host's devices move on to the new frame before anything reads input.
void BeginDisplayFrameOnHost(bool stepPerFrame) {
    nn::hid::host::AdvanceFrame();
    if (stepPerFrame) {
        nn::os::host::AdvanceSteppedClock();
        nn::audio::host::AdvanceStep();
    }
}

// ... and at the end of every display frame: it counts the passes
// for a --frames run, posts the exit request after the last one, and ends the process once the
// exit request has been handled.
void EndDisplayFrameOnHost() {
    static i64 passes = 0;
    ++passes;
    const i64 limit = nn::oe::host::GetFrameLimit();
    if (limit >= 0 && passes >= limit) nn::oe::host::PostExitRequest(); // posted once; later calls do nothing
    nn::oe::host::EndProcessIfExitReady();
}

} // namespace

KestoFramework::KestoFramework() {
    s_instance = this;
    ks::system::System::getInstance().getEvents().addListener(this);
}

KestoFramework::~KestoFramework() {
    if (ks::system::System* system = ks::system::System::peekInstance()) system->getEvents().removeListener(this);
}

bool KestoFramework::OpenTextService() {
    textServiceInterrupted = 0;
    if (textService) return true;
    textService = std::make_shared<TextService::Kesto::KestoTextServiceManager>();
    return textService->Open();
}

void KestoFramework::CloseTextService() {
    if (!textService) return;
    if (textService->closed == 0) textService->StartClose();
    textService->closed = 1;
}

void KestoFramework::ReleaseTextService() {
    if (IsTextServiceClosed()) textService.reset();
}

bool KestoFramework::IsTextServiceClosed() {
    return textService && textService->closed != 0;
}

bool KestoFramework::InterruptTextService() {
    if (!textService) return false;
    textServiceInterrupted = 1;
    return true;
}

bool KestoFramework::onFocusLost() {
    return InterruptTextService();
}

bool KestoFramework::isAppletBlocked() {
    return InterruptTextService();
}

void KestoFramework::SetWindowTitle(const wchar_t*) {
    if (mainWindow && windowTitleSet == 0) windowTitleSet = 1;
}

void KestoFramework::SetWindowOption(bool option) {
    if (mainWindow) mainWindow->optionFlag = option ? 1 : 0;
}

void KestoFramework::PlatformHookA() {
    g_platformHookFlag = 1;
    if (platformManager) platformManager->HookA();
}

bool KestoFramework::PlatformHookB() {
    return platformManager && platformManager->HookQueryB();
}

bool KestoFramework::PlatformHookC() {
    return platformManager && platformManager->HookQueryD();
}

bool KestoFramework::PlatformHookD() {
    return platformManager && platformManager->HookQueryC();
}

void KestoFramework::SetWindowCallbackA(std::function<void()> cb) {
    if (mainWindow) mainWindow->callbackC = std::move(cb);
}

void KestoFramework::SetWindowCallbackB(std::function<void(bool)> cb) {
    if (mainWindow) mainWindow->callbackD = std::move(cb);
}

void KestoFramework::SetSystemEventCallbacks(std::function<void()> begin, std::function<void()> end) {
    if (!mainWindow) return;
    mainWindow->appletBeginCallback = std::move(begin);
    mainWindow->appletEndCallback = std::move(end);
}

bool LanguageCodeFromIndex(int index, char code[3], char region[3]) {
    if (code == nullptr) return false;
    const char* text = "en";
    const char* regionText = nullptr;
    switch (index) {
    case 0:
        text = "ja";
        break;
    case 2:
        text = "fr";
        break;
    case 3:
        text = "es";
        break;
    case 6:
        text = "de";
        break;
    case 13:
        text = "ko";
        break;
    case 10:
        text = "zh";
        regionText = "cn";
        break;
    case 11:
        text = "zh";
        regionText = "tw";
        break;
    default:
        break;
    }
    std::memcpy(code, text, 3);
    if (regionText != nullptr && region != nullptr) std::memcpy(region, regionText, 3);
    return true;
}

bool KestoFramework::GetLanguageCode(char code[3], char region[3]) {
    if (code == nullptr) return false;
    const int index = platformManager ? platformManager->GetLanguageIndex() : 1;
    return LanguageCodeFromIndex(index, code, region);
}

// The graphics core's counters come with the graphics core.
f32 KestoFramework::GetGraphicsCounterSum() {
    return 0.0f;
}

f32 KestoFramework::GetGraphicsCounter() {
    return 0.0f;
}

bool KestoFramework::IsWindowStateSet() {
    return mainWindow && mainWindow->stateFlag != 0;
}

void KestoFramework::Finalize() {
    ViewFramework::Finalize();
    mainWindow.reset();
}

void KestoFramework::Update() {
    if (IsTextServiceClosed() && textService->IsFinished()) textService.reset();
}

void KestoFramework::SetRenderSize(u32 width, u32 height) {
    renderSize[0] = width;
    renderSize[1] = height;
}

void KestoFramework::SetSecondaryPair(u32 a, u32 b) {
    secondaryPair[0] = a;
    secondaryPair[1] = b;
}

void KestoFramework::SetTertiaryPair(u32 a, u32 b) {
    tertiaryPair[0] = a;
    tertiaryPair[1] = b;
}

void KestoFramework::StartUp() {
    mainWindow = std::make_shared<MainWindow>();
    callback = [] {};
    const Ov::String dataRoot = Ov::IO::CombinePath(Ov::String(""), Ov::String("Data/"));

    threadManager = std::make_shared<Threading::Kesto::KestoThreadManager>();
    fiberManager = std::make_shared<Threading::Kesto::KestoFiberManager>();
    fileManager = std::make_shared<IO::Kesto::KestoFileManager>();
    fileManager->dataRoot = dataRoot;
    fileManager->secondRoot = Ov::String("");

    platformManager = std::make_shared<Platform::Kesto::KestoPlatformManager>();
    platformManager->Initialize();
    // The game's start-up hands the banned-word checker its dictionary.
    akwManager = std::make_shared<AKW::Kesto::KestoAKWManager>();

    // The game's start-up hands the screenshot manager its overlay image.
    screenShotManager = std::make_shared<ScreenShot::Kesto::ScreenShotManagerSwitch>();
    // Before the game's set-up, which reads the devices once before its first frame.
    inputManager = std::make_shared<Input::Kesto::KestoInputManager>();
    Initialize();
    // The game's step follows the wall clock; a scripted run may ask for one step per display
    // frame, so its presses land on the same game frames however fast the machine draws.
    if (stepPerFrame) singleStepTimer = 1;

    utilities = std::make_shared<Util::Kesto::KestoUtilities>();
    codec = std::make_shared<Jpeg::Kesto::KestoCodec>();
    trophyManager = std::make_shared<Trophy::Kesto::KestoTrophyManager>();
    universalDataSystemManager = std::make_shared<UniversalDataSystem::Kesto::KestoUniversalDataSystemManager>();
    powerManager = std::make_shared<PowerManagement::Kesto::PowerManagementManagerSwitch>();

    mainWindow->rectCallback = [this](int a, int b, int c, int d) {
        SetRenderSize(static_cast<u32>(a), static_cast<u32>(b));
        SetSecondaryPair(static_cast<u32>(c), static_cast<u32>(d));
    };
    mainWindow->sizeCallback = [this](int a, int b) { SetTertiaryPair(static_cast<u32>(a), static_cast<u32>(b)); };

    if (stepTimer) stepTimer->ResetTime();
}

void KestoFramework::LoopPass() {
    suspended = mainWindow ? mainWindow->inBackground : 0;
    if (platformManager) platformManager->Update();
    Update();
}

void KestoFramework::Run() {
    StartUp();
    const std::function<void()> loop = [this] {
        BeginDisplayFrameOnHost(stepPerFrame);
        LoopPass();
        EndDisplayFrameOnHost();
    };
    for (;;)
        loop();
}

} // namespace Ov::Kesto
