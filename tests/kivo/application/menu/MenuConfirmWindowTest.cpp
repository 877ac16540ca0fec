// The confirm dialog through the real window system: opened, fed frames of menu input and
// polled as its owners poll it. The layout is not loaded, so the message is laid out in the
// dialog's own text object with the fixed-metrics font; pane roles a case needs are plain
// draw objects of the test's own.
#include "kivo/application/menu/MenuConfirmWindow.h"

#include <string>
#include <vector>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ov/memory/Memory.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuInputState;
namespace Button = Kivo::Framework::MenuButton;

namespace {

class ConfirmTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        savedEventPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool = eventPool.get();
        Kivo::Framework::InitMenuSystem();
        kivo::tools::MenuDataWriter w;
        auto& captions = w.table(MenuTextFirstWord + 8, 16);
        captions.ensureRows(276);
        captions.setLabel(272, 0, "Question");
        captions.setLabel(273, 0, "Notice");
        auto& answers = w.table(MenuTextFirstWord + 6, 16);
        answers.ensureRows(3);
        answers.setLabel(1, 0, "Yes");
        answers.setLabel(2, 0, "No");
        auto& questions = w.table(MenuTextFirstWord + 2, 24);
        questions.ensureRows(6);
        questions.setLabel(5, 0, "Overwrite?");
        questions.setLabel(5, 8, "The old file is lost.");
        questions.setU8(5, MenuTextOptionField, 1);
        menuData = w.build();
        menuData.push_back(0); // loaded files end in a zero byte
        UseMenuTextFile(menuData.data(), menuData.size() - 1);
    }
    void TearDown() override {
        DestroyConfirmWindow();
        DestroySaveLoadConfirmWindow();
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
        Kivo::Framework::ShutdownMenuSystem();
        UseMenuTextFile(nullptr, 0);
        MenuBlockFlags[7] = 0;
        Kivo::Framework::g_menuInputState = {};
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_EVENT].pool = savedEventPool;
        TaggedTextTest::TearDown();
    }
    // One frame with this input (none by default).
    static void Frame(u32 trigger = 0, i32 decideKind = Kivo::Framework::DecideNone, u32 hold = 0) {
        MenuInputState& in = Kivo::Framework::g_menuInputState;
        in = {};
        in.trigger = trigger;
        in.hold = hold | trigger;
        in.decideKind = decideKind;
        Kivo::Framework::UpdateMenuLayer(0, true, false);
        in = {};
    }
    static void Decide() { Frame(Button::Decide, Kivo::Framework::DecideDecide); }
    static void Cancel() { Frame(Button::Cancel, Kivo::Framework::DecideCancel); }
    static MenuConfirmWindow* Dialog() { return g_confirmWindows.main; }
    ConfirmParam YesNo(const std::string& message, u8 defaultCursor = 0) {
        ConfirmParam p;
        p.message = Text(message);
        p.labels[0] = "Yes";
        p.labels[1] = "No";
        p.defaultCursor = defaultCursor;
        return p;
    }
    // Frames until the list takes input: the open frame, then the dropped input delay.
    static void PastInputDelay() {
        for (int i = 0; i < 8; ++i)
            Frame();
    }

    std::vector<u8> menuData;
    kivo::test::RegisteredPool eventPool{1u << 20, "confirm reflow"};
    ks::memory::MemoryPool* savedEventPool = nullptr;
};

