#include "kivo/application/event/MapPreview.h"

#include "nn/diag/Log.h"

namespace Kivo::Application {

MapPreviewState g_mapPreview;

void StopMapPreview(int mode) {
    MapPreviewState& p = g_mapPreview;
    p.stopPending = 1;
    p.stopDone.store(0);
    p.stopDone.fetch_or(1);
    nn::diag::LogVerbose(0, "kivo: event: the map preview is stopped (mode %d)", mode);
}

bool MapPreviewStopFinished() {
    MapPreviewState& p = g_mapPreview;
    if (p.stopPending == 0) return true;
    if ((p.stopDone.load() & 1u) == 0) return false;
    p.stopPending = 0;
    return true;
}

} // namespace Kivo::Application
