#pragma once
// The game's two save images and their writers.
#include "common/Types.h"

namespace Kivo::Framework {
class SaveDataBase;
}

namespace Kivo::Application {

struct SystemSaveData;

namespace SaveLoad {
constexpr u32 GameImageVersion = 0x81000102;
constexpr u32 GameImageCapacity = 0x2F0000;
constexpr u32 SystemImageCapacity = 0x40000;

// The game image ("SaveData"), alive for the whole run with no buffer between saves.
Kivo::Framework::SaveDataBase& GameImage();
bool setupGameImage();
bool setupSystemImage(Kivo::Framework::SaveDataBase& image);
} // namespace SaveLoad

// Writes `data` as the single block of `image` and clears its dirty flag. Returns the used
// size, 0 when the buffer could not be set up.
u32 WriteSystemImage(Kivo::Framework::SaveDataBase& image, SystemSaveData& data);

} // namespace Kivo::Application
