#pragma once
// The game-update fiber as other layers see it: whether start-up is over (synchronous loads
// then yield the fiber instead of blocking the frame loop), whether the caller runs on the
// main context, and the yield back to the frame loop.
#include <atomic>

#include "ov/threading/FiberManager.h"

namespace Kivo::Application {

// Set once at the end of the start-up initialisation (GameFramework::NotifyStartupFinished) and
// never cleared: until then every synchronous load blocks on its request.
inline std::atomic<bool> FiberYieldEnabled{false};
// The file layer's name for it.
inline std::atomic<bool>& FiberModeFlag = FiberYieldEnabled;

// True on this thread while the "MainUpdate" fiber runs on it.
inline thread_local bool t_inGameFiber = false;

inline bool IsOnMainContext() {
    return !t_inGameFiber;
}

// From inside the game-update fiber: back to the frame loop until its next turn.
inline void YieldGameFiber() {
    Ov::Threading::FiberManager* fibers = Ov::Threading::FiberManager::GetInstance();
    if (fibers == nullptr) return;
    t_inGameFiber = false;
    fibers->Yield();
    t_inGameFiber = true;
}

} // namespace Kivo::Application
