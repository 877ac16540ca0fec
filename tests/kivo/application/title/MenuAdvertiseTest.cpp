// The advertise pages over the real menu layers and screen fades, without a layout: the page
// lengths are set on the window, so the tests step whole pages.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/MenuAdvertise.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using Kivo::Application::MenuAdvertise;
namespace Id = Kivo::Framework::WindowMsgId;

class MenuAdvertiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        Kivo::Application::SetAdvertiseSkipRequested(false);
        Kivo::Application::g_firstStartRequested = 0;
        savedLanguage = Kivo::Application::GetLanguage();
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        Kivo::Application::SetAdvertiseSkipRequested(false);
        Kivo::Application::g_firstStartRequested = 0;
        Kivo::Application::SetLanguage(savedLanguage);
        *Kivo::Framework::GetMenuInputState() = {};
    }
    // Made and shown as the title controller shows it, with short pages.
    MenuAdvertise* Show(int language) {
        Kivo::Application::SetLanguage(language);
        MenuAdvertise* w = MenuAdvertise::Create();
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return nullptr;
        w->fadeFrames = 2;
        w->skipInterval = 5;
        for (i16& f : w->pageFrames)
            f = 20;
        w->SetActive(true);
        w->stateFlags &= static_cast<u8>(~Kivo::Framework::MenuWindowState::Parked);
        Kivo::Framework::MenuWindow::Open(Kivo::Framework::GetMenuRootWindow(0)->root, w, nullptr);
        return w;
    }
    static void Frame() {
        Kivo::Framework::UpdateMenuLayer(0, false, false);
        Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
    }
    // The pages shown (in states 1 and 4) until the window finishes.
    static std::vector<int> PagesUntilFinished(MenuAdvertise* w, int limit = 1000) {
        std::vector<int> pages;
        for (int i = 0; i < limit && w->state != MenuAdvertise::Finished; ++i) {
            Frame();
            if ((w->state == 1 || w->state == 4) && (pages.empty() || pages.back() != w->page))
                pages.push_back(w->page);
        }
        return pages;
    }
    static void Press(MenuAdvertise* w) {
        Kivo::Framework::GetMenuInputState()->trigger = Kivo::Framework::MenuButton::Decide;
        w->Procedure({Id::Input, 0, 0, 0});
        Kivo::Framework::GetMenuInputState()->trigger = 0;
    }
    // Frames until the page shows and its fade-in is done, so the counter runs.
    static void UntilCounting(MenuAdvertise* w) {
        for (int i = 0; i < 100 && !(w->state == 1 && w->counter > 0); ++i)
            Frame();
    }

    int savedLanguage = 0;
};

TEST_F(MenuAdvertiseTest, TheFirstLanguageShowsSixPagesTheOthersFour) {
    const struct {
        int language;
        std::vector<int> pages;
    } cases[] = {{0, {0, 1, 2, 3, 4, 5}}, {1, {2, 3, 4, 5}}, {3, {2, 3, 4, 5}}};
    for (const auto& c : cases) {
        MenuAdvertise* w = Show(c.language);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(PagesUntilFinished(w), c.pages) << "language " << c.language;
        EXPECT_EQ(w->state, MenuAdvertise::Finished);
        Kivo::Framework::MenuWindow::Destroy(w);
    }
}

TEST_F(MenuAdvertiseTest, APressEndsAPageOnlyAfterTheSkipInterval) {
    MenuAdvertise* w = Show(1);
    ASSERT_NE(w, nullptr);
    UntilCounting(w);
    ASSERT_EQ(w->page, 2);
    Press(w);
    EXPECT_LT(w->counter, w->skipInterval) << "a press before the interval is ignored";
    while (w->counter < w->skipInterval)
        Frame();
    Press(w);
    EXPECT_EQ(w->counter, w->pageFrames[2]);
    Frame();
    EXPECT_EQ(w->state, 2) << "the page fades out on the next step";
    for (int i = 0; i < 10 && w->page == 2; ++i)
        Frame();
    EXPECT_EQ(w->page, 3);
}

TEST_F(MenuAdvertiseTest, ASkipRequestFinishesWithoutAPage) {
    Kivo::Application::SetAdvertiseSkipRequested(true);
    MenuAdvertise* w = Show(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, MenuAdvertise::Finished);
    EXPECT_GT(w->page, MenuAdvertise::LastPage);
    EXPECT_TRUE(PagesUntilFinished(w).empty());
}

// The notice is taken down as soon as it is open, answered with `answer` as the window read
// it (-1 when it closed without a choice): only an answer of 0 goes on to the options window.
TEST_F(MenuAdvertiseTest, TheFirstStartNoticeIsForLanguagesTwoToFourOnly) {
    const struct {
        int language;
        u8 firstStart;
        i16 answer;
        bool notice, options;
    } cases[] = {{1, 1, -1, false, false}, {2, 1, -1, true, false}, {4, 1, 1, true, false},
                 {3, 1, 0, true, true},    {5, 1, 0, false, false}, {3, 0, 0, false, false}};
    for (const auto& c : cases) {
        Kivo::Application::g_firstStartRequested = c.firstStart;
        MenuAdvertise* w = Show(c.language);
        ASSERT_NE(w, nullptr);
        bool sawNotice = false, sawOptions = false;
        for (int i = 0; i < 1000 && w->state != MenuAdvertise::Finished; ++i) {
            Frame();
            if (w->state == 6 && !sawNotice) {
                sawNotice = true;
                w->noticeResult = c.answer;
                Kivo::Application::DestroyConfirmWindow();
            }
            sawOptions |= w->state == 7;
        }
        EXPECT_EQ(w->state, MenuAdvertise::Finished);
        EXPECT_EQ(sawNotice, c.notice) << "language " << c.language;
        EXPECT_EQ(sawOptions, c.options) << "language " << c.language << " answer " << c.answer;
        EXPECT_EQ(Kivo::Application::g_firstStartRequested, 0) << "language " << c.language;
        Kivo::Framework::MenuWindow::Destroy(w);
    }
}

} // namespace
