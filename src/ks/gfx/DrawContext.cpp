#include "ks/gfx/DrawContext.h"

#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"

namespace ks::gfx {

void DrawContext::beginBatch(const Pass& pass) {
    batch = pass.batch;
    subLayer = pass.subLayer;
    lights.globalLights.count = 0;
    lights.localLights.count = 0;
    lights.third.count = 0;
    const u32 id = static_cast<u32>(pass.batch->getTypeId());
    if (renderStateIdHeld && id != renderStateId) stateDirty = 1;
    renderStateId = id;
    renderStateIdHeld = 1;
    if (stateDirty) {
        stateDirty = 0;
        if (device != nullptr) {
            device->resetState();
            if (renderStateCache != nullptr) RenderDev::applyDefaultRenderState(*renderStateCache, *device);
        }
    }
}

void DrawContext::resetLayerFields() {
    layerIndex = -1;
    passKind = 0;
    subLayer = NoSubLayer;
    cameraMode = InitialCameraMode;
    batch = nullptr;
    renderStateIdHeld = 0;
    lastLightGroup = 0xFFFFFFFFu;
    lastAppliedCamera = nullptr;
}

} // namespace ks::gfx
