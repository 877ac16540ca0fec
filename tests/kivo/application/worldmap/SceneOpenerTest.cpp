#include <gtest/gtest.h>

#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/worldmap/SceneOpener.h"
#include "kivo/application/worldmap/WorldmapManager.h"

using namespace Kivo::Application;

namespace {

TEST(SceneOpenerTest, KindsWithoutTheirScreenOrTheirConditionOpenNothingButMarkTheChange) {
    g_eventSystemBytes = {};
    struct Case {
        u32 kind;
        const char* why;
    };
    const Case cases[] = {
        {SceneKindStage, "no readiness byte is set"},
        {SceneKindEncyclopedia, "absent"},
        {SceneKindOrganizeTop, "absent"},
        {SceneKindTitleSideMenu, "absent"},
        {0, "no scene"},
        {8, "no scene"},
    };
    for (const Case& c : cases) {
        MenuBlockFlags[15] = 0;
        EXPECT_FALSE(OpenSceneRoot(c.kind)) << c.kind << ": " << c.why;
        EXPECT_EQ(MenuBlockFlags[15], 1u << 4) << c.kind;
    }
    // A manager that exists is not made again.
    WorldmapManager* const saved = g_worldmapManager;
    alignas(WorldmapManager) static unsigned char existing[sizeof(WorldmapManager)];
    g_worldmapManager = reinterpret_cast<WorldmapManager*>(existing);
    EXPECT_FALSE(OpenSceneRoot(SceneKindWorldmap));
    EXPECT_EQ(g_worldmapManager, reinterpret_cast<WorldmapManager*>(existing));
    g_worldmapManager = saved;
    MenuBlockFlags[15] = 0;
}

} // namespace
