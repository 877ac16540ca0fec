#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ov/graphics/GraphicsManager.h"

using namespace Kivo::Application;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

TEST(OptionPageValues, ChoicesWrapAndSlidersClamp) {
    struct Case {
        u8 value;
        bool three;
        int direction;
        u8 expected;
    } choices[] = {{1, false, +1, 0}, {0, false, -1, 1}, {0, false, +1, 1}, {0, true, +1, 1},
                   {1, true, +1, 2},  {2, true, +1, 0},  {0, true, -1, 2},  {7, false, +1, 0}};
    for (const Case& c : choices)
        EXPECT_EQ(OptionPage::StepChoice(c.value, c.three, c.direction), c.expected)
            << int(c.value) << (c.three ? " of three" : " of two") << " stepped " << c.direction;
    struct Slide {
        u8 value;
        int direction;
        bool fast;
        u8 expected;
    } sliders[] = {{95, +1, true, 100}, {3, -1, true, 0}, {50, +1, false, 51}, {0, -1, false, 0},
                   {100, +1, false, 100}, {60, -1, true, 50}};
    for (const Slide& c : sliders)
        EXPECT_EQ(OptionPage::StepSlider(c.value, c.direction, c.fast), c.expected)
            << int(c.value) << " stepped " << c.direction << (c.fast ? " fast" : "");
}

TEST(OptionPageRows, LockedAndRenameRowsComeAndGo) {
    OptionRow rows[OptionPage::MaxRows];
    struct Case {
        int type;
        bool unlocked, rename;
        int count;
        i32 lastLabel;
    } cases[] = {
        {SettingSound, false, false, 10, 6066},  {SettingMessage, false, false, 9, 6331},
        {SettingBattle, false, false, 6, 6336},  {SettingBattle, true, false, 8, 6332},
        {SettingControl, false, false, 8, 6333}, {SettingSystem, false, false, 1, 6240},
        {SettingSystem, false, true, 2, 6241},   {SettingDisplay, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        const int n = OptionPage::BuildRows(c.type, c.unlocked, c.rename, rows);
        ASSERT_EQ(n, c.count) << "page " << c.type;
        if (n > 0) {
            EXPECT_EQ(rows[n - 1].label, c.lastLabel) << "page " << c.type;
        }
        for (int i = n; i < OptionPage::MaxRows; ++i)
            EXPECT_EQ(rows[i].label, 0) << "page " << c.type << " row " << i << " left over";
    }
    // The locked page has no reset: no row of it asks anything.
    OptionPage::BuildRows(SettingBattle, false, false, rows);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i].kind, OptionRow::Choice);
    // Each slider edits the byte its category's volume is read from.
    OptionPage::BuildRows(SettingSound, false, false, rows);
    const i32 volumeBytes[7] = {7, 8, 40, 9, 41, 10, 52};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows[i].field, volumeBytes[i]) << "row " << i;
}

TEST(OptionPageReset, ResetsTouchOnlyTheirPageAndKeepTheDisplay) {
    SystemSaveData data;
    data.Initialize(1, false);
    SystemSaveData* const before = g_systemSaveData;
    g_systemSaveData = &data;
    u8* b = data.options.bytes;
    const u8 open[3] = {2, 1, 3};
    // Page 0's reset: volumes and the two choices back, page 1 untouched.
    b[8] = 10, b[52] = 20, b[12] = 0, b[13] = 1;
    ASSERT_TRUE(OptionPage::RunConfirmAction(SettingSound, 9, data, open));
    EXPECT_EQ(b[8], 100);
    EXPECT_EQ(b[52], 100);
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[13], 1) << "page 1's byte left alone";
    // Page 3's keyboard reset keeps the buttons; the button reset keeps the keys.
    data.options.keys.SetKey(0, 0, 99);
    data.options.keys.SetSystemButton(2, 0x1);
    ASSERT_TRUE(OptionPage::RunConfirmAction(SettingControl, 3, data, open));
    EXPECT_EQ(data.options.keys.GetKey(0, 0), 23u);
    EXPECT_EQ(data.options.keys.GetSystemButton(2), 0x1u);
    data.options.keys.SetKey(0, 0, 99);
    ASSERT_TRUE(OptionPage::RunConfirmAction(SettingControl, 1, data, open));
    EXPECT_EQ(data.options.keys.GetSystemButton(2), 0x100u);
    EXPECT_EQ(data.options.keys.GetKey(0, 0), 99u);
    // Reset all: everything back but the display it was opened with.
    b[28] = 0, b[29] = 0, b[30] = 0, b[13] = 1;
    ASSERT_TRUE(OptionPage::RunConfirmAction(SettingSystem, 0, data, open));
    EXPECT_EQ(b[13], 0);
    EXPECT_EQ(data.options.keys.GetKey(0, 0), 23u);
    EXPECT_EQ(b[28], 2);
    EXPECT_EQ(b[29], 1);
    EXPECT_FALSE(OptionPage::RunConfirmAction(SettingBattle, 3, data, open)) << "no such action";
    g_systemSaveData = before;
}

