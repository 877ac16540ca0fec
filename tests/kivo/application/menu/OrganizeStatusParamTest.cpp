// The unit detail's parameter panel over a layout of the test's own (the two lists by their name
// hashes, each cell with its value styles and difference indicators): the count-up frame by
// frame, the flash's reset and swap frames, and the value rules behind the numbers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/OrganizeStatusParam.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
using Panel = OrganizeStatusParam;

namespace {

class Observer : public OrganizeAnimObserver {
public:
    void OnAnimEnd() override { ++animEnds; }
    void OnParamEffectEnd() override { ++effectEnds; }
    int animEnds = 0, effectEnds = 0;
};

class StatusParamTest : public TaggedTextTest {
protected:
    static constexpr f32 RowH = 20;
    static constexpr i32 FlashFrames = 10;

    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        saved = g_menuConstants;
        // Count-up delay 2, a step of 1.5 a frame, the kind-0 reset at 3, the sound held 2
        // frames, the swap at 4.
        g_menuConstants.rows43to47[0] = 2;
        g_menuConstants.rows43to47[2] = 150;
        g_menuConstants.rows43to47[3] = 3;
        g_menuConstants.rows43to47[4] = 2;
        g_menuConstants.row48 = 4;
        panel = NewMenuWindow<Panel>();
        ASSERT_NE(panel, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        int i = 0;
        for (const Panel::ListPanes* p : {&Panel::ParamPanes, &Panel::CombatPanes}) {
            const u16 rows = i == 0 ? Panel::ParamRows : Panel::CombatRows;
            ks::lyt::PaneParamBase* list = menutest::AddHashedPane(root, T::List, p->list, 200, rows * RowH);
            menutest::SetListGrid(list, rows, 1, 200, RowH);
            ASSERT_NE(list->addAnimation("param_effect", 1, FlashFrames, 0), nullptr);
            ks::lyt::PaneParamBase* item = menutest::AddHashedPane(list, T::Group, 0x1000u + i, 200, RowH);
            for (u32 h : {p->value, p->rise, p->fall})
                menutest::AddHashedPane(item, T::Text, h, 60, RowH);
            for (int d = 0; d < 2; ++d) {
                ks::lyt::PaneParamBase* g = menutest::AddHashedPane(item, T::Group, p->indicator[d][0], 80, RowH, 80);
                menutest::AddHashedPane(g, T::Image, p->indicator[d][1], 10, 10);
                menutest::AddHashedPane(g, T::Text, p->indicator[d][2], 60, RowH, 20);
                ks::lyt::PaneParamBase* e = menutest::AddHashedPane(item, T::Group, p->effect[d][0], 60, RowH);
                menutest::AddHashedPane(e, T::Text, p->effect[d][1], 60, RowH);
                menutest::AddHashedPane(e, T::Text, p->effect[d][2], 60, RowH);
            }
            ++i;
        }
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(panel, tree));
        for (u32 k = 0; k < panel->drawObjects->count; ++k)
            if (auto* t = dynamic_cast<MenuTextDrawObject*>(panel->drawObjects->objects[k])) t->fontIndex = 1;
        panel->BindPanes();
        panel->observer = &observer;
        ASSERT_NE(panel->lists[0], nullptr);
        ASSERT_NE(panel->lists[1], nullptr);
    }
    void TearDown() override {
        g_menuConstants = saved;
        Panel::countFrame = 0;
        if (MenuWindow::DestroyTree(panel) || MenuWindow::DestroyTree(panel)) MenuWindow::Delete(panel);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }

