#pragma once
// Response events: what a pane that takes input hears, the responder that a pane owns for it,
// and the collection a responder enumeration fills.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/HitShape.h"
#include "ks/lyt/PointerInput.h"
#include "ks/util/EventTransactor.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneBase;

// Every pane is one; game objects may listen to a responder too.
class ResponseEventHandler : public ks::util::IEventListener<ResponseEventHandler> {
public:
    virtual void onPointerUp(const PointerEvent&, u64, u64) {}
    virtual void onPointerDown(const PointerEvent&, u64, u64) {}
    virtual void onReservedEvent1(const PointerEvent&, u64, u64) {}
    virtual void onDecide(const PointerEvent&, u64, u64) {}
    virtual void onReservedEvent2(const PointerEvent&, u64, u64) {}
    virtual void onHoverIn(const PointerEvent&, u64, u64) {}
    virtual void onReservedEvent3(const PointerEvent&, u64, u64) {}
    virtual void onHoverOut(const PointerEvent&, u64, u64) {}
    virtual void onReservedEvent4(const PointerEvent&, u64, u64) {}

protected:
    ResponseEventHandler() = default;
    ~ResponseEventHandler() = default;
};

using ResponseTransactor = ks::util::EventTransactor<ResponseEventHandler>;

class Responder : public ks::fnd::UnCopyable {
public:
    // Listener entries come from `pool`; the owner pane is not yet a listener.
    Responder(PaneBase* owner, ks::memory::MemoryPool* pool, u32 paramId, bool enabled);
    virtual ~Responder();
    static void operator delete(void* p);

    void addReference() { ++refCount; }
    void releaseReference();

    // The hover moved to another responder: state 2, hold timer off, listeners told.
    void hoverOut(const PointerEvent& event);
    // Drops the capture and the press record.
    void dropCapture();

    PaneBase* owner;
    i64 pointerId = -1;
    PointerEvent press;
    f32 firstPosition[2] = {-1.0f, -1.0f};
    u32 lastScreen = 0;
    u32 lastLayer = 0;
    u32 capturedPointer = 0;
    u8 captured = 0;
    u8 movedOut = 0;        // the held pointer left the shape at least once
    u8 doubleTap = 0;       // a press came while the double-press countdown ran
    f32 repeatTimer = 0.0f; // double-press countdown in frames, 15 at a press
    f32 holdTimer = -1.0f;  // hover countdown in frames; -1 while idle
    f32 pressRepeat = 0.0f; // grows while a repeating pane is held
    f32 hoverDelay = 0.0f;  // frames the pointer rests before the hover starts; 0 at once
    f32 lastHoverPos[2] = {0.0f, 0.0f};
    u8 lastVisible = 1;
    i32 state = 0; // 1 while hovered, 2 after the hover-out
    u8 active = 1;
    u8 acceptsPress = 1;
    u8 enabled = 1;
    u8 ignoresParentClip = 0; // presses outside the parent's clip region still hit
    u8 highlight = 0;
    u8 highlightState = 0;
    // What the pointer is tested against, in layout units, and the draw parameters it was
    // built from (position, size, scale, origins, rotation).
    HitShape shape;
    f32 shapeSource[9] = {};
    ResponseTransactor transactor;
    u32 paramId;
    u8 transactorFlag = 1;

private:
    i32 refCount = 0;
};

// The responders an enumeration found, in tree order, each with a reference held.
class ResponderContext : public ks::fnd::UnCopyable {
public:
    explicit ResponderContext(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~ResponderContext() { clear(); }

    bool push(Responder* r);
    void clear();
    u32 size() const { return count; }
    Responder* operator[](u32 i) const { return i < count ? items[i] : nullptr; }

private:
    ks::memory::MemoryPool* pool;
    Responder** items = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

// Unlinks the handler from every responder that lists it.
void removeFromAllResponders(ResponseEventHandler* handler);

// Switches a pane's input on or off through its record's `hidden` byte; nothing more happens
// when it does not change. A button-enabled pane under the frame's pointer (within 2 units)
// that can take hover regains its hover when switched on; one switched off loses the press,
// the drag and the hover it held.
void SetPaneInputEnable(PaneBase& pane, bool enable);
// The pane's leave callback, the press it held as target, and its hovered byte.
void CancelPaneHover(PaneBase& pane);

} // namespace ks::lyt
