// The battle menus' question state around the resident dialog, and the HUD's element windows
// with the element values they show: the polls report an answer only once the dialog is gone,
// pop-ups reset the state unless flag 1972 keeps it, and the windows go when the battle's
// menus block them.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battlemenu/BattleConfirm.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuLayer.h"

using namespace Kivo::Application;

namespace {

class BattleConfirmTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        g_battleConfirm = {};
        g_battleHudWindowSet = {};
        requests.clear();
        g_battleConfirmRequestA = [](int argument) { requests.push_back(argument); };
    }
    void TearDown() override {
        g_battleConfirmRequestA = nullptr;
        for (Kivo::Framework::MenuWindow* w :
             {static_cast<Kivo::Framework::MenuWindow*>(g_battleHudWindowSet.element),
              static_cast<Kivo::Framework::MenuWindow*>(g_battleHudWindowSet.strongest),
              static_cast<Kivo::Framework::MenuWindow*>(g_battleHudWindowSet.weather)})
            if (w != nullptr) Kivo::Framework::MenuWindow::Destroy(w);
        g_battleHudWindowSet = {};
        DestroyConfirmWindow();
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
        g_battleConfirm = {};
        BattleMenuTest::TearDown();
    }
    // The dialog answered with `row`; its close is asked for by the poll that takes it.
    static void Answer(i32 row) {
        ASSERT_NE(g_confirmWindows.main, nullptr);
        g_confirmWindows.main->state = MenuConfirmWindow::Finished;
        g_confirmWindows.main->result = row;
    }
    static void DialogGone() { g_confirmWindows.main->state = MenuConfirmWindow::Closed; }

    static inline std::vector<int> requests;
};

TEST_F(BattleConfirmTest, QuestionBReportsItsAnswerOnlyAfterTheDialogIsGone) {
    struct Case {
        i32 row;
        int reported;
    } cases[] = {{0, 0}, {1, 1}, {-1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(PollBattleConfirmB(), 3); // nothing pending
        OpenBattleConfirmB(2077, 49);
        ASSERT_NE(g_confirmWindows.main, nullptr);
        EXPECT_EQ(g_confirmWindows.main->param.priority, 49);
        EXPECT_EQ(g_battleConfirm.pendingB, 1);
        EXPECT_EQ(PollBattleConfirmB(), 3);
        Answer(c.row);
        EXPECT_EQ(PollBattleConfirmB(), 3); // taken in this frame
        EXPECT_EQ(g_confirmWindows.open, 0);
        EXPECT_EQ(g_battleConfirm.answer, c.row);
        DialogGone();
        EXPECT_EQ(PollBattleConfirmB(), c.reported);
        g_battleConfirm = {};
    }
}

TEST_F(BattleConfirmTest, AYesToQuestionARunsTheRequestOnceAndClearsIt) {
    g_battleConfirm.pendingA = 1;
    OpenConfirmWindowDefault(2021, 60);
    EXPECT_EQ(PollBattleConfirmA(), 0);
    Answer(1);
    EXPECT_EQ(PollBattleConfirmA(), 0);
    DialogGone();
    EXPECT_EQ(PollBattleConfirmA(), 1);
    EXPECT_EQ(g_battleConfirm.pendingA, 1); // a decline leaves it pending
    EXPECT_TRUE(requests.empty());

    g_battleConfirm.answer = 0;
    EXPECT_EQ(PollBattleConfirmA(), 0);
    EXPECT_EQ(requests, (std::vector<int>{1}));
    EXPECT_EQ(g_battleConfirm.pendingA, 0);
    EXPECT_EQ(PollBattleConfirmA(), 0);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(BattleConfirmTest, AResetKeepsTheFlagsOnlyWhileFlag1972IsSetAndNotForced) {
    struct Case {
        int flag1972;
        i32 force;
        bool kept;
    } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag1972 << " " << c.force);
        SetFlag(1972, c.flag1972);
        g_battleConfirm = {1, 1, 1, 1, 0};
        const BattleConfirmReset r{c.force, 77};
        ResetBattleConfirm(&r);
        EXPECT_EQ(g_battleConfirm.value, 77u);
        EXPECT_EQ(g_battleConfirm.pendingA, c.kept ? 1 : 0);
        EXPECT_EQ(g_battleConfirm.pendingB, c.kept ? 1 : 0);
        EXPECT_EQ(g_battleConfirm.pendingC, c.kept ? 1 : 0);
        EXPECT_EQ(g_battleConfirm.answer, c.kept ? 1 : 0);
    }
}

