#pragma once
// The event data and chapter switch as the game-state reset and the game main use them.
// Filled in when the event data layer exists.
#include "common/Types.h"

namespace Kivo::Application {

struct EventDataManager {
    void* pointers[4] = {};
    u32 counters[4] = {};
    u8 currentIndex = 255;
    u32 holderItems = 0;
    void ResetHolder() { holderItems = 0; }

    // Stand-in until the event data layer reads file 900: the chapter is noted and counts as
    // loaded at once, async or not.
    void LoadChapter(int chapter, bool async);
    bool IsChapterLoaded() const { return loaded != 0; }
    i32 loadedChapter = 0;
    u8 loaded = 0;
};
extern EventDataManager g_eventDataManager;

// Unless the chapter is current (0 while 0 is current loads chapter 1), clears three counters
// and loads the chapter's event data. Answers the chapter now current.
int ChangeChapter(int chapter);
int GetCurrentChapter();
// How often a chapter's event data was loaded.
u32 GetChapterLoadCount();

// The event system's current chapter and event numbers.
void SetCurrentEventNumbers(int chapter, int event);
int GetCurrentEventNumber();
// Stand-in until the event runtime exists: the first event's file reads are only logged.
void PrefetchEventFiles();

void ResetEventObjects(int argument);
void ReleaseFlagInterpreter();
void ReleaseEventProgressData();

} // namespace Kivo::Application