TEST(OptionPageReset, ResolutionIndexOfTheDefaultSize) {
    const Ov::Graphics::DisplaySize list[3] = {{1280, 720}, {1920, 1080}, {2560, 1440}};
    EXPECT_EQ(OptionPage::ResolutionIndex(list, 3, 1920, 1080), 1);
    EXPECT_EQ(OptionPage::ResolutionIndex(list, 3, 1920, 1200), 2) << "absent: the last";
    EXPECT_EQ(OptionPage::ResolutionIndex(list, 0, 1920, 1080), 0);
}

class MenuOptionWindowTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        data.Initialize(1, false);
        saved = g_systemSaveData;
        g_systemSaveData = &data;
        ASSERT_NE(MenuOptionWindow::Create(), nullptr);
    }
    void TearDown() override {
        MenuOptionWindow::DestroyResident();
        g_systemSaveData = saved;
        Kivo::Framework::g_saveLoadManager = nullptr;
        Kivo::Framework::ShutdownMenuSystem();
        *Kivo::Framework::GetMenuInputState() = {};
        TaggedTextTest::TearDown();
    }
    static MenuOptionWindow& W() { return *g_menuOptionWindow; }
    // The window opened and closed without its transitions: only the messages it acts on.
    void OpenWith(bool saveOnClose) {
        W().saveOnClose = saveOnClose ? 1 : 0;
        W().Send(Id::OpenStarted);
    }
    void Close() { W().Send(Id::CloseFinished); }
    SystemSaveData data;
    SystemSaveData* saved = nullptr;
};

TEST_F(MenuOptionWindowTest, CloseSchedulesASaveOnlyForRealChangesWhenAsked) {
    struct Case {
        const char* what;
        bool saveOnClose;
        void (*change)(SystemSaveData&);
        bool saves;
    } cases[] = {
        {"nothing changed", true, [](SystemSaveData&) {}, false},
        {"a volume", true, [](SystemSaveData& d) { d.options.bytes[8] = 40; }, true},
        {"changed and set back", true,
         [](SystemSaveData& d) {
             const u8 was = d.options.bytes[8];
             d.options.bytes[8] = u8(was / 2);
             d.options.bytes[8] = was;
         },
         false},
        {"a key only", true, [](SystemSaveData& d) { d.options.keys.SetKey(1, 5, 7); }, true},
        {"a button only", true, [](SystemSaveData& d) { d.options.keys.SetSystemButton(4, 0x8000); }, true},
        {"not asked to save", false, [](SystemSaveData& d) { d.options.bytes[8] = 30; }, false},
    };
    for (const Case& c : cases) {
        data.dirty = 0;
        OpenWith(c.saveOnClose);
        EXPECT_EQ(W().finished, 0) << c.what;
        c.change(data);
        Close();
        EXPECT_EQ(W().finished, 1) << c.what;
        EXPECT_EQ(W().pendingSave, c.saves ? 1 : 0) << c.what;
        EXPECT_EQ(data.dirty, c.saves ? 1 : 0) << c.what;
        // The snapshot follows the settings either way: the next opening starts from them.
        EXPECT_TRUE(W().snapshot.Equals(data.options) && W().snapshot.keys.Equals(data.options.keys)) << c.what;
        W().pendingSave = 0;
    }
}

TEST_F(MenuOptionWindowTest, PagesFollowTheUnlockAndRenameFlags) {
    OpenWith(true);
    W().SelectTab(2);
    EXPECT_EQ(W().rowCount, 6) << "bit 101 clear";
    W().SelectTab(4);
    EXPECT_EQ(W().rowCount, 1) << "bit 102 clear: no rename row";
    Close();
    data.SetSystemFlag(101, true);
    data.SetSystemFlag(102, true);
    OpenWith(true);
    W().SelectTab(2);
    EXPECT_EQ(W().rowCount, 8);
    W().SelectTab(4);
    EXPECT_EQ(W().rowCount, 2);
    Close();
    // Opened without saving, the game variable unlocks page 2 and no rename is offered.
    OpenWith(false);
    EXPECT_EQ(W().renameAvailable, 0);
    W().SelectTab(2);
    EXPECT_EQ(W().rowCount, 6) << "variable 2179 is 0";
}

TEST_F(MenuOptionWindowTest, RowsStepTheirBytes) {
    OpenWith(true);
    // Page 0 row 1 is the slider of byte 8; row 7 a two-value choice.
    EXPECT_TRUE(W().ChangeRow(1, -1, true));
    EXPECT_EQ(data.options.bytes[8], 90);
    EXPECT_TRUE(W().ChangeRow(1, +1, false));
    EXPECT_EQ(data.options.bytes[8], 91);
    data.options.bytes[11] = 1;
    EXPECT_TRUE(W().ChangeRow(7, +1, false));
    EXPECT_EQ(data.options.bytes[11], 0);
    EXPECT_FALSE(W().ChangeRow(9, +1, false)) << "a button has no value";
    data.options.bytes[8] = 100;
    EXPECT_FALSE(W().ChangeRow(1, +1, true)) << "at the top: no change";
}

