#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nn/host/HostCreationOption.h"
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
    EXPECT_TRUE(nn::host::SkipCharacterCreation());
    EXPECT_TRUE(o.stepPerFrame);

    Args none({});
    nn::host::HostOptions d;
    ASSERT_TRUE(nn::host::ParseHostOptions(none.argc(), none.argv(), &d, &error, &help));
    EXPECT_EQ(d.frames, -1);
    EXPECT_EQ(d.screenshotEvery, 1);
    EXPECT_FALSE(d.window);
    EXPECT_FALSE(d.stepPerFrame);
    EXPECT_FALSE(nn::host::SkipCharacterCreation()) << "each parse starts without it";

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

TEST(HostOptions, ExecutableDirectoryEndsWithASlash) {
    std::string dir = nn::host::ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
}

} // namespace
