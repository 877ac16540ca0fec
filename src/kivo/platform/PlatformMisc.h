#pragma once
// Small game platform services that the game main and the game frame touch: the blur texture,
// the random-choice tables and the font renderer. Filled in with the game platform services.
#include <string>

#include "common/Types.h"
#include "kivo/platform/FontRenderer.h"

namespace Kivo::Platform {

class BlurManager {
public:
    static void SetUp(const char* textureName) {
        textureNameSet = textureName;
        ++setUpCount;
    }
    static inline std::string textureNameSet;
    static inline u32 setUpCount = 0;
};

class RandomChoiceTables {
public:
    static void Update() { ++updateCount; }
    static inline u32 updateCount = 0;
};

} // namespace Kivo::Platform
