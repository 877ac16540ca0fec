// Responders of panes: listeners, enumeration, presses and releases, and panes that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/LytCommonEventHandler.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/MemoryPool.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::Bytes;
using kivo::tools::LayoutDesc;
using kivo::tools::LayoutPane;

class Recorder : public ResponseEventHandler {
public:
    void onPointerDown(const PointerEvent& e, u64, u64) override { log.push_back("down " + std::to_string(e.id)); }
    void onPointerUp(const PointerEvent&, u64, u64) override { log.push_back("up"); }
    void onHoverOut(const PointerEvent&, u64, u64) override { log.push_back("out"); }
    void onDecide(const PointerEvent&, u64, u64) override { log.push_back("decide"); }
    void onReservedEvent1(const PointerEvent&, u64, u64) override { log.push_back("drag"); }
    void onReservedEvent2(const PointerEvent&, u64, u64) override { log.push_back("cancel"); }
    void onHoverIn(const PointerEvent&, u64, u64) override { log.push_back("in"); }
    void onReservedEvent3(const PointerEvent&, u64, u64) override { log.push_back("move"); }
    std::vector<std::string> log;
};

LayoutPane pane(u32 id, const char* name, f32 x, f32 y, u8 hidden = 0) {
    LayoutPane p;
    p.kind = 4;
    p.id = id;
    p.name = name;
    p.position[0] = x;
    p.position[1] = y;
    p.size[0] = p.size[1] = 100.0f;
    p.hidden = hidden;
    p.subtreeOffsets = false;
    return p;
}

class LayoutResponseTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{32u << 20, "lyt-resp"};
    Sys sys;
    ResourceManager resources{pool.get()};
    InstanceManager manager{4, pool.get(), 0, nullptr};
    ResponseManager responses{pool.get()};
    Bytes archive;
    Instance* inst = nullptr;

    void SetUp() override {
        ASSERT_TRUE(sys.setup(4, 4096, pool.get()));
        LayoutDesc desc;
        // "over" overlaps the right half of "left" and lies deeper (it comes later).
        desc.root.children = {pane(2, "left", 0, 0), pane(3, "right", 300, 0), pane(4, "ghost", 600, 0, 1),
                              pane(5, "over", 50, 0)};
        kivo::tools::ArcWriter arc;
        arc.add("lyt", 0, "buttons.lyt", kivo::tools::buildLayoutEntry(desc));
        archive = arc.build();
        inst = whole();
        ASSERT_NE(inst, nullptr);
        ASSERT_NE(inst->getRootPane(), nullptr);
    }
    void TearDown() override { delete inst; }

    // Every root child kept.
    Instance* whole() {
        return new (pool.get()->allocate(sizeof(Instance), 16)) Instance(InstanceDesc{archive.data(), archive.size()});
    }

    PaneBase* child(const char* name) { return inst->getRootPane()->getChildPaneAll(name); }
};

TEST_F(LayoutResponseTest, HiddenPanesGetADisabledResponderAndAreNotEnumerated) {
    PaneBase* left = child("left");
    PaneBase* ghost = child("ghost");
    ASSERT_NE(ghost, nullptr);
    ASSERT_TRUE(left->setResponseEnable(true));
    ASSERT_TRUE(ghost->setResponseEnable(true));
    EXPECT_EQ(left->getResponder()->enabled, 1);
    EXPECT_EQ(ghost->getResponder()->enabled, 0);
    EXPECT_TRUE(left->getResponder()->transactor.hasListener(left)) << "the pane listens first";

    inst->getRootPane()->setFlags(inst->getRootPane()->getFlags() | PaneBase::FlagEnumerateChildren);
    ResponderContext found(pool.get());
    inst->getRootPane()->enumResponders(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], left->getResponder());

    left->setResponseEnable(false);
    found.clear();
    inst->getRootPane()->enumResponders(found);
    EXPECT_EQ(found.size(), 0u) << "switched off, the responder stays but takes no part";
    EXPECT_NE(left->getResponder(), nullptr);

    // While a drag is pending only its target is taken.
    left->setResponseEnable(true);
    child("right")->setResponseEnable(true);
    responses.dragPending = 1;
    responses.dragTarget = child("right");
    found.clear();
    inst->getRootPane()->enumResponders(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->owner, child("right"));
    responses.dragTarget = nullptr;
    found.clear();
    inst->getRootPane()->enumResponders(found);
    EXPECT_EQ(found.size(), 0u);
}

