#pragma once
// The encyclopedia's step and listener. Filled in when the encyclopedia exists.
#include "common/Types.h"

namespace Kivo::Application::HadrelReport {

struct MasterControl {
    static void Step() { ++stepCount; }
    static inline u32 stepCount = 0;
};

struct Listener {
    virtual ~Listener() = default;
};
inline Listener* g_listener = nullptr;

} // namespace Kivo::Application::HadrelReport
