// List panes and scroll panes: the scroll axis's stepping, snapping and animation, the drag,
// wheel, page and arrow paths of a scroll bar, the grid of items a list builds from its
// template, and items that move as the list's scroll group scrolls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/util/LittleEndian.h"
#include "support/LayoutTextTree.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;

ScrollAxis axisOf(f32 step, f32 view, f32 content, f32 margin = 0.0f, f32 origin = 0.0f) {
    ScrollAxis a;
    a.step = step;
    a.viewExtent = view;
    a.contentExtent = content;
    a.endMargin = margin;
    a.origin = origin;
    a.scrollDuration = 4.0f;
    a.windowEnd = view - step;
    a.jumpTo(-origin);
    a.animState = 0;
    return a;
}

TEST(ScrollAxisTest, StepsEndAtTheLastIndexOrTheExactEnd) {
    ScrollAxis a = axisOf(40.0f, 120.0f, 400.0f, 10.0f);
    EXPECT_EQ(a.lastIndex(), 7u);
    a.jumpTo(-280.0f);
    EXPECT_EQ(a.indexOf(280.0f), 7u);
    ScrollAxis listBound = a;
    // A free bar runs on to the very end; a list's bar stays on whole rows.
    EXPECT_TRUE(a.stepBy(false, true, true));
    EXPECT_FLOAT_EQ(a.currentPosition, -290.0f);
    EXPECT_FALSE(listBound.stepBy(false, true, false));
    EXPECT_FLOAT_EQ(listBound.currentPosition, -280.0f);
    // Back from the end, then from the start nothing more.
    EXPECT_TRUE(listBound.stepBy(true, true, false));
    EXPECT_FLOAT_EQ(listBound.currentPosition, -240.0f);
    ScrollAxis start = axisOf(40.0f, 120.0f, 400.0f);
    EXPECT_FALSE(start.stepBy(true, true, false));
    EXPECT_FALSE(start.canStep(true));
    EXPECT_TRUE(start.canStep(false));
    // Content that fits never steps.
    ScrollAxis fits = axisOf(40.0f, 400.0f, 400.0f);
    EXPECT_FALSE(fits.stepBy(false, true, true));
}

TEST(ScrollAxisTest, IndexRoundsHalfUpAndSnapsToSteps) {
    const ScrollAxis a = axisOf(40.0f, 120.0f, 4000.0f);
    const struct {
        f32 distance;
        u32 index;
    } cases[] = {{19.9f, 0}, {20.0f, 1}, {59.9f, 1}, {60.0f, 2}, {-5.0f, 0}, {3990.0f, 97}};
    for (const auto& c : cases)
        EXPECT_EQ(a.indexOf(c.distance), c.index) << c.distance;
    EXPECT_FLOAT_EQ(a.snapDistance(95.0f), 80.0f);
    EXPECT_FLOAT_EQ(a.snapDistance(-30.0f), 0.0f);
    EXPECT_FLOAT_EQ(a.snapDistance(9000.0f), 3880.0f);
}

TEST(ScrollAxisTest, AnimatedMovesEaseToTheTargetAndJumpsDoNot) {
    ScrollAxis a = axisOf(40.0f, 120.0f, 400.0f);
    EXPECT_TRUE(a.startTo(-80.0f, 4.0f, 0));
    EXPECT_EQ(a.animState, 1);
    for (int i = 0; i < 3; ++i)
        a.update(1.0f);
    EXPECT_LT(a.currentPosition, 0.0f);
    EXPECT_GT(a.currentPosition, -80.0f);
    a.update(1.0f);
    EXPECT_FLOAT_EQ(a.currentPosition, -80.0f);
    EXPECT_EQ(a.animState, 2); // finished for one frame
    a.update(1.0f);
    EXPECT_EQ(a.animState, 0);
    EXPECT_FALSE(a.startTo(-80.0f, 4.0f, 0)); // already there
    EXPECT_TRUE(a.startTo(-40.0f, 0.0f, 0));
    EXPECT_FLOAT_EQ(a.currentPosition, -40.0f);
    EXPECT_EQ(a.animState, 0);
}

class ListScrollPaneTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{16u << 20, "list-scroll"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* pane = nullptr;
    ResponseManager responses;
    Factory factory;

    ListScrollPaneTest() { factory.setPool(pool.get()); }
    ~ListScrollPaneTest() override {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(root);
    }

    static void setF32(u8* body, u32 at, f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        ks::util::storeLE32(body + at, bits);
    }
    // A list with a two-child template; its embedded row group holds a vertical scroll pane.
    ListParam* addList(PaneParamBase* parent, u16 rows, u16 cols, f32 cw, f32 ch, f32 w, f32 h) {
        auto* list = static_cast<ListParam*>(parent->addChild(static_cast<u32>(PaneType::List)));
        u8* b = list->getBody();
        setF32(b, ListRecord::CellWidth, cw);
        setF32(b, ListRecord::CellHeight, ch);
        ks::util::storeLE16(b + ListRecord::Rows, rows);
        ks::util::storeLE16(b + ListRecord::Columns, cols);
        list->getData().size[0] = w;
        list->getData().size[1] = h;
        list->getData().position[0] = 100.0f;
        list->getData().position[1] = 50.0f;
        return list;
    }
    void addTemplate(ListParam* list) {
        PaneParamBase* image = list->addChild(static_cast<u32>(PaneType::Image));
        image->getData().size[0] = 10.0f;
        PaneParamBase* text = list->addChild(static_cast<u32>(PaneType::Group));
        text->addChild(static_cast<u32>(PaneType::Group));
    }
    ScrollParam* addScrollGroup(ListParam* list) {
        return static_cast<ScrollParam*>(list->getItemRoot(0)->addChild(static_cast<u32>(PaneType::Scroll)));
    }
    ListPane* build() {
        pane = RootPane::create({root, pool.get(), 0});
        pane->initializePostConstruction();
        return dynamic_cast<ListPane*>(pane->getFirstChild());
    }
    void frame(PointerInput in = {}) {
        pane->input = in;
        UpdateContext c;
        pane->update(c);
    }
};

TEST_F(ListScrollPaneTest, GridItemsAreNamedPlacedAndKeptWhenTheGridShrinks) {
    ListParam* block = addList(root, 3, 2, 50.0f, 30.0f, 100.0f, 90.0f);
    addTemplate(block);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 6u);
    EXPECT_EQ(list->getDrawListCount(), 6u);
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(std::string(list->getItem(k)->getParam()->getData().name), "dummy_group_" + std::to_string(k));
    const PaneParamData& third = list->getItem(3)->getParam()->getData();
    EXPECT_FLOAT_EQ(third.position[0], 50.0f);
    EXPECT_FLOAT_EQ(third.position[1], 30.0f);
    // Each item holds a copy of the whole template.
    EXPECT_EQ(list->getItem(0)->getChildCount(), 2u);
    // The templates stay children, without input.
    EXPECT_EQ(list->getChildCount(), 2u);
    EXPECT_EQ(list->getFirstChild()->getFlags() & PaneBase::FlagButtonEnabled, 0u);

    list->setColRow(2, 2);
    EXPECT_EQ(list->getItemCount(), 6u);
    EXPECT_EQ(list->getDrawListCount(), 4u);
    for (u32 k : {4u, 5u}) {
        EXPECT_EQ(list->getItem(k)->getParam()->getData().hidden, 1);
        EXPECT_EQ(list->getItem(k)->needsCalc, 0);
    }
    PaneBase* kept = list->getItem(5);
    list->setColRow(2, 3);
    EXPECT_EQ(list->getItemCount(), 6u);
    EXPECT_EQ(list->getItem(5), kept);
    EXPECT_EQ(kept->getParam()->getData().hidden, 0);
    list->setColRow(2, 4);
    EXPECT_EQ(list->getItemCount(), 8u);
    EXPECT_FLOAT_EQ(list->getItem(7)->getParam()->getData().position[1], 90.0f);
}

