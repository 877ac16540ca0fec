// The battle menu root: the round trip around a full-screen menu over fake resident windows,
// the system button's confirmation, the block table's clamped indices and the marker list.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/graphics/ScreenFade.h"

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

namespace {

class FakeWindow : public Fw::MenuWindowWrap {
public:
    u64 Procedure(const Fw::WindowMsg&) override { return 0; }
};

int g_made = 0;
int g_accepted = 0;

Fw::MenuWindow* MakeFake() {
    ++g_made;
    FakeWindow* w = Fw::NewMenuWindow<FakeWindow>();
    if (w != nullptr) w->Open(0, nullptr);
    return w;
}

class BattleMenuRootTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        g_made = g_accepted = 0;
        g_battleMenuGlobals = {};
        g_battleHudWindows = {};
        for (int i : {2, 3, 4})
            g_battleHudWindows.slots[i].create = MakeFake;
        g_battleHudWindows.slots[3].kind = BattleWindowKindStayHidden;
        g_battleHudWindows.slots[4].closedForMenus = 1;
        g_battleHudWindows.services.confirmAccepted = [] { ++g_accepted; };
        root = BattleMenuRoot::CreateInstance();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        SetEventState(EventState::Idle);
        EndBattleHudPutAway();
        BattleMenuRoot::DestroyInstance();
        DestroyConfirmWindow();
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0); // the dialog's dimming
        g_battleHudWindows = {};
        g_battleMenuGlobals = {};
        BattleMenuTest::TearDown();
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            root->Send(Fw::WindowMsgId::Update);
    }
    static bool Shown(const Fw::MenuWindow* w) { return w != nullptr && (w->flags & Fw::MenuWindowFlags::Active) != 0; }

    BattleMenuRoot* root = nullptr;
};

TEST_F(BattleMenuRootTest, CreateMakesTheResidentWindowsOnceAndListsThem) {
    EXPECT_EQ(BattleMenuRoot::CreateInstance(), root);
    EXPECT_EQ(g_made, 3);
    for (int i : {2, 3, 4})
        EXPECT_EQ(root->windows[i], g_battleHudWindows.slots[i].window);
    EXPECT_EQ(root->windows[0], nullptr); // no panel maker: skipped
    BattleMenuRoot::DestroyInstance();
    root = nullptr;
    EXPECT_EQ(BattleMenuRoot::Get(), nullptr);
    for (int i : {2, 3, 4})
        EXPECT_EQ(g_battleHudWindows.slots[i].window, nullptr);
}

TEST_F(BattleMenuRootTest, FullScreenMenuRoundTripRestoresWhatWasShownButKindSeven) {
    Fw::MenuWindow* plain = root->windows[2];
    Fw::MenuWindow* stays = root->windows[3];
    plain->flags |= Fw::MenuWindowFlags::Active;
    stays->flags |= Fw::MenuWindowFlags::Active;
    UNIT& target = battle.FieldArmed(5, 1, PackedCell{2, 2});
    root->cursorUnit = &target;
    root->hideHud = 1;
    root->listMode = 1;
    root->state = 1;

    Step(); // hide, close for the menu
    EXPECT_EQ(root->state, 2);
    EXPECT_FALSE(Shown(plain));
    EXPECT_FALSE(Shown(stays));
    EXPECT_EQ(root->hiddenMask, 1u << 2);
    EXPECT_EQ(g_battleHudWindows.slots[4].window, nullptr);
    EXPECT_EQ(g_battleMenuGlobals.windowsHidden, 1);
    EXPECT_NE(MenuBlockFlags[10] & 0x10u, 0u);

    Step(); // nothing open on layer 0
    EXPECT_EQ(root->state, 3);
    EXPECT_NE(MenuBlockFlags[6] & 0x8u, 0u);
    EXPECT_EQ(g_battleMenuGlobals.listMode, 1);

    g_battleMenuGlobals.listBusy = 1; // the menu's list is still being built
    Step(3);
    EXPECT_EQ(root->state, 3);
    g_battleMenuGlobals.listBusy = 0;
    Step();
    EXPECT_EQ(root->state, 4);
    EXPECT_TRUE(Shown(plain));
    EXPECT_FALSE(Shown(stays));
    EXPECT_EQ(root->hiddenMask, 0u);
    EXPECT_NE(g_battleHudWindows.slots[4].window, nullptr); // made again
    EXPECT_EQ(g_battleMenuGlobals.windowsHidden, 0);
    EXPECT_EQ((*battle).cursorCell, (PackedCell{2, 2}));
    EXPECT_EQ((MenuBlockFlags[6] | MenuBlockFlags[16]) & 0x8u, 0u);

    Step(12);
    EXPECT_EQ(root->state, 4);
    Step();
    EXPECT_EQ(root->state, 0);
    for (int w : {10, 12, 13, 2, 15})
        EXPECT_EQ(MenuBlockFlags[w] & 0x10u, 0u) << w;
}

