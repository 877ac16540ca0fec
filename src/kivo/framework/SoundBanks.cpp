#include "kivo/framework/SoundBanks.h"

#include <cstring>

namespace Kivo::Framework {

namespace {

struct LoadedBank {
    const void* image = nullptr;
    u32 mask = 0;
    i32 slot = -1;
};

LoadedBank g_banks[LoadedBankCount];

} // namespace

i32 LoadSoundBank(const void* bankImage, u32 categoryMask, i32 bankSlot) {
    if (bankImage == nullptr) return -1;
    if (std::memcmp(bankImage, "sabf", 4) != 0 && std::memcmp(bankImage, "mabf", 4) != 0) return -1;
    for (i32 i = 0; i < LoadedBankCount; ++i) {
        if (g_banks[i].image != nullptr) continue;
        g_banks[i] = {bankImage, categoryMask, bankSlot};
        return i;
    }
    return -1;
}

bool UnloadSoundBank(i32 id, bool) {
    if (id >= 0 && id < LoadedBankCount) g_banks[id] = {};
    return true;
}

bool IsSoundBankUnloaded(i32 index) {
    return index < 0 || index >= LoadedBankCount || g_banks[index].image == nullptr;
}

int GetLoadedSoundBankCount() {
    int n = 0;
    for (const LoadedBank& b : g_banks)
        n += b.image != nullptr ? 1 : 0;
    return n;
}

} // namespace Kivo::Framework
