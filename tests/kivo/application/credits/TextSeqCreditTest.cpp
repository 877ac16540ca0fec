// The credit window over the real menu layers, screen fades and the game file layer (the credit
// data as file 2700/0), with panes of the test's own: the title browser's pages, wrap-around,
// manual scrolling, the browse state kept between openings, the quit confirmation, nested
// pauses, and the game roll fading out and closing at its end.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kivo/application/credits/TextSeqCredit.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "support/RegisteredPool.h"
#include "writers/CreditDataWriter.h"

namespace {

using namespace Kivo::Application::TextSeq;
using Kivo::Framework::MenuInputState;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;
namespace Button = Kivo::Framework::MenuButton;

constexpr const char* Source =
    R"(settings fade 4 speed 2 3 4 step 8 velocity 24 accel 2 inertia 0.5 fast 40 page 500 wheel 60 idle 30
template 35 "role"
section 1
line dur 10 marker 1 mode 1 a 35 "Staff"
line dur 10 marker 1 mode 1 a 35 "Direction"
section 2
line mode 5 a 35 "Page one"
line space 400 a 35 "More"
section 3
line mode 5 a 35 "Page three"
line space 900 a 35 "More"
section 4
line mode 5 a 35 "Page two"
line space 700 a 35 "More"
)";

class TestPane : public CreditPane {
public:
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    void SetPlacement(f32 px, f32 py, f32) override {
        x = px;
        y = py;
    }
    f32 OwnX() const override { return 0; }
    f32 OwnY() const override { return 0; }
    f32 Width() const override { return 200; }
    f32 Height() const override { return 40; }
    bool visible = false;
    f32 x = 0, y = 0;
};

struct Log {
    std::vector<std::string> notes;
    int inits = 0;
};

class TestRoll : public CreditRollPanes {
public:
    explicit TestRoll(Log& l) : log(l) {}
    CreditPane* CloneText(u32, const char*) override {
        panes.push_back(std::make_unique<TestPane>());
        return panes.back().get();
    }
    CreditPane* CloneImage(u32) override { return nullptr; }
    i32 KindSpacing(u32) const override { return 0; }
    f32 RootWidth() const override { return 1920; }
    f32 RootHeight() const override { return 1080; }
    void SetRootVisible(bool v) override { visible = v; }
    f32 RootAlpha() const override { return 1.0f; }
    void PlayRootAnim(const char* name) override { log.notes.push_back(name); }
    bool IsRootAnimPlaying(const char*) override { return false; }
    Log& log;
    bool visible = true;
    std::vector<std::unique_ptr<TestPane>> panes;
};

class TestFactory : public CreditPaneFactory {
public:
    explicit TestFactory(Log& l) : log(l) {}
    void InitPanes(const CreditData&, bool) override { ++log.inits; }
    std::unique_ptr<CreditRollPanes> NewRoll(bool) override {
        auto r = std::make_unique<TestRoll>(log);
        rolls.push_back(r.get());
        return r;
    }
    Log& log;
    std::vector<TestRoll*> rolls;
};

class TextSeqCreditTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        savedEventPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool = eventPool.get();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        SavedCreditBrowseState() = CreditBrowseState{};
        std::string error;
        const std::vector<u8> data = kivo::tools::CreditDataFromText(CreditSource(), &error);
        ASSERT_FALSE(data.empty()) << error;
        FileTableFile credits;
        credits.fileId = 2700;
        FileTableRange r;
        r.first = 0;
        r.kind = 5;
        r.elements.push_back(
            Add("credits/0.bin", kivo::tools::scrambledZipLocalEntry(data, kivo::tools::ZipMethod::Deflate, "c")));
        credits.ranges.push_back(r);
        WriteTable({credits});
        MountLayer();
    }
    void TearDown() override {
        if (TextSeqCredit* w = TextSeqCredit::Get()) Kivo::Framework::MenuWindow::Close(w);
        Frames(3);
        Kivo::Application::DestroyConfirmWindow();
        while (Kivo::Application::g_menuFilter != nullptr)
            Kivo::Application::MenuFilter::Pop(0);
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool = savedEventPool;
        FileLayerTest::TearDown();
    }
    // One frame: the file layer, the step, the per-frame roll update and the fades.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            fs->Update();
            Kivo::Framework::UpdateMenuLayer(0, false, false);
            if (TextSeqCredit* w = TextSeqCredit::Get()) w->Send(Kivo::Framework::WindowMsgId::DrawPass);
            Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        }
    }
    TextSeqCredit* Open(i32 type) {
        Kivo::Application::Title::OpenCredits(7, type, false, 0, false);
        TextSeqCredit* w = TextSeqCredit::Get();
        if (w == nullptr) return nullptr;
        // The window's own factory went with Reset; the test's replaces it before the data is in.
        auto f = std::make_unique<TestFactory>(log);
        factory = f.get();
        w->paneFactory = std::move(f);
        return w;
    }
    // Frames until the window reaches `state` or is gone.
    int Until(i32 state, int limit = 600) {
        for (int n = 1; n <= limit; ++n) {
            Frames(1);
            TextSeqCredit* w = TextSeqCredit::Get();
            if (w == nullptr || w->state == state) return n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return -1;
    }
    static void Input(TextSeqCredit* w, const MenuInputState& in) {
        w->inputContext[1] = &in;
        w->Send(Kivo::Framework::WindowMsgId::Input);
        w->inputContext[1] = nullptr;
    }
    static MenuInputState Pad(u32 trigger, u32 hold = 0) {
        MenuInputState s;
        s.trigger = trigger;
        s.hold = hold | trigger;
        return s;
    }
    virtual const char* CreditSource() const { return Source; }
    TitleCredit* Page(TextSeqCredit* w, int i) { return static_cast<TitleCredit*>(w->rolls[i].get()); }

    Log log;
    TestFactory* factory = nullptr;
    ks::memory::MemoryPool* savedEventPool = nullptr;
    kivo::test::RegisteredPool eventPool{1u << 20, "credit confirm"};
};

