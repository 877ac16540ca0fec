#include "nn/diag/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace nn::diag {

namespace {

std::atomic<int> g_logLevel{0};

} // namespace

void SetLogLevel(int level) {
    g_logLevel.store(level, std::memory_order_relaxed);
}

int GetLogLevel() {
    return g_logLevel.load(std::memory_order_relaxed);
}

void LogVerbose(int level, const char* format, ...) {
    if (GetLogLevel() < level) return;
    // Held over the text and its newline, so lines from two threads do not interleave.
    flockfile(stderr);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

} // namespace nn::diag