TEST_F(MenuOptionWindowTest, PendingSaveWaitsForTheRunningOperation) {
    EXPECT_EQ(UpdatePendingSystemSave(), 1) << "never opened: finished";
    OpenWith(true);
    EXPECT_EQ(UpdatePendingSystemSave(), 0) << "still open";
    data.options.bytes[8] = 10;
    Close();
    Kivo::Framework::SaveLoadManager manager;
    Kivo::Framework::g_saveLoadManager = &manager;
    struct Held final : Kivo::Framework::SaveLoadManager::Operation {
        bool Start(Ov::IO::SaveIoManager&) override { return true; }
    };
    manager.Install(new Held);
    manager.state = Kivo::Framework::SaveLoadManager::StateRunning;
    EXPECT_EQ(UpdatePendingSystemSave(), 0);
    EXPECT_EQ(W().pendingSave, 1) << "kept for later";
    manager.ClearOperation();
    EXPECT_EQ(UpdatePendingSystemSave(), 1);
    EXPECT_EQ(W().pendingSave, 0);
    Kivo::Framework::g_saveLoadManager = nullptr;
}

TEST_F(MenuOptionWindowTest, LosingFocusMutesTheCategoriesWithoutBackgroundSound) {
    Kivo::Framework::SoundManager sound(400, &data);
    Kivo::Framework::SoundManager* const before = Kivo::Framework::g_soundManager;
    Kivo::Framework::g_soundManager = &sound;
    struct Case {
        u8 bg[4]; // bytes 34-37: categories 0, 1, 2 with 4 and 5, 3
        u8 muted[7];
    } cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}},
        {{0, 1, 1, 0}, {1, 0, 0, 1, 0, 0, 0}},
        {{1, 0, 1, 1}, {0, 1, 0, 0, 0, 0, 0}},
        {{1, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            data.options.bytes[34 + i] = c.bg[i];
        SetApplicationFocus(false);
        for (int b = 0; b < 7; ++b)
            EXPECT_EQ(sound.busMute[b], c.muted[b]) << "category " << b;
        SetApplicationFocus(true);
        for (int b = 0; b < 7; ++b)
            EXPECT_EQ(sound.busMute[b], 0) << "in focus, category " << b;
    }
    Kivo::Framework::g_soundManager = before;
}

// The rename row: a kept new name replaces the player's, clears the row's flag and schedules
// the save; the row is gone at once and at the next opening. A cancelled entry changes nothing.
TEST_F(MenuOptionWindowTest, ARenameKeepsTheNewNameOnce) {
    ASSERT_NE(MenuNameInput::Create(), nullptr);
    Kivo::Graphics::ResetScreenFades();
    std::snprintf(data.playerName, sizeof data.playerName, "%s", "Arlen");
    data.SetSystemFlag(OptionPage::RenameBit, true);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        OpenWith(true);
        W().SelectTab(4);
        ASSERT_EQ(W().rowCount, 2);
        const auto fadeOut = [] {
            for (int f = 0; f < 40; ++f)
                Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        };
        W().StartRename();
        W().StepRename();
        EXPECT_EQ(W().renameStep, 1) << "waits for the fade";
        fadeOut();
        W().StepRename(); // the name entry opens
        ASSERT_EQ(W().renameStep, 2);
        EXPECT_FALSE(MenuNameInput::IsDone());
        std::snprintf(W().newName, sizeof W().newName, "%s", "Mira");
        g_menuNameInput->done = 1;
        g_menuNameInput->cancelled = cancel ? 1 : 0;
        W().StepRename();
        fadeOut();
        W().StepRename();
        EXPECT_EQ(W().renameActive, 0);
        EXPECT_STREQ(data.playerName, cancel ? "Arlen" : "Mira");
        EXPECT_EQ(data.SystemFlag(OptionPage::RenameBit), cancel);
        EXPECT_EQ(W().pendingSave, cancel ? 0 : 1);
        EXPECT_EQ(W().rowCount, cancel ? 2 : 1);
        Close();
        W().pendingSave = 0;
        g_menuNameInput->closed = 1;
    }
    OpenWith(true);
    W().SelectTab(4);
    EXPECT_EQ(W().rowCount, 1) << "the next opening has no rename row";
    Close();
    MenuNameInput::Destroy();
}

// The event pause's lock keeps the window running over the paused game; the next opening is free.
TEST_F(MenuOptionWindowTest, TheLockFollowsThePausedGameUntilTheNextOpening) {
    OpenWith(true);
    W().SetInputLock(true);
    EXPECT_NE(W().flags & Kivo::Framework::MenuWindowFlags::AlwaysUpdated, 0u);
    EXPECT_TRUE(W().ChangeRow(1, -1, false)) << "the locked window still takes changes";
    Close();
    W().Open(true, false, 0);
    EXPECT_EQ(W().inputLocked, 0);
    EXPECT_EQ(W().flags & Kivo::Framework::MenuWindowFlags::AlwaysUpdated, 0u);
}

} // namespace
