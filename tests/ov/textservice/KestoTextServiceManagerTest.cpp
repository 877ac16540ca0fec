#include "ov/textservice/KestoTextServiceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "nn/swkbd/SwkbdHost.h"
#include "ov/framework/KestoFramework.h"

namespace {

using Ov::TextService::Kesto::KestoTextServiceManager;
using Ov::TextService::Kesto::TextServiceState;
namespace host = nn::swkbd::host;

class TextServiceTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetForTest(); }
    void TearDown() override { host::ResetForTest(); }

    static void Pump(KestoTextServiceManager& s, int frames) {
        for (int i = 0; i < frames; ++i)
            s.Update();
    }
    // Open, initialised and shown.
    static void OpenShown(KestoTextServiceManager& s) {
        ASSERT_TRUE(s.Open());
        s.Update(); // finished initialising
        s.SetVisible(true);
        s.Update(); // shown
        ASSERT_EQ(s.lastState, nn::swkbd::State_Shown);
    }
    static bool WaitCloseFinished(KestoTextServiceManager& s) {
        for (int i = 0; i < 5000; ++i) {
            if (s.IsCloseFinished()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(TextServiceTest, StatesMoveThroughCalcAndRaiseTheHooks) {
    KestoTextServiceManager s;
    std::string hooks;
    s.onReady = [&] { hooks += "ready "; };
    s.onEditing = [&] { hooks += "editing "; };
    s.onClosed = [&] { hooks += "closed "; };
    EXPECT_EQ(*s.GetTextureId(), 0xFFFFFFFFu);
    ASSERT_TRUE(s.Open());
    EXPECT_FALSE(s.IsInitialized());
    EXPECT_EQ(s.GetKeyboardHeight(), 0);
    s.Update();
    EXPECT_TRUE(s.IsInitialized());
    EXPECT_EQ(hooks, "ready ");
    EXPECT_FALSE(s.IsEditing());
    s.SetVisible(true);
    EXPECT_TRUE(s.IsVisible());
    s.Update();
    EXPECT_EQ(hooks, "ready editing ");
    EXPECT_TRUE(s.IsEditing());
    EXPECT_GT(s.GetKeyboardHeight(), 0);
    // The shown keyboard's image went into the texture.
    ASSERT_NE(s.GetTextureImage(), nullptr);
    const u8* image = s.GetTextureImage();
    const std::size_t last = s.GetTextureImageSize() - 1;
    EXPECT_EQ(image[last], 0xFF);
    s.SetVisible(false);
    s.Update();
    EXPECT_EQ(s.lastState, nn::swkbd::State_Ready);
    EXPECT_EQ(hooks, "ready editing ready ");
    // Finalised without a close: the unstarted close thread is not waited for, and the next
    // frame reports the end.
    s.Finalize();
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(s.keyboard.IsHostInitialized());
    EXPECT_EQ(TextServiceState.load(), 0);
    s.Update();
    EXPECT_EQ(hooks, "ready editing ready closed ");
    // Shown again after it finished: set up anew and shown once initialised.
    s.SetVisible(true);
    Pump(s, 2);
    EXPECT_EQ(s.lastState, nn::swkbd::State_Shown);
}

TEST_F(TextServiceTest, ChangeCallbackCutsToEightAndItsEchoIsNotCutAgain) {
    struct Case {
        const char* name;
        bool atLimit; // true: also answers "cut" for a text exactly at the limit
    };
    for (const Case& c : {Case{"over the limit", false}, Case{"at the limit", true}}) {
        SCOPED_TRACE(c.name);
        host::ResetForTest();
        KestoTextServiceManager s;
        int calls = 0;
        s.textChanged = [&](std::u32string&, int& n) {
            ++calls;
            if (n > 8 || (c.atLimit && n == 8)) {
                n = 8;
                return true;
            }
            return false;
        };
        OpenShown(s);
        const u32 sentBefore = s.keyboard.GetHostInputTextCount();
        host::SetScriptedInput(c.atLimit ? "abcdefgh" : "abcdefgh\xC3\xA9", host::ScriptEnd::None);
        Pump(s, 8);
        EXPECT_EQ(s.text, U"abcdefgh");
        const u32 sentAtEight = s.keyboard.GetHostInputTextCount();
        EXPECT_EQ(sentAtEight - sentBefore, c.atLimit ? 1u : 0u);
        if (!c.atLimit) s.Update(); // the ninth character
        EXPECT_EQ(s.text, U"abcdefgh");
        EXPECT_EQ(s.cursor, 8);
        EXPECT_EQ(std::string(s.keyboard.GetHostText()), "abcdefgh");
        EXPECT_EQ(s.keyboard.GetHostCursor(), 8);
        EXPECT_TRUE(s.textModified);
        if (!c.atLimit) {
            // Cut once; the echo of the cut text is not cut again.
            EXPECT_EQ(s.keyboard.GetHostInputTextCount(), sentAtEight + 1);
            EXPECT_TRUE(s.rewriting);
            const int before = calls;
            Pump(s, 3);
            EXPECT_EQ(calls, before + 1); // the echo reached the callback
            EXPECT_EQ(s.keyboard.GetHostInputTextCount(), sentAtEight + 1);
            EXPECT_FALSE(s.rewriting);
        } else {
            // The echo of the eighth character's replacement answers "cut" too: ignored, so
            // the keyboard is not sent the same text over and over.
            const u32 sent = s.keyboard.GetHostInputTextCount();
            Pump(s, 3);
            EXPECT_EQ(s.keyboard.GetHostInputTextCount(), sent);
        }
    }
}

TEST_F(TextServiceTest, CancelRestoresTheCursorOnlyAndDecideSavesIt) {
    KestoTextServiceManager s;
    s.textChanged = [](std::u32string&, int&) { return false; };
    ASSERT_TRUE(s.Open());
    s.SetText(u"hello");
    EXPECT_EQ(s.cursor, 5);
    EXPECT_EQ(s.savedCursor, 5);
    EXPECT_STREQ(s.decidedText, "hello");
    s.Update();
    s.SetVisible(true);
    s.Update();
    host::SetScriptedInput("xy", host::ScriptEnd::Cancel);
    Pump(s, 3);
    EXPECT_FALSE(s.IsVisible());
    EXPECT_EQ(s.cursor, 5);              // restored
    EXPECT_EQ(s.text, U"helloxy");       // kept as the keyboard last reported it
    EXPECT_STREQ(s.decidedText, "hello"); // not decided
    EXPECT_EQ(s.lastState, nn::swkbd::State_Decided);

    s.SetVisible(true);
    s.Update();
    EXPECT_EQ(s.keyboard.GetHostLastAppearArg().appearReason, 1);
    host::SetScriptedInput("!", host::ScriptEnd::Decide);
    Pump(s, 2);
    // Shown again at the restored cursor, so the typing goes in there.
    EXPECT_STREQ(s.decidedText, "hello!xy");
    EXPECT_EQ(s.savedCursor, 6);
    s.SetVisible(true);
    s.Update();
    host::SetScriptedInput("", host::ScriptEnd::Cancel);
    s.Update();
    EXPECT_EQ(s.cursor, 6);
}

TEST_F(TextServiceTest, ShowBeforeInitialisedIsHonouredAndHideKeepsItHidden) {
    for (bool hideAgain : {false, true}) {
        SCOPED_TRACE(hideAgain);
        KestoTextServiceManager s;
        ASSERT_TRUE(s.Open());
        s.SetVisible(true);
        if (hideAgain) s.SetVisible(false);
        EXPECT_FALSE(s.IsInitialized());
        Pump(s, 3);
        EXPECT_TRUE(s.IsInitialized());
        EXPECT_EQ(s.IsVisible(), !hideAgain);
        EXPECT_EQ(s.lastState, hideAgain ? nn::swkbd::State_Ready : nn::swkbd::State_Shown);
        if (hideAgain) {
            EXPECT_EQ(s.GetTextureImage()[s.GetTextureImageSize() - 1], 0);
        }
    }
}

TEST_F(TextServiceTest, AppearArgumentAndTheReturnFromStateSix) {
    KestoTextServiceManager s;
    OpenShown(s);
    const nn::swkbd::AppearArg& first = s.keyboard.GetHostLastAppearArg();
    EXPECT_EQ(first.keyboardMode, 8u);
    EXPECT_EQ(first.appearReason, 1);
    EXPECT_EQ(first.useUtf8, 1);
    EXPECT_EQ(first.enabledKeys, ~u64(0));
    EXPECT_EQ(first.enabledSymbols, ~u64(0));
    host::ReportStateOnce(nn::swkbd::State_Suspended);
    s.Update();
    host::SetScriptedInput("", host::ScriptEnd::Decide);
    s.Update();
    EXPECT_EQ(s.lastState, nn::swkbd::State_Decided);
    EXPECT_TRUE(s.reachedFourFromSix);
    s.SetVisible(true);
    EXPECT_EQ(s.keyboard.GetHostLastAppearArg().appearReason, 2);
}

TEST_F(TextServiceTest, SetTextConvertsAndNeverOverruns) {
    struct Case {
        std::u16string in;
        std::string utf8;
        std::u32string text;
    };
    const Case cases[] = {
        {u"", "", U""},
        {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC", U"A\u00E9\u20AC"},
        {u"\U0001F600x", "\xF0\x9F\x98\x80x", U"\U0001F600x"},
        {u"ab\xD800" u"c", "ab", U"ab"}, // a broken surrogate pair ends the text
    };
    for (const Case& c : cases) {
        KestoTextServiceManager s;
        s.textChanged = [](std::u32string&, int&) { return false; };
        ASSERT_TRUE(s.Open());
        s.SetText(c.in.c_str());
        EXPECT_EQ(std::string(s.utf8Text), c.utf8);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.cursor, static_cast<i32>(c.text.size()));
        s.Update();
        s.SetVisible(true);
        s.Update();
        EXPECT_EQ(std::string(s.keyboard.GetHostText()), c.utf8); // empty: no initial text
    }
    // 1500 three-byte characters are cut on a character boundary inside 2000 bytes.
    KestoTextServiceManager s;
    s.textChanged = [](std::u32string&, int&) { return false; };
    ASSERT_TRUE(s.Open());
    std::u16string longText(1500, u'\u20AC');
    s.SetText(longText.c_str());
    EXPECT_EQ(std::strlen(s.utf8Text), 1998u);
    EXPECT_EQ(s.text.size(), 666u);
    EXPECT_EQ(s.utf8Text[2000], 0);
}

TEST_F(TextServiceTest, TextAroundTheCursor) {
    KestoTextServiceManager s;
    s.text = U"abc";
    struct Case {
        i32 cursor;
        std::u32string before;
        std::u32string after;
    };
    for (const Case& c : {Case{0, U"", U"abc"}, Case{1, U"a", U"bc"}, Case{3, U"abc", U""}, Case{4, U"", U""}}) {
        s.cursor = c.cursor;
        EXPECT_EQ(s.GetTextBeforeCursor(), c.before) << c.cursor;
        EXPECT_EQ(s.GetTextAfterCursor(), c.after) << c.cursor;
    }
    EXPECT_TRUE(s.GetCompositionText().empty());
    EXPECT_TRUE(s.GetCandidates().empty());
}

TEST_F(TextServiceTest, CloseThreadFinalisesTheKeyboard) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        KestoTextServiceManager s;
        std::string hooks;
        s.onClosed = [&] { hooks += "closed"; };
        if (shown)
            OpenShown(s);
        else
            ASSERT_TRUE(s.Open()); // closed before it finished initialising
        ASSERT_TRUE(s.closeThreadCreated);
        EXPECT_FALSE(s.IsCloseFinished()); // created, not started
        EXPECT_EQ(TextServiceState.load(), 1);
        s.StartClose();
        s.closed = 1;
        s.StartClose(); // started once
        ASSERT_TRUE(WaitCloseFinished(s));
        EXPECT_EQ(TextServiceState.load(), 0);
        EXPECT_FALSE(s.keyboard.IsHostInitialized());
        EXPECT_FALSE(s.IsInitialized());
        EXPECT_TRUE(s.finished);
        s.Update(); // closed: nothing more
        EXPECT_EQ(hooks, "");
    }
}

TEST_F(TextServiceTest, ServiceGlobalFollowsTheService) {
    {
        KestoTextServiceManager s;
        EXPECT_EQ(Ov::TextService::Kesto::g_textService, &s);
        s.ClearCallbacks();
        EXPECT_FALSE(s.textChanged);
    }
    EXPECT_EQ(Ov::TextService::Kesto::g_textService, nullptr);
    // A callback without a service does nothing.
    KestoTextServiceManager::OnDecidedCancel();
    KestoTextServiceManager::OnFinishedInitialize();
}

TEST_F(TextServiceTest, FrameworkOpensOneServiceAndReleasesItOnceClosed) {
    Ov::Kesto::KestoFramework framework;
    ASSERT_TRUE(framework.OpenTextService());
    auto* service = static_cast<KestoTextServiceManager*>(framework.textService.get());
    ASSERT_TRUE(framework.OpenTextService());
    EXPECT_EQ(framework.textService.get(), service);
    EXPECT_EQ(service->openCount, 1u);
    EXPECT_EQ(Ov::TextService::Kesto::g_textService, service);
    service->Update();
    framework.CloseTextService();
    framework.CloseTextService();
    EXPECT_EQ(service->closeCount, 1u);
    EXPECT_TRUE(framework.IsTextServiceClosed());
    ASSERT_TRUE(WaitCloseFinished(*service));
    framework.Update();
    EXPECT_FALSE(framework.textService);
    EXPECT_EQ(Ov::TextService::Kesto::g_textService, nullptr);
}

} // namespace