TEST_F(BattleMenuRootTest, MarkerListChoiceDecidesTheCursorForSortieLists) {
    UNIT& kept = battle.FieldArmed(5, 1, PackedCell{2, 2});
    UNIT& chosen = battle.FieldArmed(6, 1, PackedCell{0, 2});
    struct Case {
        i32 listMode;
        u8 keepCursor;
        PackedCell expected;
    } cases[] = {{2, 0, {0, 2}}, {3, 0, {0, 2}}, {2, 1, {2, 2}}, {1, 0, {2, 2}}};
    for (const Case& c : cases) {
        (*battle).cursorCell = PackedCell{0, 2};
        ASSERT_TRUE(CollectUnitMarkers(1));
        ASSERT_NE(g_unitMarkerList.chosen, nullptr);
        EXPECT_EQ(g_unitMarkerList.chosen->unit, &chosen);
        (*battle).cursorCell = PackedCell{};
        root->cursorUnit = &kept;
        root->listMode = c.listMode;
        root->keepCursor = c.keepCursor;
        root->state = 3;
        root->countdown = 0;
        Step();
        EXPECT_EQ((*battle).cursorCell, c.expected) << c.listMode << " " << int(c.keepCursor);
        root->state = 0;
    }
}

TEST_F(BattleMenuRootTest, SystemButtonAsksOnlyWhenIdle) {
    root->flags |= Fw::MenuWindowFlags::Active;
    for (int s : {1, 2, 3, 4}) {
        root->state = s;
        root->OnSystemButton();
        EXPECT_EQ(root->state, s);
        EXPECT_EQ(g_battleMenuGlobals.dialogMark, 0);
    }
    root->state = 0;
    root->hideHud = 1;
    root->OnSystemButton();
    EXPECT_EQ(root->state, 0);
    root->hideHud = 0;
    root->OnSystemButton();
    EXPECT_EQ(root->state, 5);
    EXPECT_EQ(g_battleMenuGlobals.dialogMark, 1);
    for (int w : {16, 0, 1})
        EXPECT_NE(MenuBlockFlags[w] & 0x10u, 0u) << w;
}

