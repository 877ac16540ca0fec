// The main command panel: the entries per kind and flag, the empty list that cancels, the
// decided record, the preview's settle rule, the two shortcuts, and the panel's placement.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;
namespace Button = Kivo::Framework::MenuButton;

namespace {

class BattleCommandMainTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        panel = Kivo::Framework::NewMenuWindow<BattleCommandMain>();
        ASSERT_NE(panel, nullptr);
        panel->MenuWindowWrap::Open(0, nullptr);
        panel->onDecided = [this] { ++decidedCalls; };
        panel->onPreview = [this](BattleMenu::CommandPreviewInfo& p) { previews.push_back(p); };
        panel->onPreviewClear = [this] { ++clears; };
    }
    void TearDown() override {
        Kivo::Framework::MenuWindow::Destroy(panel);
        BattleMenuTest::TearDown();
    }
    BattleCommandRequest Request(u8 kind, u16 flags = 0) const {
        BattleCommandRequest r = BattleCommandRequest::FromFlags(unit, kind, flags, false);
        r.unitIsCurrent = 1;
        return r;
    }
    std::vector<int> Commands() const {
        std::vector<int> out;
        for (const ContextMenuInfo& e : panel->groups[0])
            out.push_back(e.value);
        return out;
    }
    const ContextMenuInfo* Entry(int command) const {
        const Kivo::Framework::PanelCursor c = panel->FindEntryByCommand(command);
        return panel->GetEntry(c.group, c.index);
    }
    void Open(const BattleCommandRequest& r) {
        panel->Setup(r);
        // Placed, faded in, active.
        for (int i = 0; i < 12; ++i)
            Frame();
    }

    BattleCommandMain* panel = nullptr;
    int decidedCalls = 0;
    int clears = 0;
    std::vector<BattleMenu::CommandPreviewInfo> previews;
};

TEST_F(BattleCommandMainTest, KindZeroEntriesByTheRequestFlags) {
    GiveSkills({2});
    SetFlag(1171, 1);
    panel->Setup(Request(0));
    EXPECT_EQ(Commands(), (std::vector<int>{2, 23, 5, 15, 14, 4}));
    panel->Setup(Request(0, 0x1)); // swapFirstCommand
    EXPECT_EQ(Commands(), (std::vector<int>{3, 23, 5, 15, 14, 4}));
    // Mode entry disabled for the current unit under a lock; 5 without skills left out unless
    // locked, then shown disabled.
    EXPECT_EQ(Entry(14)->enabled, 0);
    EXPECT_EQ(Entry(14)->disabledTextId, BattleCommandMain::ReasonMode);
    GiveSkills({});
    panel->Setup(Request(0));
    EXPECT_EQ(Commands(), (std::vector<int>{2, 23, 15, 14, 4}));
    panel->Setup(Request(0, 0x4 | 0x2 | 0x400 | 0x1)); // lockCommand5, lockCommand23, lockCommand3, swap
    EXPECT_EQ(Commands(), (std::vector<int>{3, 23, 5, 15, 14, 4}));
    EXPECT_EQ(Entry(5)->disabledTextId, BattleCommandMain::ReasonLock5);
    EXPECT_EQ(Entry(23)->disabledTextId, BattleCommandMain::ReasonLock23);
    EXPECT_EQ(Entry(3)->disabledTextId, BattleCommandMain::ReasonLock3);
    // Without flag 1171 no mode entry; flag 1972 drops the attack.
    SetFlag(1171, 0);
    SetFlag(1972, 1);
    panel->Setup(Request(0));
    EXPECT_EQ(Commands(), (std::vector<int>{2, 23, 4}));
}

TEST_F(BattleCommandMainTest, ReducedKindsTakeTheLastEntryOnlyWhenAsked) {
    struct Case {
        u8 kind;
        u8 current;
        u16 flags;
        std::vector<int> commands;
    };
    SetFlag(1171, 1);
    const Case cases[] = {
        {1, 1, 0, {15}},
        {1, 1, 0x80, {15, 16}},
        {1, 0, 0, {15, 48}},
        {2, 1, 0x80, {15, 14, 16}},
        {2, 0, 0x80, {15, 14, 48, 16}},
        {4, 1, 0x80, {15}},
    };
    for (const Case& c : cases) {
        BattleCommandRequest r = Request(c.kind, c.flags);
        r.unitIsCurrent = c.current;
        panel->Setup(r);
        EXPECT_EQ(Commands(), c.commands) << int(c.kind) << " " << int(c.current);
    }
}

