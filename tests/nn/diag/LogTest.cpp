#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "nn/diag/Log.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { nn::diag::SetLogLevel(0); }
};

TEST_F(LogTest, ALineShowsWhenTheLevelSetReachesItsOwn) {
    struct Case {
        int set;
        int line;
        bool shown;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 1, true}, {2, 1, true}, {1, 2, false}, {3, 2, true}};
    for (const Case& c : cases) {
        nn::diag::SetLogLevel(c.set);
        EXPECT_EQ(nn::diag::GetLogLevel(), c.set);
        testing::internal::CaptureStderr();
        nn::diag::LogVerbose(c.line, "kivo: read %s (%u bytes)", "rom:/a.bin", 12u);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.shown ? "kivo: read rom:/a.bin (12 bytes)\n" : "") << "level " << c.set << ", line " << c.line;
    }
}

TEST_F(LogTest, LinesFromTwoThreadsStayWhole) {
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    auto writer = [](const char* who) {
        for (int i = 0; i < 300; ++i)
            nn::diag::LogVerbose(1, "%s line %d of the writer's own text", who, i);
    };
    std::thread a(writer, "first");
    std::thread b(writer, "second");
    a.join();
    b.join();
    std::istringstream lines(testing::internal::GetCapturedStderr());
    const std::string tail = " of the writer's own text";
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const bool whole = (line.rfind("first line ", 0) == 0 || line.rfind("second line ", 0) == 0) &&
                           line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        ASSERT_TRUE(whole) << line;
    }
    EXPECT_EQ(count, 600);
}

} // namespace
