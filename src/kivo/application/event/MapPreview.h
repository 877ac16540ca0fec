#pragma once
// The event scene's map preview and its stop. The world map stops the preview before it leaves
// for a stage and waits for the stop's end before it lets go of its objects.
#include <atomic>

#include "common/Types.h"

namespace Kivo::Application {

struct MapPreviewState {
    // A stop was asked and its end not yet taken.
    u8 stopPending = 0;
    // Bit 0: the stop has ended (written by whoever ends the preview, read atomically).
    std::atomic<u8> stopDone{0};
};
extern MapPreviewState g_mapPreview;

// Asks the preview to stop (mode 0: at once). The event scenes draw no map preview of their
// own, so there is nothing to take down and the stop ends here.
void StopMapPreview(int mode);
// The world map's wait: true unless a stop is pending; a pending stop is over once its end bit
// is set, which also takes the pending byte down.
bool MapPreviewStopFinished();

} // namespace Kivo::Application