    MenuDrawObject* Child(int list, int row, u32 hash) const {
        return panel->lists[list]->FindItemChildObject(panel->drawObjects, static_cast<u32>(row), hash);
    }
    // What a row's child shows: its text, or "-" while hidden.
    std::string Shown(int list, int row, u32 hash) const {
        MenuDrawObject* o = Child(list, row, hash);
        if (o == nullptr || o->IsDummy()) return "?";
        ks::lyt::PaneBase* p = o->pane;
        for (; p != nullptr; p = p->getParent()) {
            if (p->getParam() != nullptr && p->getParam()->getData().hidden != 0) return "-";
            if (p == panel->lists[list]->pane) break;
        }
        auto* t = dynamic_cast<MenuTextDrawObject*>(o);
        return t != nullptr ? PlainPageText(t->text, 0, -1) : "shown";
    }
    std::string RiseDiff(int row) const { return Shown(0, row, Panel::ParamPanes.indicator[0][2]); }
    std::string FallDiff(int row) const { return Shown(0, row, Panel::ParamPanes.indicator[1][2]); }
    std::string Value(int row) const { return Shown(0, row, Panel::ParamPanes.value); }

    Panel* panel = nullptr;
    Observer observer;
    MenuConstants saved;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(StatusParamTest, ACountUpStepsByItsFractionalStepAndEndsOnce) {
    // Row 0 rises by 4 (the largest rise: three steps of 1.5), row 1 falls by 3.
    panel->values[0][0] = 10;
    panel->values[1][0] = 14;
    panel->values[0][1] = 20;
    panel->values[1][1] = 17;
    panel->showChanges = 1;
    panel->RedrawParamList();
    panel->StartCountUp(false);
    EXPECT_EQ(Value(0), "10");
    const struct {
        const char *value0, *rise0, *value1, *fall1;
    } frames[] = {
        {"10", "4", "20", "3"}, // the delay: nothing counts, the differences stand
        {"10", "4", "20", "3"},
        {"11", "3", "17", "2"}, // 1.5: the falling row shows its after value at once
        {"13", "1", "17", "0"}, // 3.0
        {"14", "0", "17", "0"}, // 4.5: past the largest rise, the count-up ends
    };
    int frame = 0;
    for (const auto& f : frames) {
        ++frame;
        panel->Step();
        EXPECT_EQ(Value(0), f.value0) << "frame " << frame;
        EXPECT_EQ(RiseDiff(0), f.rise0) << "frame " << frame;
        EXPECT_EQ(Value(1), f.value1) << "frame " << frame;
        EXPECT_EQ(FallDiff(1), f.fall1) << "frame " << frame;
        EXPECT_EQ(observer.animEnds, frame == 5 ? 1 : 0) << "frame " << frame;
    }
    EXPECT_EQ(panel->state, Panel::Idle);
    EXPECT_EQ(Panel::countFrame, 0);
    panel->Step();
    EXPECT_EQ(observer.animEnds, 1);
    // Rows without a change are never touched.
    EXPECT_EQ(RiseDiff(2), "-");
}

TEST_F(StatusParamTest, AFlashHidesTheDifferencesAtItsResetFrameAndSwapsAtItsSwapFrame) {
    panel->values[0][0] = 10;
    panel->values[1][0] = 14;
    panel->values[0][Panel::ParamRows] = 50;
    panel->values[1][Panel::ParamRows] = 40;
    panel->showChanges = 1;
    panel->RedrawParamList();
    panel->RedrawCombatList();
    EXPECT_EQ(RiseDiff(0), "4");
    EXPECT_EQ(Shown(0, 0, Panel::ParamPanes.rise), "14");
    EXPECT_EQ(Shown(1, 0, Panel::CombatPanes.indicator[1][2]), "10");
    panel->StartParamEffect(0);
    EXPECT_EQ(Value(0), "-");
    // Counter 0-2: the differences stay; 3 (kind 0's reset) hides them; 4 shows the flash.
    for (int c = 0; c < 3; ++c)
        panel->Step();
    EXPECT_EQ(RiseDiff(0), "4");
    panel->Step();
    EXPECT_EQ(RiseDiff(0), "-");
    EXPECT_EQ(Shown(1, 0, Panel::CombatPanes.indicator[1][2]), "-");
    EXPECT_EQ(Shown(0, 0, Panel::ParamPanes.effect[0][0]), "shown");
    panel->Step();
    EXPECT_EQ(Shown(0, 0, Panel::ParamPanes.effect[0][1]), "14");
    EXPECT_EQ(Shown(1, 0, Panel::CombatPanes.effect[1][1]), "40");
    EXPECT_TRUE(IsPaneAnimPlaying(panel->lists[0], "param_effect"));
    // The animation's ten frames after the swap, then the end: the after values in the base style.
    int steps = 5;
    while (observer.effectEnds == 0 && steps < 40) {
        panel->Step();
        ++steps;
    }
    EXPECT_EQ(steps, 4 + FlashFrames);
    EXPECT_EQ(observer.effectEnds, 1);
    EXPECT_EQ(Value(0), "14");
    EXPECT_EQ(Shown(0, 0, Panel::ParamPanes.rise), "-");
    EXPECT_EQ(Shown(0, 0, Panel::ParamPanes.effect[0][0]), "-");
    EXPECT_EQ(Shown(1, 0, Panel::CombatPanes.value), "40");
    EXPECT_EQ(panel->state, Panel::Idle);
}

TEST_F(StatusParamTest, WithoutShownChangesTheRowsShowTheirBeforeValuesPlainly) {
    panel->values[0][3] = 7;
    panel->values[1][3] = 9;
    panel->showChanges = 0;
    panel->RedrawParamList();
    EXPECT_EQ(Value(3), "7");
    EXPECT_EQ(Shown(0, 3, Panel::ParamPanes.rise), "-");
    EXPECT_EQ(RiseDiff(3), "-");
    panel->showChanges = 1;
    panel->RedrawParamList();
    EXPECT_EQ(Value(3), "-");
    EXPECT_EQ(Shown(0, 3, Panel::ParamPanes.rise), "9");
    EXPECT_EQ(RiseDiff(3), "2");
}

TEST(StatusParamRulesTest, AddClampedHoldsHitPointsTo9999AndTheRestTo999) {
    const u16 base[ParamValueCount] = {9990, 995, 5, 0, 500, 999, 100, 0, 65535, 1};
    const i16 bonus[ParamValueCount] = {20, 10, -9, -1, 0, 1, -100, 0, 0, -2};
    i16 out[ParamValueCount];
    AddClamped(base, bonus, out);
    const i16 expected[ParamValueCount] = {9999, 999, 0, 0, 500, 999, 0, 0, 999, 0};
    for (int k = 0; k < ParamValueCount; ++k)
        EXPECT_EQ(out[k], expected[k]) << "value " << k;
}

TEST(StatusParamRulesTest, AnActionsPowerStaysWithin1And9999) {
    const struct {
        i64 e, f, g;
        ActionPowerScaling s;
        i32 expected;
    } cases[] = {
        {0, 0, 0, {}, 1},                          // nothing: at least 1
        {-500000, -500000, 0, {}, 1},              // negative terms
        {50000, 0, 0, {}, 500},                    // the base alone, in hundredths
        {0, 10000, 5000, {100, 100, 100, 100}, 150},       // the modifier adds half the scaling term
        {0, 10000, 50000, {100, 100, 100, 10}, 110},       // the modifier held to 100 h
        {0, 10000, -50000, {100, 100, 100, 10}, 90},       // and to -100 h
        {0, 10000, 50000, {100, 100, 100, -5}, 100},       // a negative bound holds it to 0
        {1000000, 1000000, 0, {}, 9999},           // past the top
        {20000, 20000, 0, {150, 100, 100, 0}, 600}, // the status scales both terms
        {20000, 20000, 0, {150, 200, 50, 0}, 600},  // every scaling in turn
        {INT32_MAX, INT32_MAX, INT32_MAX, {1000, 1000, 1000, 1000000}, 9999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombineActionPower(c.e, c.f, c.g, c.s), c.expected) << c.e << " " << c.f << " " << c.g;
    }
}

} // namespace

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"

