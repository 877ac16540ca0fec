#include "kivo/application/event/EventSystem.h"

#include "nn/host/HostOptions.h"

namespace Kivo::Application {

EventDataManager g_eventDataManager;

namespace {
int g_chapter = 0;
u32 g_chapterCounters[3] = {};
u32 g_chapterLoads = 0;
int g_event = 0;
} // namespace

void EventDataManager::LoadChapter(int chapter, bool async) {
    loadedChapter = chapter;
    loaded = 1;
    nn::host::LogVerbose(1, "event: chapter %d event data taken as loaded (%s; no event data layer)", chapter,
                         async ? "async" : "sync");
}

void SetCurrentEventNumbers(int chapter, int event) {
    ChangeChapter(chapter);
    g_event = event;
}

int GetCurrentEventNumber() {
    return g_event;
}

void PrefetchEventFiles() {
    nn::host::LogVerbose(1, "event: prefetch of the first event's files skipped (no event runtime)");
}

int ChangeChapter(int chapter) {
    if (chapter == 0 && g_chapter == 0) chapter = 1;
    if (chapter == g_chapter) return g_chapter;
    g_chapterCounters[0] = g_chapterCounters[1] = g_chapterCounters[2] = 0;
    g_chapter = chapter;
    ++g_chapterLoads;
    return g_chapter;
}

int GetCurrentChapter() {
    return g_chapter;
}

u32 GetChapterLoadCount() {
    return g_chapterLoads;
}

void ResetEventObjects(int) {}
void ReleaseFlagInterpreter() {}
void ReleaseEventProgressData() {}

} // namespace Kivo::Application
