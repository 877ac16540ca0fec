// Button panes from writer-built layouts: the state machine, resets, the indicators, the three
// transition kinds with their undo rules, component binding and the button record.
#include <gtest/gtest.h>

#include <cstring>

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "support/LayoutEntry.h"
#include "support/LayoutTextTree.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::LayoutButton;
using kivo::tools::LayoutButtonTransition;
using kivo::tools::LayoutPane;

LayoutPane pane(u32 kind, u32 id, const char* name, u32 flags = 0xC0B) {
    LayoutPane p;
    p.kind = kind;
    p.id = id;
    p.name = name;
    p.flags = flags;
    p.size[0] = 200.0f;
    p.size[1] = 100.0f;
    return p;
}

LayoutButtonTransition autoAnim(f32 r, f32 g, f32 b, f32 a, f32 duration, f32 sx = 1.0f, f32 sy = 1.0f) {
    LayoutButtonTransition t;
    t.kind = 1;
    t.duration = duration;
    const f32 c[4] = {r, g, b, a};
    std::memcpy(t.primaryColor, c, sizeof c);
    t.scale[0] = sx;
    t.scale[1] = sy;
    return t;
}

class ButtonPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sys.setup(4, 4096, pool.get()));
        ASSERT_TRUE(sys.factory.initialize(pool.get(), 8, 1));
    }
    ~ButtonPaneTest() override {
        if (tree != nullptr) {
            tree->finalize();
            RootPane::destroy(tree);
        }
        RootParam::destroy(root);
    }

    // Root > button "btn" (100,100 200x100) > image "face" (the primary component, texture 0 0),
    // image "glow" (hover indicator), image "check" (selected indicator), group "deco".
    ButtonPane* build(const LayoutButton& b, std::vector<kivo::tools::LayoutAnimTable> tables = {},
                      std::vector<kivo::tools::LayoutAnimation> faceAnims = {}) {
        kivo::tools::LayoutDesc desc;
        desc.root.size[0] = 1920.0f;
        desc.root.size[1] = 1080.0f;
        desc.textureAssets[0] = {"plain", "lit"};
        desc.tables = std::move(tables);
        LayoutPane btn = pane(10, 2, "btn");
        btn.position[0] = btn.position[1] = 100.0f;
        btn.button = b;
        LayoutPane face = pane(1, 3, "face");
        face.textureIndex = 0;
        face.animations = std::move(faceAnims);
        btn.children = {face, pane(1, 4, "glow", 0xC0B | 0x2000), pane(1, 5, "check", 0xC0B | 0x4000),
                        pane(4, 6, "deco")};
        desc.root.children.push_back(btn);
        entry = kivo::tools::buildLayoutEntry(desc);
        EXPECT_EQ(kivo::test::loadLayoutEntry(root, entry).failed, 0);
        // Texture instances stand in for the two assets' textures.
        for (u32 i = 0; i < 2; ++i) {
            TextureAsset* a = root->getMutableAsset(0, i);
            a->textureId = 41 + static_cast<i32>(i);
            a->resolved = 1;
        }
        tree = RootPane::create({root, pool.get(), 0});
        return dynamic_cast<ButtonPane*>(tree->getChildPaneAll("btn"));
    }
    PaneBase* child(const char* name) { return tree->getChildPaneAll(name); }
    i32 faceTexture() {
        auto* face = dynamic_cast<ImagePane*>(child("face"));
        return face->getUnit()->getSprite()->textureId;
    }
    void frame(f32 x, f32 y, bool pressedNow, bool held) {
        tree->input = PointerInput{};
        tree->input.x = x;
        tree->input.y = y;
        tree->input.active = 1;
        tree->input.pressedNow = pressedNow ? 1 : 0;
        tree->input.held = held ? 1 : 0;
        tree->input.released = !held ? 1 : 0;
        UpdateContext c;
        tree->update(c);
    }
    // Plays the pane's animations without running the buttons' state machine.
    void stepAnimations(PaneBase* p, int frames) {
        for (int i = 0; i < frames; ++i)
            updatePaneAnimState(p->animState, 1.0f, 1.0f / 60.0f);
    }
    static bool active(const PaneBase* p) { return (p->getFlags() & PaneBase::FlagActive) != 0; }

    kivo::test::RegisteredPool pool{16u << 20, "button"};
    Sys sys;
    ResponseManager responses{pool.get()};
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;
    kivo::tools::Bytes entry;
};