namespace various_info_test {

using kivo::tools::GameDataWriter;

class ExperienceShownTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        // Thresholds of levels 2-5: 100, 250, 250 (a level that needs nothing more), 600.
        auto& levels = w.table(51, 4);
        const u32 thresholds[] = {100, 250, 250, 600};
        for (u32 i = 0; i < 4; ++i)
            levels.setU32(i, 0, thresholds[i]);
        LoadGameData(w);
    }
};

TEST_F(ExperienceShownTest, AZeroSpanOrTheLimitShowsTheGaugeFull) {
    const struct {
        i32 level;
        u32 experience;
        i32 limit;
        bool atCap;
        i32 within, span, percent;
    } cases[] = {
        {1, 50, 5, false, 50, 100, 50},   // level 1 starts from 0
        {2, 175, 5, false, 75, 150, 50},  // between the thresholds of 2 and 3
        {2, 90, 5, false, 0, 150, 0},     // below its own threshold: nothing shown within
        {3, 250, 5, false, 1, 1, 100},    // levels 3 and 4 need the same: no span to divide by
        {5, 9000, 5, false, 1, 1, 100},   // the limit holds the next threshold to its own
        {4, 300, 5, true, 1, 1, 100},     // the grade or the limit: 1 of 1
        {0, 10, 5, false, 1, 1, 100},     // no level
        {-3, 10, 5, false, 1, 1, 100},
    };
    for (const auto& c : cases) {
        const ExperienceShown s = CalcExperienceShown(c.level, c.experience, c.limit, c.atCap);
        EXPECT_EQ(s.within, c.within) << "level " << c.level << " experience " << c.experience;
        EXPECT_EQ(s.span, c.span) << "level " << c.level << " experience " << c.experience;
        EXPECT_EQ(s.percent, c.percent) << "level " << c.level << " experience " << c.experience;
    }
}