TEST_F(BattleMenuRootTest, ConfirmationAnswers) {
    struct Case {
        i32 answer;
        int accepted;
        i32 stateAfter;
        u8 markAfter;
    } cases[] = {{0, 1, 5, 2}, {1, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        g_accepted = 0;
        root->state = 0;
        root->AskConfirm();
        ASSERT_EQ(root->state, 5);
        MenuConfirmWindow* dialog = g_confirmWindows.main;
        ASSERT_NE(dialog, nullptr);
        dialog->state = MenuConfirmWindow::Choosing;
        Step();
        EXPECT_EQ(root->state, 5);
        dialog->state = MenuConfirmWindow::Finished;
        dialog->result = c.answer;
        Step(); // the answer is kept and the dialog closes
        EXPECT_EQ(g_confirmWindows.open, 0);
        EXPECT_NE(MenuBlockFlags[0] & 0x10u, 0u);
        dialog->state = MenuConfirmWindow::Closed;
        Step();
        EXPECT_EQ(g_accepted, c.accepted) << c.answer;
        EXPECT_EQ(root->state, c.stateAfter) << c.answer;
        EXPECT_EQ(g_battleMenuGlobals.dialogMark, c.markAfter) << c.answer;
        for (int w : {16, 0, 1})
            EXPECT_EQ(MenuBlockFlags[w] & 0x10u, 0u) << w;
        Step(); // a yes leaves the next step to finish the transition; nothing polls again
        EXPECT_EQ(g_accepted, c.accepted);
    }
}

TEST_F(BattleMenuRootTest, AScenePutsTheHudAwayAndItsEndBringsItBack) {
    namespace F = Fw::MenuWindowFlags;
    auto drawn = [](const Fw::MenuWindow* w) {
        return w != nullptr && (w->flags & (F::Open | F::Enabled)) == (F::Open | F::Enabled);
    };
    Fw::MenuWindow* layer = Fw::GetMenuRootWindow(0)->root;
    for (int i : {2, 4})
        Fw::MenuWindow::Open(layer, g_battleHudWindows.slots[i].window, nullptr);
    MenuHelp::CreateAll();
    MenuHelp::SetText(nullptr, 0, "Move the unit to another cell.", 255, false);
    for (int f = 0; f < 20; ++f)
        Fw::UpdateMenuLayer(0, false, false);
    ASSERT_TRUE(drawn(g_battleHudWindows.slots[2].window));
    ASSERT_TRUE(drawn(MenuHelp::GetCurrent()));

    SetEventState(EventState::Script);
    for (int f = 0; f < 20; ++f) {
        Fw::UpdateMenuLayer(0, false, false);
        StepBattleHudPutAway();
        // What the battle opens meanwhile goes as well.
        if (f == 5) Fw::MenuWindow::Open(layer, g_battleHudWindows.slots[2].window, nullptr);
    }
    EXPECT_EQ(GetBattleHudPutAway(), HudPutAway::Scene);
    for (int i : {2, 4})
        EXPECT_FALSE(drawn(g_battleHudWindows.slots[i].window)) << i;
    EXPECT_FALSE(drawn(MenuHelp::GetCurrent()));
    EXPECT_NE(GetMenuBlockBits(HelpBlockWord), 0u);

    SetEventState(EventState::Idle);
    for (int f = 0; f < 20; ++f) {
        Fw::UpdateMenuLayer(0, false, false);
        StepBattleHudPutAway();
    }
    EXPECT_EQ(GetBattleHudPutAway(), HudPutAway::None);
    for (int i : {2, 4})
        EXPECT_TRUE(drawn(g_battleHudWindows.slots[i].window)) << i;
    EXPECT_TRUE(drawn(MenuHelp::GetCurrent()));
    char text[HelpTextCapacity];
    MenuHelp::GetText(text);
    EXPECT_STREQ(text, "Move the unit to another cell.");
    for (int w : {8, 9, 10, HelpBlockWord})
        EXPECT_EQ(GetMenuBlockBits(w), 0u) << w;
    MenuHelp::DestroyAll();
}

TEST(MenuBlockTable, IndicesAreClamped) {
    std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0xFFu);
    ClearMenuBlockBit(9, 40);
    EXPECT_EQ(MenuBlockFlags[17], 0x7Fu);
    MenuBlockFlags[0] = 0x12u;
    EXPECT_EQ(GetMenuBlockBits(-3), 0x12u);
    std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
}

