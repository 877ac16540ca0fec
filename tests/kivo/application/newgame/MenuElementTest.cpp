// The element choice over the real menu layers: the timeline firing its events in queue
// order, the whole choreography from the question to the decided element, the cursor rules,
// the deity images of the background and its two alternating front slots, and the blur steps.
#include <cstdio>

#include "NewGameTestSupport.h"
#include "kivo/application/newgame/MenuElement.h"
#include "kivo/application/newgame/MenuElementBG.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuWindowFx.h"

namespace {

using namespace Kivo::Application::Title;
using Kivo::Framework::MenuInputState;
using Kivo::Framework::MenuWindow;
namespace Btn = Kivo::Framework::MenuButton;

struct EventLog : MenuTimelineOwner {
    std::vector<u32> ids;
    void OnTimelineEvent(u32 id) override { ids.push_back(id); }
};

class ElementTest : public newgametest::NewGameTest {
protected:
    static MenuInputState Pad(u32 trigger, u32 repeat = 0) {
        MenuInputState s;
        s.trigger = trigger;
        s.repeat = repeat;
        return s;
    }
};

TEST_F(ElementTest, TheTimelineFiresEndedEventsInQueueOrder) {
    EventLog log;
    MenuTimeline* t = MenuTimeline::Create(&log);
    ASSERT_NE(t, nullptr);
    for (u32 id : {4u, 5u, 6u, 13u, 7u, 18u, 12u})
        t->Add(id, "delayAny");
    t->Remove(18);
    t->RunEvents();
    EXPECT_EQ(log.ids, (std::vector<u32>{4, 5, 6, 13, 7, 12})) << "delays the layout leaves out end at once";
    EXPECT_TRUE(t->events.empty());
    EXPECT_EQ(t->GetValue("delayGodSelect"), 0);
}

TEST_F(ElementTest, FromTheQuestionToTheDecidedElement) {
    MenuElement* w = MenuElement::Create(0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->background, nullptr);
    ASSERT_NE(w->timeline, nullptr);
    EXPECT_EQ(w->confirmCursor, 0);
    MenuWindow::OpenWithParam(Kivo::Framework::GetMenuRootWindow(0)->root, w, nullptr);
    EXPECT_EQ(w->state, MenuElement::Asking);
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Asking) << "the next button is not yet in";
    Frames(1);
    EXPECT_EQ(w->inputEnabled, 1) << "events 0-3 fired";
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Intro);
    EXPECT_EQ(w->inputEnabled, 0);
    Frames(1);
    EXPECT_EQ(w->state, MenuElement::Choice) << "event 15 ends the intro";
    EXPECT_EQ(w->selection, 2) << "event 6 preselects the third element";
    EXPECT_EQ(w->inputEnabled, 1);

    const struct {
        u32 trigger, repeat;
        int selection;
    } moves[] = {{Btn::Right, 0, 3}, {0, Btn::Right, 4}, {0, Btn::Right, 5}, {0, Btn::Right, 5},
                 {Btn::Right, 0, 0}, {Btn::Left, 0, 5},  {0, Btn::Left, 4}};
    for (const auto& m : moves) {
        w->HandleInput(Pad(m.trigger, m.repeat));
        EXPECT_EQ(w->selection, m.selection) << "repeat stops at the ends, trigger wraps";
    }
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Confirm);
    EXPECT_EQ(w->inputEnabled, 0);
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Confirm) << "a second decide waits for event 21";
    Frames(1);
    EXPECT_EQ(w->inputEnabled, 1);
    EXPECT_EQ(w->confirmCursor, 0);
    w->HandleInput(Pad(Btn::Right));
    EXPECT_EQ(w->confirmCursor, 1);
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Choice) << "no returns to the choice";
    EXPECT_EQ(w->selection, 4) << "with the same element";
    Frames(1);
    w->HandleInput(Pad(Btn::Decide));
    Frames(1);
    w->HandleInput(Pad(Btn::Cancel));
    EXPECT_EQ(w->state, MenuElement::Choice) << "cancel returns too";
    Frames(1);
    w->HandleInput(Pad(Btn::Decide));
    Frames(1);
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, MenuElement::Decided);
    Frames(1);
    EXPECT_EQ(w->state, MenuElement::Done);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0xFFFFFFFFu) << "event 27 fades to white";
    EXPECT_EQ(ElementDeity[w->selection], 3);
}

