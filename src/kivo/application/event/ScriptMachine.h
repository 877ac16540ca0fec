#pragma once
// The event-script machine's records: the typed value stack, frames, requests, threads and the
// four script groups. Images are used in place; every position inside one is an image offset.
#include "common/Types.h"

namespace Kivo::Application {

struct ScriptThread;
struct ScriptGroup;

inline constexpr u8 ScriptValueInt = 1;
inline constexpr u8 ScriptValueFloat = 2;

struct ScriptValue {
    u8 type;
    u32 value; // int or float bits, by type
};

// One global stack shared by every group and thread; it never keeps values from one step to the next.
struct ScriptValueStack {
    static constexpr i32 Capacity = 63; // of 64 slots, the last is never filled

    i32 count = 0;
    ScriptValue slots[64] = {};

    void PushInt(i32 v);
    void PushFloat(f32 v);
    // An empty stack reads 0; an entry of another type ends the program.
    i32 PopInt();
    // An empty stack ends the program; an entry of another type reads 0.0.
    f32 PopFloat();
    // Removes the top entry, which must be int or float.
    void Discard();
};
extern ScriptValueStack g_scriptValueStack;

inline constexpr u8 ScriptNone = 0xFF;

struct ScriptFrame {
    u32 pc;     // image offset of the next instruction
    i32 target; // thread index a command acts on
    i32 result; // the last command's result word
    i32 value;
    u8 state; // 0 inactive, 1 or 2 runnable, 3 to 7 waiting
    u8 phase; // command phase, or the resume flag of the waiting posts
    u16 waitEntry;
    u16 listPosition;
    u16 savedThreadRef;
    u8 levelBit;
    u8 waitEnded;
    alignas(8) u8 work[16]; // owned by the command in progress
    ScriptThread* waitThread;
    i32 waitList; // thread-list index, -1 none
};

struct ScriptRequest {
    u8 next;
    u8 previous;
    i8 level;
    u8 requesterLevel;
    u16 entry;
    u16 requester; // 0x8000 none
    i32 requesterGroup;
    i32 returnOffset;
    u8 mode;  // 1 no reply, 2 reply when started, 3 reply when finished, 4 a reply
    u8 state; // 0 free, 1 deferred, 2 ready, 3 running
};

// What a poster asks for; the kind decides whether it is queued.
struct ScriptPost {
    u8 kind;
    u8 mode;
    i8 level;
    u8 requesterLevel;
    u16 entry;
    u16 requester;
    i32 requesterGroup;
    i32 returnOffset;
};

inline constexpr u8 ScriptThreadRunBits = 0x03;
inline constexpr u8 ScriptThreadIdle = 0x04;
inline constexpr int ScriptMaxLevels = 8;
inline constexpr int ScriptMaxRequests = 10;

struct ScriptThread {
    u16 index;
    u8 role; // 2 for threads of type 0, 1 for the others
    u8 type;
    u8 kind;
    u16 activeLevels;
    u8 wakeCount;
    i8 currentLevel;
    u8 stateFlags;
    u8 groupNumber;
    u8 broadcastExclusion;
    u16 signalledMask;
    u16 postedMask;
    u32 descriptor; // image offsets
    u32 entryTable;
    u32 labelTable;
    u32 codeBase;
    u8 freeHead;
    u8 replyHead;
    u8 currentRequest;
    u8 changeFlags;
    i32 intLocals[4];
    f32 floatLocals[4];
    u8 levelCount;
    u8 poolSize;
    u8 levelHead[ScriptMaxLevels];
    u8 levelTail[ScriptMaxLevels];
    i16 registers[8];
    i16 actorHandle;
    ScriptRequest requests[ScriptMaxRequests];
    ScriptFrame frames[ScriptMaxLevels];

    bool IsRunning() const {
        return (stateFlags & ScriptThreadRunBits) == ScriptThreadRunBits && !(stateFlags & ScriptThreadIdle);
    }
    bool IsIdle() const { return (stateFlags & ScriptThreadIdle) != 0; }
    ScriptFrame& CurrentFrame() { return frames[currentLevel < 0 ? 0 : currentLevel]; }
    const ScriptFrame& CurrentFrame() const { return frames[currentLevel < 0 ? 0 : currentLevel]; }
};

// The allocation made at start: the list, then the records.
struct ScriptThreadList {
    i32 count;
    i32 reserved;
    ScriptThread** items() { return reinterpret_cast<ScriptThread**>(this + 1); }
    ScriptThread* const* items() const { return reinterpret_cast<ScriptThread* const*>(this + 1); }
};

inline constexpr u16 ScriptGroupStarted = 0x0001;
inline constexpr u16 ScriptGroupSetUp = 0x0002;
inline constexpr u16 ScriptGroupSelective = 0x0020;
inline constexpr u16 ScriptGroupWasSelective = 0x0040;
inline constexpr u16 ScriptGroupSignalled = 0x0080;
inline constexpr u16 ScriptGroupPaused = 0x0100;

inline constexpr u32 ScriptGlobalAreaSize = 512;
inline constexpr u32 ScriptWorkAreaSize = 512;
extern u8 g_scriptGlobalAreaA[ScriptGlobalAreaSize];
extern u8 g_scriptGlobalAreaB[ScriptGlobalAreaSize];

using ScriptAllocateFunction = void* (*)(u64 size);
using ScriptFreeFunction = void (*)(void* memory);
using ScriptThreadDataFunction = u8* (*)(ScriptGroup& group, ScriptThread& thread);

struct ScriptGroup {
    u8* image;
    u32 imageSize;
    const char* file; // where the image came from, for the log
    int block;
    ScriptThreadList* threads;
    u16 flags;
    u8 mainOnly;
    u8 startPending;
    i32 threadCount;
    i32 groupNumber;
    u8* workArea; // data space 0: the group's own area below
    u8* variableData;
    u8* dataBase;
    u8* globalA;
    u8* globalB;
    u32 intConstants; // image offsets
    u32 floatConstants;
    u32 variableTable;
    u32 objectTable;
    ScriptAllocateFunction allocate;
    ScriptFreeFunction release;
    ScriptThreadDataFunction threadData;
    u8 skip;
    u8 workAreaStorage[ScriptWorkAreaSize];

    bool InSkipMode() const { return skip != 0; }
    i32 ThreadListCount() const { return threads != nullptr ? threads->count : 0; }
    ScriptThread* Thread(i32 i) const {
        return threads != nullptr && i >= 0 && i < threads->count ? threads->items()[i] : nullptr;
    }
};

inline constexpr int ScriptGroupCount = 4;
extern ScriptGroup g_scriptGroups[ScriptGroupCount];
// The group being run, started or unloaded.
extern ScriptGroup* g_currentScriptGroup;

// The group with that number, or null.
ScriptGroup* ScriptGetGroup(i32 number);
// A thread reference: bit 14 names (group bits 16-31, thread bits 0-13); otherwise a thread of `own`.
ScriptThread* ScriptFindThread(const ScriptGroup& own, i32 reference);

} // namespace Kivo::Application
