#pragma once
// The event system's interpreter state, event data and chapter switch as the game-state reset
// and the game main use them. Filled in when the event system exists.
#include "common/Types.h"

namespace Kivo::Application {

struct ScriptCommandEntry {
    void (*start)() = nullptr;
    void (*poll)() = nullptr;
    void (*unused)() = nullptr;
    void (*execute)() = nullptr;
};

inline constexpr u32 ScriptCommandCount = 328;
extern const ScriptCommandEntry ScriptCommandTable[ScriptCommandCount];

struct ScriptContext {
    u32 number = 0;
    u16 counter = 0;
    u8 work[64] = {};
};

struct ScriptInterpreter {
    u8 front[32] = {};
    ScriptContext contexts[3];
    u32 stackDepth = 0; // the value stack
    const ScriptCommandEntry* commandTable = nullptr;
    const ScriptCommandEntry* currentCommand = nullptr;
    u8 working[64] = {};
    u32 commandCount = 0;
    u32 extra[2] = {};
};
extern ScriptInterpreter g_scriptInterpreter;

struct EventDataManager {
    void* pointers[4] = {};
    u32 counters[4] = {};
    u8 currentIndex = 255;
    u32 holderItems = 0;
    void ResetHolder() { holderItems = 0; }
};
extern EventDataManager g_eventDataManager;

// Unless the chapter is current (0 while 0 is current loads chapter 1), clears three counters
// and loads the chapter's event data. Answers the chapter now current.
int ChangeChapter(int chapter);
int GetCurrentChapter();
// How often a chapter's event data was loaded.
u32 GetChapterLoadCount();

void ResetEventObjects(int argument);
void ReleaseFlagInterpreter();
void ReleaseEventProgressData();

} // namespace Kivo::Application
