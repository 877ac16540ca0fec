#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "../SonkTestSupport.h"
#include "EngineFakes.h"
#include "sonk/bus/BusManager.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/engine/Engine.h"
#include "sonk/event/EventManager.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/pan/PanGains.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundConfigWriter.h"

namespace {

using namespace std::chrono_literals;
using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;

struct StepCounter : sonk::UpdateListener {
    void OnUpdateBegin() override {}
    void OnUpdateEnd() override { steps.fetch_add(1); }
    std::atomic<int> steps{0};
};

// Waits, by a generous time limit, until the update thread has run n more steps.
bool WaitSteps(StepCounter& c, int n) {
    const int target = c.steps.load() + n;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (c.steps.load() < target) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

Bytes Config() {
    SoundConfigWriter w;
    w.addCategory(3, 1, 10, 0);
    w.addCategory(3, 2, 6, 0);
    w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
    w.addBus(2, 1, 0, 0.5f, {}, {0}, "music");
    w.addParameter("volume");
    w.addSnapshot(2, "quiet", {}, {{1, 0, 0.25f}});
    return w.build();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = Config();
        params.allocate = &sonk_test::TrackingHeap::Allocate;
        params.release = &sonk_test::TrackingHeap::Release;
        params.configuration = file.data();
        params.configurationSize = file.size();
        params.updateListener = &counter;
    }
    void TearDown() override {
        sonk::Finalize();
        EXPECT_FALSE(sonk::IsInitialized());
    }
    Bytes file;
    sonk::InitParams params;
    StepCounter counter;
};

TEST_F(EngineTest, StartsOnceFromItsConfigurationAndRefusesWhatIsNot) {
    sonk::InitParams bad = params;
    bad.release = nullptr;
    EXPECT_EQ(sonk::Initialize(bad), -1);
    EXPECT_FALSE(sonk::IsInitialized());
    Bytes junk = file;
    junk[0] = 'x';
    bad = params;
    bad.configuration = junk.data();
    EXPECT_EQ(sonk::Initialize(bad), -1);
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(sonk::GetConfigManager());
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), 0u);

    // The second command path is never made: its records are refused before and after the start.
    sonk::CommandRecord* record = nullptr;
    EXPECT_EQ(sonk::AcquireCommandB(&record), static_cast<i32>(0x80000000u));
    ASSERT_EQ(sonk::Initialize(params), 0);
    EXPECT_TRUE(sonk::IsInitialized());
    EXPECT_EQ(sonk::AcquireCommandB(&record), static_cast<i32>(0x80000000u));
    EXPECT_EQ(record, nullptr);
    StepCounter other;
    sonk::InitParams again = params;
    again.updateListener = &other;
    EXPECT_EQ(sonk::Initialize(again), 0); // changes nothing
    ASSERT_TRUE(WaitSteps(counter, 3));
    EXPECT_EQ(other.steps.load(), 0);
    ASSERT_TRUE(sonk::GetBusManager());
    EXPECT_EQ(sonk::GetBusManager()->GetBusCount(), 2);
    sonk::Finalize();
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), 0u); // every block came back
    EXPECT_EQ(sonk::Finalize(), 0);
    // It starts again after a shut-down.
    ASSERT_EQ(sonk::Initialize(params), 0);
}

TEST_F(EngineTest, BudgetsFollowTheConfiguredVoices) {
    const sonk::VoiceBudget b = sonk::ComputeVoiceBudget(params, 16);
    EXPECT_EQ(b.sounds, 48);
    EXPECT_EQ(b.soundVoices, 96);
    EXPECT_EQ(b.musicVoices, 32);
    EXPECT_EQ(b.voices, 128);
    sonk::InitParams small = params;
    small.soundVoiceLimit = 40;
    small.musicPlayerCount = 1;
    small.extraVoices = 3;
    const sonk::VoiceBudget c = sonk::ComputeVoiceBudget(small, 0);
    EXPECT_EQ(c.soundVoices, 40);
    EXPECT_EQ(c.musicVoices, 16);
    EXPECT_EQ(c.voices, 59);
}

TEST_F(EngineTest, CreatesAndReleasesTheObjectManagersInOrder) {
    sonk_test::FakeObjects fakes;
    params.extraVoices = 4;
    ASSERT_EQ(sonk::Initialize(params), 0);
    EXPECT_EQ(fakes.journal.Take(),
              (std::vector<std::string>{"CreateCategories", "Create(2,48,0)", "Create(3,96,0)", "Create(4,96,96)",
                                        "Create(5,132,0)", "Create(8,32,8)", "Create(10,4,0)"}));
    // The macro candidate lists hold the music players and the sound objects.
    ASSERT_TRUE(sonk::GetMacroManager());
    EXPECT_EQ(sonk::GetMacroManager()->GetCapacity(), 8u + 48u);
    sonk::Finalize();
    EXPECT_FALSE(sonk::GetMacroManager());
    EXPECT_EQ(fakes.journal.Take(), (std::vector<std::string>{"Release(5)", "Release(4)", "Release(3)", "Release(2)",
                                                              "Release(8)", "ReleaseCategories", "Release(10)"}));

    // A manager that cannot be made fails the start-up and takes back what was made.
    fakes.failKind = sonk::kManagerKind4;
    EXPECT_EQ(sonk::Initialize(params), -1);
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(sonk::GetBusManager());
    EXPECT_EQ(fakes.journal.Take(),
              (std::vector<std::string>{"CreateCategories", "Create(2,48,0)", "Create(3,96,0)", "Create(4,96,96)",
                                        "Release(5)", "Release(4)", "Release(3)", "Release(2)", "Release(8)",
                                        "ReleaseCategories"}));
}