TEST_F(ButtonPaneTest, AnInitialStateOfFourKeepsTheButtonDisabledAcrossResets) {
    LayoutButton b;
    b.initialState = 4;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->buttonEnabled, 0);
    frame(150.0f, 150.0f, false, false); // over the button: disabled wins
    EXPECT_EQ(button->getButtonState(), ButtonDisabled);
    UpdateSelectedStateTree(tree->animState);
    EXPECT_EQ(button->getButtonState(), ButtonDisabled);
    // Enabled by a menu, a reset still gives the initial state, 4.
    button->buttonEnabled = 1;
    UpdateSelectedStateTree(tree->animState);
    EXPECT_EQ(button->getButtonState(), ButtonDisabled);
    EXPECT_EQ(button->getTransition().getState(), ButtonDisabled);
    // The state machine then takes it out of 4.
    button->updateSelectedState(PointerInput{});
    EXPECT_EQ(button->getButtonState(), ButtonNormal);
}

TEST_F(ButtonPaneTest, TheStateMachineFollowsItsTable) {
    struct Case {
        const char* what;
        i32 behavior;
        i32 from;
        u8 latched, hovered, pressedNow, held, eventFlag;
        u8 hoverForced, hoverWhileBusy, toggleOffAllowed, toggleOnBlocked, enabled;
        i32 to;
        u8 latchedAfter;
    };
    const Case cases[] = {
        {"normal, hovered", 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0},
        {"normal, hovered while busy", 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0},
        {"normal, busy but allowed", 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0},
        {"hover, left", 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
        {"hover, forced, left", 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0},
        {"hover, pressed", 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 2, 0},
        {"pressed, held", 0, 2, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 2, 0},
        {"push released", 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
        {"push released outside", 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
        {"toggle on", 1, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 3, 1},
        {"toggle on blocked", 1, 2, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0},
        {"toggle off", 1, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0},
        {"toggle off not allowed", 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1},
        {"toggle off blocked", 1, 2, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 3, 1},
        {"latched toggle released outside", 1, 2, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 3, 1},
        {"blocked latched toggle released outside", 1, 2, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1},
        {"selected, pressed over it", 1, 3, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 2, 1},
        {"selected, pressed elsewhere", 1, 3, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 3, 1},
        {"disabled, enabled again", 0, 4, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
        {"selected, disabled", 1, 3, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 4, 1},
    };
    ButtonPane* button = build(LayoutButton{});
    ASSERT_NE(button, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button->getButtonParam()->setBehavior(c.behavior);
        button->getButtonParam()->setState(c.from);
        button->selectLatched = c.latched;
        button->buttonHovered = c.hovered;
        button->hoverForced = c.hoverForced;
        button->hoverWhileBusy = c.hoverWhileBusy;
        button->toggleOffAllowed = c.toggleOffAllowed;
        button->toggleOnBlocked = c.toggleOnBlocked;
        button->buttonEnabled = c.enabled;
        PointerInput in;
        in.active = 1;
        in.pressedNow = c.pressedNow;
        in.held = c.held;
        in.eventFlag = c.eventFlag;
        button->updateSelectedState(in);
        EXPECT_EQ(button->getButtonState(), c.to);
        EXPECT_EQ(button->selectLatched, c.latchedAfter);
    }
}

TEST_F(ButtonPaneTest, APointerHoversPressesAndReleasesAPushButton) {
    ButtonPane* button = build(LayoutButton{});
    ASSERT_NE(button, nullptr);
    PaneBase* glow = child("glow");
    PaneBase* check = child("check");
    EXPECT_FALSE(active(glow));
    EXPECT_FALSE(active(check));
    frame(150.0f, 150.0f, false, false);
    EXPECT_EQ(button->getButtonState(), ButtonHover);
    EXPECT_TRUE(active(glow)); // hover indicator shown
    frame(150.0f, 150.0f, true, true);
    EXPECT_EQ(button->getButtonState(), ButtonPressed);
    frame(150.0f, 150.0f, false, true);
    EXPECT_EQ(button->getButtonState(), ButtonPressed);
    frame(150.0f, 150.0f, false, false);
    EXPECT_EQ(button->getButtonState(), ButtonHover);
    EXPECT_EQ(button->selectLatched, 1);
    EXPECT_TRUE(active(check)); // latched: the selected indicator shows
    ApplyButtonToggleState(*button);
    EXPECT_EQ(button->selectLatched, 0);
    // State 1 is left alone; the indicator follows only a state change.
    EXPECT_EQ(button->getButtonState(), ButtonHover);
    frame(900.0f, 900.0f, false, false);
    EXPECT_EQ(button->getButtonState(), ButtonNormal);
    EXPECT_FALSE(active(glow));
    EXPECT_FALSE(active(check));
}

TEST_F(ButtonPaneTest, HoverAndSelectedIndicatorsFollowTheirRules) {
    LayoutButton b;
    b.behavior = 1;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    PaneBase* glow = child("glow");
    PaneBase* check = child("check");
    // A forced hover shows the hover indicators; forcing again changes nothing.
    button->hoveredForce(true);
    EXPECT_TRUE(active(glow));
    EXPECT_FALSE(glow->isTransformValid());
    glow->setFlags(glow->getFlags() & ~PaneBase::FlagActive);
    button->hoveredForce(true);
    EXPECT_FALSE(active(glow));
    button->hoveredForce(false);
    EXPECT_FALSE(active(glow));
    // cancelHovered leaves them shown while the hover is forced.
    button->buttonHovered = 1;
    button->hoveredForce(true);
    button->cancelHovered();
    EXPECT_EQ(button->buttonHovered, 0);
    EXPECT_TRUE(active(glow));
    button->hoveredForce(false);
    // A toggle switched on shows the selected indicator until it is released.
    frame(150.0f, 150.0f, false, false);
    frame(150.0f, 150.0f, true, true);
    frame(150.0f, 150.0f, false, false);
    EXPECT_EQ(button->getButtonState(), ButtonSelected);
    EXPECT_TRUE(active(check));
    ApplyButtonToggleState(*button);
    EXPECT_EQ(button->getButtonState(), ButtonHover);
    EXPECT_FALSE(active(check));
    // A disabled button shows no hover indicator.
    button->buttonEnabled = 0;
    frame(150.0f, 150.0f, false, false);
    EXPECT_EQ(button->getButtonState(), ButtonDisabled);
    frame(900.0f, 900.0f, false, false);
    EXPECT_FALSE(active(glow));
    frame(150.0f, 150.0f, false, false);
    EXPECT_EQ(button->buttonHovered, 1);
    EXPECT_FALSE(active(glow));
}

TEST_F(ButtonPaneTest, AButtonHoldsThePressAgainstPanesThatAreNoButtons) {
    ButtonPane* button = build(LayoutButton{});
    ASSERT_NE(button, nullptr);
    frame(900.0f, 900.0f, false, false);
    PaneBase* deco = child("deco");
    EXPECT_TRUE(responses.requestPressedTarget(deco));
    EXPECT_EQ(responses.pressedTarget, deco);
    EXPECT_TRUE(responses.requestPressedTarget(button)) << "a button takes the press from another pane";
    EXPECT_FALSE(responses.requestPressedTarget(deco));
    EXPECT_EQ(responses.pressedTarget, button);
    EXPECT_TRUE(responses.requestPressedTarget(button));
    EXPECT_TRUE(responses.requestPressedTarget(nullptr));
    EXPECT_EQ(responses.pressedTarget, nullptr);
    // A hidden indicator cannot take hover, so it cannot take the press.
    EXPECT_FALSE(responses.requestPressedTarget(child("glow")));
    EXPECT_EQ(responses.pressedTarget, nullptr);
}

TEST_F(ButtonPaneTest, AnImmediateAutomaticTransitionIsOneFrameLongAndShowsItsTargets) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1] = autoAnim(0.5f, 0.25f, 1.0f, 0.75f, 30.0f, 1.2f, 0.8f);
    b.transitions[1].extraValue = 0.5f;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    PaneParamBase* face = child("face")->getParam();
    PaneParamBase* deco = child("deco")->getParam();
    button->moveToState(ButtonHover, true);
    const PaneAnimation* a = face->getFirstAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getName(), "Button_AutoCreateAnim");
    EXPECT_EQ(static_cast<u32>(a->key), 0xBEEF2222u);
    EXPECT_EQ(a->length, 1.0f);
    // The component takes the colour and the scale at once.
    EXPECT_FLOAT_EQ(face->animColor[0], 0.5f);
    EXPECT_FLOAT_EQ(face->animColor[1], 0.25f);
    EXPECT_FLOAT_EQ(face->animColor[2], 1.0f);
    EXPECT_FLOAT_EQ(face->animColor[3], 0.75f);
    EXPECT_FLOAT_EQ(face->colorCorrectionOffset[0], 0.5f);
    EXPECT_FLOAT_EQ(face->scaleFactors[0], 1.2f);
    EXPECT_EQ(button->getTransition().getAutoTrackMask(), TransitionButton::ScaleChannels);
    // The other children take the scale only (no change into or out of state 4).
    EXPECT_FLOAT_EQ(deco->scaleFactors[1], 0.8f);
    EXPECT_FLOAT_EQ(deco->animColor[0], 1.0f);
    // Driven by input, the same state takes its duration.
    button->moveToState(ButtonNormal, false);
    button->getButtonParam()->setTransition(
        2, readButtonTransition(button->getButtonParam()->getTransitionRecords() + 88));
    button->moveToState(ButtonPressed, false);
    EXPECT_EQ(face->getFirstAnimation()->length, 30.0f);
    EXPECT_TRUE(isPaneAnimPlaying(child("face")->animState, kButtonAutoAnimName));
    EXPECT_FALSE(button->getTransition().isTransitionFinished());
    stepAnimations(child("face"), 29);
    EXPECT_FALSE(button->getTransition().isTransitionFinished());
    stepAnimations(child("face"), 2);
    EXPECT_TRUE(button->getTransition().isTransitionFinished());
    EXPECT_FLOAT_EQ(face->animColor[1], 0.25f);
}

// A transition without a duration reaches its look at once, as an immediate change does.
TEST_F(ButtonPaneTest, AnAutomaticTransitionWithoutADurationShowsItsTargetAtOnce) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1] = autoAnim(0.5f, 0.25f, 1.0f, 0.75f, 0.0f, 1.2f, 0.8f);
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    PaneParamBase* face = child("face")->getParam();
    button->moveToState(ButtonHover, false);
    stepAnimations(child("face"), 1);
    EXPECT_FLOAT_EQ(face->animColor[0], 0.5f);
    EXPECT_FLOAT_EQ(face->animColor[3], 0.75f);
    EXPECT_FLOAT_EQ(face->scaleFactors[0], 1.2f);
    EXPECT_TRUE(button->getTransition().isTransitionFinished());
}