TEST_F(LayoutResponseTest, APressInsideCapturesAndTheReleaseEndsIt) {
    PaneBase* left = child("left");
    PaneBase* right = child("right");
    left->setResponseEnable(true);
    right->setResponseEnable(true);
    Recorder leftEvents, rightEvents;
    left->getResponder()->transactor.addListener(&leftEvents);
    right->getResponder()->transactor.addListener(&rightEvents);
    // The update keeps responses on for panes whose button is enabled.
    left->setButtonEnable(true);
    right->setButtonEnable(true);
    inst->update(1.0f); // lays the panes out

    inst->input = {};
    inst->input.active = 1;
    inst->input.held = 1;
    inst->input.pressedNow = 1;
    inst->input.x = 320.0f;
    inst->input.y = 50.0f;
    inst->update(1.0f);
    EXPECT_EQ(rightEvents.log, (std::vector<std::string>{"down 0", "in"}));
    EXPECT_TRUE(leftEvents.log.empty());
    EXPECT_EQ(right->getResponder()->captured, 1);
    EXPECT_EQ(right->getResponder()->repeatTimer, 15.0f);
    EXPECT_EQ(left->getResponder()->firstPosition[0], -1.0f) << "the deeper pane took the press first";

    inst->input.pressedNow = 0;
    inst->update(1.0f);
    EXPECT_EQ(rightEvents.log, (std::vector<std::string>{"down 0", "in"})) << "held, and hovered";
    inst->input.held = 0;
    inst->input.released = 1;
    inst->update(1.0f);
    EXPECT_EQ(rightEvents.log, (std::vector<std::string>{"down 0", "in", "up", "decide"}));
    EXPECT_EQ(right->getResponder()->captured, 0);

    responses.pressedTarget = right;
    right->setButtonEnable(false);
    EXPECT_EQ(responses.pressedTarget, nullptr) << "disabling the pressed pane's button";
    EXPECT_EQ(right->getResponder()->active, 0);

    right->getResponder()->hoverOut(PointerEvent{});
    EXPECT_EQ(right->getResponder()->state, 2);
    EXPECT_EQ(rightEvents.log.back(), "out");
    left->getResponder()->transactor.removeListener(&leftEvents);
    right->getResponder()->transactor.removeListener(&rightEvents);
}

TEST_F(LayoutResponseTest, ButtonSwitchesReachTheChildrenAndDropTheDragOnlyOnAChange) {
    RootPane* root = inst->getRootPane();
    PaneBase* left = child("left");
    PaneBase* right = child("right");
    root->setButtonEnable(true);
    for (PaneBase* p : {static_cast<PaneBase*>(root), left, right, child("ghost")}) {
        EXPECT_NE(p->getFlags() & PaneBase::FlagButtonEnabled, 0u);
        EXPECT_NE(p->getFlags() & PaneBase::FlagResponses, 0u);
        ASSERT_NE(p->getResponder(), nullptr);
        EXPECT_EQ(p->getResponder()->active, 1);
    }
    responses.pressedTarget = right;
    responses.pressScroll = 1;
    responses.dragPending = 1;
    responses.dragTarget = left;
    responses.dragActive = 1;
    responses.dragDistance = 20.0f;
    responses.dragStart[0] = 5.0f;
    responses.dragCurrent[1] = 6.0f;
    root->setButtonEnable(false);
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_EQ(responses.pressScroll, 0u);
    EXPECT_EQ(responses.dragTarget, nullptr);
    EXPECT_EQ(responses.dragPending, 0);
    EXPECT_EQ(responses.dragTimer, 3.0f) << "the drag was pending";
    EXPECT_EQ(responses.dragActive, 1) << "kept";
    EXPECT_EQ(responses.dragDistance, 20.0f) << "kept";
    EXPECT_EQ(responses.dragStart[0], 0.0f);
    EXPECT_EQ(responses.dragCurrent[1], 0.0f);
    EXPECT_EQ(left->getResponder()->active, 0);
    EXPECT_EQ(left->getFlags() & PaneBase::FlagResponses, 0u);
    // Already off: the manager is left alone.
    responses.pressedTarget = right;
    root->setButtonEnable(false);
    EXPECT_EQ(responses.pressedTarget, right);
    responses.pressedTarget = nullptr;
}

