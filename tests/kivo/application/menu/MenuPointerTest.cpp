#include "kivo/application/menu/MenuPointer.h"

#include <gtest/gtest.h>

#include <array>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "writers/MenuDataWriter.h"

namespace Kivo::Application {
namespace {

using Framework::MenuMouseCursor;
namespace Shape = Framework::MouseCursorShape;

TEST(PointerShapeRequestTest, ARowChangesTheRequestByItsShapeTheCurrentOneAndTheBaseShape) {
    struct Case {
        const char* what;
        i32 current, base;
        PointerShapeRow row;
        i32 hold;
        bool shapeFixed;
        i32 wanted, shapeHold, mark, markHold;
    } cases[] = {
        {"no shape of its own clears a plain shape", 5, 0, {0, 0}, 0, false, Shape::NoRequest, 0, 0, 0},
        {"no shape of its own leaves a feature shape", 10, 0, {0, 0}, 0, false, 10, 0, 0, 0},
        {"a lower shape does not replace a higher one", 5, 0, {4, 0}, 0, false, 5, 0, 0, 0},
        {"with a base shape it does", 5, 2, {4, 0}, 0, false, 3, 0, 0, 0},
        {"a higher shape replaces a lower one", 2, 0, {8, 0}, 0, false, 7, 0, 0, 0},
        {"a feature shape always wins", 11, 0, {11, 0}, 0, false, 10, 0, 0, 0},
        {"a plain shape waits behind a feature shape", 9, 0, {8, 0}, 0, false, 9, 0, 0, 0},
        {"from no request any shape takes over", Shape::NoRequest, 0, {3, 0}, 0, false, 2, 0, 0, 0},
        {"the hold keeps the shape and its mark", 2, 0, {8, 4}, 5, false, 7, 5, 4, 5},
        {"no hold for a shape that did not take", 9, 0, {8, 4}, 5, false, 9, 0, 4, 5},
        {"a dragged scroll bar keeps the shape, the mark still changes", 2, 0, {8, 3}, 6, true, 2, 0, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuMouseCursor cursor;
        cursor.requestedShape = c.current;
        cursor.defaultShape = c.base;
        ApplyPointerShapeRequest(cursor, c.row, c.hold, c.shapeFixed);
        EXPECT_EQ(cursor.requestedShape, c.wanted);
        EXPECT_EQ(cursor.shapeHold, c.shapeHold);
        EXPECT_EQ(cursor.indicator, c.mark);
        EXPECT_EQ(cursor.indicatorHold, c.markHold);
    }
    // A locked mark stays as it is.
    MenuMouseCursor locked;
    locked.indicator = 2;
    locked.indicatorActive = 1;
    ApplyPointerShapeRequest(locked, {0, 5}, 0, false);
    EXPECT_EQ(locked.indicator, 2);
}

TEST(PointerShapeRequestTest, TheTableIsReadInBoundsAndAHeldCaptureStopsARequest) {
    kivo::tools::MenuDataWriter writer;
    writer.setPointerShapeTable({{0, 0}, {8, 1}, {3, 0}});
    const auto file = writer.build();
    const DataTable table = DataTable::At(file.data(), file.size(), loadLE32(file.data() + 4 * MenuPointerShapeWord));
    EXPECT_EQ(ReadPointerShapeRow(table, 1).shape, 8);
    EXPECT_EQ(ReadPointerShapeRow(table, 1).mark, 1);
    // Past the table (or before it) a row has no shape of its own.
    EXPECT_EQ(ReadPointerShapeRow(table, 3).shape, 0);
    EXPECT_EQ(ReadPointerShapeRow(table, -1).shape, 0);
    EXPECT_EQ(ReadPointerShapeRow(DataTable{}, 1).shape, 0);

    MenuMouseCursor cursor;
    Framework::MenuMouseCursor* saved = Framework::g_menuMouseCursor;
    Framework::g_menuMouseCursor = &cursor;
    // While a pane other than a scroll bar holds the capture, a request changes nothing.
    PointerCapture held;
    held.active = 1;
    PointerCapture* savedCapture = g_pointerCapture;
    g_pointerCapture = &held;
    cursor.requestedShape = 4;
    cursor.indicator = 0;
    RequestPointerShape(1, 3);
    EXPECT_EQ(cursor.requestedShape, 4);
    EXPECT_EQ(cursor.shapeHold, 0);
    g_pointerCapture = savedCapture;
    Framework::g_menuMouseCursor = saved;
}

// A screen-wide capture (a dragged map or chart) holds no pane: while it lasts no shape request
// goes through, and only the release of an active capture leaves the cool-down.
TEST(PointerShapeRequestTest, AScreenCaptureHoldsTheShapeAndItsReleaseLeavesTheCoolDownOnce) {
    MenuMouseCursor cursor;
    Framework::MenuMouseCursor* saved = Framework::g_menuMouseCursor;
    Framework::g_menuMouseCursor = &cursor;
    kivo::tools::MenuDataWriter writer;
    writer.setPointerShapeTable({{0, 0}, {8, 1}});
    auto file = writer.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    PointerCapture record;
    PointerCapture* savedCapture = g_pointerCapture;
    g_pointerCapture = &record;

    StartPointerCapture(0);
    EXPECT_EQ(record.active, 1);
    EXPECT_EQ(record.value, 0);
    EXPECT_EQ(record.pane, nullptr);
    cursor.requestedShape = 4;
    RequestPointerShape(1, 3);
    EXPECT_EQ(cursor.requestedShape, 4);
    EXPECT_EQ(cursor.indicator, 0);

    record.coolDown = 0.5f; // a start clears what an earlier release left
    StartPointerCapture(1);
    EXPECT_EQ(record.value, 1);
    EXPECT_EQ(record.coolDown, 0.0f);
    ReleasePointerCapture();
    EXPECT_EQ(record.active, 0);
    EXPECT_EQ(record.value, 0);
    EXPECT_EQ(record.coolDown, 3.0f);
    // Released again while idle: the cool-down runs on as it was.
    record.coolDown = 1.25f;
    ReleasePointerCapture();
    EXPECT_EQ(record.active, 0);
    EXPECT_EQ(record.coolDown, 1.25f);
    // Without the capture the request takes effect.
    RequestPointerShape(1, 3);
    EXPECT_EQ(cursor.requestedShape, 7);

    g_pointerCapture = savedCapture;
    Framework::g_menuMouseCursor = saved;
    MenuDataManager::Release();
}

TEST(PointerHelpersTest, MovingAByteShiftsTheBytesBetweenAndTheMenuBlockTakesTheFirstTwoWords) {
    struct Case {
        int from, to;
        std::array<u8, 5> after;
    } cases[] = {
        {1, 3, {0, 2, 3, 1, 4}},
        {3, 0, {3, 0, 1, 2, 4}},
        {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::array<u8, 5> bytes{0, 1, 2, 3, 4};
        MoveByteInArray(bytes.data(), c.from, c.to);
        EXPECT_EQ(bytes, c.after) << c.from << " to " << c.to;
    }
    const u32 saved[3] = {MenuBlockFlags[0], MenuBlockFlags[1], MenuBlockFlags[2]};
    MenuBlockFlags[0] = MenuBlockFlags[1] = 0;
    MenuBlockFlags[2] = 1;
    EXPECT_FALSE(IsMenuBlocked());
    MenuBlockFlags[1] = 4;
    EXPECT_TRUE(IsMenuBlocked());
    for (int i = 0; i < 3; ++i)
        MenuBlockFlags[i] = saved[i];
}

} // namespace
} // namespace Kivo::Application
