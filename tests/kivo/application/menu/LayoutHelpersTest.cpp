// The game-side layout helpers over a layout from the layout writer: the parameter table, an
// animation's progress from its time, channel clamps, the list's selected button, the detail
// pages, the platform request record and the tracked position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/core/PlatformRequest.h"
#include "kivo/application/menu/LayoutHelpers.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "support/LayoutTextTree.h"

namespace {

using namespace Kivo::Application;
using namespace ks::lyt;

TEST(PaneParamDescTest, TheTableAndItsEnds) {
    EXPECT_EQ(GetPaneParamDesc(32), nullptr);
    EXPECT_EQ(GetPaneParamDesc(-1), nullptr);
    const PaneParamDesc* space = GetPaneParamDesc(31);
    ASSERT_NE(space, nullptr);
    EXPECT_STREQ(space->name, "cahar_space");
    EXPECT_EQ(space->controller, 3);
    EXPECT_EQ(space->scale, 100.0f);
    const PaneParamDesc* rotation = GetPaneParamDesc(6);
    EXPECT_EQ(rotation->defaultValue, 1.0f);
    EXPECT_EQ(rotation->factor, 0.0f);
    EXPECT_EQ(rotation->kindBit, 59);
    EXPECT_EQ(GetPaneParamDesc(21)->linkGroup, 6); // the scroll colour shares one
    EXPECT_EQ(GetPaneParamDesc(0)->linkGroup, 11); // alpha stands alone
}

class LayoutHelpersTest : public ::testing::Test {
protected:
    kivo::test::LayoutTextTree layout{16u << 20, "layout-helpers"};

    // A fader whose track runs from frame 1.0 over a period of 0.5 in `mode`, a mover, and a
    // list of buttons.
    void build(i32 mode) {
        ASSERT_EQ(layout.build("root 1 r size 1920 1080\n"
                               "  image 2 fader size 100 100 anim Fade 4 1 0 track 0 0,0 1,1\n"
                               "  image 3 mover size 100 100 anim Move 4 1 0 track 7 0,0 1,50\n"
                               "  list 4 rows size 300 120 grid 4 1 cell 300 30\n"
                               "    button 5 row_button size 300 30\n",
                               [mode](kivo::tools::LayoutDesc& desc) {
                                   kivo::tools::LayoutTrack& t = desc.root.children[0].animations[0].tracks[0];
                                   t.timeMode = mode;
                                   t.span = 0.5f;
                                   t.startFrame = 1.0f;
                               }),
                  "");
    }
    PaneBase* pane(const char* name) { return layout.pane(name); }
    PaneBase& fader() {
        PaneBase* p = pane("fader");
        startPaneAnim(p->animState, "Fade", -1, 0, 0.0f, 1.0f);
        return *p;
    }
};

TEST_F(LayoutHelpersTest, ProgressByModeFromTheParametersStart) {
    struct Case {
        i32 mode;
        f32 time, end, progress;
    } cases[] = {
        {2, 1.75f, 0.0f, 0.5f},  // looping: 0.75 into a period of 0.5
        {2, 2.25f, 0.0f, 0.5f},
        {1, 1.25f, 0.0f, 0.5f},  // over the period
        {0, 2.0f, 3.0f, 0.5f},   // over start .. end
        {0, 2.0f, 1.0f, 0.0f},   // an end at the start gives nothing to divide by
        {2, 0.5f, 0.0f, 0.0f},   // before the start, every mode gives 0
        {1, 0.5f, 0.0f, 0.0f},
        {0, 0.5f, 3.0f, 0.0f},
        {5, 1.5f, 3.0f, 0.0f},   // an unknown mode
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " time " << k.time);
        build(k.mode);
        PaneBase& p = fader();
        EXPECT_FLOAT_EQ(SetParamAnimTime(p, 1, k.time, k.end), k.progress);
        EXPECT_FLOAT_EQ(p.animState.getEntry(0)->elapsed, k.progress * 4.0f) << "the entry takes the progress";
    }
}

TEST_F(LayoutHelpersTest, OnlyARunningAnimationOfTheTagAndAnAnimatedGroupCounts) {
    build(2);
    PaneBase& p = fader();
    EXPECT_EQ(SetParamAnimTime(p, 2, 1.75f, 0.0f), 0.0f) << "no animation of tag 2";
    EXPECT_NE(p.animState.loadGroupMask() & 1u, 0u) << "the colour group is animated";
    // Held, the entry is passed over; nothing else has the tag.
    holdPaneAnimByKey(p.animState, 1);
    EXPECT_EQ(SetParamAnimTime(p, 1, 1.75f, 0.0f), 0.0f);
    resumePaneAnimByKey(p.animState, 1);
    EXPECT_FLOAT_EQ(SetParamAnimTime(p, 1, 1.75f, 0.0f), 0.5f);
    // A pane without running animations answers 0.
    EXPECT_EQ(SetParamAnimTime(*pane("mover"), 1, 1.75f, 0.0f), 0.0f);
    p.animState.clear();
    EXPECT_EQ(p.animState.loadGroupMask(), 0u);
    // The transform group of the mover once it runs.
    startPaneAnim(pane("mover")->animState, "Move", -1, 0, 0.0f, 1.0f);
    EXPECT_EQ(pane("mover")->animState.loadGroupMask(), 2u);
}

