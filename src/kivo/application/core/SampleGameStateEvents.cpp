// The event side of the game-state step until the event system's map, stage and object steps
// exist: a game started from the title enters the sample stage's one scene.
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/graphics/ScreenFade.h"

namespace Kivo::Application {

namespace {

constexpr int SampleChapter = 1;
constexpr int SampleScene = 1;
constexpr int StartFadeLayer = 4;
constexpr u32 StartFadeFrames = 30;

bool StageUnderWay() {
    const BattleManager& m = g_battleManager;
    return m.battles != nullptr && m.battles[0].deployedCount > 0;
}

class SampleEvents final : public GameStateEvents {
public:
    // A loaded game continues its stage at the map step, where the stage is entered again.
    void BeginMapSceneFrame() override {
        tried_ = false;
        if (g_gameStateSwitch.sceneKind == 2 && !TitleOpen() && !StageUnderWay()) SetGameState(1);
    }
    // The chapter's first event starts the stage and enters its first scene, once per mode.
    int EventMapStep() override {
        // The stage waits for the battle mode that its state asks for.
        if (tried_ || StageUnderWay() || g_gameStateSwitch.sceneChangeState == 1) return 0;
        tried_ = true;
        ForgetCurrentScene();
        if (!EnterScene(SampleChapter, SampleScene)) return 0;
        // The stage's opening event brings the screen up from the start's black.
        Kivo::Graphics::SetScreenFade(StartFadeLayer, {0, StartFadeFrames, Kivo::Graphics::ScreenFadeDefaultPriority});
        return 1;
    }
    bool TitleOpen() override { return Title::MasterControl::Get() != nullptr; }

private:
    bool tried_ = false;
};

} // namespace

GameStateEvents& SampleGameStateEvents() {
    static SampleEvents events;
    return events;
}

} // namespace Kivo::Application