TEST_F(BattleCommandMainTest, AnEmptyListCancelsAtOnce) {
    SetFlag(1972, 1);
    CommandRef got;
    panel->Setup(Request(1));
    EXPECT_EQ(decidedCalls, 1);
    ASSERT_TRUE(panel->GetDecided(got));
    EXPECT_EQ(got.command, 1);
    // Under swapFirstCommand the cancel returns to command 3 instead.
    panel->Setup(Request(1, 0x1));
    ASSERT_TRUE(panel->GetDecided(got));
    EXPECT_EQ(got.command, 3);
    EXPECT_EQ(decidedCalls, 2);
}

TEST_F(BattleCommandMainTest, DecisionsThroughTheCellsAndDirectly) {
    GiveSkills({2});
    Open(Request(0));
    // One list: the commands are category 0's cells, with no main column.
    EXPECT_EQ(panel->MainCommandCount(), 0);
    EXPECT_EQ(panel->CategoryColumns(0), 5);
    EXPECT_EQ(panel->openState, Kivo::Framework::MenuCommandPanel::Active);
    CommandRef got;
    EXPECT_FALSE(panel->GetDecided(got));
    // Choosing the first cell (command 2), as the row's list reports the pad's decide.
    EXPECT_EQ(panel->categoryCursors[0], 0);
    ASSERT_TRUE(panel->DecideShownCell(0, 0, false));
    ASSERT_TRUE(panel->GetDecided(got));
    EXPECT_EQ(got, (CommandRef{2, -1, -1}));
    EXPECT_EQ(panel->state, BattleCommandMain::StateDecided);
    EXPECT_EQ(decidedCalls, 1);
    EXPECT_EQ(panel->savedRequest.kind, 0);
    // Command 46 keeps the panel taking input with nothing decided.
    Open(Request(0));
    EXPECT_FALSE(panel->OnDecide(MakeCommandEntry(46, 592, false)));
    EXPECT_EQ(panel->state, BattleCommandMain::StateInput);
    EXPECT_EQ(panel->decided.command, -1);
    EXPECT_FALSE(panel->GetDecided(got));
    // A disabled entry is never decided.
    ContextMenuInfo locked = MakeCommandEntry(2, 581, false);
    locked.enabled = 0;
    EXPECT_FALSE(panel->OnDecide(locked));
    EXPECT_EQ(panel->state, BattleCommandMain::StateInput);
}

// A panel reopened after a decision (resumeCursor) puts its cursor back by that decision; the
// decisions that went into a sub-list come back marked: placed, hidden and without the fade-in.
TEST_F(BattleCommandMainTest, AResumedPanelPlacesItsCursorByThePreviousDecision) {
    GiveSkills({2});
    struct Case {
        i16 previous;
        int cursorOn;  // the command under the cursor, -1 no cursor
        int announced; // the preview value announced, -1 none
        u8 flag;
        bool marked;
    };
    const Case cases[] = {
        {2, 2, 2, 1, false},   {3, 23, 3, 0, false},  {4, 4, 4, 0, false}, {10, -1, -1, 0, false},
        {5, 5, -1, 0, true},   {11, 23, -1, 0, true}, {4, 4, 4, 0, false}, {27, 23, -1, 0, true},
    };
    for (const Case& c : cases) {
        panel->cursor = Kivo::Framework::PanelCursor{0, -1};
        panel->decided.command = c.previous;
        previews.clear();
        panel->Setup(Request(0, 0x100));
        ASSERT_EQ(Commands(), (std::vector<int>{2, 23, 5, 15, 4}));
        const int at = c.cursorOn < 0 ? -1 : panel->FindEntryByCommand(c.cursorOn).index;
        EXPECT_EQ(panel->cursor.index, at) << c.previous;
        if (c.announced < 0) {
            EXPECT_TRUE(previews.empty()) << c.previous;
        } else {
            ASSERT_EQ(previews.size(), 1u) << c.previous;
            EXPECT_EQ(previews[0].ref.value, c.announced) << c.previous;
            EXPECT_EQ(previews[0].flag, c.flag) << c.previous;
        }
        EXPECT_EQ(panel->cursorPlaced, c.marked ? 1 : 0) << c.previous;
        EXPECT_EQ(panel->skipFadeIn, c.marked ? 1 : 0) << c.previous;
        EXPECT_EQ(panel->visibleOnOpen, c.marked ? 0 : 1) << c.previous;
        // The decision stays until the next one: a resumed panel does not reset it.
        EXPECT_EQ(panel->decided.command, c.previous);
    }
}