TEST_F(BattleConfirmTest, AContextMenuPopUpResetsAndItsCloseClearsAndClosesTheHud) {
    Kivo::Framework::ContextMenuInfo row;
    row.label = "row";
    row.enabled = 1;
    auto* m = Kivo::Framework::NewMenuWindow<Kivo::Framework::MenuContextMenu>();
    ASSERT_NE(m, nullptr);
    m->MenuWindowWrap::Open(0, nullptr);
    g_battleConfirm = {1, 1, 1, 1, 0};
    m->Popup(&row, 1, 0, 0);
    EXPECT_EQ(g_battleConfirm.pendingB, 0);

    // Flag 1972 keeps the flags through a pop-up, never through a close.
    SetFlag(1972, 1);
    g_battleConfirm = {1, 1, 1, 1, 0};
    m->Popup(&row, 1, 0, 0);
    EXPECT_EQ(g_battleConfirm.pendingB, 1);
    OpenSElementMenu();
    OpenMenuWeather();
    ASSERT_NE(g_battleHudWindowSet.strongest, nullptr);
    ASSERT_NE(g_battleHudWindowSet.weather, nullptr);
    m->StartClose(false);
    EXPECT_EQ(g_battleConfirm.pendingA + g_battleConfirm.pendingB + g_battleConfirm.pendingC, 0);
    EXPECT_EQ(g_battleHudWindowSet.strongest, nullptr);
    EXPECT_EQ(g_battleHudWindowSet.weather, nullptr);
    Kivo::Framework::MenuWindow::Destroy(m);
}

TEST_F(BattleConfirmTest, HudClosingKeepsTheWeatherWhileTheCameraIsOutUnlessForced) {
    Kivo::Framework::CameraRecord* camera = GetActiveCameraRecord();
    ASSERT_NE(camera, nullptr);
    const f32 savedZoom = camera->zoom;
    struct Case {
        f32 zoom;
        bool force;
        bool weatherKept;
    } cases[] = {{0.1f, false, true}, {1.0f, false, true}, {0.05f, false, false}, {1.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.force);
        camera->zoom = c.zoom;
        OpenSElementMenu();
        OpenMenuWeather();
        CloseHudWindows(c.force);
        EXPECT_EQ(g_battleHudWindowSet.strongest, nullptr);
        EXPECT_EQ(g_battleHudWindowSet.weather != nullptr, c.weatherKept);
        CloseWeatherWindow();
        Frame();
    }
    camera->zoom = savedZoom;
}

TEST_F(BattleConfirmTest, BlockWordNineClosesAndForgetsAllThreeWindows) {
    const ElementMenuRecord record{};
    OpenElementMenu(&record);
    OpenSElementMenu();
    OpenMenuWeather();
    ASSERT_NE(g_battleHudWindowSet.element, nullptr);
    Frame();
    MenuBlockFlags[9] = 1;
    OpenMenuWeather(); // refused while blocked
    Frame();
    EXPECT_EQ(g_battleHudWindowSet.element, nullptr);
    EXPECT_EQ(g_battleHudWindowSet.strongest, nullptr);
    EXPECT_EQ(g_battleHudWindowSet.weather, nullptr);
    OpenMenuWeather();
    EXPECT_EQ(g_battleHudWindowSet.weather, nullptr);
    MenuBlockFlags[9] = 0;
    OpenMenuWeather();
    EXPECT_NE(g_battleHudWindowSet.weather, nullptr);
}

TEST_F(BattleConfirmTest, TheStrongestElementIsTheFirstLargestOrNoneWhenAllAreZero) {
    struct Case {
        i8 values[8];
        int shown;
    } cases[] = {{{0, 0, 0, 0, 0, 0, 0, 0}, 0},
                 {{5, 5, 0, 0, 0, 0, 0, 0}, 1},
                 {{-10, -3, -50, -3, 0, -1, -2, -4}, 5},
                 {{-100, -90, -100, -100, -100, -100, -100, -100}, 2},
                 {{0, 0, 0, 0, 0, 0, 0, 40}, 8}};
    OpenSElementMenu();
    SElementMenu* w = g_battleHudWindowSet.strongest;
    ASSERT_NE(w, nullptr);
    Frame();
    ASSERT_EQ(w->active, 1);
    for (const Case& c : cases) {
        std::copy(std::begin(c.values), std::end(c.values), battle->elementBalance);
        w->Step();
        EXPECT_EQ(w->shown, c.shown);
    }
}