TEST_F(ButtonPaneTest, ALoopingAutomaticAnimationStartsFromTheLookOfTheMomentOnlyOnce) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1] = autoAnim(0.5f, 0.5f, 0.5f, 1.0f, 4.0f);
    b.transitions[2] = autoAnim(0.25f, 0.25f, 0.25f, 1.0f, 4.0f);
    b.transitions[2].animationMode = 1;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    PaneParamBase* face = child("face")->getParam();
    auto firstRedKey = [&] {
        for (const AnimationTrack* t = face->getFirstAnimation()->firstTrack; t != nullptr; t = t->next)
            if (t->target == 1) return ks::util::loadLEF32(t->keys + 8);
        return -1.0f;
    };
    button->moveToState(ButtonHover, true);
    button->moveToState(ButtonPressed, false);
    EXPECT_FLOAT_EQ(firstRedKey(), 0.5f);
    stepAnimations(child("face"), 2);
    EXPECT_FLOAT_EQ(firstRedKey(), 0.5f);
    stepAnimations(child("face"), 3);
    EXPECT_FLOAT_EQ(firstRedKey(), 1.0f);
    EXPECT_TRUE(isPaneAnimPlaying(child("face")->animState, kButtonAutoAnimName));
}

TEST_F(ButtonPaneTest, ATextureSwitchSurvivesAChangeIntoAKindZeroState) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1].kind = 2;
    b.transitions[1].textureIndex = 1;
    b.transitions[3] = autoAnim(1, 1, 1, 1, 1.0f);
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    auto* face = dynamic_cast<ImagePane*>(child("face"));
    EXPECT_EQ(faceTexture(), 41);
    button->moveToState(ButtonHover, false);
    EXPECT_EQ(faceTexture(), 42);
    EXPECT_TRUE(button->getTransition().isTextureSwitched());
    EXPECT_TRUE(button->getTransition().isTransitionFinished());
    // Into kind 0 and out again into kind 0: only the state is recorded.
    button->moveToState(ButtonNormal, false);
    EXPECT_EQ(faceTexture(), 42);
    button->moveToState(ButtonPressed, false);
    EXPECT_EQ(faceTexture(), 42);
    EXPECT_TRUE(button->getTransition().isTextureSwitched());
    EXPECT_EQ(button->getTransition().getPreviousState(), ButtonNormal);
    // Kind 1 undoes only the state being left (kind 0 here).
    button->moveToState(ButtonSelected, false);
    EXPECT_EQ(faceTexture(), 42);
    button->getTransition().revertTextureSwitch();
    EXPECT_EQ(faceTexture(), 41);
    EXPECT_FALSE(face->isTextureOverridden());
    EXPECT_FALSE(button->getTransition().isTextureSwitched());
    // An index past asset list 0 switches nothing.
    ButtonTransition t = button->getButtonParam()->getTransition(1);
    t.textureIndex = 9;
    button->getButtonParam()->setTransition(1, t);
    button->moveToState(ButtonHover, false);
    EXPECT_EQ(faceTexture(), 41);
    EXPECT_FALSE(button->getTransition().isTextureSwitched());
}

