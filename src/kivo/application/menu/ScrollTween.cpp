#include "kivo/application/menu/ScrollTween.h"

#include "kivo/application/menu/MenuEase.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application {

void ScrollTween::Start(i32 delta) {
    state = Running;
    target = current + delta;
    startFrame = Framework::g_menuSystem.currentFrame;
}

void ScrollTween::Update() {
    if (state == Idle) {
        scrollValues[0] = scrollValues[1] = 0;
        refresh = 1;
        return;
    }
    const i32 elapsed = static_cast<i32>(Framework::g_menuSystem.currentFrame - startFrame);
    const f32 t = CalcEaseRate(1, Frames, elapsed);
    current = target - static_cast<i32>(t * static_cast<f32>(target));
    dirty = 0;
    if (t >= 1.0f) state = Idle;
}

} // namespace Kivo::Application
