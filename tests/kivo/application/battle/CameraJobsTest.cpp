#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;

namespace {

// Records every call; the view and the stopped answer are the test's to set.
class RecordingCamera final : public BattleCamera {
public:
    u32 EffectiveView() override { return view; }
    void SetActionLayer(u32 mode, const PackedCell* facing) override {
        if (switchesView) view = mode;
        calls.push_back("action " + std::to_string(mode) + (facing ? " facing" : ""));
    }
    void ClearActionLayer() override { calls.push_back("clear action"); }
    void SetSelectionLayer(u32 mode) override { calls.push_back("selection " + std::to_string(mode)); }
    void ClearSelectionLayer() override { calls.push_back("clear selection"); }
    void SetInputLayerAuto() override { calls.push_back("input auto"); }
    void ClearInputLayer() override { calls.push_back("clear input"); }
    bool IsCameraStopped() override { return stopped; }
    void LookAtUnit(const UNIT&, bool far) override { calls.push_back(far ? "look far" : "look near"); }
    void FollowUnit(const UNIT&, bool) override { calls.push_back("follow"); }
    void SmoothAimAtUnit(const UNIT&, bool far, f32) override { calls.push_back(far ? "smooth far" : "smooth near"); }
    void AimAtCell(PackedCell, bool) override { calls.push_back("aim cell"); }
    bool IsCellOffCentre(PackedCell) override { return offCentre; }

    u32 view = 0;
    bool stopped = true;
    bool offCentre = true;
    bool switchesView = false;
    std::vector<std::string> calls;
};

class CameraJobsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        SetBattleCamera(&camera);
        unit = &battle->units[2];
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 2;
    }
    void TearDown() override {
        SetBattleCamera(nullptr);
        g_battleManager.followCamera = 0;
        battle_test::BattleTest::TearDown();
    }
    // Frames until the job finishes (at most 50).
    static int Run(BattleStateJob* job) {
        int frames = 0;
        do {
            job->Update();
            ++frames;
        } while (!job->IsFinished() && frames < 50);
        delete job;
        return frames;
    }

    RecordingCamera camera;
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(CameraJobsTest, ActionModeChangesOnlyAnotherViewAndWaitsForItAndTheCamera) {
    camera.view = 4;
    EXPECT_EQ(Run(BattleStateJob::Create<ChangeActionCameraModeJob>(battle.get(), 4, unit)), 1);
    EXPECT_TRUE(camera.calls.empty());

    camera.view = 0;
    camera.stopped = false;
    auto* job = BattleStateJob::Create<ChangeActionCameraModeJob>(battle.get(), 4, unit);
    job->Update();
    EXPECT_EQ(camera.calls, std::vector<std::string>{"action 4 facing"});
    EXPECT_FALSE(job->IsFinished());
    camera.view = 4;
    EXPECT_FALSE(job->IsFinished()); // the view is there, the camera still moves
    camera.stopped = true;
    EXPECT_TRUE(job->IsFinished());
    delete job;
}

TEST_F(CameraJobsTest, CameraSkipFinishesAtOnceButForTheCountdowns) {
    camera.stopped = false;
    battle->cameraSkip = 1;
    EXPECT_EQ(Run(BattleStateJob::Create<WaitCameraStopJob>(battle.get())), 1);
    EXPECT_EQ(Run(BattleStateJob::Create<ClearActionViewModeJob>(battle.get())), 1);
    EXPECT_EQ(Run(BattleStateJob::Create<LookPosJob>(battle.get(), PackedCell{1, 1})), 1);
    EXPECT_EQ(Run(BattleStateJob::Create<ChangeInputCameraModeJob>(battle.get(), 1)), 3);
    EXPECT_EQ(Run(BattleStateJob::Create<LookUnitPosJob>(battle.get(), unit, 0)), 2);
    EXPECT_EQ(Run(BattleStateJob::Create<CancelTargetSelectCamJob>(battle.get())), 1);
    // No aim at a unit while skipping.
    for (const std::string& c : camera.calls)
        EXPECT_EQ(c.find("look"), std::string::npos);
    battle->cameraSkip = 0;
    EXPECT_EQ(Run(BattleStateJob::Create<WaitCameraStopJob>(battle.get())), 50);
}

TEST_F(CameraJobsTest, InputTypeMatchesTheBattlesControlOrDoesNothing) {
    battle->computerControlled = 0;
    auto* job = BattleStateJob::Create<ChangeInputTypeCameraModeJob>(battle.get(), 1);
    job->Update();
    EXPECT_TRUE(job->IsFinished());
    EXPECT_EQ(job->count, 0u);
    delete job;
    EXPECT_EQ(Run(BattleStateJob::Create<ChangeInputTypeCameraModeJob>(battle.get(), 0)), 3);
    battle->computerControlled = 1;
    EXPECT_EQ(Run(BattleStateJob::Create<ChangeInputTypeCameraModeJob>(battle.get(), 1)), 3);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"clear input", "input auto"}));
}

