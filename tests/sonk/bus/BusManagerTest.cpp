#include <gtest/gtest.h>

#include "../SonkTestSupport.h"
#include "sonk/bus/BusManager.h"
#include "sonk/mixer/MixStage.h"
#include "sonk/mixer/Mixer.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;
using sonk::BusManager;
using sonk::BusObject;

class BusManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        manager.Teardown();
        EXPECT_FALSE(sonk::Mixer::IsStarted());
    }
    sonk::ResultCode Start(const SoundConfigWriter& w, u8 optionB = 1) {
        file = w.build();
        sonk::BusInitRecord init;
        init.voiceCount = 8;
        init.optionB = optionB;
        return manager.Setup(sonk::ConfigView(file.data(), static_cast<u32>(file.size())), init);
    }
    sonk_test::ScopedEngineHeap heap;
    Bytes file;
    BusManager manager;
};

// Master first, a music bus feeding it and sending to an effect bus listed after it, that
// effect bus, and a -4 special bus.
SoundConfigWriter FourBuses() {
    SoundConfigWriter w;
    w.addBus(2, 0, -1, 0.9f, {}, {0}, "master");
    w.addBus(2, 1, 0, 0.5f, {{2, 0.3f}}, {0, 99, 0}, "music");
    w.addBus(2, 2, 0, 0.7f, {{1, 0.1f}}, {0}, "reverb");
    w.addBus(2, -4, -1, 0.8f, {}, {}, "aux");
    return w;
}

TEST_F(BusManagerTest, SpecialBusesTakeTheirPlacesAndEffectsStartBypassed) {
    ASSERT_EQ(Start(FourBuses()), 0);
    EXPECT_EQ(manager.GetBusCount(), 4);
    // -4 takes the last array entry; -3 is made because only -4 was configured.
    EXPECT_EQ(manager.GetSpecial(2), manager.GetBus(3));
    EXPECT_EQ(manager.GetSpecial(2)->autoCreated, 0);
    ASSERT_NE(manager.GetSpecial(1), nullptr);
    EXPECT_EQ(manager.GetSpecial(1)->autoCreated, 1);
    EXPECT_EQ(manager.GetBusNode(-3), manager.GetSpecial(1)->GetNode());
    EXPECT_EQ(manager.GetBusNode(-4), manager.GetBus(3)->GetNode());
    ASSERT_NE(manager.GetSpecial(4), nullptr); // -10 on the vibration output
    EXPECT_EQ(manager.GetOutputNode(8), manager.GetSpecial(4)->GetNode());
    EXPECT_EQ(manager.GetOutputNode(2), manager.GetBus(0)->GetNode());
    EXPECT_EQ(manager.GetSpecial(0), nullptr);
    EXPECT_EQ(manager.GetOutputNode(4), nullptr);

    // The music bus's send to the reverb bus, listed later, is dropped.
    const BusObject* music = manager.GetBus(1);
    EXPECT_EQ(music->destinationCount, 1);
    EXPECT_EQ(music->destinations[0], 0);
    EXPECT_EQ(music->depth, 1);
    const BusObject* reverb = manager.GetBus(2);
    EXPECT_EQ(reverb->destinationCount, 2);
    EXPECT_EQ(reverb->depth, 2);
    EXPECT_FLOAT_EQ(reverb->GetNodeLevel(1), 0.1f);
    EXPECT_EQ(manager.GetBus(0)->depth, 0);

    // Types above 21 are skipped; the rest fill adjacent slots, bypassed.
    ASSERT_NE(manager.GetEffectSlot(1, 0), nullptr);
    ASSERT_NE(manager.GetEffectSlot(1, 1), nullptr);
    EXPECT_EQ(manager.GetEffectSlot(1, 2), nullptr);
    EXPECT_EQ(manager.GetEffectSlot(1, 4), nullptr);
    EXPECT_EQ(manager.GetEffectSlot(9, 0), nullptr);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(manager.GetEffectSlot(b, 0)->bypassed, 1) << b;
}

