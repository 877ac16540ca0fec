#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/platform/FileSystem.h"
#include "nn/host/HostOptions.h"

namespace Kivo::Application {

namespace {

// The game cannot run on damaged game data: start-up stops with the reason. Content that does
// not list the file at all (a bare file table) starts without the tables.
void LoadGameData() {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element element;
    if (fs == nullptr || !fs->Resolve(BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex, &element)) {
        std::fprintf(stderr, "kivo: the content lists no game data file %u/%u; starting without the game-data tables\n",
                     BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex);
        return;
    }
    std::string error;
    if (!g_battleDataManager.Read(&error)) {
        std::string name;
        fs->GetFileName(BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex, &name);
        std::fprintf(stderr, "kivo: %s (%s); cannot start\n", error.c_str(), name.c_str());
        std::exit(1);
    }
    nn::host::LogVerbose(1, "kivo: read game data %u/%u: %s", BATTLE_DATA_MANAGER::FileId,
                         BATTLE_DATA_MANAGER::FileIndex, g_battleDataManager.Summary().c_str());
}

} // namespace

// The start-up initialisation: game state reset, the game data when the content carries it,
// then the main mode of the current scene kind. Text, sound and fonts join here with their
// subsystems.
void GameInitialize() {
    (void)ResetGameState();
    // The parameter rules read a unit's ability levels through the battle state's check.
    UnitAbilityRules abilityRules;
    abilityRules.abilityLevel = [](const UNIT_PARAM& param, u16 ability) -> u32 {
        return GetUnitAbilityLevel(param, ability);
    };
    SetUnitAbilityRules(abilityRules);
    // The raw unit graphics that the army and battle-entry loaders fill, and the slot buffers.
    if (g_unitTextureBank != nullptr && !g_unitTextureBank->AllocateStore())
        std::fprintf(stderr, "kivo: no room for the unit graphics store; units are drawn without graphics\n");
    if (!g_battleDataManager.IsLoaded()) LoadGameData();
    GameModeState& s = g_gameModeState;
    s.gameMode = GameModeForSceneKind(g_gameStateSwitch.sceneKind);
    s.pendingMode = NoMode;
    // A new game opens on the first stage. The chapter's scene entry takes this over when it
    // comes; until then its battle part runs here, on the sample's stage 1, entry 0.
    if (s.gameMode == GameModeBattle && g_battleDataManager.IsLoaded()) {
        if (EnterStageBattle(1, 0, "map/meadow.map") >= 0) s.modeFlags |= ModeFlagBattleActive;
    }
    GameFramework::NotifyStartupFinished();
}

} // namespace Kivo::Application