TEST_F(ButtonPaneTest, ANamedAnimationIsReversedBeforeTheNextOneStarts) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1].kind = 3;
    b.transitions[1].animationId = 7;
    b.transitions[2].kind = 3;
    b.transitions[2].animationId = 8;
    b.transitions[3].kind = 3;
    b.transitions[3].animationId = 99; // no such definition
    kivo::tools::LayoutAnimTable pulse, spin;
    pulse.id = 7;
    pulse.name = "pulse";
    pulse.startFrame = 10.0f;
    spin.id = 8;
    spin.name = "spin";
    kivo::tools::LayoutAnimation pa, sa;
    pa.name = "pulse";
    pa.key = 1;
    pa.length = 10.0f;
    sa.name = "spin";
    sa.key = 2;
    sa.length = 20.0f;
    ButtonPane* button = build(b, {pulse, spin}, {pa, sa});
    ASSERT_NE(button, nullptr);
    PaneBase* face = child("face");
    button->moveToState(ButtonHover, false);
    ASSERT_NE(face->animState.findByKey(1), nullptr);
    EXPECT_EQ(face->animState.findByKey(1)->playState, AnimPlaying);
    EXPECT_EQ(face->animState.findByKey(1)->speed, 1.0f);
    EXPECT_FALSE(button->getTransition().isTransitionFinished());
    stepAnimations(face, 4);
    button->moveToState(ButtonPressed, false);
    const PaneAnimEntry* back = face->animState.findByKey(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->speed, -1.0f);
    EXPECT_EQ(back->loopMode, 2);
    const PaneAnimEntry* next = face->animState.findByKey(2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->speed, 1.0f);
    EXPECT_EQ(next->elapsed, 0.0f);
    // The reversed one plays back to its start and ends there.
    stepAnimations(face, 6);
    EXPECT_EQ(face->animState.findByKey(1)->playState, AnimFinished);
    EXPECT_EQ(face->animState.findByKey(1)->elapsed, 0.0f);
    // A state whose animation id names no definition is never finished.
    button->moveToState(ButtonSelected, false);
    EXPECT_FALSE(button->getTransition().isTransitionFinished());
    // An immediate change to a play-once definition starts at its start frame.
    UpdateSelectedStateTree(tree->animState);
    button->moveToState(ButtonHover, true);
    EXPECT_EQ(face->animState.findByKey(1)->elapsed, 10.0f);
}

