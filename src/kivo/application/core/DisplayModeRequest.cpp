#include "kivo/application/core/DisplayModeRequest.h"

#include <algorithm>

namespace Kivo::Application {

namespace {

constexpr u32 MinimumWindowWidth = 800, MinimumWindowHeight = 450;

} // namespace

int ChosenMonitor(const DisplayModeRequest& q, int monitorCount) {
    const int i = q.monitor > 0 ? q.monitor - 1 : 0;
    return i >= monitorCount ? 0 : i;
}

bool FitDisplayMode(const DisplayModeRequest& q, const DisplayOffer& offer, Ov::Graphics::DisplayModeRecord* out) {
    if (offer.monitorCount < 1) return false;
    Ov::Graphics::DisplayModeRecord r;
    r.mode = q.mode;
    r.monitor = static_cast<u8>(ChosenMonitor(q, offer.monitorCount));
    r.width = q.width;
    r.height = q.height;
    r.windowX = q.windowX;
    r.windowY = q.windowY;
    r.windowWidth = q.windowWidth;
    r.windowHeight = q.windowHeight;
    switch (q.mode) {
    case 0:
        if (r.width <= 0) r.width = offer.currentWidth;
        if (r.height <= 0) r.height = offer.currentHeight;
        // Compared unsigned, as the stored words are.
        r.width = static_cast<i32>(std::max(static_cast<u32>(r.width), MinimumWindowWidth));
        r.height = static_cast<i32>(std::max(static_cast<u32>(r.height), MinimumWindowHeight));
        break;
    case 1:
        if (!offer.resolutions.empty()) {
            const auto match = std::find_if(offer.resolutions.begin(), offer.resolutions.end(), [&](const auto& s) {
                return s.width == q.width && s.height == q.height;
            });
            const Ov::Graphics::DisplaySize& s = match != offer.resolutions.end() ? *match : offer.resolutions.back();
            r.width = s.width;
            r.height = s.height;
        }
        break;
    case 2:
        if (offer.hasNativeSize) {
            r.width = offer.nativeSize.width;
            r.height = offer.nativeSize.height;
        }
        break;
    default: break;
    }
    *out = r;
    return true;
}

void DisplayModeRequest::Apply(Ov::Graphics::GraphicsManager& g) const {
    DisplayOffer offer;
    offer.monitorCount = g.GetMonitorCount();
    if (offer.monitorCount < 1) return;
    const int monitor = ChosenMonitor(*this, offer.monitorCount);
    offer.resolutions = g.GetResolutionList(monitor);
    offer.hasNativeSize = g.GetNativeSize(monitor, &offer.nativeSize);
    g.RefreshDisplayState();
    offer.currentWidth = g.displayWords[0];
    offer.currentHeight = g.displayWords[1];
    Ov::Graphics::DisplayModeRecord record;
    if (FitDisplayMode(*this, offer, &record)) g.ApplyDisplayMode(record);
}

} // namespace Kivo::Application
