#pragma once
// A display mode asked for by the options, and how it is fitted to what the monitors offer
// before the graphics manager applies it.
#include <vector>

#include "common/Types.h"
#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Application {

struct DisplayModeRequest {
    u8 mode = 0;     // 0 window, 1 full screen, 2 full-screen virtual
    i32 monitor = 0; // 1-based; 0 or less is the first
    i32 width = 0, height = 0;
    i32 windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;

    // Fits the request to the graphics manager's monitors and applies it; nothing without a
    // monitor.
    void Apply(Ov::Graphics::GraphicsManager& g) const;
};

// What the monitors offer, as the fitting reads it.
struct DisplayOffer {
    int monitorCount = 1;
    std::vector<Ov::Graphics::DisplaySize> resolutions; // of the chosen monitor
    bool hasNativeSize = false;
    Ov::Graphics::DisplaySize nativeSize;
    i32 currentWidth = 0, currentHeight = 0;
};

// The monitor index the request chooses among `monitorCount`.
int ChosenMonitor(const DisplayModeRequest& q, int monitorCount);
// The mode record to apply; false when there is no monitor.
bool FitDisplayMode(const DisplayModeRequest& q, const DisplayOffer& offer, Ov::Graphics::DisplayModeRecord* out);

} // namespace Kivo::Application
