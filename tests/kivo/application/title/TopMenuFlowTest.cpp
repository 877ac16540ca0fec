// The top menu's flow against a recording host: the opening movie and its skip rules, the title
// music, the attract timer, the load flow and the leave that ends with a command.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kivo/application/title/TitleMovie.h"
#include "kivo/application/title/TopMenuFlow.h"

namespace {

using namespace Kivo::Application::Title;

class FakeHost : public TopMenuHost {
public:
    void StartFade(u32 colour, i32 frames) override {
        Note("fade " + std::string(colour == 0 ? "clear" : "black") + " " + std::to_string(frames));
        fadeLeft = frames;
    }
    bool FadeFinished() override { return fadeLeft <= 0; }
    bool AllFadesFinished() override { return fadeLeft <= 0; }
    i32 MenuFrames(const char* name) override { return Lookup(menuFrames, name); }
    i32 BackgroundFrames(const char* name) override { return Lookup(backgroundFrames, name); }
    void PlayMusic(int cue) override {
        Note("music " + std::to_string(cue));
        musicPlaying = true;
    }
    void StopMusic(u32 ms) override {
        Note("music stop " + std::to_string(ms));
        musicPlaying = false;
    }
    bool MusicStopped() override { return !musicPlaying; }
    bool MusicSlotsEmpty() override { return true; }
    void PlaySe(i32 id) override { Note("se " + std::to_string(id)); }
    void PlayTitleBankSe() override { Note("bank se"); }
    void SendCommand(u32 command, u64 param) override {
        Note("command " + std::to_string(command) + (param != 0 ? " with reply" : ""));
    }
    bool ActivityLaunchPending() override { return false; }
    void PlayTitleMovie() override {
        Note("movie");
        moviePlaying = true;
        moviePosition = 0;
    }
    int UpdateMovie() override { return moviePlaying ? MoviePlaying : MovieStoppedDone; }
    bool MovieStopped() override { return !moviePlaying; }
    bool MovieBusy() override { return false; }
    u32 MoviePositionMs() override { return moviePosition; }
    void StopMovie(u32 fadeMs) override {
        if (fadeMs == 0) {
            Note("movie stop");
            moviePlaying = false;
        }
    }
    void BackgroundStart(bool skip) override { Note(skip ? "background skip" : "background"); }
    void BackgroundIn() override { Note("background in"); }
    void ShowMenu(bool shown) override {
        if (shown) Note("menu");
    }
    void HideLoadWindow() override { Note("load window hidden"); }
    int PollLoadWindow() override { return 0; }
    void OpenContinue() override { Note("continue"); }
    int PollContinue() override { return continueAnswer; }
    void ShowOptions() override { Note("options"); }
    bool OptionsOpen() override { return false; }

    static i32 Lookup(const std::map<std::string, i32>& m, const char* name) {
        const auto it = m.find(name);
        return it != m.end() ? it->second : 0;
    }
    void Note(const std::string& what) { log.push_back(std::to_string(frame) + " " + what); }
    // The frame of the first logged line ending in `what`, -1 when none.
    int FrameOf(const std::string& what) const {
        for (const std::string& line : log)
            if (line.size() > what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0 &&
                line[line.size() - what.size() - 1] == ' ')
                return std::stoi(line);
        return -1;
    }