// Presses are tested against the responder's shape: a turned pane takes a press inside its
// turned square and not one inside its unturned rectangle; a parent that clips its children
// keeps presses outside its own rectangle from them.
TEST_F(LayoutResponseTest, PressesHitTheRespondersShapeInsideTheParentsClip) {
    PaneBase* left = child("left");
    left->getParam()->getData().rotation = 45.0f;
    left->setResponseEnable(true);
    left->setButtonEnable(true);
    Recorder events;
    left->getResponder()->transactor.addListener(&events);
    inst->update(1.0f);
    EXPECT_EQ(left->getResponder()->shape.kind, HitShape::Quadrilateral);
    EXPECT_NEAR(left->getResponder()->shape.corners[2][0], 0.0f, 1e-3f);
    EXPECT_NEAR(left->getResponder()->shape.corners[2][1], 141.421f, 1e-2f);

    auto press = [&](f32 x, f32 y) {
        inst->input = {};
        inst->input.active = 1;
        inst->input.held = 1;
        inst->input.pressedNow = 1;
        inst->input.x = x;
        inst->input.y = y;
        inst->update(1.0f);
        inst->input.held = 0;
        inst->input.pressedNow = 0;
        inst->input.released = 1;
        inst->update(1.0f);
    };
    press(80.0f, 10.0f);
    EXPECT_TRUE(events.log.empty()) << "inside the unturned rectangle only";
    press(-30.0f, 70.0f);
    EXPECT_EQ(events.log, (std::vector<std::string>{"down 0", "in", "up", "decide"}));
    inst->getRootPane()->getParam()->getData().childDrawMode = 1; // the root has no size
    events.log.clear();
    press(-30.0f, 70.0f);
    EXPECT_EQ(events.log, std::vector<std::string>{"out"}) << "outside the clipping parent: no press";
    left->getResponder()->transactor.removeListener(&events);
}

TEST_F(LayoutResponseTest, ADestroyedPaneLeavesEveryResponderThatListedIt) {
    PaneBase* left = child("left");
    PaneBase* right = child("right");
    left->setResponseEnable(true);
    right->setResponseEnable(true);
    // The right pane also listens to the left pane's responder, twice over two responders.
    Instance* other = whole();
    PaneBase* elsewhere = other->getRootPane()->getChildPaneAll("left");
    elsewhere->setResponseEnable(true);
    left->getResponder()->transactor.addListener(right);
    elsewhere->getResponder()->transactor.addListener(right);
    responses.pressedTarget = right;
    responses.addHovered(right);
    ASSERT_EQ(left->getResponder()->transactor.getListenerCount(), 2u);

    inst->destroyRootPane();
    EXPECT_EQ(elsewhere->getResponder()->transactor.getListenerCount(), 1u);
    EXPECT_FALSE(elsewhere->getResponder()->transactor.hasListener(right));
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_EQ(responses.getHoveredCount(), 0u);
    delete other;
}

// Switching input on under the frame's pointer brings the hover back; switching it off drops
// the press and the hover; the same value again changes nothing.
TEST_F(LayoutResponseTest, SwitchingInputOnAndOffMovesTheHoverAndThePress) {
    PaneBase* right = child("right");
    right->setResponseEnable(true);
    right->setButtonEnable(true);
    inst->update(1.0f);
    std::vector<std::string> calls;
    right->onSelectCallback = {[&](unsigned long, unsigned long) { calls.push_back("select"); }, {0, 0}};
    right->onLeaveCallback = {[&](unsigned long, unsigned long) { calls.push_back("leave"); }, {0, 0}};
    manager.input = {};
    manager.input.active = 1;
    manager.input.x = 401.0f; // within 2 units of the edge
    manager.input.y = 50.0f;

    SetPaneInputEnable(*right, true);
    EXPECT_TRUE(calls.empty()) << "already on";
    SetPaneInputEnable(*right, false);
    EXPECT_EQ(right->getParam()->getData().hidden, 1);
    EXPECT_TRUE(calls.empty()) << "not hovered: no leave";
    SetPaneInputEnable(*right, true);
    EXPECT_EQ(calls, std::vector<std::string>{"select"});
    EXPECT_EQ(right->hovered, 1);
    EXPECT_EQ(right->getResponder()->state, 1);
    EXPECT_TRUE(responses.isHovered(right)) << "the response manager hovers it again";

    responses.pressedTarget = right;
    calls.clear();
    SetPaneInputEnable(*right, false);
    EXPECT_EQ(calls, std::vector<std::string>{"leave"});
    EXPECT_EQ(right->hovered, 0);
    EXPECT_EQ(right->getResponder()->state, 2);
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_FALSE(responses.isHovered(right));
    calls.clear();
    SetPaneInputEnable(*right, true);
    EXPECT_EQ(calls, std::vector<std::string>{"select"}) << "on again under the pointer";
    EXPECT_TRUE(responses.isHovered(right));
    SetPaneInputEnable(*right, false);

    manager.input.x = 600.0f;
    calls.clear();
    SetPaneInputEnable(*right, true);
    EXPECT_TRUE(calls.empty()) << "the pointer is elsewhere";
    EXPECT_EQ(right->hovered, 0);
}

