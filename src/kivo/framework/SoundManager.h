#pragma once
// The game sound layer as the game main and the game frame use it. Filled in with the sound
// engine's game layer.
#include "common/Types.h"

namespace Kivo::Framework {

class SoundManager {
public:
    u32 state = 0; // 1: an update is due
    u32 updateCount = 0;
    u8 banksReleased = 0;
    void ReleaseBanks() { banksReleased = 1; }
};

extern SoundManager* g_soundManager;

// The sound layer's update.
void UpdateSound();
// The driver keeps no queue on this host, so it is always idle.
bool IsSoundDriverIdle();
void PlaySe(int id, int reserved, bool allowOverlap, float volume);
void ReleaseSoundManager();

struct PlayedSe {
    int id = -1;
    bool allowOverlap = false;
    float volume = 0.0f;
    u32 count = 0;
};
const PlayedSe& GetLastPlayedSe();

} // namespace Kivo::Framework
