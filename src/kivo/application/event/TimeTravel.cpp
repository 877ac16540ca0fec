// The event system's side of a time travel: the story is pointed at the travel's step and the
// request is raised; the story takes it up once the encyclopedia has gone.
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void StartTimeTravel(u16 storyPoint) {
    EventFlow& f = g_eventFlow;
    const int chapter = GetCurrentChapter();
    f.pendingChapter = chapter;
    f.pendingStepId = storyPoint;
    // A replay that was waiting must not bring its own step back after the travel.
    f.replay = 0;
    f.replayChapter = 0;
    f.replayStepId = -1;
    g_eventSystemBytes.travelPending = 1;
    const bool switched = ChangeChapter(chapter);
    nn::diag::LogVerbose(0, "event: StartTimeTravel to chapter %d step %u (travel pending %u, chapter %s)", chapter,
                         static_cast<unsigned>(storyPoint), g_eventSystemBytes.travelPending,
                         switched ? "loaded again" : "kept");
}

} // namespace Kivo::Application
