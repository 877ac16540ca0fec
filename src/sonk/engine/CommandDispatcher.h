#pragma once
#include "common/Types.h"

namespace sonk {

struct CommandRecord;

// Runs one command record's command; numbers outside 0-60 and targets that do not resolve do
// nothing. Names the record carries go back to the command string pool.
void ExecuteCommand(const CommandRecord& record);

// The update thread's drain of the command queue: 0 once it is empty, -1 without a queue.
i32 DispatchCommand();

} // namespace sonk