TEST_F(BattleMenuRootTest, ModeFiveBringsTheMarkedPlayerUnitsToTheFirstLevelCap) {
    auto& c = w.table(54, 4);
    c.ensureRows(261);
    c.setI32(259, 0, 10);
    c.setI32(260, 0, 40);
    LoadGameData(w);
    struct Unit {
        int slot;
        u8 side, marker, growth;
        bool listed;
        u8 levelAfter;
    } units[] = {
        {4, 1, 1, 25, true, 10},  // above the cap: made again at it
        {5, 1, 1, 6, true, 6},    // below it: only derived again
        {6, 1, 0, 25, false, 25}, // not marked
        {7, 2, 1, 25, false, 25}, // not the player's side
    };
    for (const Unit& u : units) {
        UNIT& x = battle.Field(u.slot, u.side);
        x.param.templateMarker = u.marker;
        x.param.level = x.param.growthLevel = u.growth;
    }
    (*battle).units[0].inUse = 0;
    EXPECT_TRUE(CollectUnitMarkers(5));
    std::vector<int> listed;
    for (int i = 0; i < g_unitMarkerList.count; ++i)
        listed.push_back(g_unitMarkerList.entries[i].unit->slot);
    EXPECT_EQ(listed, (std::vector<int>{4, 5}));
    for (const Unit& u : units) {
        EXPECT_EQ((*battle).units[u.slot].param.level, u.levelAfter) << u.slot;
        EXPECT_EQ((*battle).units[u.slot].param.growthLevel, u.levelAfter) << u.slot;
    }
}

TEST(UnitMarkerListTest, CapacityIsThirtyOrAHundred) {
    for (bool large : {false, true}) {
        UnitMarkerList list;
        list.Clear();
        int added = 0;
        for (int i = 0; i < 120; ++i)
            added += list.Add({nullptr, nullptr, i}, large) ? 1 : 0;
        EXPECT_EQ(added, large ? 100 : 30);
        EXPECT_EQ(list.entries[added - 1].value, added - 1);
    }
}

TEST_F(BattleMenuRootTest, ModesSixAndSevenRateTheSecondStat) {
    auto& c = w.table(54, 4);
    c.ensureRows(6);
    const i32 values[6] = {70, 71, 72, 30, 31, 32};
    for (u32 r = 0; r < 6; ++r)
        c.setI32(r, 0, values[r]);
    LoadGameData(w);
    struct Unit {
        int slot;
        u16 unitId;
        u8 stat;
        u8 selector;
        u8 withdrawn;
    } units[] = {
        {4, 10, 0, 0, 0},   // selector 0: (0, 32] -> at or below 0 rates 2
        {5, 10, 20, 0, 0},  // rates 1
        {6, 10, 40, 0, 0},  // above 32 rates 0
        {7, 10, 30, 1, 0},  // selector 1: lower 30 -> rates 2
        {8, 10, 50, 1, 0},  // (30, 70] -> rates 1
        {9, 2, 50, 1, 0},   // unit ids 1-3 are left out
        {10, 10, 50, 1, 2}, // withdrawn
    };
    for (const Unit& u : units) {
        UNIT& x = battle.Field(u.slot, 1);
        x.param.unitId = u.unitId;
        x.param.stat11 = u.stat;
        x.param.flags = static_cast<u8>(u.selector << 3);
        x.param.withdrawn = u.withdrawn;
    }
    (*battle).units[0].inUse = 0;
    auto listed = [] {
        std::vector<int> out;
        for (int i = 0; i < g_unitMarkerList.count; ++i)
            out.push_back(g_unitMarkerList.entries[i].unit->slot);
        return out;
    };
    EXPECT_TRUE(CollectUnitMarkers(6));
    EXPECT_EQ(listed(), (std::vector<int>{5, 8}));
    EXPECT_TRUE(CollectUnitMarkers(7));
    EXPECT_EQ(listed(), (std::vector<int>{4, 7}));
    g_battleMenuGlobals.markerLock = 1;
    EXPECT_FALSE(CollectUnitMarkers(7));
    EXPECT_EQ(g_unitMarkerList.count, 0);
}

} // namespace

namespace {

TEST_F(BattleMenuRootTest, TeardownKeepsTheRootWhileTheCreationFlagsSaySo) {
    g_battleMenuGlobals.creationFlags = 0x3;
    TeardownBattleMenus();
    EXPECT_EQ(BattleMenuRoot::Get(), root);
    EXPECT_EQ(g_battleMenuGlobals.creationFlags, 0x2);
    g_battleMenuGlobals.creationFlags = 0;
    TeardownBattleMenus();
    EXPECT_EQ(BattleMenuRoot::Get(), nullptr);
    SetupBattleMenus();
    ASSERT_NE(BattleMenuRoot::Get(), nullptr);
    EXPECT_NE(BattleMenuRoot::Get()->parent, nullptr); // on window layer 0, which updates it
    // The set-up's line banner too, or it outlives this test's menu system.
    TeardownBattleMenus();
}

} // namespace