TEST_F(ConfirmTest, CancelMovesToTheDefaultChoiceAndDecideEndsTwoFramesLater) {
    const ConfirmParam p = YesNo("Save now?", 1);
    OpenConfirmWindow(&p);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Opening);
    EXPECT_EQ(MenuBlockFlags[7] & 0x40u, 0x40u);
    ASSERT_NE(MenuFilter::Get(), nullptr); // dimmed behind, one above its priority
    EXPECT_EQ(MenuFilter::Get()->priority, 61);
    EXPECT_EQ(MenuFilter::Get()->fadeLength, 16);
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Choosing);
    EXPECT_EQ(Dialog()->choiceList->count, 2);
    EXPECT_EQ(Dialog()->choiceList->cursor, 1);
    PastInputDelay();

    Frame(Button::Up);
    EXPECT_EQ(Dialog()->choiceList->cursor, 0);
    Cancel(); // back onto the cancel choice without choosing
    EXPECT_EQ(Dialog()->choiceList->cursor, 1);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Choosing);
    EXPECT_EQ(GetConfirmWindowCursor(), ConfirmChoiceList::Waiting);

    Decide();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Chosen);
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), 1);

    CloseConfirmWindow();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Closing);
    EXPECT_EQ(MenuFilter::Get(), nullptr);
    for (int i = 0; i < 3; ++i)
        Frame();
    // Closed and destroyed by the framework; its pointer is gone with it.
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Closed);
    EXPECT_EQ(GetConfirmWindowCursor(), -1);
    EXPECT_EQ(MenuBlockFlags[7] & 0x40u, 0u);
    EXPECT_EQ(Kivo::Framework::g_menuSystem.modal.count, 0);
}

// A dialog destroyed before it closed (a scene that releases its resident windows) takes its
// dimming and its menu block with it; one destroyed after its close pops nothing more.
TEST_F(ConfirmTest, ADialogDestroyedWhileOpenLetsGoOfItsDimmingAndItsBlock) {
    const ConfirmParam p = YesNo("Save now?");
    ASSERT_TRUE(MenuFilter::Push(0, 20, 100)); // a screen below that dims what it covers
    OpenConfirmWindow(&p);
    Frame();
    ASSERT_NE(MenuFilter::Get(), nullptr);
    EXPECT_EQ(MenuFilter::Get()->levelCount, 2);
    DestroyConfirmWindow();
    Frame(); // the framework ends the open window here
    ASSERT_NE(MenuFilter::Get(), nullptr);
    EXPECT_EQ(MenuFilter::Get()->levelCount, 1) << "the screen's own level stays";
    EXPECT_EQ(MenuFilter::Get()->priority, 20);
    EXPECT_EQ(MenuBlockFlags[7] & 0x40u, 0u);

    OpenConfirmWindow(&p);
    Frame();
    CloseConfirmWindow();
    EXPECT_EQ(MenuFilter::Get()->levelCount, 1);
    DestroyConfirmWindow();
    Frame();
    ASSERT_NE(MenuFilter::Get(), nullptr);
    EXPECT_EQ(MenuFilter::Get()->levelCount, 1);
    MenuFilter::Pop(0);
    EXPECT_EQ(MenuFilter::Get(), nullptr);
}

TEST_F(ConfirmTest, ConfirmMessageCancelEndsWithMinusOne) {
    OpenConfirmMessage(2005, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_STREQ(Dialog()->param.labels[0], "Yes");
    EXPECT_STREQ(Dialog()->param.labels[1], "No");
    EXPECT_EQ(Dialog()->param.defaultCursor, 1); // entry 2005's option byte
    EXPECT_EQ(Dialog()->param.sound, 1);
    EXPECT_STREQ(Dialog()->param.message, "Overwrite?");
    PastInputDelay();
    Cancel();
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), -1);
    EXPECT_EQ(GetConfirmWindowCursorSaved(), -1);
}

TEST_F(ConfirmTest, MenuTextEntriesComeFromTheTextTables) {
    EXPECT_STREQ(GetMenuText(2005), "Overwrite?");
    EXPECT_STREQ(GetMenuText(2005, 1), "The old file is lost.");
    EXPECT_STREQ(GetMenuText(6002), "No");
    EXPECT_STREQ(GetMenuText(6003), ""); // past the table's rows
    EXPECT_STREQ(GetMenuText(7001), ""); // no table 7
    EXPECT_EQ(FindMenuTextEntry(20000).first, nullptr);
    EXPECT_EQ(FindMenuTextEntry(-1).first, nullptr);
    EXPECT_EQ(GetMenuTextOption(6001), 0); // only ids 2000-2999 carry the byte
}

