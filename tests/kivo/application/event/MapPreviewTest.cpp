#include <gtest/gtest.h>

#include "kivo/application/event/MapPreview.h"

namespace Kivo::Application {
namespace {

// The world map's wait holds while a stop is pending without its end bit, and the end takes
// the pending byte down; with no stop asked the wait never holds.
TEST(MapPreviewTest, TheStopsWaitHoldsUntilItsEndBitAndTakesThePendingByteDown) {
    g_mapPreview.stopPending = 0;
    g_mapPreview.stopDone.store(0);
    EXPECT_TRUE(MapPreviewStopFinished());

    g_mapPreview.stopPending = 1;
    EXPECT_FALSE(MapPreviewStopFinished());
    EXPECT_EQ(g_mapPreview.stopPending, 1);
    // Another bit is not the end.
    g_mapPreview.stopDone.store(2);
    EXPECT_FALSE(MapPreviewStopFinished());
    g_mapPreview.stopDone.store(3);
    EXPECT_TRUE(MapPreviewStopFinished());
    EXPECT_EQ(g_mapPreview.stopPending, 0);
    EXPECT_TRUE(MapPreviewStopFinished());
}

TEST(MapPreviewTest, AStopWithNoPreviewShownIsOverAtOnce) {
    g_mapPreview.stopPending = 0;
    g_mapPreview.stopDone.store(0);
    StopMapPreview(0);
    EXPECT_EQ(g_mapPreview.stopPending, 1);
    EXPECT_EQ(g_mapPreview.stopDone.load() & 1u, 1u);
    EXPECT_TRUE(MapPreviewStopFinished());
    EXPECT_EQ(g_mapPreview.stopPending, 0);
}

} // namespace
} // namespace Kivo::Application
