#include "kivo/framework/SoundManager.h"

namespace Kivo::Framework {

SoundManager* g_soundManager = nullptr;

namespace {
PlayedSe g_lastSe;
}

void UpdateSound() {
    if (g_soundManager != nullptr) {
        ++g_soundManager->updateCount;
        g_soundManager->state = 0;
    }
}

bool IsSoundDriverIdle() {
    return true;
}

void PlaySe(int id, int reserved, bool allowOverlap, float volume) {
    (void)reserved;
    g_lastSe.id = id;
    g_lastSe.allowOverlap = allowOverlap;
    g_lastSe.volume = volume;
    ++g_lastSe.count;
}

void ReleaseSoundManager() {
    g_soundManager = nullptr;
}

const PlayedSe& GetLastPlayedSe() {
    return g_lastSe;
}

} // namespace Kivo::Framework