TEST_F(TextSeqCreditTest, TitlePagesBuildInTheirOrderAndWrapBothWays) {
    TextSeqCredit* w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, TextSeqCredit::Loading);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0xFF000000u) << "black at once";
    Kivo::Application::Title::OpenCredits(7, 2, false, 0, false);
    EXPECT_EQ(TextSeqCredit::Get(), w) << "one credit window at a time";
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    EXPECT_EQ(log.inits, 1);
    ASSERT_EQ(w->rolls.size(), 3u);
    // Pages 0, 1, 2 are sections 2, 4, 3, each at its own speed.
    EXPECT_EQ(w->rolls[0]->section, 2u);
    EXPECT_EQ(w->rolls[1]->section, 4u);
    EXPECT_EQ(w->rolls[2]->section, 3u);
    EXPECT_FLOAT_EQ(w->rolls[1]->speed, 4.0f);
    EXPECT_EQ(w->musicCue, 68);
    EXPECT_EQ(w->pageIndex, 0);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0u) << "fading in";
    const f32 before = w->current->position;
    Frames(5);
    EXPECT_LT(w->current->position, before) << "the page scrolls by itself";

    struct Case {
        u32 trigger;
        int expected;
    } cases[] = {{TextSeqCredit::PreviousPage, 2},
                 {TextSeqCredit::NextPage, 0},
                 {TextSeqCredit::NextPage, 1},
                 {TextSeqCredit::PreviousPage, 0}};
    for (const Case& c : cases) {
        Input(w, Pad(c.trigger));
        Frames(2);
        EXPECT_EQ(w->pageIndex, c.expected) << "trigger " << c.trigger;
        EXPECT_EQ(w->current, w->rolls[c.expected].get());
        EXPECT_TRUE(factory->rolls[c.expected]->visible);
        EXPECT_EQ(w->targetPage, -1);
    }
    EXPECT_EQ(log.notes.size(), 8u) << "every change plays in and out";
}

TEST_F(TextSeqCreditTest, OnlyTheShownPageDrawsItsBackground) {
    TextSeqCredit* w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    auto drawn = [](const Credit* r) {
        return r->bgWindow != nullptr && (r->bgWindow->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0 &&
               r->bgWindow->driver == &r->bgSeq;
    };
    for (u32 trigger : {TextSeqCredit::NextPage, TextSeqCredit::NextPage, TextSeqCredit::NextPage}) {
        int shown = 0;
        for (auto& r : w->rolls)
            shown += drawn(r.get()) ? 1 : 0;
        EXPECT_EQ(shown, 1) << "page " << w->pageIndex;
        EXPECT_TRUE(drawn(w->current)) << "page " << w->pageIndex;
        Input(w, Pad(trigger));
        Frames(2);
    }
}

// Black backgrounds (no image files) that fade in over 8 frames on every page.
class CreditCrossFadeTest : public TextSeqCreditTest {
protected:
    const char* CreditSource() const override {
        return R"(settings fade 4 speed 2 3 4 step 8 velocity 24 accel 2 inertia 0.5 fast 40 page 500 wheel 60 idle 30
template 35 "role"
background 1 start 0 0 800 end 0 0 800 pan 10 fade 8
section 2
line mode 5 a 35 "Page one" scene 1
line space 400 a 35 "More"
section 3
line mode 5 a 35 "Page three" scene 1
line space 900 a 35 "More"
section 4
line mode 5 a 35 "Page two" scene 1
line space 700 a 35 "More"
)";
    }
};