TEST_F(BattleConfirmTest, ElementValuesCoupleInTheirRingAndPair) {
    struct Case {
        int element;
        i32 value;
        int next;
        i8 set, coupled;
    } cases[] = {{6, 40, 1, 40, -20},   {7, -150, 8, -100, 75}, {8, 30, 7, 30, -15},
                 {3, 101, 4, 100, -50}, {1, -7, 2, -7, 3},      {2, 250, 3, 100, -100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        i8 v[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(NextElement(c.element), c.next);
        SetElementValue(v, c.element, c.value);
        EXPECT_EQ(GetElementValue(v, c.element), c.set);
        EXPECT_EQ(GetElementValue(v, c.next), c.coupled);
        for (int e = 1; e <= 8; ++e) {
            if (e == c.element || e == c.next) continue;
            EXPECT_EQ(v[e - 1], 1) << e;
        }
    }
    i8 v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetElementValue(v, 0, 50);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(GetElementValue(v, 0), 0);
    EXPECT_EQ(NextElement(0), 0);
    EXPECT_EQ(NextElement(9), 1);

    const u8 row[14] = {0, 0, 0, 0, 0, 0, 30, 0xF1, 0, 0, 0, 0, 10, 0xFB};
    CopyElementValues(v, row);
    EXPECT_EQ(std::vector<i8>(v, v + 8), (std::vector<i8>{30, -15, 0, 0, 0, 0, 10, -5}));
    CopyElementValues(v, nullptr);
    EXPECT_EQ(std::vector<i8>(v, v + 8), std::vector<i8>(8, 0));
}

TEST_F(BattleConfirmTest, TiersComeFromTheBonusRowsAndALimitTakesItsOwnTier) {
    auto& bonus = w.table(57, 4);
    bonus.ensureRows(107);
    const i32 limits[4] = {-50, 0, 50, 120}, values[4] = {-2, -1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        bonus.setI32(static_cast<u32>(98 + i), 0, limits[i]);
        bonus.setI32(static_cast<u32>(102 + i), 0, values[i]);
    }
    bonus.setI32(106, 0, 7);
    bonus.setI32(97, 0, 0x1F6); // only the first byte counts
    LoadGameData(w);
    LoadElementTiers();
    EXPECT_EQ(g_elementTiers.limit[3], 100); // capped
    EXPECT_EQ(g_elementTiers.fallback, 7);
    EXPECT_EQ(std::vector<i8>(g_elementTiers.startValues, g_elementTiers.startValues + 8), std::vector<i8>(8, -10));
    struct Case {
        i8 value;
        i32 tier;
    } cases[] = {{-100, -2}, {-50, -2}, {-49, -1}, {0, -1}, {50, 1}, {51, 2}, {100, 2}};
    for (const Case& c : cases) {
        const i8 v[8] = {c.value};
        EXPECT_EQ(ElementTierValue(v, 1), c.tier) << int(c.value);
    }
    // Element 8 is the array's last byte; 0 and 9 have no value.
    i8 v[8] = {100, 0, 0, 0, 0, 0, 0, -100};
    EXPECT_EQ(ElementTierValue(v, 8), -2);
    EXPECT_EQ(ElementTierValue(v, 0), 0);
    EXPECT_EQ(ElementTierValue(v, 9), 0);
    g_elementTiers.limit[3] = 90;
    EXPECT_EQ(ElementTierValue(v, 1), 7);
    g_elementTiers = {};
}

TEST_F(BattleConfirmTest, TheListMarkerAndTheWeatherIcons) {
    EXPECT_EQ(ElementMarkerX(300, -100), 0);
    EXPECT_EQ(ElementMarkerX(300, 0), 150);
    EXPECT_EQ(ElementMarkerX(300, 100), 300);
    EXPECT_EQ(ElementMarkerX(300, 33), 198); // (300 x 66) / 100
    const int icons[10] = {0, 0, 1, 2, 4, 6, 3, 5, 7, 0};
    for (int w = 0; w < 10; ++w)
        EXPECT_EQ(WeatherIconNumber(w), icons[w]) << w;
}

TEST_F(BattleConfirmTest, TheElementListTakesTheFocusUnlessToldNotToAndGivesItBack) {
    struct Holder : Kivo::Framework::MenuWindowWrap {
        u64 Procedure(const Kivo::Framework::WindowMsg&) override { return 0; }
    };
    Kivo::Framework::MenuFocusStack& focus = Kivo::Framework::CurrentFocusStack();
    for (u8 noFocus : {0, 1}) {
        Holder* holder = Kivo::Framework::NewMenuWindow<Holder>();
        ASSERT_NE(holder, nullptr);
        holder->Open(0, nullptr);
        Kivo::Framework::PushMenuFocus(focus, holder);
        const ElementMenuRecord record{0, noFocus};
        OpenElementMenu(&record);
        ElementMenu* list = g_battleHudWindowSet.element;
        ASSERT_NE(list, nullptr);
        Frame();
        EXPECT_EQ(g_battleHudWindowSet.elementListOpen, 1);
        EXPECT_EQ(focus.focus, noFocus ? static_cast<Kivo::Framework::MenuWindow*>(holder) : list) << int(noFocus);
        CloseElementMenu(); // the focus goes back as the close starts
        EXPECT_EQ(focus.focus, holder) << int(noFocus);
        Frame();
        for (i32 i = 0; i < focus.count; ++i)
            EXPECT_NE(focus.entries[i], list) << int(noFocus);
        // The finished close has deleted the list: it is not destroyed again.
        Kivo::Framework::PopMenuFocus(focus, holder);
        Kivo::Framework::MenuWindow::Destroy(holder);
    }
}

TEST_F(BattleConfirmTest, AnElementShiftEntryOpensTheListWithItsDisplayTimeAndMarksTheBattle) {
    struct Case {
        u8 suppression, option;
        i32 time;
        u8 noFocus;
    } cases[] = {{0, 0, 0, 0}, {0, 1, 180, 0}, {1, 0, 180, 1}, {1, 1, 180, 1}};
    SystemSaveData save;
    SystemSaveData* savedSystem = g_systemSaveData;
    g_systemSaveData = &save;
    for (const Case& c : cases) {
        battle->messageSuppression = c.suppression;
        save.options.bytes[15] = c.option;
        battle->flags = 0;
        ActionResult result;
        result.actorIndex = static_cast<i16>(0x8000);
        result.targetIndex = -1;
        ActionEffectEntry entry;
        const ActionExecEnv env{battle.get(), nullptr, nullptr, nullptr, 0};
        ApplyEffectEntry(result, entry, env, true);
        EXPECT_EQ(g_battleHudWindowSet.element, nullptr); // only an entry of the shift
        EXPECT_EQ(battle->flags, 0u);
        entry.entryFlags = 0x10;
        ApplyEffectEntry(result, entry, env, true);
        ElementMenu* list = g_battleHudWindowSet.element;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->createValue, c.time) << int(c.suppression) << int(c.option);
        EXPECT_EQ(list->noFocus, c.noFocus) << int(c.suppression) << int(c.option);
        EXPECT_EQ(battle->flags, 0x10u);
        // A second shift shows the list that is there.
        battle->messageSuppression = static_cast<u8>(1 - c.suppression);
        ApplyEffectEntry(result, entry, env, false);
        EXPECT_EQ(g_battleHudWindowSet.element, list);
        EXPECT_EQ(list->createValue, c.time);
        Kivo::Framework::MenuWindow::Destroy(list);
        g_battleHudWindowSet.element = nullptr;
    }
    // The computer side's scratch copy is marked but shows nothing.
    Battle& scratch = battle.Scratch();
    scratch.flags = 0;
    ActionResult result;
    result.actorIndex = static_cast<i16>(0x8000);
    result.targetIndex = -1;
    ActionEffectEntry entry;
    entry.entryFlags = 0x10;
    ApplyEffectEntry(result, entry, ActionExecEnv{&scratch, nullptr, nullptr, nullptr, 0}, false);
    EXPECT_EQ(scratch.flags, 0x10u);
    EXPECT_EQ(g_battleHudWindowSet.element, nullptr);
    g_systemSaveData = savedSystem;
}

} // namespace
