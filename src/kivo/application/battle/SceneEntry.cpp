#include "kivo/application/battle/SceneEntry.h"

#include <cstdio>

#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SceneState g_sceneState;

namespace {

// The sample content's one scene: stage 1 on the meadow map with entry record 0.
constexpr SceneRow SampleRows[] = {
    {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, "map/meadow.map"},
};
constexpr SceneTable SampleTable{SampleRows, 1};

} // namespace

const SceneTable& CurrentSceneTable() {
    return SampleTable;
}

const SceneRow* FindSceneRow(const SceneTable& table, int sceneId) {
    if (table.rows == nullptr || table.rowCount <= 0) return nullptr;
    if (sceneId == 0) return &table.rows[0];
    for (int i = 0; i < table.rowCount; ++i)
        if (table.rows[i].sceneId == sceneId) return &table.rows[i];
    return nullptr;
}

void ForgetCurrentScene() {
    SceneState& s = g_sceneState;
    s.currentMap = s.currentScene = s.currentBackground = 0;
    s.backgroundVariant = 0;
}

bool EnterScene(int chapter, int sceneId) {
    SceneState& s = g_sceneState;
    s.exitRequested = s.switchRequested = s.exitArg = s.exitArg2 = s.finished = s.deferredExit = 0;
    s.chapter = chapter;
    s.table = &CurrentSceneTable();
    if (sceneId < 0 || sceneId != s.currentScene) {
        const SceneRow* row = FindSceneRow(*s.table, sceneId);
        if (row == nullptr) {
            std::fprintf(stderr, "kivo: chapter %d has no scene %d; the scene stays\n", chapter, sceneId);
            return false;
        }
        s.currentScene = row->sceneId;
        const u16 oldMap = s.currentMap;
        s.currentMap = row->mapId;
        s.entering = 1;
        if (s.currentMap != oldMap || s.resumeBattle != 0) {
            if (s.resumeBattle == 0) {
                s.sceneByte = row->sceneByte;
                s.ambienceByte = row->ambienceByte;
                s.battleId = row->battleId;
                s.battleScene = row->sceneId;
            }
            s.currentBackground = row->backgroundId;
            s.backgroundVariant = row->backgroundVariant;
            // The battle's set-up loads the background it stands on.
            if (s.battleId != 0 || s.resumeBattle != 0) {
                if (EnterStageBattle(s.battleId, row->entryArg, row->backgroundId != 0 ? row->mapFile : nullptr) < 0) {
                    s.entering = 0;
                    std::fprintf(stderr, "kivo: scene: chapter %d scene %u: its battle %u could not be set up\n",
                                 chapter, s.currentScene, s.battleId);
                    return false;
                }
            } else {
                s.battleScene = 0;
            }
        }
        s.entering = 0;
    }
    s.scene = s.currentScene;
    GetGameStateEvents().SetSceneControl(true);
    s.sceneStep = 1;
    nn::diag::LogVerbose(1, "scene: chapter %d scene %u entered (map %u, battle %u)", chapter, s.currentScene,
                         s.currentMap, s.battleId);
    return true;
}

} // namespace Kivo::Application
