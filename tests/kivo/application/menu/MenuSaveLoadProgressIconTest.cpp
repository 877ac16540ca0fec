// The progress icon against the save/load request record with a scripted operation: the record's
// state is set by the test, as the save IO would move it.
#include "kivo/application/menu/MenuSaveLoadProgressIcon.h"

#include <gtest/gtest.h>

#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

using Kivo::Application::MenuSaveLoad::MenuSaveLoadProgressIcon;
using Kivo::Framework::SaveLoadManager;

namespace {

// Never started: the test moves the record.
struct ScriptedOp : SaveLoadManager::Operation {
    bool Start(Ov::IO::SaveIoManager&) override { return false; }
};

class ProgressIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        Kivo::Framework::InitMenuSystem();
        Kivo::Framework::g_saveLoadManager = &request;
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Framework::g_saveLoadManager = nullptr;
    }
    void Run() {
        request.Install(new ScriptedOp);
        request.state = SaveLoadManager::StateRunning;
    }
    void Fail() { request.state = SaveLoadManager::StateError; }
    void Finish() { request.ClearOperation(); }
    static void Frame() { Kivo::Framework::UpdateMenuLayer(0, false, false); }
    static MenuSaveLoadProgressIcon* Icon() { return MenuSaveLoadProgressIcon::Current(); }
    // The icon's state and phase after one more frame.
    static std::pair<int, int> Next() {
        Frame();
        return Icon() != nullptr ? std::pair{Icon()->state, Icon()->phase} : std::pair{-1, -1};
    }
    // Frames until the closed icon has gone.
    static bool Gone() {
        for (int i = 0; i < 120 && Icon() != nullptr; ++i)
            Frame();
        return Icon() == nullptr;
    }

    SaveLoadManager request;
};

using P = std::pair<int, int>;
constexpr int Opening = MenuSaveLoadProgressIcon::StateOpening, Running = MenuSaveLoadProgressIcon::StateRunning,
              Closing = MenuSaveLoadProgressIcon::StateClosing;
constexpr int First = MenuSaveLoadProgressIcon::PhaseFirst, Updating = MenuSaveLoadProgressIcon::PhaseUpdating,
              Failed = MenuSaveLoadProgressIcon::PhaseFailed;

TEST_F(ProgressIconTest, LoopsWhileTheOperationRunsAndClosesAfterIt) {
    Run();
    MenuSaveLoadProgressIcon::Show();
    MenuSaveLoadProgressIcon* icon = Icon();
    ASSERT_NE(icon, nullptr);
    MenuSaveLoadProgressIcon::Show(); // one at most
    EXPECT_EQ(Icon(), icon);
    EXPECT_EQ(icon->state, Opening);
    EXPECT_EQ(Next(), P(Running, First));
    EXPECT_EQ(Next(), P(Running, Updating));
    EXPECT_EQ(Next(), P(Running, Updating));
    Finish();
    EXPECT_EQ(Next(), P(Closing, Updating));
    EXPECT_TRUE(Gone());
}

TEST_F(ProgressIconTest, AnOperationDoneBeforeTheOpeningEndsClosesAtOnce) {
    MenuSaveLoadProgressIcon::Show();
    ASSERT_NE(Icon(), nullptr);
    EXPECT_EQ(Next(), P(Closing, First)); // never looped
    EXPECT_TRUE(Gone());
}

TEST_F(ProgressIconTest, AFailureClosesItAndANewOperationReopensIt) {
    Run();
    MenuSaveLoadProgressIcon::Show();
    EXPECT_EQ(Next(), P(Running, First));
    EXPECT_EQ(Next(), P(Running, Updating));
    Fail();
    EXPECT_EQ(Next(), P(Running, Failed));
    EXPECT_EQ(Next(), P(Running, Failed)); // the failed operation stays: the icon waits
    Run();                                 // retried
    EXPECT_EQ(Next(), P(Opening, Failed));
    EXPECT_EQ(Next(), P(Running, First));
    // A failure seen before the loop started closes as well; clearing it ends the icon.
    Fail();
    EXPECT_EQ(Next(), P(Running, Failed));
    Finish();
    EXPECT_EQ(Next(), P(Closing, Failed));
    EXPECT_TRUE(Gone());
    MenuSaveLoadProgressIcon::Show(); // a new one once the old has gone
    EXPECT_NE(Icon(), nullptr);
}

} // namespace