TEST_F(ConfirmTest, TextIdsOutsideTheOptionRangeStartAtTheFirstChoice) {
    EXPECT_EQ(GetConfirmTextOption(2005), 1);
    EXPECT_EQ(GetConfirmTextOption(5000), 0);
    EXPECT_EQ(GetConfirmTextOption(1999), 0);
}

TEST_F(ConfirmTest, InputIsDroppedForSixFramesAfterTheListOpens) {
    const ConfirmParam p = YesNo("Save now?");
    OpenConfirmWindow(&p);
    Frame(); // the list is up; six frames of input are dropped
    for (int i = 0; i < 6; ++i) {
        Decide();
        EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Choosing) << i;
    }
    Decide();
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), 0);
}

TEST_F(ConfirmTest, CountDownShowsSecondsAndCancelsWhenItRunsOut) {
    ConfirmParam p = YesNo("Quick!", 0);
    p.countDown = 1;
    p.countDownLimit = 5000;
    OpenConfirmWindow(&p);
    Kivo::Framework::MenuNumDrawObject number;
    number.SetDigitCount(2);
    Dialog()->countDownNumber = &number;
    std::vector<i32> shown;
    for (int frame = 1; frame <= 260; ++frame) {
        Frame();
        shown.push_back(number.value);
        if (frame == 100) { // move off the cancel choice; the run-out puts it back
            Frame(Button::Down);
            ++frame;
            shown.push_back(number.value);
        }
    }
    EXPECT_EQ(shown[0], 4); // 4984 left
    EXPECT_EQ(shown[62], 3);
    EXPECT_EQ(shown[125], 2);
    EXPECT_EQ(shown[249], 1);
    EXPECT_EQ(shown[250], 0); // frame 251: 984 left
    EXPECT_EQ(Dialog()->choiceList->cursor, 0);
    // Without the minus-one rule the cursor is held on the cancel choice until decided.
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Choosing);
    Decide();
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), 0);
}

TEST_F(ConfirmTest, CountDownWithMinusOneEndsTheDialog) {
    ConfirmParam p = YesNo("Quick!", 1);
    p.countDown = 1;
    p.countDownLimit = 2000;
    p.cancelGivesMinusOne = 1;
    OpenConfirmWindow(&p);
    int frames = 0;
    while (GetConfirmWindowState() != MenuConfirmWindow::Finished && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 65); // 1008 elapsed at frame 63: 992 left; then 7 and 9
    EXPECT_EQ(GetConfirmWindowCursor(), -1);
}

TEST_F(ConfirmTest, PagesWithoutChoicesTurnOnDecideAndEndOnTheLast) {
    ConfirmParam p;
    p.message = Text("One{page}Two{page}Three");
    OpenConfirmWindow(&p);
    EXPECT_EQ(Dialog()->noChoices, 1);
    EXPECT_EQ(Dialog()->PageCount(), 3);
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::MorePages);
    Decide();
    EXPECT_EQ(Dialog()->page, 1);
    EXPECT_EQ(Dialog()->furthestPage, 1);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::MorePages);
    Decide();
    EXPECT_EQ(Dialog()->page, 2);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::LastPage);
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::LastPage);
    Decide();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), 0);
}

TEST_F(ConfirmTest, TheModifierReviewsEarlierPages) {
    ConfirmParam p;
    p.message = Text("One{page}Two{page}Three");
    OpenConfirmWindow(&p);
    Frame();
    Decide();
    Decide();
    ASSERT_EQ(Dialog()->page, 2);
    Frame(0, 0, Button::Modifier);
    EXPECT_EQ(Dialog()->reviewing, 1);
    Frame(Button::Up, 0, Button::Modifier);
    EXPECT_EQ(Dialog()->page, 1);
    Frame(Button::Up, 0, Button::Modifier);
    Frame(Button::Up, 0, Button::Modifier); // no page before the first
    EXPECT_EQ(Dialog()->page, 0);
    Frame(Button::Down, 0, Button::Modifier);
    EXPECT_EQ(Dialog()->page, 1);
    Frame(); // released: the furthest page again
    EXPECT_EQ(Dialog()->reviewing, 0);
    EXPECT_EQ(Dialog()->page, 2);
}