class GlobalRecorder : public GlobalResponseEventHandler {
public:
    void onGlobalReserved1() override { ++passes; }
    void onDecide(PaneBase& p) override { decided.push_back(p.getParam()->getData().name); }
    u32 passes = 0;
    std::vector<std::string> decided;
};

// A pointer script: each step is (x, y, held); a held step after a free one presses, a free step
// after a held one releases. x < -500 takes the pointer away.
struct PointerStep {
    f32 x, y;
    bool held;
};

class ResponderPassTest : public LayoutResponseTest {
protected:
    Recorder events;
    PaneBase* watched = nullptr;
    bool wasHeld = false;

    void watch(const char* name) {
        watched = child(name);
        watched->setResponseEnable(true);
        watched->setButtonEnable(true);
        watched->getResponder()->transactor.addListener(&events);
        inst->update(1.0f); // lays the panes out
    }
    void TearDown() override {
        if (watched != nullptr) watched->getResponder()->transactor.removeListener(&events);
        LayoutResponseTest::TearDown();
    }
    void step(const PointerStep& s) {
        inst->input = {};
        if (s.x > -500.0f) {
            inst->input.active = 1;
            inst->input.x = s.x;
            inst->input.y = s.y;
            inst->input.held = s.held ? 1 : 0;
            inst->input.pressedNow = s.held && !wasHeld ? 1 : 0;
            inst->input.released = !s.held && wasHeld ? 1 : 0;
        }
        wasHeld = s.held && s.x > -500.0f;
        inst->update(1.0f);
    }
    void run(const std::vector<PointerStep>& steps) {
        for (const PointerStep& s : steps)
            step(s);
    }
};

// How a press ends: the release always comes first (the push callback sees `pressed` 0), then the
// decide when both ends hit within 2 units, else the cancel.
TEST_F(ResponderPassTest, APressEndsInADecideOnlyWhenBothEndsHit) {
    struct Case {
        const char* what;
        std::vector<PointerStep> steps;
        std::vector<std::string> log;
        bool decided;
    };
    // The last step of each case takes the pointer away, which ends a hover.
    const std::vector<Case> cases = {
        {"release inside", {{350, 50, true}, {350, 50, false}}, {"down 0", "in", "up", "decide", "out"}, true},
        {"release just beyond the edge",
         {{350, 50, true}, {401.5f, 50, false}},
         {"down 0", "in", "up", "decide", "out"},
         true},
        {"dragged out and back in",
         {{350, 50, true}, {600, 50, true}, {350, 50, true}, {350, 50, false}},
         {"down 0", "in", "drag", "out", "drag", "in", "up", "decide", "out"},
         true},
        {"released outside", {{350, 50, true}, {600, 50, false}}, {"down 0", "in", "up", "cancel", "out"}, false},
        {"the pointer goes away",
         {{350, 50, true}, {-1000, -1000, true}},
         {"down 0", "in", "up", "cancel", "out"},
         false},
    };
    watch("right");
    GlobalRecorder global;
    GlobalResponseEventTransactor::getInstance().addListener(&global);
    for (const Case& c : cases) {
        events.log.clear();
        global.decided.clear();
        run(c.steps);
        step({-1000, -1000, false});
        EXPECT_EQ(events.log, c.log) << c.what;
        EXPECT_EQ(global.decided.size(), c.decided ? 1u : 0u) << c.what;
        if (c.decided) {
            EXPECT_EQ(global.decided[0], "right");
        }
        EXPECT_EQ(watched->getResponder()->captured, 0) << c.what;
        EXPECT_EQ(watched->getResponder()->firstPosition[0], -1.0f) << c.what;
        EXPECT_EQ(watched->pressed, 0) << c.what;
        EXPECT_EQ(responses.pressedTarget, nullptr) << c.what;
    }
    GlobalResponseEventTransactor::getInstance().removeListener(&global);
}

