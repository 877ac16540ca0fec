#include "nn/diag/Abort.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace nn::diag::detail {

namespace {

const char* Text(const char* s) {
    return s != nullptr && s[0] != '\0' ? s : "(none)";
}

[[noreturn]] void Report(const char* condition, const char* function, const char* file, int line, const Result* result,
                         const char* message) {
    std::fprintf(stderr, "kivo: abort: %s\n", Text(condition));
    std::fprintf(stderr, "  in %s at %s:%d\n", Text(function), Text(file), line);
    if (result != nullptr) {
        std::fprintf(stderr, "  result: module %d, description %d (0x%08X)\n", result->GetModule(),
                     result->GetDescription(), static_cast<unsigned>(result->GetInnerValueForDebug()));
    }
    if (message != nullptr && message[0] != '\0') std::fprintf(stderr, "  %s\n", message);
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(134);
}

} // namespace

void AbortImpl(const char* condition, const char* function, const char* file, int line, const Result* result,
               const char* format, ...) {
    char message[1024];
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof(message), format, args);
        va_end(args);
    }
    Report(condition, function, file, line, result, message);
}

void AbortImpl(const char* condition, const char* function, const char* file, int line, const Result& result) {
    Report(condition, function, file, line, &result, nullptr);
}

void AbortImpl(const char* condition, const char* function, const char* file, int line) {
    Report(condition, function, file, line, nullptr, nullptr);
}

} // namespace nn::diag::detail