// An animation started by name reaches every item, also those the grid keeps past its end; those
// are never updated, so only the grid's items decide whether it still plays.
TEST_F(ListScrollPaneTest, AnAnimationOnAShrunkGridEndsWithTheGridsItems) {
    ListParam* block = addList(root, 3, 1, 50.0f, 30.0f, 100.0f, 90.0f);
    addTemplate(block);
    ASSERT_NE(block->getFirstChild()->addAnimation("Open", 7, 4.0f, 0), nullptr);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    list->setColRow(1, 2);
    ASSERT_EQ(list->getDrawListCount(), 2u);
    const auto started = [&](u32 k) { return list->getItem(k)->getFirstChild()->animState.findByKey(7) != nullptr; };
    startPaneAnim(list->animState, "Open", -1, 2, 0.0f, 1.0f);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_TRUE(started(k)) << k;
    EXPECT_TRUE(isPaneAnimPlaying(list->animState, "Open"));
    for (int f = 0; f < 4; ++f)
        frame();
    EXPECT_EQ(list->getItem(2)->getFirstChild()->animState.findByKey(7)->playState, AnimPlaying);
    EXPECT_FALSE(isPaneAnimPlaying(list->animState, "Open"));
    // Grown back, the kept item plays on from where it stood.
    list->setColRow(1, 3);
    EXPECT_TRUE(isPaneAnimPlaying(list->animState, "Open"));
    for (int f = 0; f < 4; ++f)
        frame();
    EXPECT_FALSE(isPaneAnimPlaying(list->animState, "Open"));
    stopPaneAnim(list->animState, "Open");
    for (u32 k = 0; k < 3; ++k)
        EXPECT_FALSE(started(k)) << k;
}

TEST_F(ListScrollPaneTest, ItemCopiesAnswerToTheTemplateIds) {
    ListParam* block = addList(root, 3, 1, 50.0f, 30.0f, 100.0f, 90.0f);
    addTemplate(block);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    PaneBase* nested = list->getFirstChild()->getNext()->getFirstChild();
    const u32 id = nested->getParam()->hashId;
    ASSERT_NE(id, 0u);
    PaneBase* copy = list->getItem(2)->getChildPaneAllByHashId(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, nested);
    EXPECT_EQ(copy->getParam()->hashId, id);
    // The ids of the list and its templates stay out of the root's list.
    EXPECT_EQ(list->getHashes().getCount(), 4u);
    EXPECT_EQ(pane->getHashes().getCount(), 0u);
}

// A grid the pool cannot hold (a damaged record's 60000 x 60000 cells) builds no items and says
// so at once, also when the game grows a list to it.
TEST_F(ListScrollPaneTest, AGridThatDoesNotFitThePoolBuildsNoItems) {
    ListParam* block = addList(root, 60000, 60000, 50.0f, 30.0f, 100.0f, 90.0f);
    std::strcpy(block->getData().name, "huge");
    addTemplate(block);
    testing::internal::CaptureStderr();
    ListPane* list = build();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kivo: lyt: list \"huge\" of 60000 x 60000 cells has no room; its items are not built\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemCount(), 0u);
    list->setColRow(2, 3);
    EXPECT_EQ(list->getItemCount(), 6u);
    testing::internal::CaptureStderr();
    list->setColRow(60000, 60000);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has no room"), std::string::npos);
    EXPECT_EQ(list->getItemCount(), 6u) << "the items built stay, no more are made";
}

TEST_F(ListScrollPaneTest, AListWithoutTemplateBuildsNoItems) {
    addList(root, 3, 2, 50.0f, 30.0f, 100.0f, 90.0f);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    list->setColRow(4, 4);
    EXPECT_EQ(list->getItemCount(), 0u);
}

