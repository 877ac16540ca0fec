#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "kivo/application/event/EventSceneLayers.h"
#include "kivo/graphics/ScreenFade.h"

using namespace Kivo::Application;
namespace G = Kivo::Graphics;

namespace {

struct Recorded {
    std::vector<std::pair<int, f32>> controllerStops;
    std::vector<std::pair<int, u32>> streamStops;
};
Recorded g_rec;

// The category table: entry -> {controller, mask}; entries not listed are free.
struct CategoryRow {
    int entry;
    i32 controller;
    u32 mask;
};
std::vector<CategoryRow> g_categories;

class EventSceneLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Recorded{};
        SceneSoundServices s;
        s.stopController = [](int index, f32 seconds) { g_rec.controllerStops.emplace_back(index, seconds); };
        s.stopStream = [](int player, u32 ms) { g_rec.streamStops.emplace_back(player, ms); };
        s.categoryEntry = [](int entry, i32* controller, u32* mask) {
            for (const CategoryRow& r : g_categories)
                if (r.entry == entry) {
                    *controller = r.controller;
                    *mask = r.mask;
                    return true;
                }
            return false;
        };
        g_categories.clear();
        SetSceneSoundServices(s);
        savedFades = G::g_screenFades;
        G::ResetScreenFades();
    }
    void TearDown() override {
        SetSceneSoundServices({});
        // The reset keeps the channels' priorities: the fades go back as they were.
        G::g_screenFades = savedFades;
    }
    G::ScreenFadeTable savedFades;
};

TEST_F(EventSceneLayersTest, FadeOutSoundsStopsTheSelectedControllersAndStreamPlayers) {
    struct Case {
        u32 categories;
        std::vector<int> controllers;
        std::vector<int> streams;
    } cases[] = {
        {0x80, {}, {0}},
        {0x100, {}, {1}},
        {0x1E, {1, 2, 3, 6}, {}},
        {124, {2, 3, 6}, {}},
        {0x1, {}, {}},
    };
    for (const Case& c : cases) {
        g_rec.controllerStops.clear();
        g_rec.streamStops.clear();
        FadeOutSounds(c.categories, 500);
        std::vector<int> controllers, streams;
        for (auto [i, s] : g_rec.controllerStops) {
            controllers.push_back(i);
            EXPECT_FLOAT_EQ(s, 0.5f);
        }
        for (auto [p, ms] : g_rec.streamStops) {
            streams.push_back(p);
            EXPECT_EQ(ms, 500u);
        }
        EXPECT_EQ(controllers, c.controllers) << "categories " << c.categories;
        EXPECT_EQ(streams, c.streams) << "categories " << c.categories;
    }
}

// Run-time banks go by the mask they were loaded with: at a scene's close (0x7C) the stage banks
// (32) and effect banks (64) fall silent, the voice banks (0x100) play on; the fixed controllers
// come first, the streams last.
TEST_F(EventSceneLayersTest, FadeOutSoundsWalksTheCategoryTableByMask) {
    g_categories = {{0, 30, 0x100}, {3, 12, 32}, {5, 14, 64}, {63, 40, 0x80}};
    struct Case {
        u32 categories;
        std::vector<int> controllers;
        std::vector<int> streams;
    } cases[] = {
        {124, {2, 3, 6, 12, 14}, {}},
        {0x100, {30}, {1}},
        {0x80, {40}, {0}},
        {0x2, {1}, {}},
    };
    for (const Case& c : cases) {
        g_rec = Recorded{};
        FadeOutSounds(c.categories, 0);
        std::vector<int> controllers, streams;
        for (auto [i, s] : g_rec.controllerStops)
            controllers.push_back(i);
        for (auto [p, ms] : g_rec.streamStops)
            streams.push_back(p);
        EXPECT_EQ(controllers, c.controllers) << "categories " << c.categories;
        EXPECT_EQ(streams, c.streams) << "categories " << c.categories;
    }
}

// The scene's completion of a fade leaves the layer as the fades' own at-once entry would, from
// the same table, running or held by a higher level.
TEST_F(EventSceneLayersTest, StartSceneFadeLeavesTheLayerAsTheAtOnceEntryWould) {
    for (u32 priority : {128u, 200u}) {
        G::g_screenFades = G::ScreenFadeTable{};
        G::ResetScreenFades();
        G::SetScreenFade(4, {0xFF000000u, 30, priority});
        G::UpdateScreenFades(4);
        const G::ScreenFadeTable before = G::g_screenFades;
        G::SetScreenFadeAtOnce(4, G::GetScreenFadeTarget(4), 128);
        const G::ScreenFadeTable expected = G::g_screenFades;
        G::g_screenFades = before;
        StartSceneFade(0);
        const G::ScreenFadeChannel& a = G::g_screenFades.channels[4];
        const G::ScreenFadeChannel& b = expected.channels[4];
        EXPECT_EQ(G::g_screenFades.startColour[4], expected.startColour[4]) << priority;
        EXPECT_EQ(G::g_screenFades.currentColour[4], expected.currentColour[4]) << priority;
        EXPECT_EQ(std::tie(a.targetColour, a.duration, a.priority, a.elapsed, a.state),
                  std::tie(b.targetColour, b.duration, b.priority, b.elapsed, b.state))
            << priority;
    }
    G::g_screenFades = G::ScreenFadeTable{};
    G::ResetScreenFades();
}

TEST_F(EventSceneLayersTest, StartSceneFadeCompletesOnlyALayerAtOrBelowTheSceneLevel) {
    // Slot 0 is layer 4.
    EXPECT_EQ(StartSceneFade(0), 1) << "a finished layer";
    G::SetScreenFade(4, {0xFF000000u, 30, 128});
    EXPECT_EQ(StartSceneFade(0), 0);
    EXPECT_EQ(G::GetScreenFadeState(4), 1);
    EXPECT_EQ(G::g_screenFades.currentColour[4], 0xFF000000u);
    // A layer of level 200 that has not finished is left as it is.
    G::SetScreenFade(4, {0, 30, 200});
    EXPECT_EQ(StartSceneFade(0), 0);
    EXPECT_EQ(G::GetScreenFadeState(4), 0);
    EXPECT_EQ(G::g_screenFades.channels[4].priority, 200u);
}

} // namespace
