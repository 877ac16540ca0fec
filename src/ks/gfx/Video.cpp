#include "ks/gfx/Video.h"

#include <chrono>
#include <thread>

namespace ks::gfx {

void Video::initialize(const ks::system::SystemInitParam& param) {
    halfRate = param.displayFrameRate == 30 ? 1 : 0;
    initialized = 1;
}

void Video::update() {}

void Video::waitForVsync() {
    constexpr i64 kPeriodNs = 16666667;
    const i64 now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (nextVsyncNs == 0 || nextVsyncNs <= now - kPeriodNs) nextVsyncNs = now;
    nextVsyncNs += kPeriodNs;
    std::this_thread::sleep_for(std::chrono::nanoseconds(nextVsyncNs - now));
}

void Video::finalize() {
    initialized = 0;
}

bool Video::openDisplay(nn::vi::Display** outDisplay, nn::vi::Layer** outLayer, nn::vi::NativeWindowHandle* outWindow) {
    *outDisplay = nullptr;
    *outLayer = nullptr;
    *outWindow = nullptr;
    if (nn::vi::Initialize().IsFailure()) return false;
    if (nn::vi::OpenDefaultDisplay(outDisplay).IsFailure()) {
        nn::vi::Finalize();
        return false;
    }
    if (nn::vi::CreateLayer(outLayer, *outDisplay).IsFailure()) {
        closeDisplay(*outDisplay, nullptr);
        *outDisplay = nullptr;
        return false;
    }
    if (nn::vi::GetNativeWindow(outWindow, *outLayer).IsFailure()) {
        closeDisplay(*outDisplay, *outLayer);
        *outDisplay = nullptr;
        *outLayer = nullptr;
        return false;
    }
    return true;
}

void Video::closeDisplay(nn::vi::Display* display, nn::vi::Layer* layer) {
    if (layer != nullptr) nn::vi::DestroyLayer(layer);
    if (display != nullptr) nn::vi::CloseDisplay(display);
    nn::vi::Finalize();
}

} // namespace ks::gfx
