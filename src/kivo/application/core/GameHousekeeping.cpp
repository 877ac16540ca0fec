#include "kivo/application/core/GameHousekeeping.h"

#include "kivo/application/background/BgManager.h"
#include "kivo/application/draw/FrameDraw.h"

namespace Kivo::Application {

void GameHousekeeping() {
    // A map load spread over frames runs in a background slot; polling only while it runs keeps
    // the ended state for the caller that requested it.
    if (g_bgLoadState.loadState >= BgManager::LoadStart && g_bgLoadState.loadState < BgManager::LoadDone)
        BgManager::LoadUpdate();
    AgeDeferredReleases();
    ReleaseLoadedResidentTextures();
}

} // namespace Kivo::Application