TEST_F(CameraJobsTest, RollbackRunsTheJobThenClearsTheActionView) {
    camera.switchesView = true;
    auto* job = BattleStateJob::Create<CameraModeRollbackJobDecorator>(
        battle.get(), BattleStateJob::Create<ChangeActionCameraModeJob>(battle.get(), 5, nullptr));
    EXPECT_EQ(Run(job), 1);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"action 5", "clear action"}));
    // Never started: the wrapped job goes with the decorator.
    delete BattleStateJob::Create<CameraModeRollbackJobDecorator>(
        battle.get(), BattleStateJob::Create<WaitCameraStopJob>(battle.get()));
}

TEST_F(CameraJobsTest, TheUnitLookRuleChoosesNearFarFollowAndDirect) {
    struct Case {
        const char* what;
        bool acting, follow, direct, smooth, keep;
        u32 mode;
        const char* call;
    };
    const Case cases[] = {
        {"the acting player unit near", true, false, false, false, false, 0, "look near"},
        {"another unit far", false, false, false, false, false, 0, "look far"},
        {"far with the follow flag", false, true, false, false, false, 0, "follow"},
        {"near even with the follow flag", true, true, false, false, false, 0, "look near"},
        {"direct view flag", false, true, true, false, false, 0, "look far"},
        {"smooth", false, false, false, true, false, 0, "smooth far"},
        {"kept near", false, false, false, false, true, 0, "look near"},
        {"look mode 1 raised", true, false, false, false, false, 1, "look far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.calls.clear();
        battle->actingUnit = c.acting ? unit : nullptr;
        g_battleManager.followCamera = c.follow ? 1 : 0;
        battle->viewFlags = c.direct ? 0x4 : 0;
        LookAtUnitByRule(*battle, unit, c.mode, c.smooth, c.keep);
        ASSERT_EQ(camera.calls.size(), 1u);
        EXPECT_EQ(camera.calls[0], c.call);
        EXPECT_EQ(battle->viewFlags & 0x4, 0);
    }
    camera.calls.clear();
    g_battleManager.followCamera = 1;
    camera.offCentre = false;
    LookAtCell(*battle, PackedCell{2, 2});
    EXPECT_TRUE(camera.calls.empty());
    camera.offCentre = true;
    LookAtCell(*battle, PackedCell{2, 2});
    EXPECT_EQ(camera.calls, std::vector<std::string>{"aim cell"});
}

TEST_F(CameraJobsTest, TheViewLayersResolveByPriorityAndStartTransitions) {
    SetBattleCamera(nullptr);
    BattleView& v = g_battleManager.view;
    const BattleView saved = v;
    v = BattleView{};
    // Other battle tests leave the camera record moving, or another camera record active over it.
    BattleCameraRecord() = Kivo::Framework::CameraRecord{};
    for (int i = 1; i < Kivo::Framework::CameraRecordCount; ++i)
        Kivo::Framework::g_cameraRecords[i].active = 0;
    SetBaseView(v, 1);
    ASSERT_EQ(v.currentView, 1u);
    BattleCamera& c = GetBattleCamera();
    c.SetInputLayerAuto();
    // The switch starts at once and the view changes on its first step.
    EXPECT_EQ(v.settleCountdown, ViewSettleFrames);
    EXPECT_EQ(BattleCameraRecord().motionMode, 1);
    EXPECT_FALSE(c.IsCameraStopped());
    Kivo::Framework::Update(BattleCameraRecord());
    EXPECT_EQ(c.EffectiveView(), 0u);
    for (int i = 0; i < 13; ++i)
        Kivo::Framework::Update(BattleCameraRecord());
    EXPECT_EQ(BattleCameraRecord().motionMode, 0);
    EXPECT_TRUE(c.IsCameraStopped());
    c.SetSelectionLayer(2);
    c.SetActionLayer(1, nullptr);
    EXPECT_EQ(v.ResolvedView(), 1u);
    c.ClearActionLayer(); // the selection goes with it
    EXPECT_EQ(v.ResolvedView(), 0u);
    c.ClearInputLayer();
    EXPECT_EQ(v.ResolvedView(), 1u);
    v = saved;
    BattleCameraRecord() = Kivo::Framework::CameraRecord{};
    SetBattleCamera(&camera);
}

} // namespace
