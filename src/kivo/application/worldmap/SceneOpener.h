#pragma once
// The scene change's opener: the root window of the scene kind that was set.
#include "common/Types.h"

namespace Kivo::Application {

enum SceneKind : u32 {
    SceneKindStage = 1,
    SceneKindWorldmap = 2,
    SceneKindTitle = 3,
    SceneKindEncyclopedia = 4,
    SceneKindOrganizeTop = 5,
    SceneKindTitleSideMenu = 6,
    SceneKindCredits = 7,
};

// Marks the scene change in the menu block and opens the root of `kind`; a kind whose screen
// this program lacks is logged and opens nothing. Answers whether a root was opened.
bool OpenSceneRoot(u32 kind);

// The game teardown's release of the windows that outlive every scene, in their owners' order:
// the resident menu cursor, the two confirm dialogs, then the menu framework's own windows.
void ReleaseResidentWindows();

} // namespace Kivo::Application
