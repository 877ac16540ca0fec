// Slider and gauge panes: the slider's arrows, track and knob input and its degenerate ranges;
// the gauge's bar, fill scroll and stencil references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <limits>

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
namespace S = SliderRecord;

class SliderGaugePaneTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{16u << 20, "slider-gauge"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* pane = nullptr;
    ResponseManager responses;
    Factory factory;

    SliderGaugePaneTest() { factory.setPool(pool.get()); }
    ~SliderGaugePaneTest() override {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(root);
    }

    // A 300 x 40 slider at (100, 100) with a 20 x 20 knob, values 0-100, page step 10.
    SliderParam* addSlider(i32 minValue = 0, i32 maxValue = 100, i32 value = 50) {
        auto* s = static_cast<SliderParam*>(root->addChild(static_cast<u32>(PaneType::Slider)));
        s->getData().position[0] = s->getData().position[1] = 100.0f;
        s->getData().size[0] = 300.0f;
        s->getData().size[1] = 40.0f;
        s->setF32(S::KnobSize, 20.0f);
        s->setF32(S::KnobSize + 4, 20.0f);
        s->setInt(S::MinValue, minValue);
        s->setInt(S::MaxValue, maxValue);
        s->setInt(S::Value, value);
        return s;
    }
    PaneParamBase* addButton(PaneParamBase* parent, const char* name) {
        PaneParamBase* b = parent->addChild(static_cast<u32>(PaneType::Button));
        std::snprintf(b->getData().name, sizeof b->getData().name, "%s", name);
        return b;
    }
    template <class T> T* build() {
        pane = RootPane::create({root, pool.get(), 0});
        pane->initializePostConstruction();
        return dynamic_cast<T*>(pane->getFirstChild());
    }
    void frame(PointerInput in = {}) {
        pane->input = in;
        UpdateContext c;
        pane->update(c);
    }
    // The slider's own step with a pointer at (x, y), as its update gives it.
    static void step(SliderPane& s, f32 x, f32 y, bool pressed, bool held, f32 seconds = 1.0f / 60.0f) {
        PointerInput in;
        in.x = x;
        in.y = y;
        in.pressedNow = pressed ? 1 : 0;
        in.held = held ? 1 : 0;
        UpdateContext c;
        c.seconds = seconds;
        c.input = &in;
        s.calcSelf(c);
    }
};

TEST_F(SliderGaugePaneTest, ArrowButtonsStepWithRepeatAndOnlyInChildOrderRegister) {
    SliderParam* block = addSlider(0, 100, 100);
    PaneParamBase* dec = addButton(block, "dec");
    PaneParamBase* inc = addButton(block, "inc");
    block->setInt(S::DecrementButtonSerial, static_cast<i32>(dec->getData().serial));
    block->setInt(S::IncrementButtonSerial, static_cast<i32>(inc->getData().serial));
    block->reregistButtonChild();
    EXPECT_EQ(block->decrementButton, dec);
    EXPECT_EQ(block->incrementButton, inc);
    auto* slider = build<SliderPane>();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->getArrowButton(1), nullptr);
    frame();

    // At the maximum the increment arrow leaves the value there while its repeat runs.
    slider->onArrowPush(1);
    EXPECT_EQ(block->getValue(), 100);
    EXPECT_EQ(slider->dragMode, SliderPane::RepeatingArrow);
    EXPECT_FLOAT_EQ(slider->repeatTimer, 0.3f);
    slider->getArrowButton(1)->getButtonParam()->setState(ButtonPressed);
    for (int i = 0; i < 30; ++i)
        step(*slider, 0.0f, 0.0f, false, true);
    EXPECT_EQ(block->getValue(), 100);
    EXPECT_EQ(slider->repeatActive, 1);
    EXPECT_GT(slider->repeatTimer, 0.0f);
    EXPECT_LE(slider->repeatTimer, 0.06f);
    // The decrement arrow steps down once a press, then every 0.06 s after the first 0.3 s.
    slider->getArrowButton(1)->getButtonParam()->setState(0);
    step(*slider, 0.0f, 0.0f, false, true);
    EXPECT_EQ(slider->dragMode, SliderPane::Idle);
    slider->onArrowPush(0);
    EXPECT_EQ(block->getValue(), 99);
    slider->getArrowButton(0)->getButtonParam()->setState(ButtonPressed);
    for (int i = 0; i < 19; ++i) // just over 0.3 s
        step(*slider, 0.0f, 0.0f, false, true);
    EXPECT_EQ(block->getValue(), 98);
    for (int i = 0; i < 4; ++i) // 0.066 s
        step(*slider, 0.0f, 0.0f, false, true);
    EXPECT_EQ(block->getValue(), 97);
    pane->finalize();
    RootPane::destroy(pane);
    pane = nullptr;

    // With the increment button first in the child list only the decrement button is met.
    RootParam::destroy(root);
    root = RootParam::create(pool.get());
    SliderParam* swapped = addSlider();
    PaneParamBase* up = addButton(swapped, "inc");
    PaneParamBase* down = addButton(swapped, "dec");
    swapped->setInt(S::DecrementButtonSerial, static_cast<i32>(down->getData().serial));
    swapped->setInt(S::IncrementButtonSerial, static_cast<i32>(up->getData().serial));
    auto* other = build<SliderPane>();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->getArrowButton(0), nullptr);
    EXPECT_EQ(other->getArrowButton(0)->getParam(), down);
    EXPECT_EQ(other->getArrowButton(1), nullptr);
}

