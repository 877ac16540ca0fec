#include "kivo/application/worldmap/SceneOpener.h"

#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/credits/TextSeqCredit.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/TextSeqCaption.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuCursor.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

bool AnyEventReadiness() {
    const EventSystemBytes& e = g_eventSystemBytes;
    return e.flagScriptReady != 0 || e.readiness[0] != 0 || e.readiness[1] != 0 || e.readiness[2] != 0;
}

} // namespace

bool OpenSceneRoot(u32 kind) {
    MenuBlockFlags[15] |= 1u << 4;
    switch (kind) {
    case SceneKindStage: {
        if (!AnyEventReadiness()) {
            nn::diag::LogVerbose(0, "kivo: scene: no event readiness; the stage does not start");
            return false;
        }
        // The opener already runs as state 1 (kind and state share the value): the stage starts
        // without pushing that state again. Nor is a follow-up queued: the story hands the game
        // to the world map itself, and a queued record would be taken by the next deferred run
        // (an encyclopedia replay's return would land on the world map).
        const int chapter = GetCurrentChapter();
        const int stage = g_eventSystemBytes.currentStage;
        nn::diag::LogVerbose(1, "kivo: scene: the stage starts (chapter %d, stage %d)", chapter, stage);
        // The step the world map picked is the one the story enters next, not the step it left.
        (void)TakeStageStep(chapter, stage);
        BeginNewStage(chapter, stage, 0, false);
        return true;
    }
    case SceneKindWorldmap:
        if (g_worldmapManager != nullptr) return false;
        return CreateWorldmapManager() != nullptr;
    case SceneKindTitle:
        if (Title::MasterControl::Get() != nullptr) return false;
        Title::OpenTitle();
        return Title::MasterControl::Get() != nullptr;
    case SceneKindEncyclopedia: return HadrelReport::OpenMasterControl();
    // The stage's preparations: the sortie screen with no owner.
    case SceneKindOrganizeTop:
        return OpenSortieScene();
    case SceneKindTitleSideMenu: {
        // The title-side text sequence of the captions: space 3, the sequence of the text
        // language, its end running the queued call.
        const int language = GetLanguage();
        Title::OpenCaption(3, static_cast<i16>(language), true);
        nn::diag::LogVerbose(0, "kivo: scene: the title-side caption sequence opens (3, %d, 1, 0)", language);
        return true;
    }
    case SceneKindCredits: {
        const int language = GetLanguage();
        Title::OpenCredits(language == 2 ? 1 : 0, 1, true, 0, language != 1);
        return true;
    }
    default: return false;
    }
}

void ReleaseResidentWindows() {
    Framework::DestroyMenuCursor();
    DestroyConfirmWindow();
    DestroySaveLoadConfirmWindow();
    ReleaseMenuFrameworkWindows();
    nn::diag::LogVerbose(0, "kivo: the resident windows are released");
}

} // namespace Kivo::Application
