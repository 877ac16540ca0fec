#pragma once
// The game's framework object: it owns the game application and overrides the framework's
// initialisation step, finalisation, per-frame step and render-size setter.
#include <memory>

#include "ks/fw/LayoutModule.h"
#include "ov/framework/KestoFramework.h"

namespace ks::fw {
class TaskSystemModule;
class InputControlModule;
} // namespace ks::fw

namespace Kivo::Application {

class GameApplication;

class GameFramework : public Ov::Kesto::KestoFramework {
public:
    GameFramework();
    ~GameFramework() override;

    void Initialize() override;
    void Finalize() override;
    void Update() override;
    void SetRenderSize(u32 width, u32 height) override;
    // The end of the start-up initialisation: synchronous loads on the game fiber yield it from
    // now on.
    static void NotifyStartupFinished();

    std::unique_ptr<GameApplication> application;
    ks::fw::TaskSystemModule* taskSystemModule = nullptr;
    ks::fw::InputControlModule* inputControlModule = nullptr;
    u8 lastSuspended = 0;
};

// The framework's initialisation step (GameFramework::Initialize).
void GameFrameworkInitialize(GameFramework& framework);
// The sixteen-step frame step (GameFramework::Update).
void GameFrameworkStep(GameFramework& framework);

// The number formats of the eight game languages, in game language order.
constexpr u32 NumberFormatCount = 8;
extern const ks::fw::NumberFormat g_numberFormats[NumberFormatCount];

// The render size as the game reads it.
extern u32 g_renderWidth;
extern u32 g_renderHeight;

} // namespace Kivo::Application