TEST_F(BusManagerTest, SnapshotsRampLevelsAndRestoringBypassesEveryEffect) {
    SoundConfigWriter w = FourBuses();
    // Effect entries {version, block, bus, slot, value, flags}: 253 enables without a preset.
    w.addSnapshot(2, "quiet", {{{0, 0, 1, 0, 253, 0}}, {{0, 0, 2, 0, 253, 0}}}, {{1, 0, 0.25f}, {2, 1, 0.6f}});
    ASSERT_EQ(Start(w), 0);
    EXPECT_EQ(manager.GetCurrentSnapshot(), -1);
    EXPECT_EQ(manager.ApplySnapshot(1, 0.0f), -1);
    EXPECT_EQ(manager.ApplySnapshot(0, 1.0f), 0);
    EXPECT_EQ(manager.GetCurrentSnapshot(), 0);
    EXPECT_EQ(manager.GetEffectSlot(1, 0)->bypassed, 0);
    EXPECT_EQ(manager.GetEffectSlot(2, 0)->bypassed, 0);
    manager.Advance(0.5f);
    EXPECT_NEAR(manager.GetBus(1)->GetNodeLevel(0), 0.375f, 1e-5f);
    manager.Advance(0.5f);
    EXPECT_FLOAT_EQ(manager.GetBus(1)->GetNodeLevel(0), 0.25f);
    EXPECT_FLOAT_EQ(manager.GetBus(2)->GetNodeLevel(1), 0.6f);

    ASSERT_EQ(manager.ApplySnapshot(-1, 0.5f), 0);
    EXPECT_EQ(manager.GetCurrentSnapshot(), 0); // restoring keeps the index
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(manager.GetEffectSlot(b, 0)->bypassed, 1) << b;
    manager.Advance(0.5f);
    EXPECT_FLOAT_EQ(manager.GetBus(1)->GetNodeLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(manager.GetBus(2)->GetNodeLevel(0), 0.7f);
    EXPECT_FLOAT_EQ(manager.GetBus(2)->GetNodeLevel(1), 0.1f);
    EXPECT_FLOAT_EQ(manager.GetBus(3)->GetLevel(0), 0.8f);
}

TEST_F(BusManagerTest, LevelCommandsReachTheNodes) {
    ASSERT_EQ(Start(FourBuses()), 0);
    EXPECT_EQ(manager.SetBusLevel(0, 0, 0.4f, 0.0f), 0);
    EXPECT_EQ(manager.SetBusLevel(7, 0, 0.4f, 0.0f), -1);
    EXPECT_EQ(manager.SetBusLevel(1, 5, 0.4f, 0.0f), -1);
    EXPECT_EQ(manager.SetSpecialLevel(4, 0, 0.0f, 0.0f), 0);
    manager.Advance(0.01f);
    EXPECT_FLOAT_EQ(manager.GetBus(0)->GetNodeLevel(0), 0.4f);
    EXPECT_FLOAT_EQ(manager.GetSpecial(4)->GetNodeLevel(0), 0.0f);
    EXPECT_EQ(manager.SetEffectBypass(1, 1, 0), 0);
    EXPECT_EQ(manager.GetEffectSlot(1, 1)->bypassed, 0);
    EXPECT_EQ(manager.SetEffectBypass(1, 3, 0), -1);
}

TEST_F(BusManagerTest, AVersionZeroChunkAddsTheMaster) {
    SoundConfigWriter w;
    w.chunk("bus ", 0);
    ASSERT_EQ(Start(w, 0), 0);
    EXPECT_EQ(manager.GetBusCount(), 1);
    EXPECT_NE(manager.GetOutputNode(2), nullptr);
    EXPECT_EQ(manager.GetOutputNode(8), nullptr); // no -10 without option B
}

TEST_F(BusManagerTest, RefusesBrokenGraphs) {
    struct Case {
        const char* what;
        SoundConfigWriter writer;
    };
    std::vector<Case> cases(4);
    cases[0].what = "no bus chunk";
    cases[0].writer.addParameter("p");
    cases[1].what = "-3 twice";
    cases[1].writer.addBus(2, -3, -1, 1, {}, {}, "a");
    cases[1].writer.addBus(2, -3, -1, 1, {}, {}, "b");
    cases[2].what = "an invalid negative slot";
    cases[2].writer.addBus(2, -7, -1, 1, {}, {}, "a");
    cases[3].what = "a slot past the array";
    cases[3].writer.addBus(2, 4, -1, 1, {}, {}, "a");
    for (const Case& c : cases) {
        EXPECT_EQ(Start(c.writer), -1) << c.what;
        manager.Teardown();
        EXPECT_FALSE(sonk::Mixer::IsStarted()) << c.what;
    }
}

} // namespace
