#include "kivo/application/core/GameStart.h"

#include "kivo/graphics/ScreenFade.h"
#include "nn/host/HostOptions.h"
#include "ov/framework/ViewFramework.h"

namespace Kivo::Application {

namespace {

void SetAtOnce(int channel, u32 colour) {
    auto& table = Kivo::Graphics::g_screenFades;
    if (table.channels[channel].priority > Kivo::Graphics::ScreenFadeDefaultPriority) return;
    Kivo::Graphics::SetScreenFade(channel, {colour, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
    table.startColour[channel] = table.currentColour[channel] = colour;
    table.channels[channel].state = 1;
}

void QueueStart(int value) {
    auto run = [value] { nn::host::LogVerbose(1, "game: start request %d", value); };
    if (Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance())
        fw->Defer(run);
    else
        run();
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
