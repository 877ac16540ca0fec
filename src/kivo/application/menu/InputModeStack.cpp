#include "kivo/application/menu/InputModeStack.h"

namespace Kivo::Application {

namespace {
struct {
    int count = 0;
    int dropped = 0; // pushes past the capacity, popped before the held bytes
    u8 modes[InputModeStack::Capacity] = {};
} g_inputModes;
} // namespace

void InputModeStack::Push(u8 mode) {
    if (g_inputModes.count == Capacity) {
        ++g_inputModes.dropped;
        return;
    }
    g_inputModes.modes[g_inputModes.count++] = mode;
}

void InputModeStack::Pop() {
    if (g_inputModes.dropped > 0) {
        --g_inputModes.dropped;
        return;
    }
    if (g_inputModes.count > 0) --g_inputModes.count;
}

u8 InputModeStack::Top() {
    return g_inputModes.count > 0 ? g_inputModes.modes[g_inputModes.count - 1] : 0;
}

int InputModeStack::Count() {
    return g_inputModes.count;
}

void InputModeStack::Clear() {
    g_inputModes.count = 0;
    g_inputModes.dropped = 0;
}

} // namespace Kivo::Application