TEST(MaxCountUpTest, TheMaximaCountToTheSecondsChangeAndEndOnceOrAtOnceWithoutAChange) {
    const MenuConstants saved = g_menuConstants;
    g_menuConstants.rows43to47[0] = 1;   // delay
    g_menuConstants.rows43to47[2] = 150; // 1.5 a frame
    struct Ends : OrganizeAnimObserver {
        void OnAnimEnd() override { ++ends; }
        void OnParamEffectEnd() override {}
        int ends = 0;
    } ends;
    OrganizeStatusVariousInfo panel;
    panel.observer = &ends;
    UNIT_PARAM before{}, after{};
    // Nothing changed: the end comes at once and nothing counts.
    panel.StartParamCountUp(before, after, false);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(panel.maxCount.mode, 0);
    // Maximum 1 rises by 6, maximum 2 by 3: the count's target is maximum 2's change.
    ends.ends = 0;
    after.derived[0] = 6;
    after.derived[1] = 3;
    panel.StartParamCountUp(before, after, false);
    EXPECT_EQ(panel.maxCount.target, 3);
    int frames = 0;
    while (panel.maxCount.mode == 2 && frames < 20) {
        panel.UpdateParamCountUp();
        ++frames;
    }
    // One frame of delay, then 1.5, 3.0: the third frame reaches the target.
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(ends.ends, 1);
    // Only maximum 2 falling: a target below 0 ends on the first frame.
    ends.ends = 0;
    after.derived[0] = 0;
    after.derived[1] = 0;
    before.derived[1] = 5;
    panel.StartParamCountUp(before, after, false);
    panel.UpdateParamCountUp();
    EXPECT_EQ(panel.maxCount.mode, 0);
    EXPECT_EQ(ends.ends, 1);
    g_menuConstants = saved;
}

