#include "kivo/application/event/EventReplay.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventProgress.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

EventSceneState g_eventSceneState;

namespace {

constexpr i32 StageSceneKind = 1;

bool PushSceneKind(i32 kind) {
    i32* data = PushDeferredCall(SetGameStateDeferred, -1);
    if (data == nullptr) return false;
    data[0] = kind;
    return true;
}

} // namespace

void StartEventReplay(int a, int b, u16 c) {
    EventFlow& f = g_eventFlow;
    // Both calls go on the stack or neither: a scene that could not find its way back would
    // leave the game in it.
    if (g_deferredCalls.top < 2) {
        nn::diag::LogVerbose(0, "event: the replay of chapter %d step %d has no room on the deferred calls", a, b);
        return;
    }
    f.replayChapter = f.pendingChapter;
    f.replayStepId = f.pendingStepId;
    f.pendingChapter = a;
    f.pendingStepId = b;
    f.replay = 1;
    (void)PushSceneKind(static_cast<i32>(g_gameStateSwitch.sceneKind));
    (void)PushSceneKind(StageSceneKind);
    nn::diag::LogVerbose(0, "event: the replay of chapter %d step %d (%u) is armed; back to scene kind %u after it", a,
                         b, static_cast<unsigned>(c), g_gameStateSwitch.sceneKind);
}

void EndEventReplay() {
    EventFlow& f = g_eventFlow;
    if (f.replay == 0) return;
    // The story goes on from the restored step later; the replay's skips must not follow it.
    f.replay = 0;
    g_eventSceneState.eventReturn = 1;
    nn::diag::LogVerbose(0, "event: the replay has ended; chapter %d step %d is pending again", f.pendingChapter,
                         f.pendingStepId);
    RunDeferredCall();
}

} // namespace Kivo::Application
