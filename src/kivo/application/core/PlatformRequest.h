#pragma once
// The platform request record the game main fills and starts when a platform request is
// pending. The platform step itself is empty on this host: the record and the start protocol
// are kept so the game main's frame behaves as it does where the step exists.
#include <cstddef>

#include "common/Types.h"

namespace Kivo::Application {

struct PlatformRequestRecord {
    u32 started = 0;
    u32 words[2] = {};
    u32 size = 0; // bytes from this field up to `result`
    u32 query[2] = {};
    u32 values[4] = {};
    u8 reserved[672] = {};
    u32 startWord = 0;
    u32 argument = 0;
    u32 result = 0;
};
static_assert(offsetof(PlatformRequestRecord, result) - offsetof(PlatformRequestRecord, size) == 708);

extern PlatformRequestRecord g_platformRequestRecord;

// The 708 counted bytes cleared, then the size, the two query words and the four values.
void InitPlatformRequestRecord();
// Records the argument and runs the platform step; a status of 0 or more marks the record
// started with result 0. Answers the status.
i32 StartPlatformRequest(u32 argument);

// The game main's request flag: set by whoever asks for the request, taken once a frame.
void RequestPlatformRequest(u32 argument);
// When the flag is set: clears it, initialises the record and starts it. True when it ran.
bool RunPendingPlatformRequest();

} // namespace Kivo::Application