TEST_F(ButtonPaneTest, ComponentsBindByNameInsideTheButtonAndCopiesReferToTheirOwn) {
    LayoutButton b;
    b.primarySerial = 3;
    b.secondarySerial = 3; // the same block twice
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    ButtonParam* p = button->getButtonParam();
    const u32 flagsBefore = child("face")->getParam()->getData().flags;
    p->reassignComponentPanes();
    EXPECT_EQ(p->getPrimaryComponent(), child("face")->getParam());
    EXPECT_EQ(p->getSecondaryComponent(), child("face")->getParam());
    EXPECT_EQ(child("face")->getParam()->getData().flags, flagsBefore | kComponentBoundFlag);
    // A copy of the whole block binds to the copy's own child and stores its serial.
    PaneParamBase* copy = root->addChild(10);
    ASSERT_NE(copy, nullptr);
    copy->copyFrom(*p, 1, 0);
    auto* bc = static_cast<ButtonParam*>(copy);
    ASSERT_NE(bc->getPrimaryComponent(), nullptr);
    EXPECT_NE(bc->getPrimaryComponent(), p->getPrimaryComponent());
    EXPECT_EQ(bc->getPrimaryComponent()->getParent(), copy);
    EXPECT_STREQ(bc->getPrimaryComponent()->getData().name, "face");
    EXPECT_EQ(bc->getPrimaryComponentSerial(), bc->getPrimaryComponent()->getData().serial);
    EXPECT_NE(bc->getData().serial, p->getData().serial);
    // A block the look-up had cached is destroyed: the next look-up searches again and finds
    // nothing rather than reading the freed block.
    copy->destroyChildren();
    bc->reassignComponentPanes();
    EXPECT_EQ(bc->getPrimaryComponent(), nullptr);
    EXPECT_EQ(bc->getSecondaryComponent(), nullptr);
    // A serial that names no block leaves the component unbound.
    p->setComponentSerials(12345, 0);
    p->reassignComponentPanes();
    EXPECT_EQ(p->getPrimaryComponent(), nullptr);
    EXPECT_EQ(p->getSecondaryComponent(), nullptr);
}

