#pragma once
// Script thread requests: queuing, selection, replies, cancellation and the frame dispatcher.
#include "common/Types.h"

namespace Kivo::Application {

struct ScriptFrame;
struct ScriptGroup;
struct ScriptPost;
struct ScriptThread;

inline constexpr int ScriptQueued = 1;
inline constexpr int ScriptPoolFull = 2;
inline constexpr int ScriptRejected = 3;

int ScriptQueueRequest(ScriptThread& t, const ScriptPost& r, u8 initialState);
int ScriptPostAndSchedule(ScriptThread& t, ScriptThread& poster, const ScriptPost& r);
// Picks the current request and level; ScriptSchedule also ages the change flags.
void ScriptSelectRequest(ScriptThread& t);
void ScriptSchedule(ScriptThread& t);
void ScriptFinishRequest(ScriptThread& t, u8 index);
void ScriptCancelLevels(ScriptThread& t, int from, int mode);
int ScriptPostFromStack(ScriptGroup& group, ScriptThread& poster, ScriptFrame& frame, u32 pc, u8 kind, u8 mode);
void ScriptPostToList(ScriptGroup& group, ScriptThread& poster, u16 list, bool signal);
// Deferred requests become ready, a selection follows while changes are pending.
void ScriptReadyDeferred(ScriptThread& t);
void ScriptThreadRun(ScriptGroup& group, ScriptThread& t);
int ScriptCountLeadingZeros(u32 x);

// Replies: the started or finished reply of request q goes to its poster.
struct ScriptRequest;
void ScriptPostReply(const ScriptRequest& q);
// A frame waiting in state 4 takes its reply when there is one: true when it was there.
bool ScriptConsumeReply(ScriptThread& t, const ScriptFrame& frame);
// Starts the frame of a request at its entry point.
void ScriptStartFrame(const ScriptGroup& group, ScriptThread& t, ScriptFrame& frame, u16 entry);

// Whether t has a request for `entry` queued at any active level.
bool ScriptHasEntryQueued(const ScriptThread& t, u32 entry);
// Entry count and code offset of entry e (0 when e is not below the count).
u32 ScriptEntryCount(const ScriptGroup& group, const ScriptThread& t);
i32 ScriptEntryOffset(const ScriptGroup& group, const ScriptThread& t, u32 e);
// A thread list of the image: its item count (0 when the index is not below the table's count)
// and item i as {thread index, entry}.
u32 ScriptThreadListTableCount(const ScriptGroup& group);
u32 ScriptThreadListCount(const ScriptGroup& group, u32 list);
void ScriptThreadListItem(const ScriptGroup& group, u32 list, u32 i, u16* thread, u16* entry);

} // namespace Kivo::Application
