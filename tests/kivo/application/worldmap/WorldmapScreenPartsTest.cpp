// The world map's screen parts and menus where they decide something on their own: the status
// roll's bands and seasons, the scroll positions over the camera's range, the calendar's pane
// set and days label, the zoom slider's knob, the base-point menu's rows and the stick's dead
// zone.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/MenuCalendarWindow.h"
#include "kivo/application/worldmap/MenuZoomSlider.h"
#include "kivo/application/worldmap/WorldMapPopMenu.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapMenu.h"
#include "writers/GameDataWriter.h"

namespace {

using namespace Kivo::Application;

// Odds rows 0-3 {d0, d1}: row 0 and row 2 always fall, row 1 always rises, row 3 always keeps.
TEST(WorldmapScreenPartsTest, TheStatusStepTakesTheSeasonsRowAndItsBands) {
    kivo::tools::SubTableWriter rows(16);
    const u8 odds[4][2] = {{100, 0}, {0, 0}, {100, 0}, {0, 100}};
    for (u32 r = 0; r < 4; ++r) {
        rows.setU8(r, 0, odds[r][0]);
        rows.setU8(r, 1, odds[r][1]);
    }
    const kivo::tools::Bytes bytes = rows.build();
    const DataTable table = DataTable::At(bytes.data(), bytes.size(), 0);
    struct Case {
        int season, step;
    };
    // Seasons 1-3 read rows 2, 1 and 3; any other season row 0.
    for (const Case c : {Case{1, -1}, Case{2, 1}, Case{3, 0}, Case{0, -1}, Case{4, -1}}) {
        u32 seed = 7;
        EXPECT_EQ(WorldmapStatusStep(seed, table, c.season), c.step) << "season " << c.season;
        EXPECT_EQ(seed, 7u * 214013u + 2531011u);
    }
    // The middle band rises, the band from 100 - d1 up keeps: with the seed's draw c known, d0 = 0
    // and d1 = 100 - c puts it on the keeping edge, one more on the rising side.
    u32 probe = 7;
    probe = probe * 214013u + 2531011u;
    const int c = static_cast<int>((probe >> 16) & 0x7FFF) % 100;
    for (int d1 : {100 - c, 99 - c}) {
        kivo::tools::SubTableWriter edge(16);
        edge.setU8(0, 0, 0);
        edge.setU8(0, 1, static_cast<u8>(d1));
        const kivo::tools::Bytes b = edge.build();
        u32 seed = 7;
        EXPECT_EQ(WorldmapStatusStep(seed, DataTable::At(b.data(), b.size(), 0), 0), d1 == 100 - c ? 0 : 1);
    }
}

TEST(WorldmapScreenPartsTest, ScrollPositionsRunFromZeroToTheWholeContent) {
    const f32 outer[4] = {0.0f, 10.0f, 0.0f, 20.0f};
    const f32 inner[4] = {-5.0f, 5.0f, -10.0f, 10.0f};
    struct Case {
        f32 x, z, horizontal, vertical;
    };
    for (const Case c : {Case{-5.0f, -10.0f, 0.0f, 0.0f}, Case{5.0f, 10.0f, 20.0f, 40.0f}, Case{0.0f, 0.0f, 10.0f, 20.0f}}) {
        const f32 p[4] = {c.x, 0.0f, c.z, 1.0f};
        f32 out[2];
        WorldmapScrollPositions(outer, inner, p, out);
        EXPECT_FLOAT_EQ(out[0], c.horizontal);
        EXPECT_FLOAT_EQ(out[1], c.vertical);
    }
    // A view without extent gives 0, not a division by zero.
    const f32 flat[4] = {1.0f, 1.0f, 2.0f, 2.0f};
    const f32 p[4] = {3.0f, 0.0f, 3.0f, 1.0f};
    f32 out[2];
    WorldmapScrollPositions(outer, flat, p, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(WorldmapScreenPartsTest, TheCalendarPicksItsPaneSetAndDaysLabel) {
    for (int language : {0, 5, 6, 7}) EXPECT_EQ(CalendarPaneSet(language), 0) << language;
    for (int language : {1, 2, 3, 4, 8, 12}) EXPECT_EQ(CalendarPaneSet(language), 1) << language;
    EXPECT_EQ(CalendarDaysLabel(0), 8403u);
    EXPECT_EQ(CalendarDaysLabel(1), 8404u);
    EXPECT_EQ(CalendarDaysLabel(2), 8282u);
    EXPECT_EQ(CalendarDaysLabel(100000), 8282u);
}

TEST(WorldmapScreenPartsTest, TheSliderKnobSitsBetweenItsMarks) {
    alignas(16) unsigned char storage[sizeof(MenuZoomSlider)] = {};
    auto* s = new (storage) MenuZoomSlider();
    s->topY = 10;
    s->bottomY = 110;
    s->minimum = 0.0f;
    s->maximum = 1.0f;
    struct Case {
        f32 value;
        i16 y;
    };
    for (const Case c : {Case{0.0f, 110}, Case{1.0f, 10}, Case{0.5f, 60}}) {
        s->value = c.value;
        EXPECT_EQ(s->KnobY(), c.y) << c.value;
    }
    // Marks that move carry the knob with them.
    s->topY = 200;
    s->bottomY = 300;
    s->value = 0.5f;
    EXPECT_EQ(s->KnobY(), 250);
    s->~MenuZoomSlider();
}

TEST(WorldmapScreenPartsTest, TheFundsShowAtMostEightNines) {
    alignas(16) unsigned char storage[sizeof(MenuWarFund)] = {};
    auto* w = new (storage) MenuWarFund();
    struct Case {
        i64 funds;
        i64 kept;
        const char* shown;
    };
    for (const Case c : {Case{123456789, 99999999, "99999999"}, Case{99999999, 99999999, "99999999"},
                         Case{1500, 1500, "1500"}, Case{0, 0, "0"}}) {
        w->funds = c.funds;
        w->UpdateFunds();
        EXPECT_EQ(w->funds, c.kept) << c.funds;
        EXPECT_STREQ(w->text, c.shown) << c.funds;
    }
    w->SetMoney(0xFFFFFFFFu);
    EXPECT_EQ(w->funds, 99999999);
    w->~MenuWarFund();
}

// The map's drag holds the shared pointer capture while it lasts: switched on twice it starts the
// capture once, switched off it releases it.
TEST(WorldmapScreenPartsTest, TheDragModeHoldsThePointerCaptureWhileItLasts) {
    Kivo::Framework::InitMenuSystem();
    alignas(16) static unsigned char storage[sizeof(WorldmapManager)];
    auto* m = new (storage) WorldmapManager();
    Kivo::Framework::MenuScrollDrawObject bars[2];
    m->screen.scroll[0] = &bars[0];
    m->screen.scroll[1] = &bars[1];
    PointerCapture record;
    PointerCapture* const saved = g_pointerCapture;
    g_pointerCapture = &record;

    m->SetDragMode(true);
    EXPECT_EQ(record.active, 1);
    EXPECT_EQ(record.value, 0);
    EXPECT_EQ(record.pane, nullptr);
    record.value = 7; // a second start would reset it
    m->SetDragMode(true);
    EXPECT_EQ(record.value, 7);
    m->SetDragMode(false);
    EXPECT_EQ(record.active, 0);
    EXPECT_EQ(record.coolDown, 3.0f);
    EXPECT_EQ(m->dragMode, 0);

    g_pointerCapture = saved;
    m->screen.scroll[0] = m->screen.scroll[1] = nullptr;
    m->~WorldmapManager();
    Kivo::Framework::ShutdownMenuSystem();
}

// A day on the overview steps counter 14 of the progress record; counters outside the record's
// seventeen read 0 and step nothing (the neighbours stay as they were).
TEST(WorldmapScreenPartsTest, APeriodCounterStepsOnlyItsOwnWord) {
    GAME_PROGRESS_RECORD& p = GetProgressRecord();
    std::memset(p.table68, 0, sizeof p.table68);
    StepPeriodCounter(14, 1);
    StepPeriodCounter(14, 1);
    EXPECT_EQ(GetPeriodCounter(14), 2u);
    EXPECT_EQ(GetPeriodCounter(13), 0u);
    EXPECT_EQ(GetPeriodCounter(15), 0u);
    for (int outside : {-1, ProgressCounterCount, 40}) {
        StepPeriodCounter(outside, 5);
        EXPECT_EQ(GetPeriodCounter(outside), 0u) << outside;
    }
    for (int i = 0; i < ProgressCounterCount; ++i) EXPECT_EQ(GetPeriodCounter(i), i == 14 ? 2u : 0u) << i;
    // The stored word wraps.
    StepPeriodCounter(14, -3);
    EXPECT_EQ(GetPeriodCounter(14), 0xFFFFFFFFu);
    std::memset(p.table68, 0, sizeof p.table68);
}

TEST(WorldmapScreenPartsTest, TheBasePointMenuOffersItsRowsByPlace) {
    struct Case {
        bool overview, shop, variable1173, event;
        std::vector<u16> rows;
    };
    const Case cases[] = {
        {true, false, true, false, {106, 108}},
        {true, true, true, true, {106, 108, 104, 109}},
        {false, false, false, false, {106, 108}},
        {false, true, true, true, {103, 106, 108, 104, 109}},
    };
    for (const Case& c : cases) {
        u16 out[5] = {};
        const int n = BasePointMenuRows(out, c.overview, c.shop, c.variable1173, c.event);
        EXPECT_EQ(std::vector<u16>(out, out + n), c.rows);
    }
}

TEST(WorldmapScreenPartsTest, TheStickMovesTheCursorOnlyOutsideItsDeadZone) {
    f32 direction[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    f32 strength = 9.0f;
    EXPECT_FALSE(WorldmapStickInput(direction, strength, 20, 20));
    EXPECT_EQ(direction[0], 0.0f);
    EXPECT_EQ(direction[2], 0.0f);
    EXPECT_EQ(direction[3], 1.0f);
    EXPECT_EQ(strength, 0.0f);
    EXPECT_TRUE(WorldmapStickInput(direction, strength, 127, 0));
    EXPECT_NEAR(direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(direction[2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(strength, 1.0f);
}

} // namespace
