#pragma once
// Entering a scene of the chapter: the scene row chosen, the scene's local state reset or kept,
// the map background and the scene's battle set up.
#include "common/Types.h"

namespace Kivo::Application {

struct SceneRow {
    u16 mapId = 0;
    u16 backgroundId = 0; // 0 none
    u16 sceneId = 0;
    i16 conditionKey = 0;
    u16 battleId = 0;     // a stage row; 0 no battle
    u8 backgroundVariant = 0;
    u8 entryArg = 0;      // the battle's entry record
    u8 ambienceByte = 0;
    u8 sceneByte = 0;
    i8 musicMode = 0;
    const char* mapFile = nullptr; // the background's map file while the map file table is the scene's
};

struct SceneTable {
    const SceneRow* rows = nullptr;
    int rowCount = 0;
};

struct SceneState {
    i32 chapter = 0;
    i32 scene = 0;
    i32 previousChapter = 0;
    i32 previousScene = 0;
    u16 currentMap = 0;
    u16 currentScene = 0;
    u16 currentBackground = 0;
    u8 backgroundVariant = 0;
    u16 battleId = 0;
    u16 battleScene = 0;
    u8 sceneByte = 0;
    u8 ambienceByte = 0;
    u8 exitRequested = 0;
    u8 switchRequested = 0;
    u8 exitArg = 0;
    u8 exitArg2 = 0;
    u8 finished = 0;
    u8 deferredExit = 0;
    u8 entering = 0;
    u8 resumeBattle = 0;
    i32 sceneStep = 0; // 1 scene ready, 12 battle ready
    const SceneTable* table = nullptr;
};
extern SceneState g_sceneState;

// The chapter's scene table; until the chapter change loads one, the sample content's stage.
const SceneTable& CurrentSceneTable();
const SceneRow* FindSceneRow(const SceneTable& table, int sceneId);

// The scene change: a new scene id takes its row's map and background and sets up its battle;
// the current id only refreshes the scene. Answers false when the table holds no such scene.
bool EnterScene(int chapter, int sceneId);
// A fresh stage: the current map, scene and background are forgotten, so the next entry loads
// them anew.
void ForgetCurrentScene();

} // namespace Kivo::Application
