#pragma once
// What the menu lists draw their entries with: the list-draw callbacks, the scale pair and the
// packed colour word (red lowest, alpha highest) that the game-state reset puts back.
#include "common/Types.h"

namespace Kivo::Framework {

struct ListDrawState {
    static constexpr u32 DefaultColor = 0xFFFFFFFFu; // opaque white: entries drawn untinted

    void (*drawEntry)(void* list, int index) = nullptr;
    void (*finishList)(void* list) = nullptr;
    f32 scale[2] = {1.0f, 1.0f};
    u32 color = DefaultColor;

    void Reset() { *this = ListDrawState{}; }
};

inline ListDrawState g_listDrawState;

} // namespace Kivo::Framework