TEST_F(ListScrollPaneTest, TheRowScrollPaneFollowsTheGrid) {
    ListParam* block = addList(root, 10, 1, 100.0f, 40.0f, 100.0f, 100.0f);
    addTemplate(block);
    addScrollGroup(block);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    ScrollPane* bar = list->getScrollPane(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->getScrollPane(1), nullptr);
    EXPECT_EQ(bar->boundToList, 1);
    EXPECT_FLOAT_EQ(bar->axis.step, 40.0f);
    EXPECT_FLOAT_EQ(bar->axis.viewExtent, 80.0f); // two whole cells
    EXPECT_FLOAT_EQ(bar->axis.contentExtent, 400.0f);
    list->setColRow(1, 12);
    EXPECT_FLOAT_EQ(bar->axis.contentExtent, 480.0f);
    list->setDispRow(1);
    EXPECT_FLOAT_EQ(bar->axis.viewExtent, 40.0f);
    const f32 flat[2] = {0.0f, 0.0f};
    list->setItemSize(flat);
    EXPECT_FLOAT_EQ(bar->axis.viewExtent, 100.0f); // no cell height: the list's height
}

TEST_F(ListScrollPaneTest, ItemsMoveWithTheScrollAndOnlyThoseInViewAreMarked) {
    ListParam* block = addList(root, 13, 1, 100.0f, 64.0f, 100.0f, 320.0f);
    addTemplate(block);
    addScrollGroup(block);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    ScrollPane* bar = list->getScrollPane(0);
    ASSERT_NE(bar, nullptr);
    frame();
    EXPECT_FLOAT_EQ(list->getItem(0)->getParam()->globalPosition[1], 50.0f);
    EXPECT_EQ(list->getItem(4)->needsCalc, 1);
    EXPECT_EQ(list->getItem(6)->needsCalc, 0);
    // Three rows down: every item moves up by three cells; the ones now in view are marked.
    EXPECT_TRUE(bar->setScrollValue(192.0f, false, true));
    frame();
    EXPECT_FLOAT_EQ(list->getScrollOffset()[1], -192.0f);
    EXPECT_FLOAT_EQ(list->getItem(0)->getParam()->globalPosition[1], 50.0f - 192.0f);
    EXPECT_FLOAT_EQ(list->getItem(5)->getParam()->globalPosition[1], 50.0f + 5 * 64.0f - 192.0f);
    EXPECT_EQ(list->getItem(0)->needsCalc, 0);
    EXPECT_EQ(list->getItem(8)->needsCalc, 1);
    list->clearScroll();
    frame();
    EXPECT_FLOAT_EQ(list->getItem(0)->getParam()->globalPosition[1], 50.0f);
}

TEST_F(ListScrollPaneTest, ThumbDragOfAListBarSnapsOnRelease) {
    ListParam* block = addList(root, 10, 1, 100.0f, 40.0f, 100.0f, 120.0f);
    addTemplate(block);
    addScrollGroup(block);
    ListPane* list = build();
    ScrollPane* bar = list->getScrollPane(0);
    ASSERT_NE(bar, nullptr);
    const struct {
        f32 start;   // distance the drag began at
        f32 reached; // distance the content was dragged to
        f32 settled;
    } cases[] = {
        {0.0f, 9.0f, 0.0f},      // towards the end, under three quarters of a step
        {0.0f, 31.0f, 40.0f},    // past three quarters
        {80.0f, 71.0f, 80.0f},   // towards the start, under a quarter
        {80.0f, 69.0f, 40.0f},   // past a quarter
        {80.0f, 111.0f, 120.0f}, // towards the end again
        {0.0f, 900.0f, 280.0f},  // never past the last index (7)
    };
    for (const auto& c : cases) {
        bar->axis.jumpTo(-c.start);
        bar->lastTarget = -1.0f;
        bar->contentDrag = 1;
        bar->dragStartOffset = c.start;
        const f32 at[2] = {0.0f, c.start - c.reached};
        bar->dragTo(at, true);
        EXPECT_FLOAT_EQ(-bar->axis.targetPosition, c.settled) << c.start << " " << c.reached;
    }
}