TEST_F(ResponderPassTest, AHeldRepeatingPaneRepeatsAfter23UpdatesThenEvery3) {
    watch("right");
    watched->setFlags(watched->getFlags() | PaneBase::FlagIgnoreDecideWhilePressed);
    std::vector<u32> repeats;
    step({350, 50, true});
    for (u32 update = 1; update <= 30; ++update) {
        events.log.clear();
        step({350, 50, true});
        if (!events.log.empty() && events.log[0] == "down 0") repeats.push_back(update);
    }
    EXPECT_EQ(repeats, (std::vector<u32>{23, 26, 29}));
    // Outside the shape the timer stands still.
    step({600, 50, true});
    step({600, 50, true});
    EXPECT_FLOAT_EQ(watched->getResponder()->pressRepeat, 0.5f + 0.025f);
    EXPECT_EQ(watched->getResponder()->movedOut, 1);

    // Without the flag nothing repeats.
    step({-1000, -1000, false});
    watched->setFlags(watched->getFlags() & ~PaneBase::FlagIgnoreDecideWhilePressed);
    events.log.clear();
    for (u32 update = 0; update < 30; ++update)
        step({350, 50, true});
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "down 0"), 1);
}

TEST_F(ResponderPassTest, OfOverlappingPanesOnlyTheDeeperTakesThePress) {
    watch("left");
    PaneBase* over = child("over");
    over->setResponseEnable(true);
    over->setButtonEnable(true);
    Recorder overEvents;
    over->getResponder()->transactor.addListener(&overEvents);
    inst->update(1.0f);
    ASSERT_GT(over->getDepth(), watched->getDepth());
    run({{75, 50, true}, {75, 50, false}});
    EXPECT_EQ(overEvents.log, (std::vector<std::string>{"down 0", "in", "up", "decide"}));
    EXPECT_EQ(events.log, std::vector<std::string>{"in"}) << "hovered, never pressed";
    events.log.clear();
    run({{20, 50, true}, {20, 50, false}});
    EXPECT_EQ(events.log, (std::vector<std::string>{"down 0", "move", "up", "decide"})) << "outside the deeper pane";
    over->getResponder()->transactor.removeListener(&overEvents);
}

TEST_F(ResponderPassTest, TheHoverWaitsOutItsDelayAndEndsWhenThePointerLeavesOrGoes) {
    watch("right");
    watched->getResponder()->hoverDelay = 10.0f;
    u32 hoveredAt = 0;
    for (u32 update = 1; update <= 12 && hoveredAt == 0; ++update) {
        step({350, 50, false});
        if (!events.log.empty()) hoveredAt = update;
    }
    EXPECT_EQ(hoveredAt, 10u);
    EXPECT_EQ(watched->hovered, 1);
    EXPECT_TRUE(responses.isHovered(watched));
    EXPECT_EQ(responses.getHoveredPane(), watched) << "the current target";
    responses.forgetHoveredPane(inst->getRootPane());
    EXPECT_EQ(responses.getHoveredPane(), watched) << "another pane is not forgotten in its place";
    step({360, 50, false});
    step({360, 50, false});
    EXPECT_EQ(events.log, (std::vector<std::string>{"in", "move"})) << "a move, then no move";
    step({600, 50, false});
    EXPECT_EQ(events.log.back(), "out");
    EXPECT_EQ(watched->getResponder()->state, 2);
    EXPECT_FALSE(responses.isHovered(watched));
    EXPECT_EQ(responses.getHoveredPane(), nullptr);
    // Leaving restarts the wait; a pointer that goes away ends the hover.
    for (u32 update = 0; update < 9; ++update)
        step({350, 50, false});
    EXPECT_EQ(events.log.back(), "out") << "nine updates are not enough";
    step({350, 50, false});
    EXPECT_EQ(events.log.back(), "in");
    step({-1000, -1000, false});
    EXPECT_EQ(events.log.back(), "out");
    EXPECT_EQ(watched->hovered, 0);
}

