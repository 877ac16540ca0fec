#include <gtest/gtest.h>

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
    Kivo::Framework::SetSoundSuspended(true);
    Kivo::Framework::SetSoundSuspended(false);
    Kivo::Framework::SetSoundOutputActive(true);
    EXPECT_TRUE(sonk::IsOutputActive());

    const Bytes bank = kivo::tools::SoundBankWriter(kivo::tools::SoundBankWriter::Kind::Sound, 4).build();
    ASSERT_EQ(Sd::CreateBankController(bank.data(), 2), 2);
    Kivo::Framework::FinalizeSoundSystem(); // destroys the controller before the engine goes
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(Sd::IsDriverCreated());
    EXPECT_EQ(Sd::BankControllerTable[2].controller, nullptr);
}

TEST_F(SoundSystemTest, ABadConfigurationFailsTheStartUpAndLeavesNothing) {
    Bytes junk(64, 'x');
    EXPECT_FALSE(Kivo::Framework::InitializeSoundSystem(junk.data(), junk.size()));
    EXPECT_FALSE(Kivo::Framework::InitializeSoundSystem(static_cast<const void*>(nullptr), 0));
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_FALSE(Sd::IsDriverCreated());
    Kivo::Framework::SetSoundSuspended(true); // no engine: nothing to do
    Kivo::Framework::FinalizeSoundSystem();
}

} // namespace