// Marked, the panel opens hidden behind its sub-list and chooses its cell again once active, so
// the sub-list comes back over it (an aim cancelled goes back to the weapons); left hidden and
// waiting, it took no input. An unmarked one waits for the player. (The unit here has no weapon,
// so the sub-list it opens cancels at once.)
TEST_F(BattleCommandMainTest, AMarkedPanelChoosesItsCellAgainOnceActive) {
    GiveSkills({2});
    for (const i16 previous : {i16{2}, i16{23}}) {
        const bool marked = previous == 23;
        panel->cursor = Kivo::Framework::PanelCursor{0, -1};
        panel->decided.command = previous;
        Open(Request(0, 0x100));
        EXPECT_EQ(panel->sub != nullptr, marked) << previous;
        EXPECT_EQ(panel->decided.command, marked ? i16{BattleCommand::Cancelled} : previous) << previous;
        EXPECT_EQ(panel->state, BattleCommandMain::StateInput) << previous;
        panel->Close(true);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
}

TEST_F(BattleCommandMainTest, PreviewIsWithdrawnOnlyAfterSettlingTwice) {
    BattleMenu::BattleContextMenuSuper mixin;
    int calls = 0, cleared = 0;
    mixin.onPreview = [&](BattleMenu::CommandPreviewInfo&) { ++calls; };
    mixin.onPreviewClear = [&] { ++cleared; };
    BattleMenu::CommandPreviewInfo p;
    mixin.NotifyCursor(-1, 0, p); // not settled: kept
    EXPECT_EQ(cleared, 0);
    mixin.NotifyCursor(1, 0, p); // pointed elsewhere: no settling
    mixin.NotifyCursor(1, 1, p);
    EXPECT_EQ(mixin.settleCount, 1);
    mixin.NotifyCursor(-1, 1, p);
    EXPECT_EQ(cleared, 0);
    mixin.NotifyCursor(1, 1, p);
    mixin.NotifyCursor(1, 1, p);
    EXPECT_EQ(mixin.settleCount, 2);
    mixin.NotifyCursor(-1, 1, p);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(calls, 4);
}

TEST_F(BattleCommandMainTest, SelectHelpShortcutDecidesFifty) {
    Open(Request(0));
    Frame(0x2000); // trigger byte bit 0x20
    CommandRef got;
    ASSERT_TRUE(panel->GetDecided(got));
    EXPECT_EQ(got.command, 50);
    EXPECT_EQ(panel->openState, Kivo::Framework::MenuCommandPanel::Closed);
    // Refused under swapFirstCommand and while flag 1972 is set.
    Open(Request(0, 0x1));
    Frame(0x2000);
    EXPECT_FALSE(panel->GetDecided(got));
}

TEST_F(BattleCommandMainTest, RewindShortcutRunsTheConfirmationAndGivesFortyNine) {
    int pending = 0, started = 0, result = 0;
    g_battleMenuHooks.pendingRequest = [&] { return pending; };
    g_battleMenuHooks.startSystemConfirm = [&] { ++started; };
    g_battleMenuHooks.systemConfirmResult = [&] { return result; };
    Open(Request(0));
    // Nothing pending: back to input in the same frame.
    Frame(0x1000);
    EXPECT_EQ(panel->state, BattleCommandMain::StateInput);
    EXPECT_EQ(started, 0);
    pending = 1;
    Frame(0x1000);
    EXPECT_EQ(panel->state, BattleCommandMain::StateConfirm);
    EXPECT_EQ(started, 1);
    Frame();
    EXPECT_EQ(panel->state, BattleCommandMain::StateConfirm);
    result = 2;
    Frame();
    CommandRef got;
    ASSERT_TRUE(panel->GetDecided(got));
    EXPECT_EQ(got.command, 49);
    EXPECT_EQ(decidedCalls, 1);
}

TEST_F(BattleCommandMainTest, PanelGoesAboveTheUnitNearTheBottomAndStaysInsideHorizontally) {
    f32 unitAt[2] = {}, aboveAt[2] = {};
    g_battleMenuHooks.projectUnit = [&](const UNIT*, int kind, f32 out[2]) {
        const f32* p = kind == 4 ? aboveAt : unitAt;
        out[0] = p[0];
        out[1] = p[1];
    };
    panel->request.unit = unit;
    panel->width = 300;
    panel->height = 200;
    struct Case {
        f32 unit[2], above[2];
        f32 x, y;
    };
    const Case cases[] = {
        {{100, 100}, {100, 80}, 250, 400},  // in the middle: below the unit
        {{100, 260}, {100, 240}, 250, 760}, // near the bottom: above the point over the unit
        {{5, 100}, {5, 80}, 0, 400},        // left border
        {{475, 100}, {475, 80}, 1620, 400}, // right border
    };
    for (const Case& c : cases) {
        std::copy_n(c.unit, 2, unitAt);
        std::copy_n(c.above, 2, aboveAt);
        f32 px = 0, py = 0;
        panel->GetPanelPosition(px, py);
        EXPECT_FLOAT_EQ(px, c.x) << c.unit[0] << "," << c.unit[1];
        EXPECT_FLOAT_EQ(py, c.y) << c.unit[0] << "," << c.unit[1];
    }
}

} // namespace