TEST_F(ListScrollPaneTest, WheelPagesAndArrowsScrollAFreeBar) {
    ScrollParam* block = static_cast<ScrollParam*>(root->addChild(static_cast<u32>(PaneType::Scroll)));
    block->setF32(ScrollRecord::Step, 40.0f);
    block->setF32(ScrollRecord::ViewExtent, 120.0f);
    block->setF32(ScrollRecord::ContentExtent, 400.0f);
    block->setF32(ScrollRecord::ScrollDuration, 4.0f);
    block->getData().size[0] = 200.0f;
    block->getData().size[1] = 120.0f;
    PaneParamBase* back = block->addChild(static_cast<u32>(PaneType::Button));
    back->getData().flags |= 0x100;
    PaneParamBase* forward = block->addChild(static_cast<u32>(PaneType::Button));
    forward->getData().flags |= 0x100;
    block->reregistScrollChild();
    EXPECT_EQ(block->getU32(ScrollRecord::DecrementButtonSerial), back->getData().serial);
    EXPECT_EQ(block->getU32(ScrollRecord::IncrementButtonSerial), forward->getData().serial);
    pane = RootPane::create({root, pool.get(), 0});
    pane->initializePostConstruction();
    auto* bar = dynamic_cast<ScrollPane*>(pane->getFirstChild());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->getButton(0), nullptr);
    ASSERT_NE(bar->getButton(1), nullptr);

    // A negative wheel value scrolls forward, a positive one back.
    PointerInput wheel;
    wheel.scroll = -1;
    bar->wheelFocus = nullptr;
    frame(wheel);
    EXPECT_FLOAT_EQ(bar->axis.targetPosition, -40.0f);
    wheel.scroll = 1;
    frame(wheel);
    EXPECT_FLOAT_EQ(bar->axis.targetPosition, 0.0f);

    // Pages, the pointer held: the first repeat waits longer than the ones after it.
    PointerInput held;
    held.held = 1;
    bar->dragState = ScrollPane::PageForward;
    frame(held);
    EXPECT_TRUE(bar->repeating);
    EXPECT_NEAR(bar->repeatTimer, 4.0f / 60.0f + 0.3f, 1e-4f);
    bar->dragState = ScrollPane::PageForward;
    frame(held);
    EXPECT_NEAR(bar->repeatTimer, 4.0f / 60.0f + 0.06f, 1e-4f);

    // At the end a held arrow does not wrap; its release wraps to the start in 12 frames.
    bar->axis.jumpTo(-280.0f);
    ButtonPane* inc = bar->getButton(1);
    inc->pressed = 1;
    bar->onArrowPush(1, 0);
    EXPECT_FLOAT_EQ(bar->axis.targetPosition, -280.0f);
    EXPECT_EQ(bar->wrapped, 0);
    inc->pressed = 0;
    bar->onArrowPush(1, 0);
    EXPECT_FLOAT_EQ(bar->axis.targetPosition, 0.0f);
    EXPECT_FLOAT_EQ(bar->axis.animDuration, 12.0f);
    EXPECT_EQ(bar->wrapped, 1);
    // The decrement arrow steps back one cell.
    bar->axis.jumpTo(-120.0f);
    bar->wrapped = 0;
    bar->onArrowPush(0, 0);
    EXPECT_FLOAT_EQ(bar->axis.targetPosition, -80.0f);
}

