#include "kivo/application/hud/PaneTweens.h"

#include "kivo/application/menu/MenuEase.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application {

u32 GetMenuFrameCounter() {
    const Kivo::Framework::MenuSystem& s = Kivo::Framework::g_menuSystem;
    return s.frameCounters[s.currentLayer & 3];
}

void PaneMoveTween::Update(Kivo::Framework::MenuDrawObject* pane) {
    if (active == 0) return;
    const i32 elapsed = static_cast<i32>(GetMenuFrameCounter() - static_cast<u32>(startFrame));
    if (elapsed < delay) return;
    const f32 rate = CalcEaseRate(easeType, duration, elapsed - delay);
    i32 x = startX + distanceX, y = startY + distanceY;
    if (rate < 1.0f) {
        x = startX + static_cast<i32>(rate * static_cast<f32>(distanceX));
        y = startY + static_cast<i32>(rate * static_cast<f32>(distanceY));
    } else {
        active = 0;
    }
    if (pane != nullptr) pane->SetPosition(static_cast<f32>(x), static_cast<f32>(y));
}

void DecayOffset::Update() {
    if (active == 0) {
        *this = DecayOffset{};
        return;
    }
    const i32 elapsed = static_cast<i32>(GetMenuFrameCounter() - startFrame);
    const f32 rate = CalcEaseRate(1, DecayOffsetFrames, elapsed);
    value = static_cast<i16>(amplitude - static_cast<i32>(rate * static_cast<f32>(amplitude)));
    if (rate >= 1.0f) active = 0;
}

} // namespace Kivo::Application
