#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nn/host/HostOptions.h"

namespace {

struct Args {
    explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
        strings.insert(strings.begin(), "kivo");
        for (auto& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

TEST(HostOptions, ParsesEveryOption) {
    Args a({"--frames", "120", "--data", "/c", "--save", "/s", "--input", "in.txt", "--language", "ja", "--window",
            "--audio-out", "o.wav", "--screenshot", "shots", "--screenshot-every", "5", "--skip-creation",
            "--step-per-frame", "--clock", "2031-02-28T23:59:59", "--digest", "--collision-debug", "--story-step", "30"});
    nn::host::HostOptions o;
    std::string error;
    bool help = true;
    ASSERT_TRUE(nn::host::ParseHostOptions(a.argc(), a.argv(), &o, &error, &help)) << error;
    EXPECT_FALSE(help);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.dataDir, "/c");
    EXPECT_EQ(o.saveDir, "/s");
    EXPECT_EQ(o.inputScript, "in.txt");
    EXPECT_EQ(o.language, "ja");
    EXPECT_TRUE(o.window);
    EXPECT_EQ(o.audioOut, "o.wav");
    EXPECT_EQ(o.screenshotDir, "shots");
    EXPECT_EQ(o.screenshotEvery, 5);
    EXPECT_TRUE(o.skipCreation);
    EXPECT_TRUE(o.stepPerFrame);
    EXPECT_EQ(o.clockStart, 1930089599);
    EXPECT_TRUE(o.digest);
    EXPECT_TRUE(o.collisionDebug);
    EXPECT_EQ(o.storyStep, 30);

    Args none({});
    nn::host::HostOptions d;
    ASSERT_TRUE(nn::host::ParseHostOptions(none.argc(), none.argv(), &d, &error, &help));
    EXPECT_EQ(d.frames, -1);
    EXPECT_EQ(d.screenshotEvery, 1);
    EXPECT_FALSE(d.window);
    EXPECT_FALSE(d.stepPerFrame);
    EXPECT_FALSE(d.skipCreation);
    EXPECT_EQ(d.clockStart, nn::host::DefaultClockStart);
    EXPECT_FALSE(d.digest);
    EXPECT_FALSE(d.collisionDebug);
    EXPECT_EQ(d.storyStep, -1);

    Args h({"--help"});
    ASSERT_TRUE(nn::host::ParseHostOptions(h.argc(), h.argv(), &d, &error, &help));
    EXPECT_TRUE(help);
}

TEST(HostOptions, BadOptionsFailWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frames"}, "needs a value"},           {{"--frames", "-3"}, "non-negative"},
        {{"--frames", "12x"}, "non-negative"},     {{"--data"}, "needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"}, {{"--screenshot-every", "0"}, "1 or more"},
        {{"--screenshot-frames", "5-2"}, "frames such as"},
        {{"--screenshot-frames", "1,,2"}, "frames such as"},
        {{"--screenshot-frames", "0-10/0"}, "frames such as"},
        {{"--screenshot-frames", "3/2"}, "frames such as"},
        {{"--draw-captured-only"}, "needs --step-per-frame"},
        {{"--draw-captured-only", "--step-per-frame", "--window"}, "headless"},
        {{"--clock", "2024-06-01T12:00:00"}, "--clock needs --step-per-frame"},
        {{"--step-per-frame", "--clock", "2023-02-29T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
        {{"--step-per-frame", "--clock"}, "needs a value"},
        {{"--story-step", "0"}, "step number 1-65535"},
        {{"--story-step", "65536"}, "step number 1-65535"},
    };
    for (Case& c : cases) {
        Args a(c.args);
        nn::host::HostOptions o;
        std::string error;
        bool help = false;
        EXPECT_FALSE(nn::host::ParseHostOptions(a.argc(), a.argv(), &o, &error, &help)) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(HostOptions, ClockTextIsOneRealUtcDateAndTime) {
    struct Case {
        const char* text;
        i64 posix; // -1: refused
    } cases[] = {
        {"1970-01-01T00:00:00", 0},
        {"2000-02-29T12:34:56", 951827696},
        {"2024-06-01T12:00:00", nn::host::DefaultClockStart},
        {"9999-12-31T23:59:59", 253402300799},
        {"2023-02-29T00:00:00", -1}, // not a leap year
        {"1900-02-29T00:00:00", -1},
        {"2024-04-31T00:00:00", -1},
        {"2024-13-01T00:00:00", -1},
        {"2024-00-10T00:00:00", -1},
        {"2024-06-01T24:00:00", -1},
        {"2024-06-01T12:60:00", -1},
        {"2024-06-01T12:00:60", -1},
        {"1969-12-31T23:59:59", -1},
        {"2024-06-01 12:00:00", -1},
        {"2024-6-01T12:00:00", -1},
        {"2024-06-01T12:00:00Z", -1},
        {"2024-06-01T12:00", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        i64 posix = 7;
        EXPECT_EQ(nn::host::ParseClockText(c.text, &posix), c.posix >= 0) << c.text;
        if (c.posix >= 0) {
            EXPECT_EQ(posix, c.posix) << c.text;
        }
    }
}

TEST(HostOptions, CapturedAndDrawnFramesFollowTheFrameListOrTheStep) {
    Args a({"--screenshot", "d", "--screenshot-frames", "7,20-22,100-130/10", "--frames", "125", "--step-per-frame",
            "--draw-captured-only"});
    nn::host::HostOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(nn::host::ParseHostOptions(a.argc(), a.argv(), &o, &error, &help)) << error;
    struct Case {
        u64 frame;
        bool captured;
    } cases[] = {{0, false},  {7, true},    {8, false},   {19, false},  {20, true}, {22, true},
                 {23, false}, {100, true},  {105, false}, {120, true},  {130, false /* past --frames */}};
    for (const Case& c : cases) {
        EXPECT_EQ(nn::host::IsCapturedFrame(o, c.frame), c.captured) << c.frame;
        EXPECT_EQ(nn::host::IsDrawnFrame(o, c.frame), c.captured) << c.frame;
    }

    // Without the list, every Nth frame; without --draw-captured-only every frame is drawn; and
    // without --screenshot nothing is captured, so nothing is drawn either.
    nn::host::HostOptions every;
    every.screenshotDir = "d";
    every.screenshotEvery = 4;
    EXPECT_TRUE(nn::host::IsCapturedFrame(every, 8));
    EXPECT_FALSE(nn::host::IsCapturedFrame(every, 9));
    EXPECT_TRUE(nn::host::IsDrawnFrame(every, 9));
    nn::host::HostOptions none;
    none.drawCapturedOnly = true;
    EXPECT_FALSE(nn::host::IsDrawnFrame(none, 0));
}

TEST(HostOptions, ExecutableDirectoryEndsWithASlash) {
    std::string dir = nn::host::ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
}

} // namespace
