#pragma once
#include "ks/util/EventTransactor.h"

namespace ks::system {

// Listener of system events. Every operation answers false (not handled, not busy) unless
// overridden. The reserved slots are events that nothing in the engine raises.
class SystemEventHandler : public ks::util::IEventListener<SystemEventHandler> {
public:
    virtual bool onReserved1() { return false; }
    virtual bool onReserved2() { return false; }
    // The platform put the program in the background.
    virtual bool onFocusLost() { return false; }
    // The program is in focus again, or resumed.
    virtual bool onFocusGained() { return false; }
    // Asked on an exit request, again every millisecond while it answers true.
    virtual bool isBusyOnExit() { return false; }
    // Asked by the controller sampler before it shows the controller-support applet; any
    // true answer skips the applet for that poll.
    virtual bool isAppletBlocked() { return false; }
    virtual bool onAppletBegin() { return false; }
    virtual bool onAppletEnd() { return false; }
    virtual bool onReserved9() { return false; }
    virtual bool onOperationModeChanged(const int& mode) {
        (void)mode;
        return false;
    }
    virtual bool onPerformanceModeChanged(const int& mode) {
        (void)mode;
        return false;
    }

protected:
    SystemEventHandler() = default;
    ~SystemEventHandler() = default;
};

using SystemEventTransactor = ks::util::EventTransactor<SystemEventHandler>;

} // namespace ks::system