TEST_F(ResponderPassTest, ALockStopsPressesAndTheGlobalCallAndWithItsFlagTheHover) {
    watch("right");
    GlobalRecorder global;
    GlobalResponseEventTransactor::getInstance().addListener(&global);
    step({350, 50, false});
    EXPECT_EQ(global.passes, 1u) << "once per pass";
    events.log.clear();
    responses.inputLocked = 1;
    run({{600, 50, false}, {350, 50, true}, {350, 50, false}});
    EXPECT_EQ(events.log, (std::vector<std::string>{"out", "in"})) << "no press, the hover goes on";
    EXPECT_EQ(global.passes, 1u);
    responses.lockFlags = ResponseManager::LockStopsHover;
    events.log.clear();
    step({600, 50, false});
    EXPECT_TRUE(events.log.empty()) << "the hover stays as it was";
    EXPECT_EQ(watched->getResponder()->state, 1);
    responses.inputLocked = 0;
    responses.lockFlags = 0;
    run({{350, 50, true}, {350, 50, false}});
    EXPECT_EQ(events.log, (std::vector<std::string>{"down 0", "up", "decide"}));
    EXPECT_EQ(global.passes, 3u);
    GlobalResponseEventTransactor::getInstance().removeListener(&global);
}

// Root > "list" (clipping, 0..200 x 0..100) > "row" (100..300), half outside; "far" (a group far
// off the screen) and "bar" (a scroll pane there) each hold a pane brought back on the screen.
TEST_F(ResponderPassTest, TheParentsClipAndVisibilityGateThePress) {
    LayoutDesc desc;
    LayoutPane list = pane(2, "list", 0, 0);
    list.size[0] = 200.0f;
    list.clip = 1;
    LayoutPane row = pane(3, "row", 100, 0);
    row.size[0] = 200.0f;
    list.children = {row};
    LayoutPane far = pane(4, "far", 5000, 0);
    far.children = {pane(5, "back", -5000, 200)};
    LayoutPane bar = pane(6, "bar", 5000, 0);
    bar.kind = 11;
    bar.children = {pane(7, "arrow", -4800, 200)};
    desc.root.children = {list, far, bar};
    kivo::tools::ArcWriter arc;
    arc.add("lyt", 0, "clip.lyt", kivo::tools::buildLayoutEntry(desc));
    archive = arc.build();
    delete inst;
    inst = whole();
    ASSERT_NE(inst->getRootPane(), nullptr);

    struct Case {
        const char* what;
        const char* pane;
        f32 x, y;
        u8 ignoresClip;
        bool pressed;
    };
    const Case cases[] = {
        {"inner half", "row", 150, 50, 0, true},
        {"outer half", "row", 250, 50, 0, false},
        {"outer half, the parent's clip ignored", "row", 250, 50, 1, true},
        {"under a parent off the screen", "back", 50, 250, 1, false},
        {"under a scroll pane off the screen", "arrow", 250, 250, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch(c.pane);
        watched->getResponder()->ignoresParentClip = c.ignoresClip;
        events.log.clear();
        run({{c.x, c.y, true}, {c.x, c.y, false}, {-1000, -1000, false}});
        const bool pressed = std::find(events.log.begin(), events.log.end(), "down 0") != events.log.end();
        EXPECT_EQ(pressed, c.pressed);
        watched->getResponder()->transactor.removeListener(&events);
        watched->setButtonEnable(false);
        watched = nullptr;
    }
}

// The two program-wide channels keep their listener entries in pools of their own.
TEST(LayoutChannelTest, GlobalAndCommonChannelsTakeTheirOwnPools) {
    struct Global : GlobalResponseEventHandler {};
    struct Common : LytCommonEventHandler {};
    Global global;
    Common common;
    auto check = [](auto& channel, auto* listener, const char* name) {
        ks::memory::MemoryPool* pool = channel.getAllocator();
        ASSERT_NE(pool, nullptr) << name;
        EXPECT_STREQ(pool->getName(), name);
        EXPECT_GE(pool->getSize(), 16u << 10);
        const u32 before = pool->getAllocationCount();
        ASSERT_TRUE(channel.addListener(listener));
        EXPECT_EQ(pool->getAllocationCount(), before + 1) << name;
        channel.removeListener(listener);
        EXPECT_EQ(pool->getAllocationCount(), before) << name;
    };
    check(GlobalResponseEventTransactor::getInstance(), &global, "lyt_global_response");
    check(LytCommonEventTransactor::getInstance(), &common, "lyt_common_event");
}

} // namespace