TEST_F(ConfirmTest, MultiChoiceQuestionCountsItsLabels) {
    ConfirmParam p = YesNo("Which one?", 2);
    p.labels[2] = "Maybe";
    p.labels[3] = "Later";
    OpenConfirmWindow(&p);
    Frame();
    EXPECT_EQ(Dialog()->choiceList->count, 4);
    PastInputDelay();
    Frame(Button::Down);
    Frame(Button::Down);
    EXPECT_EQ(Dialog()->choiceList->cursor, 0); // wraps from the last
    Frame(Button::Up);
    Decide();
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), 3);
}

TEST_F(ConfirmTest, CaptionFollowsTheCaptionCodeAndTheChoices) {
    struct Case {
        const char* message;
        bool labels;
        i32 caption;
        i32 style;
    };
    const Case cases[] = {
        {"{code 0x9A 1}Really?", true, 8271, 1},
        {"{code 0x9A 3}Really?", true, 8273, 0},
        {"{code 0x9A 5}Really?", false, 8275, 0},
        {"Really?", false, 8273, 0},
        {"Really?", true, 8272, 0},
    };
    for (const Case& c : cases) {
        ConfirmParam p;
        p.message = Text(c.message);
        if (c.labels) p.labels[0] = p.labels[1] = "x";
        OpenConfirmWindow(&p);
        ASSERT_NE(Dialog(), nullptr);
        EXPECT_EQ(Dialog()->captionEntry, c.caption) << c.message;
        EXPECT_EQ(Dialog()->param.style, c.style) << c.message;
        DestroyConfirmWindow();
        Frame();
    }
    // A system-style dialog has one invisible choice and always ends with -1 on cancel.
    ConfirmParam p;
    p.message = Text("Please wait.");
    p.systemStyle = 1;
    OpenConfirmWindow(&p);
    EXPECT_EQ(Dialog()->captionEntry, 8273);
    EXPECT_STREQ(Dialog()->param.labels[0], "");
    EXPECT_EQ(Dialog()->param.cancelGivesMinusOne, 1);
    EXPECT_EQ(Dialog()->param.listOffsetX, 32760);
    EXPECT_EQ(Dialog()->choiceList->tapOutsideCancels, 1);
}

TEST_F(ConfirmTest, ReopeningKeepsTheOldTexts) {
    const ConfirmParam first = YesNo("First question");
    OpenConfirmWindow(&first);
    MenuConfirmWindow* w = Dialog();
    const char* message = w->param.message;
    const ConfirmParam second = YesNo("Second question");
    OpenConfirmWindow(&second);
    EXPECT_EQ(Dialog(), w);
    EXPECT_EQ(w->param.message, message);
}

TEST_F(ConfirmTest, FourLinesMakeTheFrameTallerAndRecentreIt) {
    struct Fixed : Kivo::Framework::MenuDrawObject {
        void ResetSize() override {}
    };
    Fixed frame, anchor, back, forward;
    frame.y = 440;
    frame.h = 200; // reaches 100 below 540, 100 above
    anchor.y = 600;
    forward.y = 610;
    back.y = 610;
    ConfirmParam p = YesNo("1{br}2{br}3{br}4");
    OpenConfirmWindow(&p);
    MenuConfirmWindow* w = Dialog();
    w->frame = &frame;
    w->choiceAnchor = &anchor;
    w->backArrow = &back;
    w->forwardArrow = &forward;
    w->ApplyParam(p);
    const f32 line = static_cast<f32>(w->MessageText()->LineHeight());
    ASSERT_GT(line, 0.0f);
    EXPECT_FLOAT_EQ(frame.h, 200 + 2 * line);
    // Two lines taller below: moved up by one line so it is centred on 540.
    EXPECT_FLOAT_EQ(frame.y, 440 - line);
    EXPECT_FLOAT_EQ(frame.y + frame.h / 2, 540.0f);
    EXPECT_FLOAT_EQ(anchor.y, 600 + 2 * line - line);
    EXPECT_FLOAT_EQ(back.y, 610 - line);
    EXPECT_FLOAT_EQ(forward.y, 610 + 2 * line - line);
}

