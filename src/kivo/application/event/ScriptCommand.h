#pragma once
// Event-script commands: the 16-slot command directory, the command table of group 0 and the
// start/poll/execute protocol that keeps a command's progress in the calling frame.
#include "common/Types.h"

namespace Kivo::Application {

struct ScriptFrame;
struct ScriptGroup;
struct ScriptThread;
struct ScriptValueStack;

struct ScriptCommandEntry {
    void (*start)(ScriptThread* caller, ScriptThread* target, u8* work, ScriptValueStack& stack);
    bool (*poll)(ScriptThread* caller, ScriptThread* target, u8* work); // true while still running
    void (*unused)();
    void (*execute)(ScriptThread* caller, ScriptThread* target, u8* work, ScriptValueStack& stack);
};

inline constexpr u32 ScriptCommandCount = 328;
extern const ScriptCommandEntry* const ScriptCommandTable; // ScriptCommandCount entries
extern const i32 ScriptCommandTableCount;
// The command's name in the group-0 table; "unknown" for a number outside it.
const char* ScriptCommandName(u32 number);

struct ScriptCommandSlot {
    const ScriptCommandEntry* table;
    i32 count;
};
inline constexpr int ScriptCommandSlotCount = 16;
extern ScriptCommandSlot g_scriptCommandDirectory[ScriptCommandSlotCount];

// Slot 0 := the command table, slots 1 to 15 cleared (the game-state reset does this).
void ScriptResetCommandDirectory();

// Runs the protocol for the call at the frame's pc: true while the command is still running; false
// once it has finished and its result is on the stack.
bool ScriptCommandDispatch(ScriptGroup& group, ScriptThread& caller, u16 command, ScriptFrame& frame);

// An execute handler's result: int into the caller's current frame (phase 2).
void ScriptSetCommandResult(ScriptThread& caller, i32 value);

// A target register that names no thread acts as no actor, with the caller's skip flag.
i16 ScriptTargetActor(const ScriptThread* target);
bool ScriptTargetSkip(const ScriptThread& caller, const ScriptThread* target);

} // namespace Kivo::Application
