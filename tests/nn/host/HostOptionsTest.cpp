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
            "--step-per-frame"});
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

    Args none({});
    nn::host::HostOptions d;
    ASSERT_TRUE(nn::host::ParseHostOptions(none.argc(), none.argv(), &d, &error, &help));
    EXPECT_EQ(d.frames, -1);
    EXPECT_EQ(d.screenshotEvery, 1);
    EXPECT_FALSE(d.window);
    EXPECT_FALSE(d.stepPerFrame);
    EXPECT_FALSE(d.skipCreation);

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
