#include "kivo/application/menu/KeyboardSample.h"
#include "kivo/application/core/GameFramework.h"

#include "kivo/application/core/GameApplication.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/application/core/GameLaunch.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/draw/BattleLighting.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/credits/TextSeqCredit.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/framework/TitleLayout.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/ModuleSetup.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Video.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/system/Systems.h"
#include "ks/system/TimeSys.h"
#include "ks/thread/ThreadPool.h"
#include "nn/diag/Abort.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/collision/EffectRayTest.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/screenshot/ScreenShotManagerSwitch.h"

namespace Kivo::Application {

u32 g_renderWidth = 0;
u32 g_renderHeight = 0;

const ks::fw::NumberFormat g_numberFormats[NumberFormatCount] = {
    {'.', ',', 3, 4}, // Japanese
    {'.', ',', 3, 4}, // English
    {',', ' ', 3, 4}, // French
    {',', '.', 3, 4}, // German
    {',', ' ', 3, 5}, // Spanish
    {'.', ',', 3, 4}, // Chinese, simplified
    {'.', ',', 3, 4}, // Chinese, traditional
    {'.', ',', 3, 4}, // Korean
};

namespace {

enum : int { AreaSys = 0, AreaGfx = 22, AreaVram = 23, AreaLayout = 24, AreaCollision = 25 };

ks::memory::MemoryPool* AreaPool(int id) {
    return ks::memory::GetAreaPool(id);
}

void Multiply(const f32* a, const f32* b, f32* out) {
    // Column vectors, column-major storage: out = a * b.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

} // namespace

GameFramework::GameFramework() : application(std::make_unique<GameApplication>()) {}

GameFramework::~GameFramework() {
    application.reset();
}

void GameFramework::NotifyStartupFinished() {
    FiberYieldEnabled.store(true);
}

void GameFramework::Initialize() {
    GameFrameworkInitialize(*this);
}

void GameFramework::Finalize() {
    if (application) application->Finalize();
    KestoFramework::Finalize();
}

void GameFramework::Update() {
    GameFrameworkStep(*this);
}

void GameFramework::SetRenderSize(u32 width, u32 height) {
    KestoFramework::SetRenderSize(width, height);
    g_renderWidth = width;
    g_renderHeight = height;
}

namespace {

// The screenshot overlay is one of the engine's image files: its first level is what captures
// are stamped with.
bool OpenOverlayTexture(const u8* data, u64 size, Ov::ScreenShot::OverlayTexture& texture) {
    ks::gfx::BtxImage image;
    if (!image.parse(data, size, nullptr) || image.levelCount() == 0) return false;
    texture.pixels = image.levelData(0);
    texture.dataSize = image.levelSize(0);
    texture.width = static_cast<i32>(image.levelWidth(0));
    texture.height = static_cast<i32>(image.levelHeight(0));
    return texture.pixels != nullptr;
}

} // namespace

void GameFrameworkInitialize(GameFramework& fw) {
    fw.Ov::ViewFramework::Initialize();

    ks::memory::MemoryPool* sysPool = AreaPool(AreaSys);
    ks::memory::MemoryPool* gfxPool = AreaPool(AreaGfx);
    ks::memory::MemoryPool* vramPool = AreaPool(AreaVram);
    ks::memory::MemoryPool* layoutPool = AreaPool(AreaLayout);

    (void)ks::thread::ThreadPool::getInstance().initialize(sysPool);

    ks::fw::ModuleSetupDesc desc;
    desc.gfxSystem.pool = gfxPool;
    desc.gfxSystem.config.vramPool = vramPool;
    desc.effect.pool = sysPool;
    desc.layout.pool = layoutPool;
    desc.layout.fontPool = sysPool;
    desc.fileSystem.pool = sysPool;
    desc.taskSystem.pool = sysPool;
    desc.inputControl.pool = sysPool;
    desc.unused0.pool = sysPool;
    desc.font.pool = sysPool;
    desc.saveData.pool = sysPool;
    desc.unused1.pool = sysPool;
    desc.text.pool = sysPool;
    const ks::fw::CreatedModules modules = ks::fw::setupModules(desc);
    // The frame step runs the task system every frame; without it the program cannot go on.
    if (modules.success == 0 || modules.taskSystemModule == nullptr)
        nn::diag::detail::AbortImpl("modules.success", __func__, __FILE__, __LINE__, nullptr,
                                    "the engine modules could not be set up (out of memory)");
    fw.taskSystemModule = modules.taskSystemModule;
    fw.inputControlModule = modules.inputControlModule;
    // The game polls input itself.
    if (fw.inputControlModule != nullptr) fw.inputControlModule->autoUpdate = 0;

    ks::gfx::RenderDev& renderDev = ks::gfx::RenderDev::getInstance();
    const u32 width = renderDev.getDisplay().getWidth();
    const u32 height = renderDev.getDisplay().getHeight();

    fw.renderSize[0] = renderDev.getDisplay().getWidth();
    fw.renderSize[1] = renderDev.getDisplay().getHeight();
    auto graphics = std::make_shared<Ov::Graphics::ksGraphics::KestoGraphicsManager>(fw.renderSize[0], fw.renderSize[1],
                                                                                     width, height, gfxPool);
    fw.graphicsManager = graphics;
    graphics->Initialize();
    Ov::ScreenShot::Kesto::ScreenShotManagerSwitch::SetTextureOpener(&OpenOverlayTexture);
    graphics->LoadShaderArchive();
    // The game draws nothing without its shader archive: a missing or damaged one ends start-up.
    if (!graphics->GetShaderArchiveError().empty())
        ReportMissingContent("kivo: " + graphics->GetShaderArchiveError() +
                             " (give the content directory with --data DIR)");

    auto collision = std::make_shared<Ov::Collision::Kesto::CollisionKesto>(AreaPool(AreaCollision));
    // Effect ray tests (emitters set down on the ground) ask the collision world.
    Ov::Collision::Kesto::InstallEffectRayTest(collision);
    if (CollisionDebugAsked()) collision->drawWorld = collision->drawQueryLine = 1;
    fw.collision = collision;

    if (ks::fw::LayoutModule* layout = modules.layoutModule) {
        // The layout module owns it and deletes it through the program-wide operator delete.
        layout->setTextPaneInitializer(Kivo::Framework::text_pane_extension::CreateTextPaneInitializer());
        layout->clearNumberFormats();
        for (const ks::fw::NumberFormat& format : g_numberFormats)
            (void)layout->addNumberFormat(format);
        // Text panes in these states search every preset archive for their preset.
        if (ks::lyt::InstanceManager* instances = layout->getInstanceManager())
            for (const u8 state : {0, 5, 6, 7})
                (void)instances->addPresetState(state);
    }

    // The start-up runs before the first frame: one read of the devices lets it find pad 0 and
    // the keyboard as they are.
    fw.UpdateInput();
    if (fw.application) fw.application->Initialize(static_cast<u16>(width), static_cast<u16>(height));

    // The graphics core registers its static listener node here once it exists.
    (void)ks::gfx::Video::getInstance();
}

void GameFrameworkStep(GameFramework& fw) {
    // 1
    fw.KestoFramework::Update();
    // 2
    ks::system::updateSystems();
    // 3
    ks::fw::beginFrameModules();
    // 4
    if (fw.renderSize[0] != 0 && fw.renderSize[1] != 0) {
        const ks::gfx::RenderDev::Display& display = ks::gfx::RenderDev::getInstance().getDisplay();
        const u32 width = display.getWidth();
        const u32 height = display.getHeight();
        if (width != fw.renderSize[0] || height != fw.renderSize[1]) fw.SetRenderSize(width, height);
        if (fw.graphicsManager && (static_cast<u32>(fw.graphicsManager->GetScreenWidth()) != fw.renderSize[0] ||
                                   static_cast<u32>(fw.graphicsManager->GetScreenHeight()) != fw.renderSize[1]))
            fw.graphicsManager->Resize(static_cast<int>(fw.renderSize[0]), static_cast<int>(fw.renderSize[1]));
    }
    // 5
    const ks::system::TimeSys& time = ks::system::TimeSys::getInstance();
    ks::fw::FrameUpdateContext context;
    context.deltaSeconds = time.deltaSeconds;
    context.deltaFrames = time.deltaFrames;
    context.valid = 1;
    ks::fw::updateModules(context);
    // 6
    if (fw.taskSystemModule != nullptr) fw.taskSystemModule->runUpdatePass();
    // 7: the value the loop copied before this step, so a change during step 2 shows next pass.
    const u8 suspended = fw.suspended;
    if (suspended == 0 && fw.application) fw.application->Frame();
    if (suspended != fw.lastSuspended) {
        fw.lastSuspended = suspended;
        SetGameSoundSuspended(suspended != 0);
        NoteSuspendTime(suspended != 0);
    }
    auto* makers = dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(fw.graphicsManager.get());
    if (suspended == 0) {
        // The title's layout shows while the title runs the scene; the staff credits take the
        // whole screen, their backgrounds drawn under the menu layouts, so it goes while they run.
        // Character creation draws its screens with effects in the scene, which the layout would
        // cover, so it goes while creation is shown too.
        const Title::MasterControl* title = Title::MasterControl::Get();
        // Once the title has ended its layout goes.
        if (title != nullptr && !title->ShowsCharacterCreation() && TextSeq::TextSeqCredit::Get() == nullptr)
            Kivo::Framework::StepTitleLayout(makers);
        else if (title == nullptr)
            Kivo::Framework::ReleaseTitleLayoutWhenIdle();
        if (fw.graphicsManager) DrawMovieOverScene(*fw.graphicsManager);
        if (fw.graphicsManager) Kivo::Framework::DrawGfxSample(*fw.graphicsManager);
        if (fw.graphicsManager) DrawKeyboardSample(*fw.graphicsManager);
    }
    Kivo::Framework::QueueMenuWindowLayouts(suspended == 0 ? makers : nullptr);
    // 8
    ks::fw::postUpdateModules(context);
    // 9
    if (makers != nullptr) makers->CloseRecordingList();
    if (fw.graphicsManager) fw.graphicsManager->AcceptRequests();
    // 10
    ks::fw::preDrawModules();
    // 11
    if (makers != nullptr) makers->HandOverMakerLists();
    if (fw.graphicsManager) fw.graphicsManager->HandOverRequests();
    // 12
    if (fw.taskSystemModule != nullptr) fw.taskSystemModule->runDrawPass(0xFFFFFFFFu);
    // 13
    ks::fw::drawModules();
    Kivo::Framework::SubmitGfxSampleBatches();
    SubmitBattleLightingBatches();
    if (makers != nullptr) makers->MakeRenderList();
    // 14: the movie decoder's presentation and the filter batch join here with the movie
    // controller and the graphics core.
    if (fw.graphicsManager) {
        fw.graphicsManager->ExecuteRequests();
        if (fw.collision) {
            f32 viewProjection[16];
            // The battle map's camera when it drew this frame: the overlays after it leave
            // their own matrices with the graphics manager.
            f32 sceneView[16], sceneProjection[16];
            if (GetBattleSceneMatrices(sceneView, sceneProjection))
                Multiply(sceneProjection, sceneView, viewProjection);
            else
                Multiply(fw.graphicsManager->projection, fw.graphicsManager->view, viewProjection);
            // The camera's depth scale and bias, then its depth range.
            const Ov::Graphics::RenderState& rs = fw.graphicsManager->GetRenderState();
            const f32 depth[4] = {rs.depthScaleBias[0], rs.depthScaleBias[1], rs.depthRange[0], rs.depthRange[1]};
            fw.collision->DrawDebugViews(viewProjection, depth);
        }
    }
    // 15
    ks::fw::syncModuleJobs();
    // 16
    ks::fw::endFrameModules();
}

} // namespace Kivo::Application