TEST(ElementFlashTest, AnElementPastTheIconSlotsStartsNothingAndNoFlashPaneEndsAtOnce) {
    struct Ends : OrganizeAnimObserver {
        void OnAnimEnd() override { ++ends; }
        void OnParamEffectEnd() override {}
        int ends = 0;
    } ends;
    OrganizeStatusVariousInfo panel;
    panel.observer = &ends;
    EXPECT_FALSE(panel.StartElementFlash(12));
    EXPECT_EQ(panel.elementFlashOn, 0);
    // Without its flash pane the animation lasts no frame: the first step ends it.
    EXPECT_TRUE(panel.StartElementFlash(3));
    EXPECT_EQ(panel.elementFlashOn, 1);
    panel.UpdateElementFlash();
    EXPECT_EQ(panel.elementFlashOn, 0);
    EXPECT_EQ(ends.ends, 1);
}

// The four pop-ups of the various-info panel over a tree of the test's own: each a group by its
// hash with its named child groups and its animations.
class PopupTest : public TaggedTextTest {
protected:
    using Info = OrganizeStatusVariousInfo;
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        panel = NewMenuWindow<Info>();
        ASSERT_NE(panel, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        const char* children[4][2] = {{"grp_level", "grp_level_skill"},
                                      {"grp_skill", "grp_skill_finish"},
                                      {"grp_level", "grp_level_skill"},
                                      {"grp_skill", "grp_skill_finish"}};
        for (int k = 0; k < 4; ++k) {
            ks::lyt::PaneParamBase* p = menutest::AddHashedPane(root, T::Group, Info::PopupPanes[k], 100, 40);
            ASSERT_NE(p->addAnimation("Popup", 1, 10, 0), nullptr);
            ASSERT_NE(p->addAnimation("PopupLvAndSkillCharm", 2, 14, 0), nullptr);
            for (int c = 0; c < 2; ++c) {
                ks::lyt::PaneParamBase* g = menutest::AddHashedPane(p, T::Group, 0x2000u + 2 * k + c, 100, 20);
                std::snprintf(g->getData().name, sizeof g->getData().name, "%s", children[k][c]);
            }
        }
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(panel, tree));
        panel->BindPanes();
    }
    void TearDown() override {
        if (MenuWindow::DestroyTree(panel) || MenuWindow::DestroyTree(panel)) MenuWindow::Delete(panel);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }
    bool Shown(int k) const { return panel->popups[k]->IsVisible(); }
    bool ChildShown(int k, const char* name) const {
        MenuDrawObject* c = panel->popups[k]->FindChild(name);
        return c != nullptr && !c->IsDummy() && c->IsVisible();
    }
    Info* panel = nullptr;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(PopupTest, TheFlagsChooseThePopUpsTheirLinesAndTheirAnimations) {
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(Shown(k)) << "pop-up " << k << " starts hidden";
    // A level with a skill beside it: the level pop-up and the skill pop-up beside it.
    panel->ShowPopups(Info::PopupLevel | Info::PopupSkill);
    EXPECT_TRUE(Shown(Info::LevelPopup));
    EXPECT_TRUE(ChildShown(Info::LevelPopup, "grp_level"));
    EXPECT_FALSE(ChildShown(Info::LevelPopup, "grp_level_skill"));
    EXPECT_TRUE(IsPaneAnimPlaying(panel->popups[Info::LevelPopup], "Popup"));
    EXPECT_TRUE(Shown(Info::SkillBesidePopup));
    EXPECT_FALSE(Shown(Info::SkillPopup));
    EXPECT_TRUE(ChildShown(Info::SkillBesidePopup, "grp_skill"));
    EXPECT_TRUE(IsPaneAnimPlaying(panel->popups[Info::SkillBesidePopup], "PopupLvAndSkillCharm"));
    // A finishing move alone: the skill pop-up in its finishing-move form, with "Popup".
    panel->HidePopups();
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(Shown(k));
    panel->ShowPopups(Info::PopupSkill | Info::PopupSkillFinish);
    EXPECT_FALSE(Shown(Info::LevelPopup));
    EXPECT_TRUE(Shown(Info::SkillPopup));
    EXPECT_TRUE(ChildShown(Info::SkillPopup, "grp_skill_finish"));
    EXPECT_FALSE(ChildShown(Info::SkillPopup, "grp_skill"));
    EXPECT_TRUE(IsPaneAnimPlaying(panel->popups[Info::SkillPopup], "Popup"));
    // The level's skill line shows with bit 1.
    panel->ShowPopups(Info::PopupLevel | Info::PopupLevelSkill);
    EXPECT_TRUE(ChildShown(Info::LevelPopup, "grp_level_skill"));
}

} // namespace various_info_test

