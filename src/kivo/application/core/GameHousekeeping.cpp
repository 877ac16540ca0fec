#include "kivo/application/core/GameHousekeeping.h"

#include "kivo/application/background/BgManager.h"
#include "kivo/application/draw/FrameDraw.h"

namespace Kivo::Application {

void GameHousekeeping() {
    // The map's model load runs in a background slot; polling only while it runs keeps a
    // finished state for the mode that posted it.
    if (g_bgLoadState.loadState == BgManager::LoadRunning) BgManager::LoadUpdate();
    AgeDeferredReleases();
    ReleaseLoadedResidentTextures();
}

} // namespace Kivo::Application
