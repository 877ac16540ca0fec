#pragma once
#include "nn/Result.h"

namespace nn::diag::detail {

// Prints the condition, location and result to stderr, then ends the process (status 134).
[[noreturn]] void AbortImpl(const char* condition, const char* function, const char* file, int line,
                            const Result* result, const char* format, ...);
[[noreturn]] void AbortImpl(const char* condition, const char* function, const char* file, int line,
                            const Result& result);
[[noreturn]] void AbortImpl(const char* condition, const char* function, const char* file, int line);

} // namespace nn::diag::detail

#define NN_ABORT_UNLESS_RESULT_SUCCESS(expr)                                                                      \
    do {                                                                                                          \
        ::nn::Result nn_abort_result_ = (expr);                                                                   \
        if (nn_abort_result_.IsFailure())                                                                         \
            ::nn::diag::detail::AbortImpl(#expr, __func__, __FILE__, __LINE__, nn_abort_result_);                 \
    } while (0)
#define NN_ABORT_UNLESS(cond)                                                                                     \
    do {                                                                                                          \
        if (!(cond)) ::nn::diag::detail::AbortImpl(#cond, __func__, __FILE__, __LINE__);                          \
    } while (0)