TEST_F(CreditCrossFadeTest, TheOldPictureStaysUnderTheNewOneUntilThatHasFadedIn) {
    TextSeqCredit* w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0) << "black backgrounds need no load to be ready";
    auto drawn = [](const Credit* r) {
        return r->bgWindow != nullptr && (r->bgWindow->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0;
    };
    auto drawnAfter = [](const Credit* first, const Credit* second) {
        for (const Kivo::Framework::MenuWindow* s = first->bgWindow->nextSibling; s != nullptr; s = s->nextSibling)
            if (s == second->bgWindow) return true;
        return false;
    };
    // The second change goes back to the page built first, whose window would otherwise draw
    // under the old one; its picture kept the frame it had reached, so it is in at once.
    struct Case {
        u32 trigger;
        int from, to;
        bool fadesIn;
    } cases[] = {{TextSeqCredit::PreviousPage, 0, 2, true}, {TextSeqCredit::NextPage, 2, 0, false}};
    for (const Case& c : cases) {
        Credit* old = w->rolls[c.from].get();
        Credit* in = w->rolls[c.to].get();
        ASSERT_EQ(w->current, old);
        for (int n = 0; n < 20 && !old->bgSeq.Covers(); ++n)
            Frames(1);
        ASSERT_TRUE(old->bgSeq.Covers());
        Input(w, Pad(c.trigger));
        Frames(1);
        ASSERT_EQ(w->current, in) << "the test's page animations end at once";
        EXPECT_TRUE(drawn(old)) << "to page " << c.to << ": the old picture went before the new one came in";
        EXPECT_TRUE(drawn(in));
        EXPECT_FLOAT_EQ(old->bgSeq.fadeFactor, 1.0f) << "the old picture stays whole";
        EXPECT_TRUE(drawnAfter(old, in)) << "to page " << c.to << ": the new picture draws over the old one";
        int frames = 0;
        while (!in->bgSeq.Covers() && frames < 20) {
            EXPECT_TRUE(drawn(old)) << "frame " << frames;
            Frames(1);
            ++frames;
        }
        if (c.fadesIn)
            EXPECT_GT(frames, 2) << "the new picture fades in over its own frames";
        else
            EXPECT_EQ(frames, 0);
        EXPECT_LT(frames, 20);
        Frames(1);
        EXPECT_FALSE(drawn(old)) << "to page " << c.to << ": covered, the old picture goes";
        EXPECT_EQ(old->changing, 0);
    }
    // Changing again before the picture has faded in leaves two backgrounds at most.
    for (int i = 0; i < 3; ++i) {
        Input(w, Pad(TextSeqCredit::NextPage));
        Frames(1);
        int shown = 0;
        for (auto& r : w->rolls)
            shown += drawn(r.get()) ? 1 : 0;
        EXPECT_LE(shown, 2) << "change " << i;
    }
}