// The press goes to a scroll bar only while it scrolls or an arrow of it is hovered, and tells
// that it is a scroll press; a pane on such a bar is a scroll press too; a dragged bar keeps
// the press against every pane, and clearing still clears.
TEST_F(ListScrollPaneTest, ThePressedTargetRuleKnowsScrollPresses) {
    ScrollParam* block = static_cast<ScrollParam*>(root->addChild(static_cast<u32>(PaneType::Scroll)));
    block->getData().size[0] = 200.0f;
    block->getData().size[1] = 120.0f;
    PaneParamBase* back = block->addChild(static_cast<u32>(PaneType::Button));
    back->getData().flags |= 0x100;
    back->getData().size[0] = back->getData().size[1] = 20.0f;
    PaneParamBase* forward = block->addChild(static_cast<u32>(PaneType::Button));
    forward->getData().flags |= 0x100;
    block->reregistScrollChild();
    PaneParamBase* other = root->addChild(static_cast<u32>(PaneType::Image));
    other->getData().size[0] = other->getData().size[1] = 20.0f;
    pane = RootPane::create({root, pool.get(), 0});
    pane->initializePostConstruction();
    auto* bar = dynamic_cast<ScrollPane*>(pane->getFirstChild());
    ASSERT_NE(bar, nullptr);
    PaneBase* image = bar->getNext();
    ASSERT_NE(bar->getButton(0), nullptr);

    EXPECT_FALSE(responses.requestPressedTarget(bar)) << "idle, no arrow hovered";
    EXPECT_EQ(responses.pressedTarget, nullptr);
    // A pane on the bar takes the press, its flag following the bar.
    ASSERT_TRUE(responses.requestPressedTarget(bar->getButton(0)));
    EXPECT_EQ(responses.pressScroll, 0u);
    bar->getButton(0)->buttonHovered = 1;
    ASSERT_TRUE(responses.requestPressedTarget(bar->getButton(1)));
    EXPECT_EQ(responses.pressScroll, 1u);
    ASSERT_TRUE(responses.requestPressedTarget(nullptr));
    ASSERT_TRUE(responses.requestPressedTarget(bar));
    EXPECT_EQ(responses.pressScroll, 1u);
    bar->getButton(0)->buttonHovered = 0;
    bar->dragState = ScrollPane::Dragging;
    EXPECT_TRUE(responses.requestPressedTarget(image));
    EXPECT_EQ(responses.pressedTarget, bar) << "a dragged bar keeps the press";
    EXPECT_TRUE(responses.requestPressedTarget(nullptr));
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_EQ(responses.pressScroll, 0u);
    bar->dragState = ScrollPane::Idle;
    ASSERT_TRUE(responses.requestPressedTarget(image));
    EXPECT_EQ(responses.pressScroll, 0u);
}

// A reserve animation's first key takes the bar's current value: within the track's own range,
// or its channel's when the track has none (the writer's tracks carry 0 to 0).
TEST(ScrollReserveKeyTest, AFirstKeyTakesTheCurrentValueWithinItsRange) {
    kivo::test::LayoutTextTree layout{4u << 20, "first-key"};
    ASSERT_EQ(layout.build("root 1 r size 100 100\n"
                           "  scroll 2 bar size 20 100 anim In 6 1 0 track 29 0,1 1,1.5 track 19 0,0.7 1,1\n",
                           [](kivo::tools::LayoutDesc&) {}),
              "");
    PaneBase* bar = layout.pane("bar");
    PaneAnimation* in = findPaneAnimByName(*bar, "In");
    ASSERT_NE(in, nullptr);
    AnimationTrack* scale = findAnimTrack(*in, 29, 0);
    AnimationTrack* alpha = findAnimTrack(*in, 19, 0);
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(alpha, nullptr);
    ks::util::storeLE32(alpha->header + 0x38, 0x3F000000u); // its own range 0.5 .. 0.8
    ks::util::storeLE32(alpha->header + 0x3C, 0x3F4CCCCDu);
    setPaneAnimTrackKeyValue(bar->animState, "In", 29, 1.25f);
    setPaneAnimTrackKeyValue(bar->animState, "In", 19, 1.0f);
    EXPECT_EQ(ks::util::loadLEF32(scale->keys + 8), 1.25f);
    EXPECT_EQ(ks::util::loadLEF32(scale->keys + 4), 0.0f) << "the key keeps its time";
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(alpha->keys + 8), 0.8f);
}

