#include "ks/efx/Instance.h"

#include <cmath>

#include "ks/efx/Sys.h"

namespace ks::efx {

void Instance::reset(const InstanceDesc& d) {
    playbackState = d.playbackState;
    stateWord = 0;
    frame = 0.0f;
    appliedFrame = 0.0f;
    applyCount = 0;
    duration = d.duration;
    layer = d.layer;
    time = 0.0f;
}

void Instance::stepAnimationState() {
    switch (playbackState) {
    case StatePlaying:
    case StateLooping:
        advanceAnimation(time);
        break;
    case StatePlayingApply:
        advanceAnimation(time);
        applyAnimation();
        break;
    case StateStart:
        startPlayback();
        playbackState = StateStarted;
        break;
    case StateStarted:
        playbackState = StateRunning;
        break;
    default:
        break;
    }
}

void Instance::advanceAnimation(f32 t) {
    frame += t;
    if (duration <= 0.0f || frame < duration) return;
    if (playbackState == StateLooping) {
        frame = std::fmod(frame, duration);
        return;
    }
    frame = duration;
    stateWord |= FlagFinished;
}

bool Instance::submit(i32 argument) {
    Sys* sys = Sys::getInstance();
    if (sys == nullptr) return false;
    return sys->submitBatch(DrawBatch{DrawBatch::KindInstance, layer, argument, this});
}

} // namespace ks::efx
