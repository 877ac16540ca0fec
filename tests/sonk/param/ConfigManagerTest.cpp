#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/core/StringPool.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;
using sonk_test::ScopedEngineHeap;

const std::vector<kivo::tools::SoundCurvePoint> kIdentity = {{0, 0, 0}, {1, 1, 0}};

struct Posted {
    u32 bus, slot, parameter;
    f32 value, fade;
};

// Takes every queued command 50 and recycles everything.
std::vector<Posted> TakeEffectParameters() {
    std::vector<Posted> out;
    sonk::CommandRecord* r = nullptr;
    while (sonk::TakeQueuedCommand(&r) == 1) {
        if (r->command == 50) {
            Posted p{};
            std::memcpy(&p, r->args, sizeof p);
            out.push_back(p);
        }
        sonk::RecycleCommand(r);
    }
    return out;
}

class ConfigManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonk::SetInitialized(true);
        ASSERT_EQ(sonk::CreateCommandQueue(64), 0);
    }
    void TearDown() override {
        sonk::SetInitialized(false);
        manager.Reset();
        sonk::ReleaseConfigManager();
        sonk::ReleaseCommandQueue();
    }
    void Start(const SoundConfigWriter& w) {
        file = w.build();
        ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
        manager = sonk::GetConfigManager();
        ASSERT_TRUE(manager);
    }
    ScopedEngineHeap heap;
    Bytes file;
    sonk::SharedRef<sonk::ConfigManager> manager;
};

TEST_F(ConfigManagerTest, ModeZeroReadsAtOnceAndIsChangedOnTheNextStepOnly) {
    SoundConfigWriter w;
    w.addParameter("volume");
    w.addParameter("other");
    Start(w);
    EXPECT_EQ(manager->GetParameterCount(), 2);
    ASSERT_EQ(manager->SetParameterValue("volume", 0.7f), 0);
    f32 v = 0;
    u8 changed = 9;
    ASSERT_EQ(sonk::ReadParameter(&v, &changed, "volume"), 0);
    EXPECT_FLOAT_EQ(v, 0.7f);
    EXPECT_EQ(changed, 0);
    manager->Update(0.01f);
    ASSERT_EQ(sonk::ReadParameter(&v, &changed, "volume"), 0);
    EXPECT_EQ(changed, 1);
    manager->Update(0.01f);
    ASSERT_EQ(sonk::ReadParameter(&v, &changed, "volume"), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_FLOAT_EQ(v, 0.7f);
    EXPECT_EQ(sonk::GetParameter(&v, "missing"), -1);
    EXPECT_EQ(manager->SetParameterValue("missing", 1.0f), -1);
}

TEST_F(ConfigManagerTest, ModeOneMovesLinearlyAtItsRatesWhateverTheirSign) {
    SoundConfigWriter w;
    w.addParameter("speed", true, 2.0f, -4.0f);
    Start(w);
    ASSERT_EQ(manager->SetParameterValue("speed", 1.0f), 0);
    f32 v = -1;
    manager->Update(0.25f);
    sonk::GetParameter(&v, "speed");
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    manager->Update(0.25f);
    u8 changed = 0;
    sonk::ReadParameter(&v, &changed, "speed");
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_EQ(changed, 1);
    manager->Update(0.01f);
    sonk::ReadParameter(&v, &changed, "speed");
    EXPECT_EQ(changed, 0); // the move has ended

    ASSERT_EQ(manager->SetParameterValue("speed", 0.0f), 0);
    manager->Update(0.125f);
    sonk::GetParameter(&v, "speed");
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    manager->Update(0.125f);
    sonk::GetParameter(&v, "speed");
    EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST_F(ConfigManagerTest, SwitchGroupsStartAtTheirFirstMember) {
    SoundConfigWriter w;
    w.addParameter("p");
    w.addSwitchGroup("ground", {"grass", "stone", "water"});
    Start(w);
    EXPECT_EQ(manager->GetSwitchGroupCount(), 1);
    EXPECT_STREQ(manager->GetSwitchState("ground"), "grass");
    EXPECT_EQ(manager->SetSwitchState("ground", "water"), 0);
    EXPECT_STREQ(manager->GetSwitchState("ground"), "water");
    EXPECT_EQ(manager->SetSwitchState("ground", "sand"), -1);
    EXPECT_EQ(manager->SetSwitchState("air", "grass"), -1);
    EXPECT_EQ(manager->SetSwitchState(nullptr, "grass"), -1);
    EXPECT_STREQ(manager->GetSwitchState("ground"), "water");
    EXPECT_EQ(manager->GetSwitchState("p"), nullptr); // parameters are not groups
}

TEST_F(ConfigManagerTest, ChainedBindingsMultiplyIntoOneEffectParameter) {
    SoundConfigWriter w;
    w.addParameter("a");
    w.addParameter("b");
    w.addParameter("c");
    w.addDrivenCurve("a", 0, 1, 3, 1, 7, 2, 0, 1, kIdentity);
    w.addDrivenCurve("c", 0, 1, 2, 0, 5, 2, 0.25f, 0.25f, kIdentity); // equal bounds
    w.addDrivenCurve("b", 0, 1, 3, 1, 7, 2, 0, 1, kIdentity);
    Start(w);
    manager->SetParameterValue("a", 0.5f);
    manager->SetParameterValue("b", 0.4f);
    manager->SetParameterValue("c", 0.9f);
    manager->Update(0.01f);
    std::vector<Posted> posted = TakeEffectParameters();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].bus, 3u);
    EXPECT_EQ(posted[0].slot, 1u);
    EXPECT_EQ(posted[0].parameter, 7u);
    EXPECT_NEAR(posted[0].value, 0.2f, 1e-6f);
    EXPECT_EQ(posted[0].fade, 0.0f);
    EXPECT_EQ(posted[1].bus, 2u);
    EXPECT_EQ(posted[1].value, 0.25f); // the minimum

    // Only the second link changes: the whole chain posts again.
    manager->SetParameterValue("b", 1.0f);
    manager->Update(0.01f);
    posted = TakeEffectParameters();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NEAR(posted[0].value, 0.5f, 1e-6f);
    manager->Update(0.01f);
    EXPECT_TRUE(TakeEffectParameters().empty());
}