TEST_F(SliderGaugePaneTest, TrackClicksPageTowardsThePointerAndTheMiddleStops) {
    SliderParam* block = addSlider(0, 100, 50);
    block->setInt(S::PageStep, 10);
    auto* slider = build<SliderPane>();
    ASSERT_NE(slider, nullptr);
    frame();
    // The track spans x 100-400, y 100-140; its middle is at 250, the knob at 240-260.
    const struct {
        const char* what;
        i32 start;
        f32 x;
        i32 expected;
    } cases[] = {
        {"left of the middle, knob right of the pointer: down by a page", 90, 120.0f, 80},
        {"left of the middle, knob left of the pointer: up to the target", 0, 220.0f, 39},
        {"right of the middle: up by a page", 10, 390.0f, 20},
        {"exactly on the middle: nothing", 30, 250.0f, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block->setInt(S::Value, c.start);
        slider->dragMode = SliderPane::Idle;
        slider->repeatActive = 0;
        step(*slider, c.x, 120.0f, true, true);
        EXPECT_EQ(block->getValue(), c.expected);
    }
    // The middle also stops a repeat under way.
    block->setInt(S::Value, 10);
    step(*slider, 390.0f, 120.0f, true, true);
    EXPECT_EQ(slider->repeatActive, 1);
    step(*slider, 250.0f, 120.0f, false, true);
    EXPECT_EQ(slider->repeatActive, 0);
    EXPECT_FLOAT_EQ(slider->repeatTimer, 0.0f);
    EXPECT_EQ(block->getValue(), 20);
}

TEST_F(SliderGaugePaneTest, AKnobDragStaysOnTheTrackAndTheReleasePlacesItFromTheValue) {
    SliderParam* block = addSlider(0, 100, 50);
    auto* slider = build<SliderPane>();
    ASSERT_NE(slider, nullptr);
    frame();
    ASSERT_NE(slider->getKnobUnit(), nullptr);
    const f32 travel = 280.0f;
    EXPECT_FLOAT_EQ(slider->knobPosition(), travel * 0.5f);
    // A press on the knob (240-260) starts the drag; the knob follows and stops at the ends.
    step(*slider, 250.0f, 120.0f, true, true);
    EXPECT_TRUE(slider->isDragging());
    step(*slider, 250.0f + 70.0f, 120.0f, false, true);
    EXPECT_FLOAT_EQ(slider->knobPosition(), 140.0f + 70.0f);
    step(*slider, 250.0f + 1000.0f, 120.0f, false, true);
    EXPECT_FLOAT_EQ(slider->knobPosition(), travel);
    step(*slider, 250.0f + 1000.0f, 120.0f, false, true);
    EXPECT_EQ(block->getValue(), 100);
    step(*slider, -5000.0f, 120.0f, false, true);
    EXPECT_FLOAT_EQ(slider->knobPosition(), 0.0f);
    step(*slider, 250.0f - 70.0f, 120.0f, false, true);
    // Released: the value stands where the knob was and the knob is placed from it.
    step(*slider, 250.0f - 70.0f, 120.0f, false, false);
    EXPECT_FALSE(slider->isDragging());
    const i32 v = block->getValue();
    EXPECT_EQ(v, 25);
    EXPECT_FLOAT_EQ(slider->knobPosition(), travel * static_cast<f32>(v) / 100.0f);
    EXPECT_FLOAT_EQ(slider->getKnobUnit()->getSprite()->offset[0], travel * static_cast<f32>(v) / 100.0f);
}

TEST_F(SliderGaugePaneTest, ASliderWithoutRangeOrTravelTakesNoInputAndKeepsTheKnobAtZero) {
    const struct {
        const char* what;
        i32 minValue, maxValue;
        f32 knobWidth;
    } cases[] = {
        {"maximum equal to the minimum", 5, 5, 20.0f},
        {"maximum below the minimum", 10, 0, 20.0f},
        {"a knob as wide as the track", 0, 100, 300.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(root);
        root = RootParam::create(pool.get());
        SliderParam* block = addSlider(c.minValue, c.maxValue, c.minValue);
        block->setF32(S::KnobSize, c.knobWidth);
        auto* slider = build<SliderPane>();
        ASSERT_NE(slider, nullptr);
        frame();
        EXPECT_FALSE(slider->hasTravel());
        for (f32 x : {100.0f, 250.0f, 399.0f}) {
            step(*slider, x, 120.0f, true, true);
            step(*slider, x + 50.0f, 120.0f, false, true);
            EXPECT_FALSE(slider->isDragging());
            EXPECT_EQ(block->getValue(), c.minValue);
            EXPECT_EQ(slider->getKnobUnit()->getSprite()->offset[0], 0.0f);
        }
    }
}

TEST_F(SliderGaugePaneTest, TheSliderRecordCopiesAndComparesFieldByField) {
    SliderParam* a = addSlider(0, 100, 40);
    SliderParam* b = addSlider(0, 10, 0);
    EXPECT_TRUE(a->differs(*b));
    b->copyFrom(*a, 0xFFFFFFFFu, ~0ull);
    EXPECT_FALSE(a->differs(*b));
    b->setInt(S::PageStep, 3);
    EXPECT_TRUE(a->differs(*b));
    // A block made at run time is the default record.
    auto* fresh = static_cast<SliderParam*>(root->addChild(static_cast<u32>(PaneType::Slider)));
    EXPECT_FALSE(fresh->differsFromDefault());
    EXPECT_EQ(fresh->getMaxValue(), 100);
    EXPECT_EQ(fresh->getInt(S::PageStep), 10);
    fresh->setValue(1000);
    EXPECT_EQ(fresh->getValue(), 100);
    EXPECT_TRUE(fresh->differsFromDefault());
}

TEST_F(SliderGaugePaneTest, TheBarFollowsThePercentFromItsOrigin) {
    auto* g = static_cast<GaugeParam*>(root->addChild(static_cast<u32>(PaneType::Gauge)));
    g->getData().size[0] = 200.0f;
    g->getData().size[1] = 20.0f;
    auto* gauge = build<GaugePane>();
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(gauge->getBarUnit(), nullptr);
    gauge->percent = 50.0f;
    for (u32 origin : {0u, 2u}) {
        g->getData().originX = origin;
        frame();
        const LytSprite& bar = *gauge->getBarUnit()->getSprite();
        EXPECT_FLOAT_EQ(bar.size[0], 100.0f);
        EXPECT_FLOAT_EQ(bar.size[1], 20.0f);
        // The pane spans -origin share .. the rest; the bar starts at -pivot.
        const f32 paneLeft = origin == 2 ? -200.0f : 0.0f;
        EXPECT_FLOAT_EQ(-bar.pivot[0] - paneLeft, origin == 2 ? 100.0f : 0.0f) << "origin " << origin;
    }
}

TEST_F(SliderGaugePaneTest, TheFillScrollWrapsAndSlowSpeedsResetIt) {
    auto* g = static_cast<GaugeParam*>(root->addChild(static_cast<u32>(PaneType::Gauge)));
    g->setScrollSpeed(0, 0.25f);
    auto* gauge = build<GaugePane>();
    ASSERT_NE(gauge, nullptr);
    std::vector<f32> seen;
    for (int i = 0; i < 5; ++i) {
        frame();
        seen.push_back(gauge->scrollOffset[0]);
    }
    EXPECT_EQ(seen, (std::vector<f32>{0.25f, 0.5f, 0.75f, 1.0f, 0.25f}));
    EXPECT_FLOAT_EQ(gauge->getFillUnit()->getSprite()->uvOffset[0], 0.25f);
    gauge->scrollSpeed[0] = 0.000001f;
    frame();
    EXPECT_EQ(gauge->scrollOffset[0], 0.0f);
    EXPECT_EQ(gauge->getFillUnit()->getSprite()->uvOffset[0], 0.0f);

    const f32 inf = std::numeric_limits<f32>::infinity();
    const struct {
        f32 in, out;
    } wraps[] = {{1.0f, 1.0f},  {1.25f, 0.25f}, {2.0f, 1.0f}, {-0.25f, 0.75f}, {-1.0f, 0.0f},
                 {1e30f, 1.0f}, {-1e30f, 0.0f}, {inf, 0.0f},  {-inf, 0.0f},    {std::nanf(""), 0.0f}};
    for (const auto& w : wraps)
        EXPECT_EQ(GaugePane::wrapOffset(w.in), w.out) << w.in;
}

TEST_F(SliderGaugePaneTest, GaugesTakeConsecutiveStencilReferencesAndNeverTheClearValue) {
    GaugePane a;
    NumericPane n;
    GaugePane b;
    EXPECT_EQ(b.getStencilRef(), a.getStencilRef() % 254 + 1);
    u8 last = b.getStencilRef();
    for (int i = 0; i < 600; ++i) {
        const u8 r = nextGaugeStencilRef();
        ASSERT_NE(r, 0);
        ASSERT_NE(r, 255);
        ASSERT_EQ(r, last % 254 + 1);
        last = r;
    }
    EXPECT_NE(n.getTag(), 0);
}

TEST_F(SliderGaugePaneTest, ABarThatNeedsATextureIsNotDrawnWithoutOne) {
    auto* g = static_cast<GaugeParam*>(root->addChild(static_cast<u32>(PaneType::Gauge)));
    auto* gauge = build<GaugePane>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_TRUE(gauge->drawsBar());
    g->setBarNeedsTexture(true);
    EXPECT_FALSE(gauge->drawsBar());
}

TEST_F(SliderGaugePaneTest, SliderAndGaugeRecordsAndRandomTrackStartsRoundTripThroughTheWriter) {
    kivo::tools::LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText(
        "root 1 r\n"
        "  slider 2 s size 300 40 texture 0 1 knob 24 30 trackimage 2 range -5 15 3 page 4 arrows 3 4 "
        "anim wobble 30 5 1 track 7 0,0 1,10 trackstart 4 2 1 9\n"
        "    button 3 dec size 30 30\n"
        "    button 4 inc size 30 30\n"
        "  gauge 5 g size 300 20 texture 0 1 frame 0 overlay 2 fill 3 fillspeed 0.25 -0.5 barneedstexture\n",
        desc, error))
        << error;
    const kivo::tools::Bytes entry = kivo::tools::buildLayoutEntry(desc);
    ParamStreamContext c;
    c.base = entry.data() + kLayoutEntryHeaderSize;
    c.cursor = c.base;
    c.end = entry.data() + entry.size();
    c.root = root;
    root->load(c);
    ASSERT_EQ(c.failed, 0);
    auto* slider = static_cast<SliderParam*>(root->getFirstChild());
    ASSERT_EQ(slider->getType(), PaneType::Slider);
    EXPECT_EQ(slider->getMinValue(), -5);
    EXPECT_EQ(slider->getMaxValue(), 15);
    EXPECT_EQ(slider->getValue(), 3);
    EXPECT_EQ(slider->getInt(S::PageStep), 4);
    EXPECT_FLOAT_EQ(slider->getF32(S::KnobSize), 24.0f);
    EXPECT_FLOAT_EQ(slider->getF32(S::KnobSize + 4), 30.0f);
    EXPECT_TRUE(slider->usesTexture({0, 1}));
    EXPECT_TRUE(slider->usesTexture({0, 2}));
    EXPECT_FALSE(slider->usesTexture({0, 3}));
    slider->reregistButtonChild();
    ASSERT_NE(slider->incrementButton, nullptr);
    EXPECT_STREQ(slider->incrementButton->getData().name, "inc");
    const AnimationTrack* track = slider->getFirstAnimation()->firstTrack;
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(track->header + 0x28), 4.0f);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(track->header + 0x2C), 2.0f);
    EXPECT_EQ(ks::util::loadLE32(track->header + 0x30), 9u);
    EXPECT_EQ(ks::util::loadLE32(track->header + 0x34), 1u);
    auto* gauge = static_cast<GaugeParam*>(slider->getNext());
    ASSERT_EQ(gauge->getType(), PaneType::Gauge);
    EXPECT_FLOAT_EQ(gauge->getScrollSpeed(0), 0.25f);
    EXPECT_FLOAT_EQ(gauge->getScrollSpeed(1), -0.5f);
    EXPECT_TRUE(gauge->barNeedsTexture());
    for (i32 index : {0, 1, 2, 3})
        EXPECT_TRUE(gauge->usesTexture({0, index})) << index;

    // What the blocks save reads back equal.
    ParamStreamContext size;
    size.root = root;
    root->prepareSave(size);
    kivo::tools::Bytes out(root->calcSaveSize(size), 0);
    ParamStreamContext w;
    w.base = w.cursor = out.data();
    w.end = out.data() + out.size();
    w.output = out.data();
    w.root = root;
    root->save(w);
    ASSERT_EQ(w.failed, 0);
    RootParam* again = RootParam::create(pool.get());
    ParamStreamContext r;
    r.base = r.cursor = out.data();
    r.end = out.data() + out.size();
    r.root = again;
    again->load(r);
    ASSERT_EQ(r.failed, 0);
    EXPECT_FALSE(root->getFirstChild()->differs(*again->getFirstChild()));
    EXPECT_FALSE(gauge->differs(*again->getFirstChild()->getNext()));
    RootParam::destroy(again);
}

} // namespace