TEST_F(ElementTest, EachElementShowsItsDeitysImage) {
    using T = ks::lyt::PaneType;
    MenuElementBG* bg = MenuElementBG::Create();
    ASSERT_NE(bg, nullptr);
    ks::lyt::RootParam* root = NewRoot();
    for (u32 hash : MenuElementBG::FigurePanes) {
        ks::lyt::PaneParamBase* group = Add(root, T::Group, hash);
        for (int n = 0; n < 6; ++n) {
            ks::lyt::PaneParamBase* child = group->addChild(static_cast<u32>(T::Image));
            std::snprintf(child->getData().name, sizeof child->getData().name, "img_god_%02d", n);
        }
    }
    Attach(bg, root);
    bg->BindPanes();
    const int images[6] = {4, 5, 0, 1, 2, 3};
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(MenuElementBG::DeityImage(e), images[e]);
        Kivo::Framework::MenuDrawObject* group = bg->FindDrawObject(MenuElementBG::FigurePanes[e]);
        for (int n = 0; n < 6; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "img_god_%02d", n);
            Kivo::Framework::MenuDrawObject* child = group->FindChild(name);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->IsVisible(), n == images[e]) << name;
        }
    }
}

TEST_F(ElementTest, FrontFiguresAlternateSlotsAndBackFiguresStepOut) {
    MenuElementBG* bg = MenuElementBG::Create();
    ASSERT_NE(bg, nullptr);
    auto update = [&] { bg->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::Update}); };
    bg->SelectGod(2, false);
    update();
    EXPECT_EQ(bg->backGods[2].phase, MenuElementBG::Leaving);
    update();
    EXPECT_EQ(bg->backGods[2].phase, MenuElementBG::Away) << "still selected once its leave ended";
    bg->SetGodFast(2, false);
    update();
    EXPECT_EQ(bg->front.slots[0].god, 2);
    EXPECT_EQ(bg->front.slots[0].busy, 0) << "an enter the layout leaves out ends at once";
    bg->SelectGod(2, false);
    EXPECT_EQ(bg->front.changeRequested, 0) << "the wanted element again changes nothing";
    bg->SelectGod(3, true);
    EXPECT_EQ(bg->front.changeRequested, 1);
    update();
    EXPECT_EQ(bg->front.activeSlot, 1) << "the old figure leaves from its slot";
    EXPECT_EQ(bg->front.slots[0].god, -1);
    EXPECT_EQ(bg->backGods[2].phase, MenuElementBG::Returning) << "the unselected figure comes back";
    bg->SetGodFast(3, false);
    update();
    EXPECT_EQ(bg->front.slots[1].god, 3) << "and the new one enters the other";
    EXPECT_EQ(bg->backGods[2].phase, MenuElementBG::Standing);
}

TEST_F(ElementTest, BlurChangesStepInFloatingPointAndZeroFramesApplyAtOnce) {
    MenuElementBG* bg = MenuElementBG::Create();
    ASSERT_NE(bg, nullptr);
    Kivo::Framework::MenuWindowFx* fx = bg->backFx;
    ASSERT_NE(fx, nullptr) << "the window effect behind the figures";
    EXPECT_EQ(fx->parent, bg);
    EXPECT_EQ(fx->priority, MenuElementBG::BlurPriority);
    EXPECT_EQ(fx->mode, Kivo::Framework::MenuWindowFx::ModeOn);
    EXPECT_EQ(fx->captured, 0);
    EXPECT_FLOAT_EQ(fx->color[0], 1.0f);
    EXPECT_FLOAT_EQ(fx->strength, 0.9f);
    bg->ChangeBlur(0.3f, 4);
    for (int i = 1; i <= 5; ++i) {
        bg->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::Update});
        EXPECT_FLOAT_EQ(fx->strength, 0.9f + (0.3f - 0.9f) * (static_cast<f32>(std::min(i, 4)) / 4.0f)) << i;
    }
    bg->ChangeBlur(0.5f, 0);
    EXPECT_FLOAT_EQ(fx->strength, 0.5f);
    bg->SetColourScale(0.25f);
    EXPECT_FLOAT_EQ(fx->color[2], 0.25f);
}

TEST_F(ElementTest, TheElementWindowHasAFrontEffectThatStartsAtNothing) {
    MenuElement* w = MenuElement::Create(0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->frontFx, nullptr);
    EXPECT_EQ(w->frontFx->parent, w);
    EXPECT_EQ(w->frontFx->priority, w->priority - 1);
    EXPECT_EQ(w->frontFx->mode, Kivo::Framework::MenuWindowFx::ModeOn);
    EXPECT_FLOAT_EQ(w->frontFx->strength, 0.0f);
    ASSERT_NE(w->background, nullptr);
    EXPECT_NE(w->background->backFx, nullptr);
}

} // namespace
