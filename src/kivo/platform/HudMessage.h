#pragma once
// The HUD message object and its hold counter. Filled in with the game platform services.
#include <memory>

#include "common/Types.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Platform {

class HudMessage {
public:
    void Update() { ++updateCount; }
    void PostUpdate() { ++postUpdateCount; }
    u32 updateCount = 0;
    u32 postUpdateCount = 0;
};

inline HudMessage* g_hudMessage = nullptr;
inline u32 g_hudHoldCounter = 0;
// Never destroyed at exit: the semaphore lives in a memory area that is gone by then.
inline std::shared_ptr<Ov::Threading::Semaphore>& g_hudMessageSema = *new std::shared_ptr<Ov::Threading::Semaphore>();

} // namespace Kivo::Platform