TEST_F(TextSeqCreditTest, ManualScrollClampsAndTheBrowseStateComesBack) {
    TextSeqCredit* w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    Input(w, Pad(Button::Decide));
    ASSERT_EQ(w->manualMode, 1) << "decide takes the scroll by hand";
    TitleCredit* page = Page(w, 0);
    EXPECT_EQ(page->holding, 1);
    const f32 start = page->position;
    Frames(10);
    EXPECT_FLOAT_EQ(page->position, start) << "a held page stays";
    Input(w, Pad(0, Button::Down));
    EXPECT_FLOAT_EQ(page->position, start - 8.0f);
    // The stick builds speed up to the largest velocity; inertia then halves it each frame.
    MenuInputState stick;
    stick.stick[1] = 127;
    for (int i = 0; i < 20; ++i)
        Input(w, stick);
    EXPECT_FLOAT_EQ(page->velocity, -24.0f);
    const f32 fast = page->position;
    Input(w, MenuInputState{});
    EXPECT_FLOAT_EQ(page->velocity, -12.0f);
    EXPECT_FLOAT_EQ(page->position, fast - 12.0f);
    for (int i = 0; i < 10; ++i)
        Input(w, MenuInputState{});
    EXPECT_EQ(page->velocity, 0.0f) << "stops at 0.1";
    // Clamped at both ends.
    MenuInputState fastDown = Pad(0, Button::Modifier);
    fastDown.repeat = Button::Down;
    for (int i = 0; i < 100; ++i)
        Input(w, fastDown);
    EXPECT_FLOAT_EQ(page->position, 0.5f - page->height);
    MenuInputState wheel;
    wheel.source = Kivo::Framework::InputSourcePointer;
    wheel.pointer.wheel = 1;
    Input(w, wheel);
    EXPECT_FLOAT_EQ(page->position, 0.5f - page->height + 60.0f);
    for (int i = 0; i < 100; ++i)
        Input(w, wheel);
    EXPECT_FLOAT_EQ(page->position, 0.0f);
    Input(w, Pad(0, Button::Down));
    const f32 kept = page->position;

    // Page 1 scrolls to its end; then the window is closed through the confirmation.
    Input(w, Pad(TextSeqCredit::NextPage));
    Frames(2);
    ASSERT_EQ(w->pageIndex, 1);
    Page(w, 1)->atEnd = 1;
    Input(w, Pad(Button::Cancel));
    ASSERT_EQ(w->confirmOpen, 1);
    ASSERT_NE(Kivo::Application::g_confirmWindows.main, nullptr);
    Kivo::Application::g_confirmWindows.main->state = Kivo::Application::MenuConfirmWindow::Finished;
    Kivo::Application::g_confirmWindows.main->result = 0;
    EXPECT_GT(Until(-1, 400), 0);
    ASSERT_EQ(TextSeqCredit::Get(), nullptr);
    const CreditBrowseState& saved = SavedCreditBrowseState();
    EXPECT_EQ(saved.page, 1);
    EXPECT_EQ(saved.manual, 1);
    EXPECT_FLOAT_EQ(saved.scroll[0], kept);
    EXPECT_FLOAT_EQ(saved.scroll[1], 0.0f) << "a page at its end starts from the top";

    w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    EXPECT_EQ(w->pageIndex, 1);
    EXPECT_EQ(w->manualMode, 1);
    EXPECT_FLOAT_EQ(Page(w, 0)->position, kept);
    EXPECT_FLOAT_EQ(Page(w, 1)->position, 0.0f);
}

TEST_F(TextSeqCreditTest, CancellingTheQuestionResumesWhereTheRollStopped) {
    TextSeqCredit* w = Open(TextSeqCredit::TitleCredits);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    Frames(3);
    Input(w, Pad(Button::Cancel));
    ASSERT_EQ(w->confirmOpen, 1);
    EXPECT_EQ(w->paused, 1);
    const f32 stopped = w->current->position;
    Frames(10);
    EXPECT_FLOAT_EQ(w->current->position, stopped);
    Kivo::Application::g_confirmWindows.main->state = Kivo::Application::MenuConfirmWindow::Finished;
    Kivo::Application::g_confirmWindows.main->result = 1;
    for (int i = 0; i < 30 && w->confirmOpen != 0; ++i)
        Frames(1);
    ASSERT_EQ(w->confirmOpen, 0);
    EXPECT_EQ(w->paused, 0);
    EXPECT_EQ(w->quitRequest, TextSeqCredit::QuitNone);
    Frames(1);
    EXPECT_LT(w->current->position, stopped);
}

TEST_F(TextSeqCreditTest, PausesNestAndTheGameRollClosesAtItsEnd) {
    TextSeqCredit* w = Open(TextSeqCredit::GameCredits);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->pauseWindow, nullptr);
    ASSERT_GT(Until(TextSeqCredit::Running), 0);
    ASSERT_EQ(w->rolls.size(), 1u);
    EXPECT_EQ(w->musicCue, 24);
    w->Pause(true);
    w->Pause(true);
    w->Resume(true, false);
    const i32 steps = w->current->stepCount;
    Frames(5);
    EXPECT_EQ(w->current->stepCount, steps) << "one resume of two pauses";
    w->Resume(true, false);
    Frames(5);
    EXPECT_GT(w->current->stepCount, steps);
    EXPECT_EQ(w->pauseCount, 0);
    // Two hold blocks of 10 frames: the roll ends, the window fades to black and closes.
    const int toFade = Until(TextSeqCredit::FadingOut, 100);
    ASSERT_GT(toFade, 0);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0xFF000000u);
    const int toFinish = Until(TextSeqCredit::Finishing, 100);
    EXPECT_GE(toFinish, 29);
    EXPECT_LE(toFinish, 32);
    EXPECT_GT(Until(-1, 100), 0);
    EXPECT_EQ(TextSeqCredit::Get(), nullptr);
}

} // namespace
