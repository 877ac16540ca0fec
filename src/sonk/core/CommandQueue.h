#pragma once
#include "common/Types.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

struct CommandRecord {
    i32 command;
    u8 heap; // 1 when allocated because the pre-allocated records ran out
    alignas(8) u8 args[32];
};
static_assert(sizeof(CommandRecord) == 40);

// Numbers of the commands the handle calls post.
enum CommandNumber : i32 {
    kCmdSetCategoryLayerVolume = 3,
    kCmdStartSound = 10,
    kCmdStop = 11,
    kCmdPause = 12,
    kCmdResume = 13,
    kCmdSetVolume = 14,
    kCmdStartMusic = 29,
    kCmdStartKind10 = 47,
};

// 0, also when the queue exists already; -1 when its memory cannot be had.
i32 CreateCommandQueue(i32 capacity);
// Drops the published queue; commands still queued are dropped unrun.
void ReleaseCommandQueue();
bool HasCommandQueue();

// On success the record is handed out with the queue mutex held until SubmitCommand.
ResultCode AcquireCommand(CommandRecord** out);
ResultCode SubmitCommand(CommandRecord* record);

// Consumer side: takes the oldest pending record, else the oldest heap record. 1 when a record
// was taken, 0 when the queue is empty, -1 without a queue. The record goes back through
// RecycleCommand once its command ran.
i32 TakeQueuedCommand(CommandRecord** out);
void RecycleCommand(CommandRecord* record);

// The second queue of the second object manager; neither exists in this system.
ResultCode AcquireCommandB(CommandRecord** out);
ResultCode SubmitCommandB(CommandRecord* record);

} // namespace sonk