namespace {

TEST_F(BattleMenuRootTest, HelpLineByKindWaitsForTheActingUnit) {
    auto& texts = w.table(37, 24);
    texts.ensureRows(3700);
    texts.setLabel(3507, 8, "pick a unit");
    texts.setLabel(3508, 8, "pick a cell");
    texts.setLabel(3510, 8, "pick a target");
    texts.setLabel(3671, 8, "unit line");
    LoadGameData(w);
    auto shown = [] {
        static char out[HelpTextCapacity];
        MenuHelp::GetText(out);
        return std::string(out);
    };
    struct Case {
        u8 kind;
        const char* text;
    } cases[] = {{2, "pick a unit"}, {3, "pick a target"}, {4, "pick a cell"}};
    for (const Case& c : cases) {
        (*battle).helpKind = c.kind;
        UpdateBattleHelpText(*battle, 0);
        EXPECT_EQ(shown(), c.text) << int(c.kind);
    }
    UNIT& actor = battle.FieldArmed(5, 1, PackedCell{2, 2});
    (*battle).actingUnit = &actor;
    (*battle).CommitActingCommand();
    UpdateBattleHelpText(*battle, 2);
    EXPECT_EQ(shown(), "pick a cell"); // an unfinished action keeps the line
    (*battle).FinishActingContext();
    (*battle).cursorCell = PackedCell{2, 2};
    UpdateBattleHelpText(*battle, 5);
    EXPECT_EQ(shown(), "unit line");
    (*battle).cursorCell = PackedCell{0, 2};
    UpdateBattleHelpText(*battle, 5);
    EXPECT_EQ(shown(), ""); // an empty cell clears it
    (*battle).actingUnit = nullptr;
}

} // namespace

namespace {

std::vector<std::pair<int, bool>> g_gaugesHidden;

TEST_F(BattleMenuRootTest, UnitPanelClosesOnlyWhenOpenAndIdle) {
    g_battleHudWindows.services.hideGauges = [](int slot, bool isUnit) { g_gaugesHidden.push_back({slot, isUnit}); };
    g_gaugesHidden.clear();
    g_battleHudWindows.slots[1].window = MakeFake();
    HudUnitPanel& panel = g_battleHudWindows.panels[1];
    UNIT& shown = battle.FieldArmed(5, 1, PackedCell{2, 2});
    panel.open = 1;
    panel.busy = 1;
    panel.record = {&shown, 3, 4, 0};
    CloseHudUnitPanel(1, true, false);
    EXPECT_EQ(panel.open, 1);          // busy
    CloseHudUnitPanel(0, true, false); // no window
    CloseHudUnitPanel(7, true, false); // no such slot
    panel.busy = 0;
    CloseHudUnitPanel(1, true, false);
    EXPECT_EQ(panel.open, 0);
    EXPECT_EQ(panel.record.shown, nullptr);
    EXPECT_EQ(panel.record.state, 255);
    EXPECT_EQ(g_gaugesHidden, (std::vector<std::pair<int, bool>>{{1, true}}));
    CloseHudUnitPanel(1, true, false); // closed already
    EXPECT_EQ(g_gaugesHidden.size(), 1u);
}

} // namespace

