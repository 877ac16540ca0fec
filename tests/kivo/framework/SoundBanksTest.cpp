// The loaded-bank table of run-time sound banks over the driver's bank controllers.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/framework/SoundBanks.h"
#include "koru/driver/SoundDriver.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

namespace Sd = KORU::Quil::Engine::Sd;
using namespace Kivo::Framework;

TEST(SoundBanksTest, BanksTakeSlotsAndEntriesAndAFullTableMakesNoController) {
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Sd::CreateDriver();
    const char bank[16] = {'s', 'a', 'b', 'f'};
    EXPECT_EQ(LoadSoundBank(nullptr, 64, -1), -1);
    std::vector<i32> ids;
    for (i32 id; (id = LoadSoundBank(bank, 64, -1)) >= 0;)
        ids.push_back(id);
    ASSERT_EQ(ids.size(), 31u) << "slots 1-31 are taken automatically";
    EXPECT_EQ(ids[0], LoadedBankIdBit | 0);
    EXPECT_EQ(Sd::BankControllerTable[1].controller->index, 1);
    EXPECT_EQ(LoadSoundBank(bank, 0x100, 0), LoadedBankIdBit | 31) << "slot 0 by name";
    EXPECT_EQ(GetLoadedSoundBankCount(), 32);

    Sd::BankControllerTable[1].searching = 1;
    EXPECT_FALSE(UnloadSoundBank(ids[0], true)) << "refused while searched";
    Sd::BankControllerTable[1].searching = 0;
    EXPECT_TRUE(UnloadSoundBank(ids[0], true));
    EXPECT_TRUE(IsSoundBankUnloaded(ids[0]));
    EXPECT_TRUE(UnloadSoundBank(ids[0], true)) << "a free entry is already unloaded";
    EXPECT_EQ(Sd::BankControllerTable[1].controller, nullptr);
    EXPECT_EQ(LoadSoundBank(bank, 64, -1), ids[0]) << "the freed entry and slot are taken again";
    EXPECT_TRUE(UnloadSoundBank(LoadedBankIdBit | 31, true));
    EXPECT_FALSE(UnloadSoundBank(40, true)) << "no such slot";
    for (i32 id : ids)
        UnloadSoundBank(id, true);
    EXPECT_EQ(GetLoadedSoundBankCount(), 0);
    Sd::DestroyDriverControllers();
    Sd::DestroyDriverHandlers();
}

} // namespace