TEST_F(ConfirmTest, SaveLoadDialogLivesOnLayerTwo) {
    const ConfirmParam p = YesNo("Load this file?");
    OpenSaveLoadConfirmWindow(&p);
    MenuConfirmWindow* w = g_confirmWindows.saveLoad;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->menuLayer, 2);
    EXPECT_EQ(w->parent, Kivo::Framework::GetMenuRootWindow(2)->root);
    EXPECT_EQ(g_confirmWindows.open, 0);
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Closed); // not the main dialog
}

TEST_F(ConfirmTest, DefaultQuestionAsksTheEntrysSecondTextAtItsPriorityAndCancelAnswersMinusOne) {
    OpenConfirmWindowDefault(2005, 49);
    ASSERT_NE(Dialog(), nullptr);
    const ConfirmParam& r = Dialog()->param;
    EXPECT_STREQ(r.message, "The old file is lost.");
    EXPECT_STREQ(r.labels[0], "Yes");
    EXPECT_STREQ(r.labels[1], "No");
    EXPECT_EQ(r.labels[2], nullptr);
    EXPECT_EQ(r.defaultCursor, 1);
    EXPECT_EQ(r.priority, 49);
    EXPECT_EQ(r.inputDelay, 6);
    EXPECT_EQ(r.dim, 1);
    EXPECT_EQ(r.dimAlpha, 127);
    EXPECT_EQ(r.cancelGivesMinusOne, 1);
    EXPECT_EQ(r.listFlag, 1);
    EXPECT_EQ(r.sound, 1);
    EXPECT_EQ(r.cancelAllowed, 1);
    EXPECT_EQ(r.cancelSelectsIndex, 1);
    EXPECT_EQ(r.countDown, 0);
    PastInputDelay();
    Cancel();
    Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
    EXPECT_EQ(GetConfirmWindowCursor(), -1);
}

TEST_F(ConfirmTest, AQuestionWithOneLabelAsksThatLabel) {
    auto labels = FindMenuTextEntry(2005);
    ASSERT_NE(labels.first, nullptr);
    ConfirmParam r = DefaultConfirmDescription();
    // Entry 6001 ("Yes") has no second text.
    FillConfirmDescription(&r, 6001, 60);
    EXPECT_STREQ(r.message, "Yes");
    EXPECT_EQ(r.priority, 60);
}

TEST_F(ConfirmTest, TheMainDialogIsAPopUpWhileOpenAndTheGuideShowsCancelWithTheList) {
    // Pointer-shape rows 0 (no shape) and 60 (the cancel guide, here shape 4 with mark 2).
    kivo::tools::MenuDataWriter shapes;
    std::vector<std::pair<u8, u8>> rows(61);
    rows[60] = {5, 2};
    shapes.setPointerShapeTable(rows);
    std::vector<u8> shapeFile = shapes.build();
    shapeFile.push_back(0);
    MenuDataManager::Install(shapeFile.data(), shapeFile.size() - 1);
    UseMenuTextFile(menuData.data(), menuData.size() - 1);
    Kivo::Framework::MenuMouseCursor cursor;
    Kivo::Framework::MenuMouseCursor* savedCursor = Kivo::Framework::g_menuMouseCursor;
    Kivo::Framework::g_menuMouseCursor = &cursor;
    struct Case {
        u8 cancelAllowed;
        i32 shapeWithList, markWithList;
    } cases[] = {{0, Kivo::Framework::MouseCursorShape::NoRequest, 0}, {1, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAllowed);
        cursor.requestedShape = 0;
        cursor.indicator = 0;
        ConfirmParam p = YesNo("Save now?");
        p.cancelAllowed = c.cancelAllowed;
        OpenConfirmWindow(&p);
        ASSERT_NE(Dialog(), nullptr);
        EXPECT_TRUE(Kivo::Framework::IsPopupWindow(Dialog()));
        Frame();
        EXPECT_EQ(cursor.requestedShape, c.shapeWithList);
        EXPECT_EQ(cursor.indicator, c.markWithList);
        // A window that just left the modal stack holds the input back for a few frames.
        for (int i = 0; i < 20 && Dialog()->inputDelay > 0; ++i)
            Frame();
        Decide();
        Frame();
        ASSERT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Finished);
        MenuConfirmWindow* w = Dialog();
        CloseConfirmWindow();
        EXPECT_FALSE(Kivo::Framework::IsPopupWindow(w));
        for (int i = 0; i < 3; ++i)
            Frame();
        ASSERT_EQ(Dialog(), nullptr);
    }
    Kivo::Framework::g_menuMouseCursor = savedCursor;
    MenuDataManager::Release();
    UseMenuTextFile(menuData.data(), menuData.size() - 1);
    // The save/load dialog is not one.
    const ConfirmParam p = YesNo("Load this file?");
    OpenSaveLoadConfirmWindow(&p);
    EXPECT_FALSE(Kivo::Framework::IsPopupWindow(g_confirmWindows.saveLoad));
}

