#include "kivo/application/save/Activity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

using namespace Kivo::Application;
using kivo::tools::bitVariable;
using kivo::tools::byteVariable;
using kivo::tools::VariableTableWriter;

namespace {

// The service's calls in order, as text.
class RecordingService : public Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager {
public:
    void SetActivityAvailability(const ActivityAvailability& a) override {
        std::string line = "available";
        for (const char* id : a.available)
            line += std::string(" ") + id;
        line += " / " + std::to_string(a.unavailable.size()) + " unavailable";
        calls.push_back(line);
    }
    void StartActivity(const char* id) override { calls.push_back(std::string("start ") + id); }
    void EndActivity(const char* id, i32 reason) override {
        calls.push_back(std::string("end ") + id + " " + std::to_string(reason));
    }
    void RefreshActivities() override { calls.push_back("refresh"); }
    std::vector<std::string> calls;
};

class ActivityTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        std::memset(GameFlagWorkStore().bytes, 0, GameFlagWorkStore().size);
        VariableTableWriter vars;
        vars.setVariable(410, byteVariable(10));
        vars.setVariable(3594, bitVariable(1, 0));
        vars.setVariable(1162, bitVariable(2, 0));
        vars.setVariable(1163, bitVariable(2, 1));
        vars.setVariable(1164, bitVariable(2, 2));
        LoadVariables(vars);
        g_activity = &activity;
        SetActivityService(&service);
    }
    void TearDown() override {
        SetActivityService(nullptr);
        g_activity = nullptr;
        kivo_test::GameDataTest::TearDown();
    }
    static void Set(int row, int value) { SetVariable(GameFlagWorkStore(), row, value); }

    Activity activity;
    RecordingService service;
};

TEST_F(ActivityTest, PublishingFollowsThePendingActivity) {
    struct Case {
        const char* name;
        int current, pending;
        std::vector<std::string> calls;
        int after;
    };
    const Case cases[] = {
        {"a stage change",
         2,
         4,
         {"end Activity_C2a_CRoute 0", "available Activity_C3a_NRoute / 10 unavailable", "start Activity_C3a_NRoute"},
         4},
        {"the same stage", 4, 4, {"available Activity_C3a_NRoute / 10 unavailable", "start Activity_C3a_NRoute"}, 4},
        {"none", 4, -1, {"end Activity_C3a_NRoute 0", "available / 11 unavailable"}, -1},
        {"none and nothing current", -1, -1, {"available / 11 unavailable"}, -1},
    };
    for (const Case& c : cases) {
        service.calls.clear();
        activity.currentActivity = c.current;
        activity.pendingActivity = c.pending;
        PublishActivity();
        EXPECT_EQ(service.calls, c.calls) << c.name;
        EXPECT_EQ(activity.currentActivity, c.after) << c.name;
    }
}

TEST_F(ActivityTest, TheStoryStageSelectsTheActivity) {
    struct Case {
        int stage, v3594, v1162, v1163, v1164;
        int index;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0},  {1, 1, 0, 0, 0, 1},  {2, 0, 0, 0, 0, 2},  {6, 0, 0, 0, 0, 6},
        {7, 0, 1, 1, 0, 7},  {7, 0, 0, 1, 1, 8},  {7, 0, 0, 0, 1, 9},  {7, 0, 0, 0, 0, -1},
        {8, 0, 0, 0, 0, 10}, {9, 0, 0, 0, 0, 10}, {0, 0, 0, 0, 0, -1}, {10, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Set(410, c.stage);
        Set(3594, c.v3594);
        Set(1162, c.v1162);
        Set(1163, c.v1163);
        Set(1164, c.v1164);
        EXPECT_EQ(StoryStageActivityIndex(), c.index) << "stage " << c.stage;
    }

    // After a load: refresh, end the differing one with reason 2, start the loaded stage's.
    Set(410, 3);
    activity.currentActivity = 1;
    service.calls.clear();
    SaveLoad::resyncActivity();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"refresh", "end Activity_C1 2",
                                                       "available Activity_C2b_LRoute / 10 unavailable",
                                                       "start Activity_C2b_LRoute"}));
    EXPECT_EQ(activity.currentActivity, 3);
    SaveLoad::setPendingActivity(true);
    EXPECT_EQ(activity.pendingActivity, -1);
    SaveLoad::setPendingActivity(false);
    EXPECT_EQ(activity.pendingActivity, 3);
    service.calls.clear();
    EndCurrentActivity();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"end Activity_C2b_LRoute 2"}));
}

TEST_F(ActivityTest, TheLaunchIdMatchesExactly) {
    Set(410, 8);
    const std::pair<const char*, int> cases[] = {
        {"Activity_CC", 10}, {"Activity_CC ", -1}, {"Activity_C", -1}, {"Activity_NONE", -1}, {"", -1},
        {"Activity_C1", 1}};
    for (auto [id, index] : cases) {
        service.SetLaunchActivityId(id);
        EXPECT_EQ(GetLaunchActivityIndex(), index) << id;
        EXPECT_EQ(IsActivityMatchingSave(), index == 10) << id;
    }
    EXPECT_STREQ(ActivityName(-1), "Activity_NONE");
    EXPECT_STREQ(ActivityName(11), "Invalid_ActivityId");
    EXPECT_STREQ(ActivityName(0), "Activity_C1_tutorial");
}

} // namespace

// The save summary carries the story stage, which names the slot row's chapter.
TEST_F(ActivityTest, TheSaveSummaryCarriesTheStoryStage) {
    struct Case {
        int stage;
        int chapterText;
    };
    for (const Case& c : {Case{0, 8000}, Case{3, 8196}, Case{9, 8193}}) {
        Set(410, c.stage);
        u8 summary[32] = {};
        SaveLoad::fillSlotSummary(summary, false);
        EXPECT_EQ(summary[26], c.stage);
        EXPECT_EQ(MenuSaveLoad::ChapterTextId(summary[26]), c.chapterText) << c.stage;
    }
}