// A unit screen starts the menu transition only when its mode finds units; the transition waits
// for windows of layer 0 still opening or closing, not for the ones that stay open all battle,
// and its end lets the screen's busy byte and block bits go.
TEST_F(BattleMenuRootTest, UnitScreenRunsTheTransitionOnlyWhenItsModeFindsUnits) {
    g_battleMenuGlobals.markerLock = 1; // mode 7 lists nobody
    EXPECT_FALSE(root->OpenUnitScreen(7, false, false, true, false));
    EXPECT_EQ(root->state, 0);
    EXPECT_EQ(root->unitScreenBusy, 0);
    EXPECT_EQ(MenuBlockFlags[12] & 0x10u, 0u);

    UNIT& joining = battle.Field(4, 1);
    joining.param.templateMarker = 1;
    Kivo::Graphics::ResetScreenFades();
    ASSERT_TRUE(root->OpenUnitScreen(5, true, false, true, true));
    EXPECT_EQ(root->state, 1);
    EXPECT_EQ(root->listMode, 5);
    EXPECT_EQ(root->unitScreenBusy, 1);
    EXPECT_EQ(root->unitsFound, 1);
    EXPECT_EQ(root->optionA, 1);
    EXPECT_EQ(root->holdScreen, 1);
    for (int w : {12, 13, 2})
        EXPECT_NE(MenuBlockFlags[w] & 0x10u, 0u) << w;
    EXPECT_NE(MenuBlockFlags[16] & 0x8u, 0u);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(7), 0xFF000000u);

    // One window stays open on the layer for the whole battle, another is still closing.
    Fw::MenuWindow* resident = MakeFake();
    Fw::MenuWindow* closing = MakeFake();
    Fw::MenuLayerRoot* layer = Fw::GetMenuRootWindow(0);
    ASSERT_NE(layer, nullptr);
    for (Fw::MenuWindow* x : {resident, closing}) {
        Fw::MenuWindow::AddChild(layer->root, x);
        x->flags |= Fw::MenuWindowFlags::Active;
    }
    closing->flags |= Fw::MenuWindowFlags::Transition;
    Step(3);
    EXPECT_EQ(root->state, 2);
    closing->flags &= ~Fw::MenuWindowFlags::Transition;
    Step();
    EXPECT_EQ(root->state, 3);
    Step(1 + 13);
    EXPECT_EQ(root->state, 0);
    EXPECT_EQ(root->unitScreenBusy, 0);
    for (int w : {12, 13, 2})
        EXPECT_EQ(MenuBlockFlags[w] & 0x10u, 0u) << w;
    EXPECT_EQ(MenuBlockFlags[16] & 0x8u, 0u);
    Fw::MenuWindow::Destroy(resident);
    Fw::MenuWindow::Destroy(closing);
}

namespace {

// A window that puts the HUD away keeps the windows of its keep mask, remembers the active ones
// but kind 7, and brings back only what it remembered, leaving the windows the restore keeps
// hidden as they are.
TEST_F(BattleMenuRootTest, TheHudPutAwayComesBackButForKindSevenAndTheKeptHidden) {
    Fw::MenuWindow* plain = root->windows[2];
    Fw::MenuWindow* stays = root->windows[3];
    Fw::MenuWindow* kept = root->windows[4];
    for (Fw::MenuWindow* w : {plain, stays, kept})
        w->flags |= Fw::MenuWindowFlags::Active;
    root->HideHudWindows(1u << 4);
    EXPECT_FALSE(Shown(plain));
    EXPECT_FALSE(Shown(stays));
    EXPECT_TRUE(Shown(kept)) << "in the keep mask";
    EXPECT_EQ(root->hiddenMask, 1u << 2);
    EXPECT_EQ(g_battleMenuGlobals.windowsHidden, 1);

    EXPECT_EQ(root->RestoreHudWindows(1u << 2), 0u) << "held back by the restore";
    EXPECT_FALSE(Shown(plain));
    EXPECT_EQ(root->hiddenMask, 1u << 2);
    EXPECT_EQ(root->RestoreHudWindows(0), 1u << 2);
    EXPECT_TRUE(Shown(plain));
    EXPECT_FALSE(Shown(stays)) << "kind 7 stays hidden";
    EXPECT_EQ(root->hiddenMask, 0u);
    EXPECT_EQ(g_battleMenuGlobals.windowsHidden, 0);
    EXPECT_EQ(root->RestoreHudWindows(0), 0u) << "nothing remembered twice";
}

} // namespace