TEST_F(ConfigManagerTest, VersionZeroBindingsActAlone) {
    SoundConfigWriter w;
    w.addParameter("a");
    w.addParameter("b");
    w.chunk("zeon", 0);
    w.addDrivenCurve("a", 0, 1, 3, 1, 7, 2, 0, 1, kIdentity);
    w.addDrivenCurve("b", 0, 1, 3, 1, 7, 2, 0, 1, kIdentity);
    w.addDrivenCurve("b", 0, 1, 4, 0, 1, 1, 0, 1, kIdentity); // mode 1 posts nothing
    Start(w);
    manager->SetParameterValue("a", 0.5f);
    manager->SetParameterValue("b", 0.4f);
    manager->Update(0.01f);
    const std::vector<Posted> posted = TakeEffectParameters();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NEAR(posted[0].value, 0.5f, 1e-6f);
    EXPECT_NEAR(posted[1].value, 0.4f, 1e-6f);
}

TEST_F(ConfigManagerTest, CountsTopLevelVoicesAndRefusesWhatIsNotAConfiguration) {
    SoundConfigWriter w;
    w.addCategory(3, 1, 12, 0);
    w.addCategory(3, 2, 4, 0);
    w.addCategory(3, 3, 50, 1); // a child
    Start(w);
    EXPECT_EQ(manager->GetTotalVoiceCount(), 16);
    manager.Reset();
    sonk::ReleaseConfigManager();

    Bytes junk(64, 0);
    EXPECT_EQ(sonk::CreateConfigManager(junk.data(), junk.size(), 0.0f), -1);
    Bytes cut = w.build();
    EXPECT_EQ(sonk::CreateConfigManager(cut.data(), cut.size() - 8, 0.0f), -1);
}

TEST_F(ConfigManagerTest, SetParameterPostsItsNameThroughTheStringPool) {
    ASSERT_EQ(sonk::CreateCommandStringPool(), 0);
    ASSERT_EQ(sonk::SetParameter("volume", 0.5f), 0);
    sonk::CommandRecord* r = nullptr;
    ASSERT_EQ(sonk::TakeQueuedCommand(&r), 1);
    EXPECT_EQ(r->command, 54);
    const char* name = nullptr;
    std::memcpy(&name, r->args, sizeof name);
    EXPECT_STREQ(name, "volume");
    f32 value = 0;
    std::memcpy(&value, r->args + 8, 4);
    EXPECT_EQ(value, 0.5f);
    sonk::ReleaseCommandString(name);
    sonk::RecycleCommand(r);
    ASSERT_EQ(sonk::ApplyMixerSnapshot(-1, 0.5f), 0);
    ASSERT_EQ(sonk::TakeQueuedCommand(&r), 1);
    EXPECT_EQ(r->command, 52);
    sonk::RecycleCommand(r);
    sonk::DestroyCommandStringPool();
}

} // namespace
