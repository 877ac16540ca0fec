#include "kivo/application/core/GameStart.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/host/HostOptions.h"

namespace Kivo::Application {

namespace {

void SetAtOnce(int channel, u32 colour) {
    auto& table = Kivo::Graphics::g_screenFades;
    if (table.channels[channel].priority > Kivo::Graphics::ScreenFadeDefaultPriority) return;
    Kivo::Graphics::SetScreenFade(channel, {colour, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
    table.startColour[channel] = table.currentColour[channel] = colour;
    table.channels[channel].state = 1;
}

// The start runs when the title goes: its destructor runs the top deferred call.
void QueueStart(int value) {
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) {
        data[0] = value;
        nn::host::LogVerbose(1, "game: start request %d queued", value);
    }
}

} // namespace

void QueueNewGameStart() {
    SetAtOnce(4, 0xFF000000u);
    QueueStart(1);
}

void QueueResumeStart(int resumeMode) {
    SetAtOnce(4, 0xFF000000u);
    SetAtOnce(2, 0);
    QueueStart(resumeMode);
}

} // namespace Kivo::Application
