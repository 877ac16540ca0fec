#pragma once
// Pointer response state of the layouts, and the layout engine's global state.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::lyt {

class ResponseManager : public ks::fnd::UnCopyable {
public:
    static void operator delete(void* p);

    // Once a frame: one more frame of hover, one frame less on the hover timer (not below 0).
    void advanceFrame() {
        ++hoverCounter;
        if (hoverTimer > 0) --hoverTimer;
    }
    // A new pointer target restarts the count.
    void resetHover(i32 timerFrames) {
        hoverCounter = 0;
        hoverTimer = timerFrames < 0 ? 0 : timerFrames;
    }

    u32 hoverCounter = 0;
    i32 hoverTimer = 0;
};

class GlobalManager : public ks::fnd::SingletonPtr<GlobalManager>, public ks::fnd::UnCopyable {
public:
    static void operator delete(void* p);

    f32 globalAlpha = 1.0f;
    u8 inputEnabled = 1;
    u8 defaultStateIndex = 0; // taken when an owner's state index is 255
    // Set once by the graphics back-end when it is made.
    u32 screenWidth = 0;
    u32 screenHeight = 0;
};

} // namespace ks::lyt
