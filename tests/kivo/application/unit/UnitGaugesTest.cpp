#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitGaugeDraw.h"
#include "kivo/application/unit/UnitGauges.h"
#include "kivo/application/unit/UnitVisuals.h"

#include <memory>
#include "writers/GameDataWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;

namespace {

// Runs the animation from frame 0 and returns the percent shown after each step.
std::vector<i32> Percents(UnitGaugeState& g, i32 hitPoints, int steps) {
    std::vector<i32> out;
    for (int i = 0; i < steps; ++i) {
        StepGaugeAnimation(g, hitPoints);
        out.push_back(g.gaugePercent);
    }
    return out;
}

TEST(UnitGaugeAnimation, HoldsTheOldValueSlidesToTheNewOneAndSettlesAtFrame70) {
    UnitGaugeState g;
    StartGaugeAnimation(g, 80, 100, 12);
    const std::vector<i32> p = Percents(g, 40, 70);
    EXPECT_EQ(p[0], 80);
    EXPECT_EQ(p[30], 80);
    EXPECT_EQ(p[35], 60);
    EXPECT_EQ(p[40], 40);
    EXPECT_EQ(p[69], 40);
    EXPECT_EQ(g.gaugeFrame, 70);
    EXPECT_EQ(g.gaugeLift, 12);
    EXPECT_EQ(g.gaugeSettled, 0);
    // The step at frame 70 ends it; later steps change nothing.
    StepGaugeAnimation(g, 40);
    StepGaugeAnimation(g, 40);
    EXPECT_EQ(g.gaugeSettled, 1);
    EXPECT_EQ(g.gaugeLift, 0);
    EXPECT_EQ(g.gaugeFrame, 70);
    // Settled, the bar reads the live hit points again.
    EXPECT_EQ(GaugeBarPercent(g, 25, 100), 25);
}

TEST(UnitGaugeAnimation, AHitDuringTheAnimationRestartsItFromTheNewStart) {
    UnitGaugeState g;
    StartGaugeAnimation(g, 100, 100, 8);
    Percents(g, 60, 38);
    ASSERT_LT(g.gaugePercent, 100);
    StartGaugeAnimation(g, 60, 100, 8);
    const std::vector<i32> p = Percents(g, 20, 41);
    EXPECT_EQ(p[0], 60);
    EXPECT_EQ(p[30], 60);
    EXPECT_EQ(p[40], 20);
    EXPECT_EQ(GaugeBarPercent(g, 20, 100), 20);
}

TEST(UnitGaugeAnimation, AZeroMaximumShowsAnEmptyBar) {
    UnitGaugeState g;
    StartGaugeAnimation(g, 0, 0, 0);
    Percents(g, 0, 40);
    EXPECT_EQ(g.gaugePercent, 0);
    g.gaugeSettled = 1;
    EXPECT_EQ(GaugeBarPercent(g, 0, 0), 0);
    // The right edge of an empty bar is the low colour.
    EXPECT_EQ(BlendGaugeColour(0x11223344u, 0xFFEEDDCCu, GaugeBarPercent(g, 0, 0)), 0x11223344u);
}

TEST(UnitGaugeBar, TheRightEdgeMovesEachChannelTowardsTheHighColour) {
    struct Case {
        u32 low, high;
        i32 percent;
        u32 expected;
    };
    const Case cases[] = {
        {0x00000000u, 0xC8C8C8C8u, 50, 0x64646464u},
        {0x10203040u, 0x90A0B0C0u, 100, 0x90A0B0C0u},
        {0xFF0000FFu, 0x00FF00FFu, 25, 0xC03F00FFu}, // falling channels, alpha kept
        {0x000000FFu, 0x0000FF00u, 1, 0x000002FDu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendGaugeColour(c.low, c.high, c.percent), c.expected) << std::hex << c.low << " " << c.high;
}

TEST(UnitBuffMarks, TheRowIsCentredOnTheAnchorAndCountsTheRingWithItsWrap) {
    EXPECT_FLOAT_EQ(BuffMarkColumn(0, 1, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(BuffMarkColumn(0, 3, 3.0f), -3.0f);
    EXPECT_FLOAT_EQ(BuffMarkColumn(1, 3, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(BuffMarkColumn(2, 3, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(BuffMarkColumn(1, 2, 3.0f), 1.5f);
    // A 16-pixel mark: half width 8 pixels less 0.4, at a quarter for a high-resolution picture.
    EXPECT_NEAR(BuffMarkStep(16.0f, 1.0f), 7.6f * GaugePixel, 1e-6f);
    EXPECT_NEAR(BuffMarkStep(16.0f, 0.25f), 1.6f * GaugePixel, 1e-6f);

    struct Case {
        u8 head, tail;
        int count;
    };
    const Case cases[] = {{0, 0, 0}, {3, 3, 0}, {0, 3, 3}, {4, 1, 2}, {1, 0, 4}};
    for (const Case& c : cases) {
        UNIT_RING ring{};
        ring.head = c.head;
        ring.tail = c.tail;
        EXPECT_EQ(CountBuffMarks(ring), c.count) << int(c.head) << "-" << int(c.tail);
    }
}

TEST(UnitGaugeVisibility, GaugesShowWhileAnimatingOrWhenTheHudAsksAndNeverWhenMarksAreHidden) {
    struct Case {
        BattleHudSettings settings;
        u8 settled;
        bool shown;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 1, false}, {{0, 0, 0, 0}, 0, true},  {{0, 1, 0, 0}, 1, true},
        {{0, 0, 2, 0}, 1, true},  {{1, 1, 2, 0}, 0, false},
    };
    for (const Case& c : cases) {
        UnitGaugeState g;
        g.gaugeSettled = c.settled;
        EXPECT_EQ(ShouldDrawGauge(c.settings, g), c.shown)
            << int(c.settings.hideMarks) << int(c.settings.showGauges) << int(c.settings.gaugeMode) << int(c.settled);
    }
}

TEST(UnitTargetArrow, TheFrameWrapsAtTheAnimationLength) {
    UnitGaugeState g;
    g.arrowFrameCount = 3;
    std::vector<i32> frames;
    for (int i = 0; i < 4; ++i) {
        AdvanceArrowFrame(g);
        frames.push_back(g.arrowFrame);
    }
    EXPECT_EQ(frames, (std::vector<i32>{1, 2, 0, 1}));
    // Without the HUD window the length is 0 and the frame stays at 0.
    g = UnitGaugeState{};
    AdvanceArrowFrame(g);
    EXPECT_EQ(g.arrowFrame, 0);
}

TEST(UnitGaugeDraw, ImagesFaceTheCameraAndTheBarKeepsItsLeftEdge) {
    const Vec4 anchor{1.0f, 2.0f, 3.0f, 1.0f};
    const Vec4 right{0.0f, 0.0f, 1.0f, 0.0f};
    const Vec4 up{0.0f, 1.0f, 0.0f, 0.0f};
    const f32 p = GaugePixel;
    const GaugeCorners whole = GaugeImageCorners(anchor, right, up, 4.0f, 10.0f, 0.5f, 20.0f, 8.0f, 1.0f);
    EXPECT_FLOAT_EQ(whole.corner[0].z, 3.0f + 4.0f * p - 10.0f * p);
    EXPECT_FLOAT_EQ(whole.corner[3].z, 3.0f + 4.0f * p + 10.0f * p);
    EXPECT_FLOAT_EQ(whole.corner[0].y, 2.0f + 10.0f * p + 0.5f + 4.0f * p);
    EXPECT_FLOAT_EQ(whole.corner[3].y, 2.0f + 10.0f * p + 0.5f - 4.0f * p);
    EXPECT_FLOAT_EQ(whole.corner[1].x, 1.0f);

    const GaugeCorners half = GaugeImageCorners(anchor, right, up, 4.0f, 10.0f, 0.5f, 20.0f, 8.0f, 1.0f, 50);
    EXPECT_FLOAT_EQ(half.corner[0].z, whole.corner[0].z);
    EXPECT_FLOAT_EQ(half.corner[1].z, 3.0f + 4.0f * p);
    const GaugeCorners empty = GaugeImageCorners(anchor, right, up, 0.0f, 0.0f, 0.0f, 20.0f, 8.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(empty.corner[1].z, empty.corner[0].z);

    // A high-resolution picture is drawn at a quarter of its pixel size.
    const i32 kinds[4] = {0, 1, 2, 3};
    const f32 scales[4] = {1.0f, 0.25f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(GaugeImageScale(kinds[i]), scales[i]) << kinds[i];
    const GaugeCorners quarter = GaugeImageCorners(anchor, right, up, 0.0f, 0.0f, 0.0f, 20.0f, 8.0f, 0.25f);
    EXPECT_NEAR(quarter.corner[1].z - quarter.corner[0].z, 5.0f * p, 1e-5f);

    GaugeVertex strip[4];
    BuildGaugeBarStrip(half, 0xFF000000u, 0xFF0000C8u, 50, strip);
    const f32 us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    const u32 colours[4] = {0xFF000000u, 0xFF000064u, 0xFF000000u, 0xFF000064u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(strip[i].u, us[i]) << i;
        EXPECT_EQ(strip[i].v, vs[i]) << i;
        EXPECT_EQ(strip[i].colour, colours[i]) << i;
        EXPECT_EQ(strip[i].z, half.corner[i].z) << i;
    }
}

class UnitGaugeColourTest : public kivo_test::GameDataTest {};

TEST_F(UnitGaugeColourTest, TheColourSetComesFromTheGraphicVariantBySideOrTheConstantForSide3) {
    kivo::tools::GameDataWriter w;
    auto& variants = w.table(38, 4);
    variants.ensureRows(4);
    variants.setU8(2, 2, 1); // variant row 2: side 1 reads set 1
    variants.setU8(2, 3, 2); // other sides set 2
    auto& sets = w.table(39, 52);
    sets.ensureRows(4);
    for (u32 r = 0; r < 4; ++r) {
        sets.setU32(r, 44, 0x100u + r);
        sets.setU32(r, 48, 0x200u + r);
    }
    auto& constants = w.table(54, 4);
    constants.ensureRows(259);
    constants.setI32(258, 0, 3);
    LoadGameData(w);

    struct Case {
        u8 side;
        u16 variantFlags;
        u32 low, high;
    };
    const Case cases[] = {
        {1, 0x22, 0x101, 0x201}, // the row is the low five bits of the flags
        {2, 0x02, 0x102, 0x202},
        {3, 0x02, 0x103, 0x203},
    };
    for (const Case& c : cases) {
        UNIT unit;
        unit.param.side = c.side;
        unit.param.variantFlags = c.variantFlags;
        const GaugeColours colours = GetGaugeColours(unit, 0);
        EXPECT_EQ(colours.low, c.low) << int(c.side);
        EXPECT_EQ(colours.high, c.high) << int(c.side);
    }
}

} // namespace

namespace curve_test {

using Kivo::Application::CurvePoint;

// The gauge's curve: 100 held to frame 30, down to 50 by frame 40, held to 70; and the easings
// of the segment's end point over a 0 -> 256 segment of 8 frames.
TEST(UnitCurve, SegmentsHoldBeforeAndAfterAndEaseByTheirEndPoint) {
    const CurvePoint gauge[4] = {{100, 0, 0, 0, 0}, {100, 0, 30, 0, 0}, {50, 0, 40, 0, 0}, {50, 0, 70, 0, 0}};
    struct Case {
        i32 frame, value;
    } gaugeCases[] = {{-5, 100}, {0, 100}, {30, 100}, {35, 75}, {40, 50}, {69, 50}, {90, 50}};
    for (const Case& c : gaugeCases) {
        i32 v = -1;
        EvaluateCurve(&v, gauge, 4, c.frame);
        EXPECT_EQ(v, c.value) << c.frame;
    }
    struct Eased {
        u8 easing;
        i32 frame, value;
    } eased[] = {{0, 4, 128}, {1, 4, 181}, {2, 4, 75}, {3, 1, 128}, {3, 3, 224}, {3, 8, 255}, {3, 0, 0}};
    for (const Eased& e : eased) {
        const CurvePoint points[2] = {{0, 0, 0, 0, 0}, {256, 0, 8, 0, e.easing}};
        i32 v = -1;
        EvaluateCurve(&v, points, 2, e.frame);
        EXPECT_EQ(v, e.value) << int(e.easing) << " at " << e.frame;
    }
    i32 untouched = 7;
    EvaluateCurve(&untouched, gauge, 1, 10);
    EXPECT_EQ(untouched, 7);
}

// Statuses blink the tint: green for 15 (or 86), then dark red for 3, by the blink counter; the
// unit's two alpha bytes give both colours' alpha.
TEST(UnitCurve, StatusesBlinkTheTintGreenThenDarkRed) {
    auto unit = std::make_unique<UNIT>();
    unit->frameCounter = 25; // the blink's peak: weight 1
    unit->alphaA = 255;
    unit->alphaB = 128;
    UpdateUnitTint(*unit);
    EXPECT_EQ(unit->display.colors[0], 0x80000000u) << "no map colour: black";
    EXPECT_EQ(unit->display.colors[1], 0x80808080u);

    auto set = [&](int s) { unit->param.status.bytes[s >> 3] |= static_cast<u8>(1u << (s & 7)); };
    set(15);
    set(3);
    unit->alphaB = 255;
    UpdateUnitTint(*unit);
    // Grey all the way to green, then all the way to dark red: the second blend wins.
    EXPECT_EQ(unit->display.colors[1], 0xFF000080u);
    u32 greenOnly[2] = {TintGrey, 0xFF000000u};
    BlendTowards(greenOnly, TintGreen, 2, 0.5f);
    EXPECT_EQ(greenOnly[0], 0xFF579044u); // halfway, rounded
    unit->frameCounter = 75;              // the blink's trough: weight 0
    UpdateUnitTint(*unit);
    EXPECT_EQ(unit->display.colors[1], TintGrey);
}

// A unit is lit by its map cell: the base colour is the cell's while the map has its cell
// colours, black (none) off the map or without them; the sprite's vertices carry the second
// colour times the base (grey neutral).
TEST(UnitCurve, AUnitTakesTheColourOfItsCell) {
    auto battle = std::make_unique<Battle>();
    battle->mapSize = 10 << 8 | 12;
    auto unit = std::make_unique<UNIT>();
    unit->battle = battle.get();
    unit->frameCounter = 75; // no blink
    const u32 saved = g_cellColourTable[6][8];
    const u8 ready = g_mapActivation.ready;
    g_cellColourTable[6][8] = 0xFF86949Cu;
    const struct {
        u8 ready;
        u16 x, y;
        u32 base;
    } cases[] = {
        {1, 8, 6, 0xFF86949Cu},  // on the cell
        {0, 8, 6, 0xFF000000u},  // the map gives no cell colours
        {1, 12, 6, 0xFF000000u}, // past the map's width
        {1, 8, 10, 0xFF000000u}, // past its depth
    };
    for (const auto& c : cases) {
        g_mapActivation.ready = c.ready;
        unit->cell = PackedCell{c.x, c.y};
        UpdateUnitTint(*unit);
        EXPECT_EQ(unit->display.colors[0], c.base) << c.x << "," << c.y << " ready " << int(c.ready);
    }
    g_cellColourTable[6][8] = saved;
    g_mapActivation.ready = ready;

    // The vertex colour: the second colour as it is without a base, else times base / 128.
    std::vector<u8> bytes;
    {
        kivo::tools::SpriteAnimWriter w;
        w.addCell(kivo::tools::SpriteAnimCell{0, {{-8, -16, 16, 16, 0, 0}}});
        kivo::tools::SpriteAnimMotion m;
        m.length = 10;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        w.setMotion(0, 0, m);
        bytes = w.build();
    }
    const struct {
        u32 base, second, drawn;
    } colours[] = {
        {0xFF000000u, 0xFF808080u, 0xFF808080u},
        {0xFF808080u, 0xFF204060u, 0xFF204060u},
        {0xFF86949Cu, 0xFF808080u, 0xFF86949Cu},
        {0xFFFFFFFFu, 0xFFC08040u, 0xFFFFFF7Fu}, // clamped at 255
    };
    for (const auto& c : colours) {
        ObjectDisplay d;
        d.SetData(bytes.data(), bytes.size());
        d.SetMotion(0, 0, true);
        d.colors[0] = c.base;
        d.colors[1] = c.second;
        MapSpriteVertex v[8];
        ASSERT_EQ(BuildSpriteQuads(d, v, 16, 16, 0, 0), 8u);
        EXPECT_EQ(v[0].colour, c.drawn) << std::hex << c.base << " " << c.second;
    }
}

} // namespace curve_test