namespace {

// Frames of an experience count-up until it ends: the frame numbers with a level crossed, the
// frame it ended.
struct CountUpRun {
    std::vector<int> crossings;
    int ended = -1;
    int reached = -1;
};
CountUpRun RunCountUp(Kivo::Application::ExpCountUp& c, int burstFrames) {
    using Kivo::Application::ExpCountUp;
    CountUpRun r;
    for (int frame = 0; frame < 1000 && c.Running(); ++frame) {
        const u32 e = c.Frame(burstFrames);
        if ((e & ExpCountUp::LevelCrossed) != 0) r.crossings.push_back(frame);
        if ((e & ExpCountUp::Reached) != 0) r.reached = frame;
        if ((e & ExpCountUp::Ended) != 0) r.ended = frame;
    }
    return r;
}

} // namespace

TEST(ExpCountUpTest, TwoLevelsGiveTwoBurstsAndOneEndAfterTheLastBurstsWait) {
    using Kivo::Application::ExpCountUp;
    // 30 % to two levels and 30 % on: 200 points over 10 frames, after a delay of 2.
    ExpCountUp c;
    c.Begin(30, 230, 10, 2500, 100, 2);
    EXPECT_FLOAT_EQ(c.step, 20.0f);
    const CountUpRun r = RunCountUp(c, 3);
    ASSERT_EQ(r.crossings.size(), 2u);
    EXPECT_EQ(r.crossings[0], 5) << "70 % after the delay's two frames and four steps";
    EXPECT_EQ(r.crossings[1], 10);
    EXPECT_EQ(r.reached, 11);
    EXPECT_EQ(r.ended, 13) << "the end waits for the last burst";
    EXPECT_EQ(c.ShownPercent(), 30);

    // The step is held between its bounds: at most 5 and at least 1 a frame.
    c.Begin(0, 100, 2, 500, 100, 0);
    EXPECT_FLOAT_EQ(c.step, 5.0f);
    c.Begin(0, 10, 100, 500, 100, 0);
    EXPECT_FLOAT_EQ(c.step, 1.0f);
    // Nothing to count ends at once.
    c.Begin(40, 40, 10, 500, 100, 0);
    EXPECT_EQ(RunCountUp(c, 3).ended, 0);
}

TEST(ExpCountUpTest, TheSkipCrossesTheLevelsLeftAtOnceAndEndsWhereTheCountWould) {
    using Kivo::Application::ExpCountUp;
    ExpCountUp c;
    c.Begin(30, 330, 30, 2500, 100, 0);
    (void)c.Frame(0); // 40 %
    i32 crossed = -1;
    const u32 e = c.JumpToEnd(&crossed);
    EXPECT_EQ(crossed, 3);
    EXPECT_EQ(e, ExpCountUp::LevelCrossed | ExpCountUp::Reached);
    EXPECT_EQ(c.ShownPercent(), 30);
    EXPECT_EQ(c.Frame(0), ExpCountUp::Ended);
    EXPECT_FALSE(c.Running());
    EXPECT_EQ(c.JumpToEnd(&crossed), 0u) << "a finished count skips nothing";
}