TEST_F(ButtonPaneTest, TheButtonRecordLoadsComparesAndNamesItsTextures) {
    LayoutButton b;
    b.state = 3;
    b.primarySerial = 3;
    b.behavior = 1;
    b.initialState = 0;
    b.transitions[2] = autoAnim(0.1f, 0.2f, 0.3f, 0.4f, 12.0f, 2.0f, 3.0f);
    b.transitions[2].curve = 5;
    b.transitions[4].kind = 2;
    b.transitions[4].textureIndex = 1;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    const ButtonParam* p = button->getButtonParam();
    EXPECT_EQ(p->getType(), PaneType::Button);
    EXPECT_STREQ(p->getTypeName(), "button");
    EXPECT_EQ(p->getState(), 3);
    EXPECT_EQ(p->getBehavior(), 1);
    const ButtonTransition t = p->getTransition(2);
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.curve, 5);
    EXPECT_FLOAT_EQ(t.duration, 12.0f);
    EXPECT_FLOAT_EQ(t.scale[1], 3.0f);
    EXPECT_EQ(p->getTransition(0).textureIndex, -1);
    EXPECT_EQ(p->getTransition(0).animationId, -1);
    EXPECT_TRUE(p->usesTexture({0, 1}));
    EXPECT_FALSE(p->usesTexture({1, 1}));
    EXPECT_FALSE(p->usesTexture({0, -1}));
    // A block made at run time has the defaults: no difference from the default record.
    PaneParamBase* fresh = root->addChild(10);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->differsFromDefault());
    EXPECT_TRUE(p->differsFromDefault());
    // Reserved bytes are not compared; a transition field is.
    PaneParamBase* other = root->addChild(10);
    ASSERT_NE(other, nullptr);
    other->getBody()[16 + 88 + 80] = 0x5A; // reserved bytes of transition 1
    other->getBody()[1040 - 576] = 0x5A;   // reserved bytes after the initial state
    other->getData().serial = fresh->getData().serial;
    EXPECT_FALSE(other->differs(*fresh));
    other->getBody()[16 + 88 + 44] = 1; // transition 1's option
    EXPECT_TRUE(other->differs(*fresh));
}

