#pragma once
// Lets the render device follow the console's switch between handheld and docked operation:
// the system singleton reports the change, the device's next present re-applies the frame
// buffer's size and crop. The graphics-system module registers it with the system singleton.
#include "common/Types.h"
#include "ks/system/SystemEventHandler.h"

namespace ks::gfx {
class RenderDev;
}

namespace ks::gfx::platform {

class OperationChangeEventHandler : public ks::system::SystemEventHandler {
public:
    explicit OperationChangeEventHandler(RenderDev* owner) : device(owner) {}
    ~OperationChangeEventHandler() = default;

    bool onReserved2() override { return false; }
    bool onOperationModeChanged(const int& mode) override {
        changed = true;
        operationMode = mode;
        return false;
    }
    bool onPerformanceModeChanged(const int& mode) override {
        changed = true;
        performanceMode = mode;
        return false;
    }

    // The modes at registration, without a change to apply.
    void setModes(i32 operation, i32 performance) {
        changed = false;
        operationMode = operation;
        performanceMode = performance;
    }
    // True once after a change was reported.
    bool takeChange() {
        const bool c = changed;
        changed = false;
        return c;
    }
    bool isChanged() const { return changed; }
    i32 getOperationMode() const { return operationMode; }
    i32 getPerformanceMode() const { return performanceMode; }
    RenderDev* getDevice() const { return device; }

private:
    RenderDev* device;
    bool changed = false;
    i32 operationMode = 0;
    i32 performanceMode = 0;
};

} // namespace ks::gfx::platform
