// The loaded-bank table of run-time sound banks.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/framework/SoundBanks.h"

namespace {

TEST(SoundBanksTest, BankImagesTakeEntriesUntilTheTableIsFullAndUnloadFreesThem) {
    const char bank[16] = {'s', 'a', 'b', 'f'};
    const char other[16] = {'w', 'a', 'v', 'e'};
    EXPECT_EQ(Kivo::Framework::LoadSoundBank(other, 64, -1), -1) << "not a bank image";
    EXPECT_EQ(Kivo::Framework::LoadSoundBank(nullptr, 64, -1), -1);
    std::vector<i32> ids;
    for (i32 id; (id = Kivo::Framework::LoadSoundBank(bank, 64, -1)) >= 0;)
        ids.push_back(id);
    EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), Kivo::Framework::LoadedBankCount);
    ASSERT_FALSE(ids.empty());
    EXPECT_FALSE(Kivo::Framework::IsSoundBankUnloaded(ids[0]));
    EXPECT_TRUE(Kivo::Framework::UnloadSoundBank(ids[0], true));
    EXPECT_TRUE(Kivo::Framework::IsSoundBankUnloaded(ids[0]));
    EXPECT_EQ(Kivo::Framework::LoadSoundBank(bank, 64, -1), ids[0]) << "the freed entry is taken again";
    for (i32 id : ids)
        Kivo::Framework::UnloadSoundBank(id, true);
    EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), 0);
}

} // namespace
