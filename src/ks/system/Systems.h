#pragma once
// Start-up, per-frame and shutdown passes over the six system singletons.
#include "ks/system/SystemBase.h"

namespace ks::system {

// The frame step's system update: math, video, memory, system, time, file IO.
void updateSystems();

// Reports every initialize/update/finalize call before it is made (null: none).
using SystemCallObserver = void (*)(const char* systemName, const char* operation);
void setSystemCallObserver(SystemCallObserver observer);

} // namespace ks::system

// Program entry: initialise math, memory, system, video, time, file IO ...
void InitializeSystems(const ks::system::SystemInitParam& param);
// ... and finalise math, video, time, file IO, memory, system.
void FinalizeSystems();