TEST_F(EngineTest, NestedSuspendsPostOncePerNesting) {
    sonk_test::FakeObjects fakes;
    ASSERT_EQ(sonk::Initialize(params), 0);
    fakes.journal.Take();
    sonk::SuspendEngine();
    sonk::SuspendEngine();
    sonk::ResumeEngine();
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_EQ(fakes.journal.Count("PauseAllSounds(0)"), 1);
    EXPECT_EQ(fakes.journal.Count("ResumeAllSounds(0)"), 0);
    sonk::ResumeEngine();
    sonk::ResumeEngine(); // one too many: nothing
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_EQ(fakes.journal.Count("PauseAllSounds(0)"), 1);
    EXPECT_EQ(fakes.journal.Count("ResumeAllSounds(0)"), 1);
}

TEST_F(EngineTest, FinalizeStopsWhatPlaysAndWaitsUntilItIsGone) {
    sonk_test::FakeObjects fakes;
    fakes.active = 3;
    ASSERT_EQ(sonk::Initialize(params), 0);
    ASSERT_TRUE(WaitSteps(counter, 1));
    sonk::Finalize();
    EXPECT_EQ(fakes.GetActiveSoundCount(), 0);
    EXPECT_GE(fakes.journal.Count("StopAllSounds(0)"), 1);
    EXPECT_GE(fakes.journal.Count("StopAllMusic(0)"), 1);
}

TEST_F(EngineTest, MasterLevelAndOutputSwitchActOnTheVibrationBus) {
    EXPECT_EQ(sonk::SetOutputActive(true), static_cast<i32>(0x80000000u));
    EXPECT_EQ(sonk::SetMasterVolume(1.0f), static_cast<i32>(0x80000000u));
    ASSERT_EQ(sonk::Initialize(params), 0);
    sonk::SharedRef<sonk::BusManager> buses = sonk::GetBusManager();
    ASSERT_TRUE(buses);
    sonk::BusObject* bus = buses->GetSpecial(4);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(sonk::SetMasterVolume(0.5f), 0);
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_FLOAT_EQ(bus->GetNodeLevel(0), 0.5f);
    EXPECT_EQ(sonk::SetOutputActive(false), 0);
    EXPECT_FALSE(sonk::IsOutputActive());
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_FLOAT_EQ(bus->GetNodeLevel(0), 0.0f);
    EXPECT_EQ(sonk::SetOutputActive(true), 0);
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_FLOAT_EQ(bus->GetNodeLevel(0), 0.5f);
    bus = nullptr;
    buses.Reset();

    // Without bus -10 the master level is refused.
    sonk::Finalize();
    params.optionB = 0;
    ASSERT_EQ(sonk::Initialize(params), 0);
    EXPECT_EQ(sonk::SetMasterVolume(0.5f), -1);
}

TEST_F(EngineTest, QueuedCommandsReachTheBusesAndParameters) {
    ASSERT_EQ(sonk::Initialize(params), 0);
    ASSERT_EQ(sonk::SetParameter("volume", 0.75f), 0);
    ASSERT_EQ(sonk::ApplyMixerSnapshot(0, 0.0f), 0);
    ASSERT_TRUE(WaitSteps(counter, 3));
    f32 v = 0;
    EXPECT_EQ(sonk::GetParameter(&v, "volume"), 0);
    EXPECT_EQ(v, 0.75f);
    sonk::SharedRef<sonk::BusManager> buses = sonk::GetBusManager();
    EXPECT_EQ(buses->GetCurrentSnapshot(), 0);
    EXPECT_FLOAT_EQ(buses->GetBus(1)->GetNodeLevel(0), 0.25f);
    EXPECT_EQ(sonk::ApplyMixerSnapshot(5, 0.0f), 0); // posted; out of range changes nothing
    ASSERT_TRUE(WaitSteps(counter, 2));
    EXPECT_EQ(buses->GetCurrentSnapshot(), 0);
}

} // namespace

namespace {

// The "spka" chunk reaches the panner at start-up; a descending set is refused with one log line
// naming the file and the default circles stay.
TEST_F(EngineTest, SpeakerAnglesReachThePannerAndADescendingSetIsRefused) {
    Bytes moved;
    {
        SoundConfigWriter w;
        w.addCategory(3, 1, 10, 0);
        w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
        w.setSpeakerAngles({300, 60}, {}, {});
        moved = w.build();
    }
    params.configuration = moved.data();
    params.configurationSize = moved.size();
    params.configurationName = "moved.cfg";
    testing::internal::CaptureStderr();
    ASSERT_EQ(sonk::Initialize(params), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("spka"), std::string::npos) << log;
    float gains[2];
    sonk::ComputePanGains(1, 0, 2, gains, 0, 60.0f / 180.0f, 1, 0, 0, 0, 0);
    EXPECT_NEAR(gains[1], 1.0f, 1e-6f); // output 1 now at 60 degrees
    sonk::Finalize();

    Bytes descending;
    {
        SoundConfigWriter w;
        w.addCategory(3, 1, 10, 0);
        w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
        w.setSpeakerAngles({60, 300}, {}, {}); // output 1 after output 0
        descending = w.build();
    }
    params.configuration = descending.data();
    params.configurationSize = descending.size();
    params.configurationName = "descending.cfg";
    testing::internal::CaptureStderr();
    ASSERT_EQ(sonk::Initialize(params), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("sonk: descending.cfg: the speaker angles of its \"spka\" chunk are not in ascending"),
              std::string::npos)
        << log;
    sonk::ComputePanGains(1, 0, 2, gains, 0, 0.5f, 1, 0, 0, 0, 0);
    EXPECT_NEAR(gains[1], 1.0f, 1e-6f); // the default: output 1 at 90 degrees
}

} // namespace
