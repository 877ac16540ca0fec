#pragma once
// The platform-neutral base of the framework object: it holds every platform service, the
// deferred-call queue and the framework's virtual interface, whose console implementation is
// Ov::Kesto::KestoFramework.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {
class GraphicsManager;
}
namespace Ov::Input {
class InputManager;
}
namespace Ov::IO {
class FileManager;
}
namespace Ov::Threading {
class ThreadManager;
class FiberManager;
} // namespace Ov::Threading
namespace Ov::Collision {
class KiCollision;
}
namespace Ov::Trophy {
class TrophyManager;
}
namespace Ov::Platform {
class PlatformManager;
}
namespace Ov::ScreenShot {
class ScreenShotManager;
}
namespace Ov::UniversalDataSystem {
class UniversalDataSystemManager;
}
namespace Ov::AKW {
class AKWManager;
}
namespace Ov::Util {
class Utilities;
}
namespace Ov::Jpeg {
class Codec;
}
namespace Ov::TextService {
class TextServiceManager;
}
namespace Ov::PowerManagement {
class PowerManagementManager;
}

namespace Ov {

class StepTimer;

class ViewFramework {
public:
    ViewFramework();
    ViewFramework(const ViewFramework&) = delete;
    ViewFramework& operator=(const ViewFramework&) = delete;
    // Waits for the framework lock, withdraws the published framework, then releases the
    // services in reverse declaration order.
    virtual ~ViewFramework();

    virtual bool OpenTextService() { return false; }
    virtual void CloseTextService() {}
    virtual void ReleaseTextService() {}
    virtual bool IsTextServiceClosed() { return false; }
    virtual bool WasTextServiceInterrupted() { return false; }
    virtual void Run() {}
    virtual u32 GetFramesPerSecond();
    virtual void Reserved() {}
    virtual void SetWindowTitle(const wchar_t* title) { (void)title; }
    virtual void SetWindowOption(bool option) { (void)option; }
    virtual void PlatformHookA() {}
    virtual bool PlatformHookB() { return false; }
    virtual bool PlatformHookC() { return false; }
    virtual bool PlatformHookD() { return false; }
    virtual void SetWindowCallbackA(std::function<void()> callback) { (void)callback; }
    virtual void SetWindowCallbackB(std::function<void(bool)> callback) { (void)callback; }
    virtual void SetSystemEventCallbacks(std::function<void()> begin, std::function<void()> end) {
        (void)begin;
        (void)end;
    }
    virtual void SetDebugFlag(bool flag) { (void)flag; }
    virtual bool GetDebugFlag() { return false; }
    virtual bool GetLanguageCode(char code[3], char region[3]) {
        (void)code;
        (void)region;
        return false;
    }
    virtual f32 GetGraphicsCounterSum() { return 0.0f; }
    virtual f32 GetGraphicsCounter() { return 0.0f; }
    virtual bool IsWindowStateSet() { return false; }
    // Creates the fixed-step timer, replacing any earlier one.
    virtual void Initialize();
    // Releases the services (not the thread and fiber managers and the image codec).
    virtual void Finalize();
    virtual void Update() {}
    // Whether the platform has its confirm and back buttons exchanged (the default pad key
    // assignment follows it). This host's pads and keyboard never exchange them.
    virtual bool AreConfirmAndBackExchanged() { return false; }
    // The display settings the player's options carry: two scales (fractions of 1) and a
    // switch. This host keeps them and logs each change.
    virtual void SetOptionScales(f32 first, f32 second);
    virtual void SetOptionSwitch(bool on);
    f32 optionScales[2] = {0.5f, 0.5f};
    bool optionSwitch = false;

    // Queues a call for the next RunDeferredCalls; any thread.
    void Defer(std::function<void()> call);
    // Runs the calls queued before it started, in queue order, on the calling thread.
    void RunDeferredCalls();

    // The per-frame service updates that the game application runs.
    void UpdatePowerManagement();
    void UpdateTrophies();
    void UpdateScreenShots();
    void UpdateAKW();
    // The input forwarders.
    void UpdateInput();
    void UpdateInputMouse();

    // The published framework, or null.
    static ViewFramework* GetInstance() { return s_instance; }
    // Held while the framework may be reached from elsewhere; the destructor waits for it.
    static std::mutex& GetFrameworkLock();

    std::shared_ptr<Graphics::GraphicsManager> graphicsManager;
    std::shared_ptr<Input::InputManager> inputManager;
    std::shared_ptr<IO::FileManager> fileManager;
    std::shared_ptr<Threading::ThreadManager> threadManager;
    std::shared_ptr<Collision::KiCollision> collision;
    std::shared_ptr<Trophy::TrophyManager> trophyManager;
    std::shared_ptr<Platform::PlatformManager> platformManager;
    std::shared_ptr<ScreenShot::ScreenShotManager> screenShotManager;
    std::shared_ptr<Threading::FiberManager> fiberManager;
    std::shared_ptr<UniversalDataSystem::UniversalDataSystemManager> universalDataSystemManager;
    std::shared_ptr<AKW::AKWManager> akwManager;
    std::shared_ptr<StepTimer> stepTimer;
    std::shared_ptr<Util::Utilities> utilities;
    std::shared_ptr<Jpeg::Codec> codec;
    std::shared_ptr<TextService::TextServiceManager> textService;
    std::shared_ptr<PowerManagement::PowerManagementManager> powerManager;
    std::vector<std::function<void()>> deferredCalls;
    std::mutex deferredMutex;
    std::function<void()> callback;
    u8 singleStepTimer = 0;

protected:
    static ViewFramework* s_instance;
};

} // namespace Ov