    std::vector<std::string> log;
    std::map<std::string, i32> menuFrames{{"FadeOutFrame", 20}, {"DelayFadeOut", 3}};
    std::map<std::string, i32> backgroundFrames{
        {"MovieEndTime", 6000}, {"MovieNonSkipTime", 2000}, {"TitleBackIn", 40}};
    int frame = 0;
    i32 fadeLeft = 0;
    bool musicPlaying = false;
    bool moviePlaying = false;
    u32 moviePosition = 0;
    int continueAnswer = 0;
};

class TopMenuFlowTest : public ::testing::Test {
protected:
    // One game frame: the window's step and movie step, the fade and the movie clock.
    void Frame() {
        ++host.frame;
        flow.Step();
        flow.MovieStep();
        if (host.fadeLeft > 0) --host.fadeLeft;
        if (host.moviePlaying) host.moviePosition += 17;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // Frames until the logged line appears (at most `limit`).
    bool RunUntil(const std::string& what, int limit = 3000) {
        for (int i = 0; i < limit && host.FrameOf(what) < 0; ++i)
            Frame();
        return host.FrameOf(what) >= 0;
    }

    FakeHost host;
    TopMenuFlow flow{host};
};

TEST_F(TopMenuFlowTest, OpeningMovieSkipRulesAndTheTitleMusic) {
    struct Case {
        const char* name;
        int skipAtFrame; // -1: no skip
        bool cut;
    };
    for (const Case& c :
         std::vector<Case>{{"no skip", -1, false}, {"skip early", 30, true}, {"skip late", 200, false}}) {
        SCOPED_TRACE(c.name);
        host = FakeHost();
        flow.Reset(0, {}, false);
        ASSERT_TRUE(RunUntil("movie"));
        const int movieFrame = host.FrameOf("movie");
        if (c.skipAtFrame >= 0) {
            Frames(c.skipAtFrame);
            flow.OnPress();
        }
        if (c.cut) {
            Frame();
            EXPECT_EQ(host.log.back(), std::to_string(host.frame) + " fade black 15") << "cut to black in 15 frames";
            ASSERT_TRUE(RunUntil("background skip"));
            EXPECT_TRUE(host.FrameOf("movie stop") >= 0);
            EXPECT_LE(host.FrameOf("background skip") - host.FrameOf("fade black 15"), 20);
            ASSERT_TRUE(RunUntil("music 1"));
            EXPECT_LE(host.FrameOf("music 1"), host.FrameOf("background skip") + 2) << "music at once after a cut";
            ASSERT_TRUE(RunUntil("menu"));
            continue;
        }
        ASSERT_TRUE(RunUntil("menu"));
        if (c.skipAtFrame >= 0) {
            EXPECT_LT(host.FrameOf("menu"), movieFrame + c.skipAtFrame + 5) << "a late skip only brings the menu in";
            EXPECT_TRUE(host.moviePlaying) << "the movie runs on under the menu";
            EXPECT_EQ(host.FrameOf("fade black 15"), -1);
        } else {
            EXPECT_GE(host.moviePosition, 6000u) << "without a skip the menu comes at MovieEndTime";
            EXPECT_GE(host.FrameOf("background in"), 0);
        }
        ASSERT_TRUE(RunUntil("music 1"));
        EXPECT_EQ(host.FrameOf("music 1") - movieFrame, TopMenuFlow::TitleMusicDelay);
    }
}

TEST_F(TopMenuFlowTest, AttractStartsAfterTheMusicEndsAnd120IdleFrames) {
    flow.Reset(1, {}, false); // no movie: the music starts at once
    ASSERT_TRUE(RunUntil("music 1"));
    ASSERT_TRUE(RunUntil("menu"));
    Frames(400);
    EXPECT_EQ(host.FrameOf("command 8"), -1) << "no attract while the music plays";
    host.musicPlaying = false;
    const int stopped = host.frame;
    Frames(60);
    flow.OnCursorMoved(); // list activity restarts the count
    const int moved = host.frame;
    ASSERT_TRUE(RunUntil("fade black 20"));
    EXPECT_EQ(host.FrameOf("fade black 20") - moved, TopMenuFlow::AttractIdleFrames + 1);
    EXPECT_GT(moved - stopped, 0);
    ASSERT_TRUE(RunUntil("command 8"));
    EXPECT_EQ(flow.leavePhase, 5u);
}

TEST_F(TopMenuFlowTest, LoadCancelBringsTheMusicBackAfter30FramesAndALoadLeaves) {
    TitleSaves saves;
    saves.loadable = true;
    flow.Reset(1, saves, false);
    ASSERT_TRUE(RunUntil("menu"));
    EXPECT_EQ(flow.cursorIndex, 1) << "the cursor starts on load";
    flow.OnDecide(1);
    ASSERT_TRUE(RunUntil("command 14 with reply"));
    EXPECT_GE(host.FrameOf("music 17"), 0);
    flow.OnReply(0);
    host.log.clear();
    ASSERT_TRUE(RunUntil("music 1"));
    EXPECT_EQ(host.log.front().substr(host.log.front().find(' ') + 1), "music stop 500");
    EXPECT_EQ(host.FrameOf("load window hidden"), host.FrameOf("music stop 500"));
    EXPECT_EQ(host.FrameOf("music 1") - host.FrameOf("music stop 500"), 30);
    EXPECT_EQ(flow.phase, 11u);

    flow.OnDecide(1);
    ASSERT_TRUE(RunUntil("command 14 with reply"));
    flow.OnReply(1);
    ASSERT_TRUE(RunUntil("command 9"));
}

TEST_F(TopMenuFlowTest, EntriesLeadToTheirCommands) {
    struct Case {
        u32 entry;
        const char* expect;
    };
    TitleSaves saves;
    saves.suspended = true;
    for (const Case& c : std::vector<Case>{{EntryNewGame, "command 6"},
                                           {EntryCredits, "command 10"},
                                           {EntryGallery, "command 11"},
                                           {EntryContinue, "command 9"},
                                           {EntryOptions, "options"}}) {
        SCOPED_TRACE(c.expect);
        host = FakeHost();
        host.continueAnswer = 1;
        flow.Reset(3, saves, true);
        ASSERT_TRUE(RunUntil("menu"));
        EXPECT_EQ(flow.cursorIndex, flow.list.IndexOf(EntryGallery)) << "after the gallery the cursor is on it";
        flow.OnDecide(flow.list.IndexOf(c.entry));
        ASSERT_TRUE(RunUntil(c.expect));
        if (c.entry == EntryNewGame) {
            EXPECT_GE(host.FrameOf("command 5"), 0);
            EXPECT_GE(host.FrameOf("bank se"), 0);
            EXPECT_LT(host.FrameOf("command 5"), host.FrameOf("command 6"));
        }
        if (c.entry == EntryOptions) {
            Frame();
            EXPECT_EQ(flow.phase, 11u) << "back to the list once the options window is gone";
        }
    }
}

} // namespace
