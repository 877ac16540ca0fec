#include "kivo/application/menu/MenuBlockFlags.h"

#include <algorithm>

namespace Kivo::Application {

namespace {

u32 BitMask(int bit) {
    return 1u << std::clamp(bit, 0, 7);
}

int WordIndex(int word) {
    return std::clamp(word, 0, MenuBlockFlagWords - 1);
}

constexpr bool TouchedByAll(int word) {
    return word != 14 && word != 16 && word != 17;
}

} // namespace

void SetMenuBlockBit(int bit, int word) {
    MenuBlockFlags[WordIndex(word)] |= BitMask(bit);
}

void ClearMenuBlockBit(int bit, int word) {
    MenuBlockFlags[WordIndex(word)] &= ~BitMask(bit);
}

u32 GetMenuBlockBits(int word) {
    return MenuBlockFlags[WordIndex(word)];
}

void SetMenuBlockBitAll(int bit, bool set) {
    for (int w = 0; w < MenuBlockFlagWords; ++w) {
        if (!TouchedByAll(w)) continue;
        if (set)
            SetMenuBlockBit(bit, w);
        else
            ClearMenuBlockBit(bit, w);
    }
}

} // namespace Kivo::Application
