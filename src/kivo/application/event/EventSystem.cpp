#include "kivo/application/event/EventSystem.h"

namespace Kivo::Application {

EventDataManager g_eventDataManager;

namespace {
int g_chapter = 0;
u32 g_chapterCounters[3] = {};
u32 g_chapterLoads = 0;
} // namespace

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
