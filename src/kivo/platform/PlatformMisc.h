#pragma once
// Small game platform services that the game main and the game frame touch: the random-choice
// tables and the font renderer. Filled in with the game platform services.
#include <string>

#include "common/Types.h"
#include "kivo/platform/FontRenderer.h"

namespace Kivo::Platform {

class RandomChoiceTables {
public:
    static void Update() { ++updateCount; }
    static inline u32 updateCount = 0;
};

} // namespace Kivo::Platform