TEST_F(LayoutHelpersTest, TheListsNamedButtonIsSelectedInOneItemOnly) {
    build(0);
    auto* list = dynamic_cast<ListPane*>(pane("rows"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 4u);
    Kivo::Framework::MenuListDrawObject holder;
    holder.pane = list;
    const u32 hash = list->getItem(0)->getFirstChild()->getParam()->hashId;
    auto state = [&](u32 i) { return dynamic_cast<ButtonPane*>(list->getItem(i)->getFirstChild())->getButtonState(); };
    SelectListButton(&holder, hash, 2);
    EXPECT_EQ(state(2), ButtonSelected);
    EXPECT_EQ(state(0), ButtonNormal);
    SelectListButton(&holder, hash, 1);
    EXPECT_EQ(state(1), ButtonSelected);
    EXPECT_EQ(state(2), ButtonNormal) << "the earlier selection is released";
    // A holder whose pane is no list changes nothing.
    holder.pane = pane("fader");
    SelectListButton(&holder, hash, 3);
    EXPECT_EQ(state(3), ButtonNormal);
    holder.pane = nullptr;
}

TEST(LayoutHelpers, ChannelClampsAndDetailPages) {
    f32 channels[3] = {0.0f, 0.0f, 0.0f};
    const f32 range[2] = {0.5f, 2.0f};
    AnimChannelRecord r{channels, 3, range};
    ClampAnimChannelValue(r, 0, 3.0f);
    ClampAnimChannelValue(r, 1, 0.1f);
    ClampAnimChannelValue(r, 2, 1.25f);
    EXPECT_EQ(channels[0], 2.0f);
    EXPECT_EQ(channels[1], 0.5f);
    EXPECT_EQ(channels[2], 1.25f);
    ClampAnimChannelValue(r, 3, 1.0f);  // past the channels
    ClampAnimChannelValue(r, -1, 1.0f); // negative
    AnimChannelRecord noRange{channels, 3, nullptr};
    ClampAnimChannelValue(noRange, 0, 9.0f);
    EXPECT_EQ(channels[0], 2.0f);

    EXPECT_EQ(GetDetailPageEntry(3)->statusListId, 4);
    EXPECT_EQ(GetDetailPageEntry(3)->entryIndex, 3);
    EXPECT_EQ(GetDetailPageEntry(4)->statusListId, 6);
    EXPECT_EQ(GetDetailPageEntry(4)->entryIndex, 2);
    EXPECT_EQ(GetDetailPageEntry(8)->pageNumber, 8);
    EXPECT_EQ(GetDetailPageEntry(0), nullptr);
    EXPECT_EQ(GetDetailPageEntry(9), nullptr);
}

TEST(LayoutHelpers, ThePlatformRequestRecordAndItsStart) {
    std::memset(static_cast<void*>(&g_platformRequestRecord), 0xAB, sizeof g_platformRequestRecord);
    InitPlatformRequestRecord();
    const PlatformRequestRecord& r = g_platformRequestRecord;
    EXPECT_EQ(r.size, 708u);
    EXPECT_EQ(r.values[0], 17u);
    EXPECT_EQ(r.values[1], 19u);
    EXPECT_EQ(r.values[2], 18u);
    EXPECT_EQ(r.values[3], 16u);
    EXPECT_EQ(r.query[0], 0u);
    EXPECT_EQ(r.result, 0xABABABABu) << "the result word lies past the counted bytes";
    EXPECT_EQ(r.started, 0xABABABABu);
    EXPECT_EQ(StartPlatformRequest(9), 0);
    EXPECT_EQ(r.started, 1u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.argument, 9u);
    // The game main's flag runs it once.
    EXPECT_FALSE(RunPendingPlatformRequest());
    RequestPlatformRequest(4);
    EXPECT_TRUE(RunPendingPlatformRequest());
    EXPECT_EQ(r.argument, 4u);
    EXPECT_FALSE(RunPendingPlatformRequest());
}

TEST(LayoutHelpers, ATrackedPositionPlacesItsCurrentEntry) {
    TrackedPanePosition t;
    t.world[0] = 3.0f;
    t.originX = 100.0f;
    t.originY = 40.0f;
    t.scale = 2.0f;
    t.current = 1;
    t.entries[1].x = t.entries[1].y = 7.0f;
    UpdateTrackedPanePosition(t);
    EXPECT_EQ(t.entries[1].x, 7.0f) << "disabled: nothing moves";
    t.enabled = true;
    UpdateTrackedPanePosition(t);
    f32 at[2];
    GetObjectPosition4(at, Vec4{3.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(t.entries[1].x, (at[0] - 100.0f) / 2.0f);
    EXPECT_EQ(t.entries[1].y, (at[1] - 40.0f) / 2.0f);
    EXPECT_EQ(t.entries[0].x, 0.0f) << "only the current entry moves";
}

} // namespace
