#pragma once
// The encyclopedia's step and listener. Filled in when the encyclopedia exists.
#include "common/Types.h"

namespace Kivo::Application::HadrelReport {

struct MasterControl {
    // The game frame's encyclopedia step: the encyclopedia runs on its window's messages, so
    // the step has nothing to do.
    static void Step() {}
};

struct Listener {
    virtual ~Listener() = default;
};
inline Listener* g_listener = nullptr;

} // namespace Kivo::Application::HadrelReport
