#include "kivo/application/core/GameStart.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The start runs when the title goes: its destructor runs the top deferred call.
void QueueStart(int value) {
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) {
        data[0] = value;
        nn::diag::LogVerbose(1, "game: start request %d queued", value);
    }
}

} // namespace

void QueueNewGameStart() {
    Kivo::Graphics::SetScreenFadeAtOnce(4, 0xFF000000u);
    QueueStart(1);
}

void QueueResumeStart(int resumeMode) {
    Kivo::Graphics::SetScreenFadeAtOnce(4, 0xFF000000u);
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0);
    QueueStart(resumeMode);
}

} // namespace Kivo::Application
