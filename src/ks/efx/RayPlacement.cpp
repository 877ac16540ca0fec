#include "ks/efx/RayPlacement.h"

#include <cmath>

#include "ks/efx/Base.h"

namespace ks::efx {

void RayPlacement::bind(const RayPlacementParams* parameters) {
    if (parameters == nullptr || (parameters->flags & RayPlacementParams::FlagEnabled) == 0) return;
    params = parameters;
    timer = 0.0f;
    active = 1;
    missed = 0;
}

void RayPlacement::unbind() {
    params = nullptr;
    active = 0;
    hit = 0;
    testCount = 0;
}

void RayPlacement::update() {
    if (params == nullptr) return;
    if (params->source == 1) {
        const RayPlacement* from = nullptr;
        for (const Base* n = owner != nullptr ? owner->owner : nullptr; n != nullptr; n = n->owner) {
            // Particles carry no placement of their own; the root's closes the walk.
            const bool kindTakes = n->getKind() == KindEmitter || n->getKind() == KindGroup || n->getKind() == KindRoot;
            if (kindTakes && n->placement != nullptr && n->placement->isEnabled()) {
                from = n->placement;
                break;
            }
        }
        if (from != nullptr) {
            const u32 previous = testCount;
            hit = from->hit;
            for (int i = 0; i < 3; ++i)
                hitPosition[i] = from->hitPosition[i];
            color = from->color;
            testCount = from->testCount;
            if (testCount != previous) notify();
        }
    } else if (params->source == 0 && active != 0 && worldMatrix != nullptr) {
        test(worldMatrix + 12);
    }
    apply();
}

void RayPlacement::apply() {
    if (hit == 0 || params->applyMode != 1 || worldMatrix == nullptr) return;
    const u32 f = params->flags;
    if ((f & RayPlacementParams::FlagApplyX) != 0) worldMatrix[12] = hitPosition[0];
    if ((f & RayPlacementParams::FlagApplyY) != 0) worldMatrix[13] = hitPosition[1];
    if ((f & RayPlacementParams::FlagApplyZ) != 0) worldMatrix[14] = hitPosition[2];
    worldMatrix[15] = 1.0f;
}

void RayPlacement::test(const f32 position[3]) {
    if (params == nullptr) return;
    if (timer > 0.0f) {
        timer -= owner != nullptr ? owner->stepFrames : 1.0f;
        return;
    }
    RayTestInfo info;
    for (int i = 0; i < 3; ++i) {
        info.from[i] = position[i] + params->offset[i];
        info.ray[i] = params->ray[i];
    }
    hit = GlobalCallback::rayTest(info) ? 1 : 0;
    if (params->repeat == 2)
        timer = params->interval;
    else
        active = 0;
    if (hit != 0) {
        if (params->backOff > 0.0f) {
            const f32 length = std::sqrt(info.ray[0] * info.ray[0] + info.ray[1] * info.ray[1] + info.ray[2] * info.ray[2]);
            if (length > 0.0f)
                for (int i = 0; i < 3; ++i)
                    info.hitPosition[i] -= info.ray[i] / length * params->backOff;
        }
        for (int i = 0; i < 3; ++i)
            hitPosition[i] = info.hitPosition[i];
        color = info.color;
    }
    notify();
    ++testCount;
}

void RayPlacement::notify() {
    if (hit != 0)
        missed = 0;
    else if (params != nullptr && params->missMode >= 1 && params->missMode <= 3)
        missed = 1;
    if (owner != nullptr) owner->onEvent(*this);
}

} // namespace ks::efx
