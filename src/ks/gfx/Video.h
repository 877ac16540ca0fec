#pragma once
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"
#include "nn/vi/Vi.h"

namespace ks::gfx {

// The video system: owns the display and layer the frame buffer's window lives on and knows
// whether the display runs at half rate (the present interval is this flag + 1).
class Video : public ks::system::SystemBase, public ks::fnd::Singleton<Video> {
public:
    void initialize(const ks::system::SystemInitParam& param) override;
    void update() override;
    void finalize() override;

    bool isHalfRate() const { return halfRate != 0; }
    u32 getPresentIntervalFlag() const { return halfRate; }
    // Display vsyncs the end of every frame waits for: 1 at half rate, else 0.
    u32 getVsyncWaitCount() const { return halfRate; }
    // Waits for the display's next vsync. The host display ticks at 60 Hz from the first wait.
    void waitForVsync();

    // The display, its layer and the native window; false (nothing left open) on failure.
    bool openDisplay(nn::vi::Display** outDisplay, nn::vi::Layer** outLayer, nn::vi::NativeWindowHandle* outWindow);
    void closeDisplay(nn::vi::Display* display, nn::vi::Layer* layer);

    u8 halfRate = 0;
    u8 initialized = 0;

private:
    friend class ks::fnd::Singleton<Video>;
    Video() = default;
    ~Video() = default;

    i64 nextVsyncNs = 0;
};

} // namespace ks::gfx
