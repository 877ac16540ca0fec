#include <gtest/gtest.h>

#include "nn/diag/Abort.h"

namespace {

TEST(AbortDeathTest, PrintsTheLocationAndResultThenExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const nn::Result result(2, 30);
    EXPECT_EXIT(nn::diag::detail::AbortImpl("size <= capacity", "Commit", "SaveIo.cpp", 42, result),
                testing::ExitedWithCode(134),
                "size <= capacity.*Commit at SaveIo.cpp:42.*module 2, description 30 \\(0x00003C02\\)");
    EXPECT_EXIT(nn::diag::detail::AbortImpl("", "", "", 0, &result, "heap of %d MiB refused", 5),
                testing::ExitedWithCode(134), "module 2, description 30.*heap of 5 MiB refused");
    EXPECT_EXIT(NN_ABORT_UNLESS(1 + 1 == 3), testing::ExitedWithCode(134), "1 \\+ 1 == 3.*AbortTest.cpp:[0-9]+");
    EXPECT_EXIT(NN_ABORT_UNLESS_RESULT_SUCCESS(nn::Result(3, 1)), testing::ExitedWithCode(134),
                "module 3, description 1");
}

TEST(AbortDeathTest, SuccessDoesNotAbort) {
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::ResultSuccess());
    NN_ABORT_UNLESS(true);
    SUCCEED();
}

} // namespace
