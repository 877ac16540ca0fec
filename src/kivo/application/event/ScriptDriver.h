#pragma once
// The event-script driver: the four script groups' set-up, start, passes and unload, and the
// per-update entry of the event states that run scripts.
#include "common/Types.h"
#include "kivo/application/event/ScriptMachine.h"

namespace Kivo::Application {

// Prepares group g for an image; false (and the group left unloaded) when the image is damaged,
// which the log reports with its file and block.
bool ScriptGroupSetup(int g, void* image, u32 size, const char* file, int block, ScriptAllocateFunction allocate,
                      ScriptFreeFunction release);
void ScriptGroupStart(int g);
void ScriptGroupUnload(int g);
void ScriptUnloadAllGroups();
bool ScriptGroupRun(int g);
void ScriptGroupEndPass(int g);
// One pass of every group, then up to 15 more for groups in skip mode.
void ScriptDriver();
// Event states 2 and 3 run the driver; the end of state 3 unloads group 0.
void ScriptDriverUpdate(int eventState);

u8* ScriptThreadDataBase(ScriptGroup& group, ScriptThread& thread);
// Clears the four records (releasing threads still held) and numbers them 0 to 3.
void ScriptResetGroups();
void ScriptSetSkipBit(int group, bool on, int bit);

// Group 0's allocator: area EVENT, alignment 16.
void* ScriptEventAllocate(u64 size);
void ScriptEventFree(void* memory);

// When set, every thread step of the driver is logged.
extern bool g_scriptDriverTrace;

} // namespace Kivo::Application