TEST_F(ListScrollPaneTest, TheThumbIsTheViewsShareOfTheTrackAndNeverShorterThan20) {
    const struct {
        f32 content;
        f32 length;
    } cases[] = {{600.0f, 150.0f}, {60000.0f, 20.0f}};
    for (const auto& c : cases) {
        ScrollParam* block = static_cast<ScrollParam*>(root->addChild(static_cast<u32>(PaneType::Scroll)));
        block->setF32(ScrollRecord::ContentExtent, c.content);
        pane = RootPane::create({root, pool.get(), 0});
        pane->initializePostConstruction();
        auto* bar = dynamic_cast<ScrollPane*>(pane->getFirstChild());
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->getThumb(), nullptr);
        frame();
        EXPECT_FLOAT_EQ(bar->getThumb()->getSprite()->size[1], c.length);
        EXPECT_FLOAT_EQ(bar->getTrack()->getSprite()->size[1], 300.0f);
        pane->finalize();
        RootPane::destroy(pane);
        pane = nullptr;
        root->destroyChildren();
    }
}

TEST_F(ListScrollPaneTest, ListAndScrollRecordsRoundTripThroughTheWriter) {
    kivo::tools::LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText(
        "root 1 r\n"
        "  list 2 rows pos 10 20 size 300 200 grid 7 2 cell 150 40 scrolllayout 0 bars scrollorigin 5 6 clip\n"
        "    image 3 face size 150 40\n"
        "  scroll 4 bar size 100 100 bar 8 200 barpos -10 2 barorigin 1 2 axis 40 120 400 6 horizontal thumb 1 "
        "trackimage 0 arrows 5 6\n",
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
    auto* list = static_cast<ListParam*>(root->getFirstChild());
    ASSERT_EQ(list->getType(), PaneType::List);
    const u8* lb = list->getBody();
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(lb + ListRecord::CellWidth), 150.0f);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(lb + ListRecord::CellHeight), 40.0f);
    EXPECT_EQ(ks::util::loadLE16(lb + ListRecord::Rows), 7);
    EXPECT_EQ(ks::util::loadLE16(lb + ListRecord::Columns), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(lb + ListRecord::LayoutName[0]), "bars");
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(lb + ListRecord::VerticalScrollOrigin), 5.0f);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(lb + ListRecord::HorizontalScrollOrigin), 6.0f);
    EXPECT_EQ(list->getData().childDrawMode, 1);
    EXPECT_TRUE(list->differsFromDefault());
    auto* scroll = static_cast<ScrollParam*>(list->getNext());
    ASSERT_EQ(scroll->getType(), PaneType::Scroll);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::Step), 40.0f);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::ViewExtent), 120.0f);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::ContentExtent), 400.0f);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::ScrollDuration), 6.0f);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::BarSize + 4), 200.0f);
    EXPECT_FLOAT_EQ(scroll->getF32(ScrollRecord::BarPosition), -10.0f);
    EXPECT_EQ(scroll->getU32(ScrollRecord::BarOriginX), 1u);
    EXPECT_EQ(scroll->getU32(ScrollRecord::BarOriginY), 2u);
    EXPECT_TRUE(scroll->isHorizontal());
    EXPECT_EQ(scroll->getU32(ScrollRecord::IncrementButtonSerial), 6u);
    EXPECT_TRUE(scroll->usesTexture({0, 1}));
    EXPECT_TRUE(scroll->usesTexture({0, 0}));
    EXPECT_FALSE(scroll->usesTexture({0, 2}));
    EXPECT_TRUE(scroll->differsFromDefault());

    // Saved and read again, both records are the same; the compared fields tell them apart.
    const u64 size = root->calcStreamSize();
    kivo::tools::Bytes again(16 + size, 0);
    std::memcpy(again.data(), entry.data(), 16);
    ASSERT_EQ(root->saveStream(again.data() + 16, size), size);
    RootParam* copy = RootParam::create(pool.get());
    ParamStreamContext c2;
    c2.base = again.data() + 16;
    c2.cursor = c2.base;
    c2.end = again.data() + again.size();
    c2.root = copy;
    copy->load(c2);
    ASSERT_EQ(c2.failed, 0);
    EXPECT_FALSE(list->differs(*copy->getFirstChild()));
    EXPECT_FALSE(scroll->differs(*copy->getFirstChild()->getNext()));
    auto* copiedScroll = static_cast<ScrollParam*>(copy->getFirstChild()->getNext());
    copiedScroll->setF32(ScrollRecord::Step, 1.0f); // not compared
    EXPECT_FALSE(scroll->differs(*copiedScroll));
    copiedScroll->setF32(ScrollRecord::Pivot, 0.5f);
    EXPECT_TRUE(scroll->differs(*copiedScroll));
    auto* copiedList = static_cast<ListParam*>(copy->getFirstChild());
    ks::util::storeLE32(copiedList->getBody() + 8, 5u); // a carried word
    EXPECT_FALSE(list->differs(*copiedList));
    copiedList->getBody()[ListRecord::LayoutName[1]] = 'x';
    EXPECT_TRUE(list->differs(*copiedList));
    RootParam::destroy(copy);
}

