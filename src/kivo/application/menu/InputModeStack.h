#pragma once
// The input mode stack: windows that take the input for a while push a mode byte on it and pop
// it when they let go; the top says which input mode holds now.
#include "common/Types.h"

namespace Kivo::Application {

class InputModeStack {
public:
    static constexpr int Capacity = 16;

    // A push past the capacity is dropped (its pop then pops nothing).
    static void Push(u8 mode);
    static void Pop();
    // The top mode byte; 0 when the stack is empty.
    static u8 Top();
    static int Count();
    static void Clear();
};

} // namespace Kivo::Application