TEST_F(ButtonPaneTest, ACopiedButtonTakesTheSourceStateAndRevertsItsOwnSwitch) {
    LayoutButton b;
    b.primarySerial = 3;
    b.transitions[1].kind = 2;
    b.transitions[1].textureIndex = 1;
    ButtonPane* button = build(b);
    ASSERT_NE(button, nullptr);
    button->moveToState(ButtonHover, false);
    ASSERT_EQ(faceTexture(), 42);
    button->selectLatched = 1;
    // A copy of itself through another tree of the same block: the record's state 2 is applied.
    RootPane* second = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(second, nullptr);
    auto* source = dynamic_cast<ButtonPane*>(second->getChildPaneAll("btn"));
    ASSERT_NE(source, nullptr);
    source->getButtonParam()->setState(ButtonPressed);
    button->copyFrom(*source, 0);
    EXPECT_EQ(faceTexture(), 41);
    EXPECT_EQ(button->getTransition().getState(), ButtonPressed);
    EXPECT_EQ(button->selectLatched, 0);
    second->finalize();
    RootPane::destroy(second);
}

} // namespace

// A subtree reset puts back the look animations and presses left: the overrides, the scroll bar's
// colours and scales, and each button's transition in its stored state (4 while disabled).
TEST(PaneTreeResetTest, ResetsOverridesBarsAndButtonsOfTheWholeSubtree) {
    kivo::test::LayoutTextTree layout{4u << 20, "tree-reset"};
    ASSERT_EQ(layout.build("root 1 r size 400 400\n"
                           "  group 2 box size 300 300\n"
                           "    image 3 moved size 50 50\n"
                           "    scroll 4 bar size 20 100\n"
                           "    button 5 off size 80 40\n"
                           "    button 6 lit size 80 40\n"),
              "");
    PaneBase* moved = layout.pane("moved");
    auto* bar = dynamic_cast<ScrollPane*>(layout.pane("bar"));
    auto* off = dynamic_cast<ButtonPane*>(layout.pane("off"));
    auto* lit = dynamic_cast<ButtonPane*>(layout.pane("lit"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(off, nullptr);
    ASSERT_NE(lit, nullptr);
    PaneParamBase* p = moved->getParam();
    p->positionOffset[0] = 12.0f;
    p->scaleFactors[1] = 2.5f;
    p->animColor[3] = 0.25f;
    bar->thumbColor[0] = 0.5f;
    bar->trackScale[1] = 3.0f;
    off->buttonEnabled = 0;
    lit->getButtonParam()->setState(ButtonHover); // stored, not yet shown

    resetPaneTreeState(layout.pane("box")->animState);
    EXPECT_EQ(p->positionOffset[0], 0.0f);
    EXPECT_EQ(p->scaleFactors[1], 1.0f);
    EXPECT_EQ(p->animColor[3], 1.0f);
    EXPECT_EQ(bar->thumbColor[0], 1.0f);
    EXPECT_EQ(bar->trackScale[1], 1.0f);
    EXPECT_EQ(off->getButtonState(), ButtonDisabled);
    EXPECT_EQ(off->getTransition().getState(), ButtonDisabled);
    EXPECT_EQ(lit->getTransition().getState(), ButtonHover);
}