TEST_F(ListScrollPaneTest, TreeOperationsReachListItemsBeyondTheGrid) {
    ListParam* block = addList(root, 3, 1, 50.0f, 30.0f, 100.0f, 90.0f);
    addTemplate(block);
    ASSERT_NE(block->getFirstChild()->addAnimation("Open", 7, 4.0f, 0), nullptr);
    ListPane* list = build();
    ASSERT_NE(list, nullptr);
    startPaneAnim(list->animState, "Open", -1, 2, 0.0f, 1.0f);
    list->setColRow(1, 2);
    ASSERT_EQ(list->getDrawListCount(), 2u);
    const auto entry = [&](u32 k) { return list->getItem(k)->getFirstChild()->animState.findByKey(7); };
    holdPaneAnimTree(list->animState, "Open");
    for (u32 k = 0; k < 3; ++k) {
        ASSERT_NE(entry(k), nullptr) << k;
        EXPECT_EQ(entry(k)->playState, AnimFinished) << k;
    }
    resumePaneAnimTree(list->animState, "Open");
    EXPECT_EQ(entry(2)->playState, AnimPlaying);
    // The selected-state reset reaches every item too.
    UpdateSelectedStateTree(list->animState);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_EQ(entry(k), nullptr) << k;
}

TEST_F(ListScrollPaneTest, TheScrollKindMovesTheThumbAndTrack) {
    ScrollParam* block = static_cast<ScrollParam*>(root->addChild(static_cast<u32>(PaneType::Scroll)));
    PaneAnimation* a = block->addAnimation("dim", 3, 4.0f, 0);
    ASSERT_NE(a, nullptr);
    // The thumb's alpha 1 -> 0 and the track's x scale 1 -> 3 over the animation.
    for (const auto& [target, to] : {std::pair{19u, 0.0f}, std::pair{29u, 3.0f}}) {
        AnimationTrack* t = block->findOrCreateTrack(*a, target, 0, 2);
        ASSERT_NE(t, nullptr);
        t->header[4] = 1;
        ks::util::storeLE32(t->header + 8, target);
        setAnimTrackKey(*t, 0, 0.0f, 1.0f);
        setAnimTrackKey(*t, 1, 1.0f, to);
    }
    pane = RootPane::create({root, pool.get(), 0});
    pane->initializePostConstruction();
    auto* bar = dynamic_cast<ScrollPane*>(pane->getFirstChild());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->thumbColor[3], 1.0f);
    startPaneAnimOnPane(bar->animState, "dim", -1, 0.0f, 1.0f);
    frame();
    frame();
    EXPECT_NEAR(bar->thumbColor[3], 0.5f, 1e-5f);
    EXPECT_NEAR(bar->trackScale[0], 2.0f, 1e-5f);
    EXPECT_EQ(bar->thumbColor[0], 1.0f);
    const PaneAnimEntry* e = bar->animState.findByKey(3);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->scroll.spriteColors[0][3], 0.5f, 1e-5f);
    for (int f = 0; f < 4; ++f)
        frame();
    EXPECT_EQ(bar->thumbColor[3], 0.0f);
    EXPECT_EQ(bar->trackScale[0], 3.0f);
}

} // namespace
