#include <cstdio>
#include <vector>

#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/platform/FileSystem.h"
#include "nn/host/HostOptions.h"

namespace Kivo::Application {

// The start-up initialisation: game state reset, the game data when the content carries it,
// then the main mode of the current scene kind. Text, sound and fonts join here with their
// subsystems.
void GameInitialize() {
    (void)ResetGameState();
    // The raw unit graphics that the army and battle-entry loaders fill, and the slot buffers.
    if (g_unitTextureBank != nullptr && !g_unitTextureBank->AllocateStore())
        std::fprintf(stderr, "kivo: no room for the unit graphics store; units are drawn without graphics\n");
    if (!g_battleDataManager.IsLoaded()) {
        const std::string path = Kivo::Platform::ContentDirectory() + "/GameData.bin";
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::vector<u8> bytes;
            u8 chunk[4096];
            std::size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(f);
            nn::host::LogVerbose(1, "kivo: read %s (%zu bytes)", path.c_str(), bytes.size());
            if (!g_battleDataManager.Load(bytes.data(), bytes.size()))
                std::fprintf(stderr, "kivo: game data '%s' is damaged; starting without it\n", path.c_str());
        }
    }
    GameModeState& s = g_gameModeState;
    s.gameMode = GameModeForSceneKind(g_gameStateSwitch.sceneKind);
    s.pendingMode = NoMode;
}

} // namespace Kivo::Application
