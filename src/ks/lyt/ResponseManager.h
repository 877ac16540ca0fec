#pragma once
// Pointer response state of the layouts shared by every instance (the press, the drag, the
// hovered panes), and the layout engine's global state.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneBase;

class ResponseManager : public ks::fnd::SingletonPtr<ResponseManager>, public ks::fnd::UnCopyable {
public:
    static constexpr u32 HoverCapacity = 16;

    explicit ResponseManager(ks::memory::MemoryPool* allocator = nullptr) : allocator(allocator) {}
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

    // The hovered panes; false when the list is full.
    bool addHovered(PaneBase* pane);
    void removeHovered(PaneBase* pane);
    bool isHovered(const PaneBase* pane) const;
    u32 getHoveredCount() const { return hoveredCount; }
    // The pane that took the hover last, the layouts' current target, with the pointer id it
    // took it with; a hover-out forgets it only when it is still that pane.
    void setHoveredPane(PaneBase* pane, u64 word) {
        hoveredPane = pane;
        hoveredWord = pane != nullptr ? word : 0;
    }
    PaneBase* getHoveredPane() const { return hoveredPane; }
    u64 getHoveredWord() const { return hoveredWord; }
    void forgetHoveredPane(PaneBase* pane) {
        if (pane == nullptr || pane != hoveredPane) return;
        hoveredPane = nullptr;
        hoveredWord = 0;
    }
    // A pane that goes forgets the press and the drag (as dropButton) and the hover it held.
    void forgetPane(const PaneBase* pane);
    // A pane whose button is switched off loses the press and the drag it held; the drag's
    // activity and distance stay.
    void dropButton(const PaneBase* pane);
    // Whether `pane` may become the pane that receives the press; a granted pane (or null,
    // which clears it) becomes `pressedTarget`. A button keeps the press against other panes, a
    // dragged scroll bar or slider keeps it against any (granted, unchanged), a pane that cannot
    // take hover is refused, and so is a scroll pane neither scrolling nor with a hovered arrow.
    // `pressScroll` tells a press of a scroll pane, or of a pane on one that scrolls.
    bool requestPressedTarget(PaneBase* pane);
    // Resets the drag record; a start makes `pane` the drag target of `kind` with distance 0,
    // and the nearest list above it (when its button flag is set) the second target.
    void setDrag(bool start, PaneBase* pane, i32 kind);
    // A drag that was active holds the next decide back for a moment; the record is cleared.
    void endDrag();

    ks::memory::MemoryPool* allocator;
    PaneBase* pressedTarget = nullptr;
    u32 pressScroll = 0;
    u8 dragPending = 0;
    u8 dragActive = 0;
    PaneBase* dragTarget = nullptr;
    PaneBase* secondDragTarget = nullptr;
    i32 dragKind = 0;
    f32 dragStart[2] = {0.0f, 0.0f};
    f32 dragCurrent[2] = {0.0f, 0.0f};
    f32 dragDistance = 0.0f;
    f32 dragTimer = 0.0f;
    u32 hoverCounter = 0;
    i32 hoverTimer = 0;
    // While set no responder takes presses; with LockStopsHover the hover pass waits too.
    u8 inputLocked = 0;
    static constexpr u32 LockStopsHover = 0x1;
    u32 lockFlags = 0;

private:
    PaneBase* hoveredPane = nullptr;
    u64 hoveredWord = 0;
    PaneBase* hovered[HoverCapacity] = {};
    u32 hoveredCount = 0;
};

class GlobalManager : public ks::fnd::SingletonPtr<GlobalManager>, public ks::fnd::UnCopyable {
public:
    static void operator delete(void* p);

    f32 globalAlpha = 1.0f;
    u8 inputEnabled = 1;
    // Set once by the graphics back-end when it is made.
    u32 screenWidth = 0;
    u32 screenHeight = 0;
    // Normal, hovered and pressed colours (red, green, blue, alpha), set by the game.
    f32 stateColors[3][4] = {};
};

} // namespace ks::lyt
