#include <cstdio>
#include <string>

#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/result/ItemResultMenu.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/event/EventGameState.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/fortunering/FortuneRingSave.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/ProgressReset.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/NameConverters.h"
#include "nn/diag/Log.h"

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
        // Ends as missing content does: this runs on the game fiber, and nothing has been saved.
        ReportMissingContent("kivo: " + error + " (" + name + "); cannot start");
    }
    nn::diag::LogVerbose(1, "kivo: read game data %u/%u: %s", BATTLE_DATA_MANAGER::FileId,
                         BATTLE_DATA_MANAGER::FileIndex, g_battleDataManager.Summary().c_str());
    LoadElementTiers();
}

// The first main mode: the one of the game state when it changed, else the pending mode.
void ChooseFirstMode() {
    GameModeState& s = g_gameModeState;
    GameStateSwitchState& sw = g_gameStateSwitch;
    i16 mode = 0;
    if (sw.sceneChangeState == 1) {
        mode = GameModeForSceneKind(sw.sceneKind);
        MenuBlockFlags[15] |= 1u << 4;
        sw.sceneChangeState = 2;
    } else {
        if (sw.sceneChangeState == 2) {
            sw.sceneChangeState = 0;
            if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->FinishSceneChange();
        }
        if (s.pendingMode == NoMode) return;
        mode = static_cast<i16>(s.pendingMode);
    }
    s.gameMode = mode;
    s.pendingMode = NoMode;
    s.modeFirstFrame = 1;
    if ((s.modeFlags & ModeFlagBattleActive) == 0 &&
        (mode == GameModeBattle || (mode == GameModeOverlay2 && s.returnMode == GameModeBattle))) {
        g_battleManager.ResetCamera();
        g_battleManager.Initialize();
        // The scene's event objects and units are made once, with the first battle record.
        g_eventActorTable.Setup(true);
        s.modeFlags |= ModeFlagBattleActive;
    }
}

} // namespace

// The start-up initialisation: game state reset, the game data when the content carries it,
// the first game state (the title's) and its main mode. Text, sound and fonts join here with their
// subsystems.
void GameInitialize() {
    LoadSystemText();
    LoadSystemDataPack();
    LoadBgMapFileTable();
    // The map background's layers draw the battle maps that the common pack's rows describe.
    InstallBgLayers();
    BgManager::LoadBgCommonData();
    (void)ResetGameState();
    InstallEventGameState();
    // The parameter rules read a unit's ability levels through the battle state's check.
    UnitAbilityRules abilityRules;
    abilityRules.abilityLevel = [](const UNIT_PARAM& param, u16 ability) -> u32 {
        return GetUnitAbilityLevel(param, ability);
    };
    SetUnitAbilityRules(abilityRules);
    // Roster units enter and leave the progress record's display order.
    InstallProgressRosterServices();
    // The roster's graphics go into the unit-graphic table and the picture cache.
    InstallArmyGraphicServices();
    // Experience given to a roster unit raises its levels through the level-up rules.
    InstallLevelUpService();
    InstallArmyServices();
    // The battle result shows its item and bonus windows.
    BattleResult::InstallResultWindows();
    // The game image carries the flag work and the fortune ring through their own forms.
    GameImageSerialisers serialisers;
    InstallFlagWorkSerialisers(serialisers);
    InstallFortuneRingSerialisers(serialisers);
    // Block 5's battle entry, block 7's battle items and the item records after a load.
    InstallEntryAndItemSerialisers(serialisers);
    // The army's item instances in the upgrade record's stream form.
    InstallUpgradeRecordSerialisers(serialisers);
    // A loaded game's story goes on from the step its flag work names.
    serialisers.resetEventStateAfterLoad = [](bool) { RestoreEventState(false); };
    SetGameImageSerialisers(serialisers);
    // The unit graphics that the army and battle-entry loaders fill, and the slot buffers.
    if (g_unitGraphicTable != nullptr && !g_unitGraphicTable->AllocateMemory())
        std::fprintf(stderr, "kivo: no room for the unit-graphic table; units are drawn without graphics\n");
    if (PictureCache* cache = GetPictureCache(); cache != nullptr && !cache->AllocateMemory())
        std::fprintf(stderr, "kivo: no room for the picture cache; unit pictures are not shown\n");
    if (!g_battleDataManager.IsLoaded()) LoadGameData();
    // Names come from the game data from here on: unit names by number, then the empty army
    // with its default names.
    if (g_systemSaveData != nullptr) g_systemSaveData->FillDefaultPlayerName();
    SetUnitNameConverter(&UnitNames());
    ARMY::Reset(g_army);
    nn::diag::LogVerbose(1, "kivo: army reset: leader \"%s\", army name \"%s\"", g_army.secondName.text,
                         g_army.firstName.text);
    // The display orders sort by the game-data tables: built once they are in.
    ResetProgressData(GetProgressRecord(), false);
    nn::diag::LogVerbose(1, "kivo: progress record: display orders built (abilities from %u, actions from %u)",
                         GetProgressRecord().work.orders.list4[0], GetProgressRecord().work.orders.list5[0]);
    // The bottom deferred call brings the game to the title's state; a game started there
    // pushes its own calls above it.
    PrepareDeferredCalls();
    RunDeferredCall();
    (void)UpdateGameState(false);
    ChooseFirstMode();
    GameFramework::NotifyStartupFinished();
}

} // namespace Kivo::Application
