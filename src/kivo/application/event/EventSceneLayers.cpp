// The event scene's fade slot completion and its category-wise sound fade-out.
#include "kivo/application/event/EventSceneLayers.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "koru/driver/SoundDriver.h"
#include "nn/diag/Log.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Application {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

constexpr int FadeSlotLayers[4] = {4, 2, 1, 2};
constexpr u32 SceneFadeLevel = Kivo::Graphics::ScreenFadeDefaultPriority;
// Category bits 1-4 name these bank controllers.
constexpr int CategoryControllers[4] = {1, 2, 3, 6};
constexpr u32 FirstStreamBit = 0x80u, SecondStreamBit = 0x100u;

// The walk marks the controller as searched so it is not destroyed under it.
void DefaultStopController(int index, f32 seconds) {
    if (index < 0 || index >= Sd::BankControllerSlotCount) return;
    Sd::BankControllerSlot& slot = Sd::BankControllerTable[index];
    slot.searching = 1;
    Sd::Driver::BankController* bank = slot.controller;
    for (i32 i = 0; bank != nullptr && i < bank->SoundCount(); ++i) {
        Sd::Driver::SoundController* c = bank->Sound(i).controller;
        if (c != nullptr && c->soundHandle != nullptr) sonk::Stop(c->soundHandle, seconds, -1);
    }
    slot.searching = 0;
}

void DefaultStopStream(int player, u32 milliseconds) {
    Kivo::Framework::StopStreamMusic(Kivo::Framework::GetSoundStream(player), milliseconds);
}

bool DefaultCategoryEntry(int entry, i32* controller, u32* mask) {
    const i32 slot = Kivo::Framework::GetLoadedBankSlot(entry);
    if (slot < 0) return false;
    *controller = slot;
    *mask = Kivo::Framework::GetLoadedBankMask(entry);
    return true;
}

SceneSoundServices g_services;

template <typename F>
F Or(F f, F fallback) {
    return f != nullptr ? f : fallback;
}

struct InstallDefaults {
    InstallDefaults() { SetSceneSoundServices({}); }
} g_installDefaults;

} // namespace

void SetSceneSoundServices(const SceneSoundServices& services) {
    g_services.stopController = Or(services.stopController, &DefaultStopController);
    g_services.stopStream = Or(services.stopStream, &DefaultStopStream);
    g_services.categoryEntry = Or(services.categoryEntry, &DefaultCategoryEntry);
}

int StartSceneFade(int index) {
    if (index < 0 || index > 3) return 0;
    using namespace Kivo::Graphics;
    const int c = FadeSlotLayers[index];
    if (GetScreenFadeState(c) == 1) return 1;
    // At the scene's level the layer shows its target at once; a higher level keeps its fade.
    SetScreenFadeAtOnce(c, GetScreenFadeTarget(c), SceneFadeLevel);
    return 0;
}

void FadeOutSounds(u32 categories, u32 milliseconds) {
    const f32 seconds = static_cast<f32>(milliseconds) / 1000.0f;
    for (int b = 0; b < 4; ++b)
        if ((categories & (1u << (b + 1))) != 0) g_services.stopController(CategoryControllers[b], seconds);
    // Banks loaded at run time (stage banks, effect banks) go by the mask they were loaded with.
    for (int e = 0; e < Kivo::Framework::LoadedBankCount; ++e) {
        i32 controller = -1;
        u32 mask = 0;
        if (!g_services.categoryEntry(e, &controller, &mask) || (mask & categories) == 0) continue;
        g_services.stopController(controller, seconds);
        nn::diag::LogVerbose(1, "event scene: category table entry %d (bank controller %d, mask 0x%X) fades out", e,
                             controller, mask);
    }
    if ((categories & FirstStreamBit) != 0) g_services.stopStream(0, milliseconds);
    if ((categories & SecondStreamBit) != 0) g_services.stopStream(1, milliseconds);
    nn::diag::LogVerbose(1, "event scene: the sounds of categories 0x%X fade out over %u ms", categories,
                         milliseconds);
}

void CloseEventScene(bool restoreSound) {
    FadeOutSounds(124, 0);
    if (restoreSound) StartSceneMusic(g_eventProgress.current, g_sceneState.currentScene, true);
}

} // namespace Kivo::Application