TEST_F(ConfirmTest, SystemStyleMovesTheSharedCursorAwayAndGivesItsRectangleBack) {
    Kivo::Framework::MenuCursor* cursor = Kivo::Framework::CreateMenuCursor(nullptr);
    ASSERT_NE(cursor, nullptr);
    struct Case {
        u8 systemStyle;
        f32 xWhileOpen;
    } cases[] = {{1, 32760.0f}, {0, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemStyle);
        cursor->x = 100;
        cursor->y = 200;
        cursor->width = 30;
        cursor->height = 40;
        ConfirmParam p;
        p.message = Text("Saving. Do not turn off the power.");
        p.systemStyle = c.systemStyle;
        if (c.systemStyle == 0) p.labels[0] = "OK";
        OpenConfirmWindow(&p);
        ASSERT_NE(Dialog(), nullptr);
        for (int i = 0; i < 3; ++i)
            Frame();
        ASSERT_EQ(Dialog()->choiceList->listReady, 1);
        EXPECT_FLOAT_EQ(cursor->x, c.xWhileOpen);
        if (c.systemStyle != 0) {
            EXPECT_FLOAT_EQ(cursor->y, 32760.0f);
            EXPECT_FLOAT_EQ(cursor->width, 1.0f);
        }
        DestroyConfirmWindow(); // an open window closes first, then goes
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_FLOAT_EQ(cursor->x, 100.0f);
        EXPECT_FLOAT_EQ(cursor->y, 200.0f);
        EXPECT_FLOAT_EQ(cursor->width, 30.0f);
        EXPECT_FLOAT_EQ(cursor->height, 40.0f);
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
    }
    Kivo::Framework::DestroyMenuCursor();
}

} // namespace

// Rows 35 and 36 of the constants are the organize screens' timings; the answers are named by
// the label table's rows of the same numbers.
TEST_F(ConfirmTest, TheAnswerLabelsComeFromTheLabelTableNotTheConstants) {
    kivo::tools::MenuDataWriter w;
    auto& answers = w.table(MenuTextFirstWord + 6, 16);
    answers.ensureRows(3);
    answers.setLabel(1, 0, "Yes");
    answers.setLabel(2, 0, "No");
    w.setConstant(35, 30);
    w.setConstant(36, 6001);
    auto& labels = w.table(kivo::tools::MenuDataWriter::kConfirmLabelWord, 4);
    labels.ensureRows(37);
    labels.setU32(35, 0, 6002);
    labels.setU32(36, 0, 6001);
    std::vector<u8> file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    UseMenuTextFile(file.data(), file.size() - 1);
    ConfirmParam r = DefaultConfirmDescription();
    SetConfirmTexts(&r, "Change class?", 0, 60);
    EXPECT_STREQ(r.labels[0], "No");
    EXPECT_STREQ(r.labels[1], "Yes");
    MenuDataManager::Release();
    UseMenuTextFile(menuData.data(), menuData.size() - 1);
}
