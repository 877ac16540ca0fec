#include "kivo/application/core/PlatformRequest.h"

#include <cstring>

#include "nn/diag/Log.h"

namespace Kivo::Application {

PlatformRequestRecord g_platformRequestRecord;

namespace {

bool g_requestPending = false;
u32 g_requestArgument = 0;

// The platform queries this record takes its two words from answer 0 here.
u32 QueryPlatformWord() {
    return 0;
}

// The platform's own step; nothing to do on this host.
i32 PerformPlatformStep(PlatformRequestRecord&) {
    return 0;
}

} // namespace

void InitPlatformRequestRecord() {
    PlatformRequestRecord& r = g_platformRequestRecord;
    std::memset(reinterpret_cast<u8*>(&r) + offsetof(PlatformRequestRecord, size), 0, 708);
    r.size = 708;
    r.query[0] = QueryPlatformWord();
    r.query[1] = QueryPlatformWord();
    const u32 values[4] = {17, 19, 18, 16};
    std::memcpy(r.values, values, sizeof values);
}

i32 StartPlatformRequest(u32 argument) {
    PlatformRequestRecord& r = g_platformRequestRecord;
    r.startWord = 0;
    r.argument = argument;
    const i32 status = PerformPlatformStep(r);
    if (status >= 0) {
        r.started = 1;
        r.result = 0;
    }
    return status;
}

void RequestPlatformRequest(u32 argument) {
    g_requestPending = true;
    g_requestArgument = argument;
}

bool RunPendingPlatformRequest() {
    if (!g_requestPending) return false;
    g_requestPending = false;
    InitPlatformRequestRecord();
    const i32 status = StartPlatformRequest(g_requestArgument);
    nn::diag::LogVerbose(1, "kivo: platform request %u started: status %d, record size %u, values %u %u %u %u",
                         g_requestArgument, status, g_platformRequestRecord.size, g_platformRequestRecord.values[0],
                         g_platformRequestRecord.values[1], g_platformRequestRecord.values[2],
                         g_platformRequestRecord.values[3]);
    return true;
}

} // namespace Kivo::Application
