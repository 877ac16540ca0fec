#pragma once
// The game's effect manager and the battle effect requests. Filled in with the game effects.
#include "common/Types.h"

namespace Kivo::Application::Effect {

struct BattleEffectRequests {
    u8 records[6][16] = {};
    u32 counters[2] = {};
};

class EffectManager {
public:
    static void ShutdownLibrary() { libraryReady = 0; }
    static inline void* buffer = nullptr;
    static inline u8 libraryReady = 0;
};

inline BattleEffectRequests* g_battleEffectRequests = nullptr;

} // namespace Kivo::Application::Effect

namespace Kivo::Application {
// The per-frame effect step; a speed of 1 runs the effect update twice.
inline u32 g_effectUpdates = 0;
inline void EffectStep(int speed) {
    g_effectUpdates += speed == 1 ? 2 : 1;
}
} // namespace Kivo::Application
