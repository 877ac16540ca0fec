#include <gtest/gtest.h>

#include <iterator>

#include "../sonk/engine/EngineFakes.h"
#include "kivo/framework/SoundSystem.h"
#include "koru/driver/SoundDriver.h"
#include "ks/memory/MemoryArea.h"
#include "sonk/engine/Engine.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

namespace Sd = KORU::Quil::Engine::Sd;
using kivo::tools::Bytes;

class SoundSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::SetupMemoryAreas(); }
    sonk_test::FakeObjects objects;
};

TEST_F(SoundSystemTest, StartsTheEngineUnderTheDriverAndShutsDownWithBanksLoaded) {
    kivo::tools::SoundConfigWriter w;
    w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
    const Bytes config = w.build();
    ASSERT_TRUE(Kivo::Framework::InitializeSoundSystem(config.data(), config.size()));
    EXPECT_TRUE(sonk::IsInitialized());
    EXPECT_TRUE(Sd::IsDriverCreated());
    EXPECT_TRUE(Sd::HasDriverEventHandlers());
    Kivo::Framework::SetSoundSuspended(true);
    Kivo::Framework::SetSoundSuspended(false);
    Kivo::Framework::SetSoundOutputActive(true);
    EXPECT_TRUE(sonk::IsOutputActive());

    const Bytes bank = kivo::tools::SoundBankWriter(kivo::tools::SoundBankWriter::Kind::Sound, 4).build();
    ASSERT_EQ(Sd::CreateBankController(bank.data(), 2), 2);
    Kivo::Framework::FinalizeSoundSystem(); // destroys the controller before the engine goes
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(Sd::IsDriverCreated());
    EXPECT_FALSE(Sd::HasDriverEventHandlers());
    EXPECT_EQ(Sd::BankControllerTable[2].controller, nullptr);
}

// The engine reads these as the game's budgets and threads; a value in the wrong field starts a
// differently sized engine without any error.
TEST(SoundStartRecord, CarriesTheGameValuesInTheirOrder) {
    const char block[4] = {};
    const sonk::InitParams p = Kivo::Framework::MakeSoundStartRecord(nullptr, nullptr, block, sizeof block);
    EXPECT_NE(p.allocate, nullptr) << "null callbacks take the sound library's area";
    EXPECT_NE(p.release, nullptr);
    EXPECT_EQ(p.updateListener, nullptr);
    const u32 counts[] = {p.bankCount,   p.bankOption,       p.soundVoiceLimit,
                          p.musicVoiceLimit, p.extraVoices,  p.musicPlayerCount,
                          static_cast<u32>(p.eventInstanceCount), static_cast<u32>(p.commandQueueCapacity)};
    const u32 expectedCounts[] = {64, 1, 96, 32, 0, 8, 64, 1024};
    for (std::size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(counts[i], expectedCounts[i]) << "value " << i;
    EXPECT_EQ(p.configuration, block);
    EXPECT_EQ(p.configurationSize, sizeof block);
    const i64 threads[] = {p.decodeThreadPriority, p.threadPriority, p.decodeThreadCoreMask, p.coreMask,
                           p.optionA, p.mixerParameter, p.optionB};
    const i64 expectedThreads[] = {0, 15, 6, 6, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(threads); ++i)
        EXPECT_EQ(threads[i], expectedThreads[i]) << "value " << i;
}

TEST_F(SoundSystemTest, ABadConfigurationFailsTheStartUpAndLeavesNothing) {
    Bytes junk(64, 'x');
    EXPECT_FALSE(Kivo::Framework::InitializeSoundSystem(junk.data(), junk.size()));
    EXPECT_FALSE(Kivo::Framework::InitializeSoundSystem(static_cast<const void*>(nullptr), 0));
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(Sd::IsDriverCreated());
    EXPECT_FALSE(Sd::HasDriverEventHandlers());
    Kivo::Framework::SetSoundSuspended(true); // no engine: nothing to do
    Kivo::Framework::FinalizeSoundSystem();
}

} // namespace
