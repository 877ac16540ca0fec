// Credit rolls over credit data written by the writer, with panes of the test's own (fixed
// sizes per kind) and a fake music clock: block layout, culling, the block fade, the music
// catch-up states and the data limits.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/credits/Credit.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/CreditDataWriter.h"

using namespace Kivo::Application::TextSeq;
using kivo::tools::Bytes;

namespace {

constexpr f32 RootW = 1920, RootH = 1080;

class FakePane : public CreditPane {
public:
    FakePane(f32 w, f32 h, std::string t) : w(w), h(h), text(std::move(t)) {}
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    void SetPlacement(f32 px, f32 py, f32 a) override {
        x = px;
        y = py;
        alpha = a;
    }
    f32 OwnX() const override { return 0; }
    f32 OwnY() const override { return 0; }
    f32 Width() const override { return w; }
    f32 Height() const override { return h; }
    f32 w, h;
    std::string text;
    bool visible = false;
    f32 x = 0, y = 0, alpha = -1;
};

class FakeHost : public CreditPaneHost {
public:
    CreditPane* CloneText(u32 kind, const char* text) override {
        if (kind == 50) return nullptr; // a kind without a template pane
        // Kind 35: 10 units a character, 40 high; kind 36: 20 a character, 60 high.
        const f32 per = kind == 36 ? 20.0f : 10.0f;
        panes.push_back(std::make_unique<FakePane>(per * std::string(text).size(), kind == 36 ? 60 : 40, text));
        return panes.back().get();
    }
    CreditPane* CloneImage(u32) override {
        panes.push_back(std::make_unique<FakePane>(300, 200, "image"));
        return panes.back().get();
    }
    i32 KindSpacing(u32 kind) const override { return kind == 12 ? 30 : 0; }
    f32 RootWidth() const override { return RootW; }
    f32 RootHeight() const override { return RootH; }
    void YieldFrame() override { ++yields; }
    std::vector<std::unique_ptr<FakePane>> panes;
    int yields = 0;
};

class FakeClock : public CreditMusicClock {
public:
    f32 PlaybackMs() const override { return now; }
    f32 LengthMs() const override { return length; }
    bool Stopped() const override { return stopped; }
    f32 now = 0, length = 60000;
    bool stopped = false;
};

class CreditRollTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    const CreditData& Data(const std::string& source) {
        std::string error;
        bytes = kivo::tools::CreditDataFromText(source, &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(data.Open(bytes.data(), bytes.size())) << data.Error();
        return data;
    }
    template <class T>
    std::unique_ptr<T> Roll(const std::string& source, int section = 1, CreditMusicClock* clock = nullptr) {
        auto roll = std::make_unique<T>(Data(source), host, clock);
        CreditSetupParam p;
        p.section = section;
        p.imageBufferSize = 64;
        p.imageBufferCount = 1;
        EXPECT_TRUE(roll->Setup(p));
        return roll;
    }
    FakePane* Pane(const std::string& text) {
        for (auto& p : host.panes)
            if (p->text == text) return p.get();
        return nullptr;
    }

    Bytes bytes;
    CreditData data;
    FakeHost host;
};

TEST_F(CreditRollTest, BlocksLayOutAsTheirModesSay) {
    auto roll = Roll<GameCredit>(R"(settings fade 20
section 1
line dur 60 marker 1 mode 1 a 35 "Role" b 36 "Name"
line dur 90 space 10 a 35 "Second"
line dur 10 marker 1 mode 2 x 100 y 200 a 35 "Top"
line dur 10 marker 1 mode 3 x 0 a 35 "Lead" b 36 "Ab" group 7
line dur 0 a 35 "Longer" b 36 "Abc"
line dur 0 a 35 "X" group 8
line dur 0 a 35 "After"
image 9 dur 30 marker 6 mode 6
line dur 0 a 35 "Hidden"
line marker 1 mode 5 a 35 "Scroll"
line space 12 a 12 "" b 36 "Gap"
)");
    ASSERT_TRUE(roll->LayoutBlock());
    // A centred hold block: rows of 60 and 40 below a 10-unit space, centred on the middle.
    EXPECT_EQ(roll->blockMode, Credit::BlockHold);
    EXPECT_EQ(roll->holdFrames, 150);
    ASSERT_EQ(roll->rowCount, 2);
    const f32 h = (60 + 10 + 40) + 60; // advance plus the first row's height
    EXPECT_FLOAT_EQ(roll->rows[0].yA, RootH / 2 - h / 2 + 60);
    EXPECT_FLOAT_EQ(roll->rows[1].yA, RootH / 2 + 70 - h / 2 + 60);
    EXPECT_EQ(roll->rows[0].height, 60);
    EXPECT_EQ(roll->rows[0].widthA, 40);
    EXPECT_EQ(roll->rows[0].widthB, 80);
    EXPECT_FLOAT_EQ(roll->height, roll->rows[1].yA + 40);

    // A hold block that is not centred keeps its origin (x, y of its first line).
    ASSERT_TRUE(roll->LayoutBlock());
    ASSERT_EQ(roll->rowCount, 1);
    EXPECT_FLOAT_EQ(roll->rows[0].xA, 100);
    EXPECT_FLOAT_EQ(roll->rows[0].yA, 200 + 40);

    // A group: the rows from the reference to the end mark move right by half of what the
    // reference's columns leave of the width; the row after the group stays.
    ASSERT_TRUE(roll->LayoutBlock());
    ASSERT_EQ(roll->rowCount, 4);
    const f32 shift = (RootW - (40 + 40)) / 2;
    EXPECT_FLOAT_EQ(roll->rows[0].xA, shift);
    EXPECT_FLOAT_EQ(roll->rows[1].xB, shift);
    EXPECT_FLOAT_EQ(roll->rows[2].xA, shift);
    EXPECT_FLOAT_EQ(roll->rows[3].xA, 0);

    // An image block places its image and no text rows.
    ASSERT_TRUE(roll->LayoutBlock());
    EXPECT_EQ(roll->blockMode, Credit::BlockImage);
    ASSERT_EQ(roll->rowCount, 1);
    EXPECT_NE(roll->rows[0].image, nullptr);
    EXPECT_EQ(roll->rows[0].height, 200);
    EXPECT_EQ(roll->holdFrames, 30);

    // A scroll block starts below the visible area; a spacing kind adds its spacing.
    ASSERT_TRUE(roll->LayoutBlock());
    EXPECT_EQ(roll->blockMode, Credit::BlockScroll);
    EXPECT_EQ(roll->holdFrames, -1);
    ASSERT_EQ(roll->rowCount, 2);
    EXPECT_FLOAT_EQ(roll->rows[0].yA, RootH + 40);
    EXPECT_FLOAT_EQ(roll->rows[1].yB, RootH + 40 + 12 + 30 + 40);
    EXPECT_FALSE(roll->LayoutBlock()) << "no lines remain";
}

TEST_F(CreditRollTest, RowsOutsideTheCullBandAreHidden) {
    auto roll = Roll<GameCredit>(R"(section 1
line marker 1 mode 5 a 35 "One"
line space 500 a 35 "Two"
line space 500 a 35 "Three"
)");
    ASSERT_TRUE(roll->LayoutBlock());
    ASSERT_EQ(roll->rowCount, 3);
    struct Case {
        f32 position;
        int counting;
        bool one, two, three;
    };
    // Rows at 1120, 1660 and 2200 (each 40 high).
    const Case cases[] = {
        {0, 3, true, false, false},      // the first row within 1180 + its height
        {-600, 3, true, true, false},    // 520 and 1060
        {-1261, 2, false, true, true},   // the first row's bottom at -101: gone for good
        {-2400, 0, false, false, false}, // all above -100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        roll->position = c.position;
        EXPECT_EQ(roll->Cull(), c.counting);
        EXPECT_EQ(Pane("One")->visible, c.one);
        EXPECT_EQ(Pane("Two")->visible, c.two);
        EXPECT_EQ(Pane("Three")->visible, c.three);
    }
}

TEST_F(CreditRollTest, AHoldBlockLastsItsDurationsAndFadesInAndOut) {
    auto roll = Roll<GameCredit>(R"(settings fade 20
section 1
line dur 60 marker 1 mode 1 a 35 "A"
line dur 90 a 35 "B"
line dur 10 marker 1 mode 1 a 35 "Next"
)");
    roll->Start();
    std::vector<f32> alpha;
    for (int step = 0; step < 151; ++step) {
        ASSERT_FALSE(roll->Advance(1));
        alpha.push_back(Pane("A")->alpha);
        if (step < 150) {
            EXPECT_EQ(roll->layoutPending, 0) << step;
        }
    }
    EXPECT_EQ(roll->layoutPending, 1) << "the step that finds the hold count at 0 ends the block";
    EXPECT_FLOAT_EQ(alpha[0], 0.0f);
    EXPECT_FLOAT_EQ(alpha[1], 1.0f / 20);
    EXPECT_FLOAT_EQ(alpha[20], 1.0f);
    EXPECT_FLOAT_EQ(alpha[131], 19.0f / 20);
    EXPECT_FLOAT_EQ(alpha[150], 0.0f);
    EXPECT_FALSE(roll->Advance(1));
    EXPECT_TRUE(Pane("Next")->visible);
    EXPECT_TRUE(roll->Advance(20)) << "no lines remain after the last block";
}

TEST_F(CreditRollTest, MusicSyncCatchesUpWaitsAndFallsBackWithoutMusic) {
    const char* source = R"(settings end 0 0 nomusic 4 100
section 1
line marker 1 mode 5 a 35 "Scroll"
line space 2000 a 35 "End"
)";
    struct Case {
        const char* what;
        f32 lead; // ms the music is ahead of the roll
        int state;
        int steps;
    };
    const Case cases[] = {
        {"2.5 s behind: 20 steps", 2500, 2, 20}, {"2 s behind: 20 steps", 2000, 2, 20},
        {"0.6 s behind: 2 steps", 600, 1, 2},    {"on time: 1 step", 10, 0, 1},
        {"0.4 s ahead: 1 step", -400, 0, 1},     {"0.6 s ahead: waits", -600, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        clock.now = 10000;
        auto roll = Roll<GameCredit>(source, 1, &clock);
        roll->Start();
        ASSERT_FALSE(roll->Update());
        EXPECT_EQ(roll->blockMode, Credit::BlockScroll);
        EXPECT_FLOAT_EQ(roll->musicStart, 10000);
        EXPECT_FLOAT_EQ(roll->musicEnd, 60000);
        // Well into the block, so that the music is past the block's start either way.
        roll->musicNow = 15000;
        clock.now = roll->musicNow + c.lead;
        const int before = roll->stepCount;
        ASSERT_FALSE(roll->Update());
        EXPECT_EQ(roll->syncState, c.state);
        EXPECT_EQ(roll->stepCount - before, c.steps);
    }
    // Catching up stops at the music: the overshoot comes off the steps.
    FakeClock clock;
    clock.now = 10000;
    auto roll = Roll<GameCredit>(source, 1, &clock);
    roll->Start();
    roll->Update();
    roll->musicNow = 15000;
    clock.now = roll->musicNow + 600;
    roll->Update(); // state 1
    clock.now = roll->musicNow + 10;
    const int before = roll->stepCount;
    roll->Update();
    EXPECT_EQ(roll->syncState, 0);
    EXPECT_FLOAT_EQ(roll->musicNow, clock.now);
    EXPECT_EQ(roll->stepCount - before, 1);
    // Waiting ends once the music has caught up.
    clock.now = roll->musicNow - 600;
    roll->Update();
    EXPECT_EQ(roll->syncState, 3);
    clock.now = roll->musicNow;
    roll->Update();
    EXPECT_EQ(roll->syncState, 0);

    // Without music: one step a frame, the scroll timed by the no-music speed and distance.
    auto quiet = Roll<GameCredit>(source);
    quiet->Start();
    quiet->Update();
    EXPECT_FLOAT_EQ(quiet->musicEnd, (quiet->height + 100) / 4 * Credit::FrameMs);
    int frames = 1;
    while (!quiet->Update() && frames < 5000)
        ++frames;
    EXPECT_NEAR(frames, static_cast<int>((quiet->height + 100) / 4) + 1, 2);
}

TEST_F(CreditRollTest, AHeldBlockKeepsWithinElevenFramesOfTheMusic) {
    FakeClock clock;
    auto roll = Roll<GameCredit>(R"(section 1
line dur 1000 marker 1 mode 1 a 35 "Held"
)",
                                 1, &clock);
    roll->Start();
    roll->Update();
    roll->Advance(100);
    struct Case {
        f32 frameLead; // music frames minus steps
        int steps;
    };
    for (const Case& c : {Case{0, 1}, Case{10.5f, 1}, Case{11.5f, 2}, Case{-10.5f, 1}, Case{-11.5f, 0}}) {
        clock.now = (roll->stepCount + c.frameLead) * 100.0f / 6.0f;
        const int before = roll->stepCount;
        roll->Update();
        EXPECT_EQ(roll->stepCount - before, c.steps) << c.frameLead;
    }
}

TEST_F(CreditRollTest, KindsOutOfRangeAndOverfullBlocksAreReadWithoutHarm) {
    std::string source = "section 1\nline dur 10 marker 1 mode 2 a 200 \"Bad\" b 36 \"Kept\"\n"
                         "line a 50 \"No template\" b 36 \"Also kept\"\n";
    for (int i = 0; i < 2100; ++i)
        source += "line a 35 \"Row\"\n";
    auto roll = Roll<GameCredit>(source);
    EXPECT_EQ(Pane("Bad"), nullptr);
    EXPECT_EQ(Pane("No template"), nullptr);
    EXPECT_GE(host.yields, 21) << "the frame loop runs while the panes are built";
    ASSERT_TRUE(roll->LayoutBlock());
    EXPECT_EQ(roll->rowCount, Credit::MaxRows);
    EXPECT_EQ(roll->rows[0].paneA, nullptr);
    EXPECT_NE(roll->rows[0].paneB, nullptr);
    EXPECT_EQ(roll->nextLine, roll->lineCount);
}

TEST_F(CreditRollTest, TitlePagesScrollAtTheirSpeedToTheirEnd) {
    auto roll = Roll<TitleCredit>(R"(settings speed 2 4 8
section 3
line mode 5 a 35 "Page"
line space 100 a 35 "End"
)",
                                  3);
    EXPECT_FLOAT_EQ(roll->speed, 4);
    EXPECT_TRUE(roll->IsReady());
    roll->Start();
    int frames = 0;
    while (!roll->Update() && frames < 10000)
        ++frames;
    EXPECT_EQ(roll->atEnd, 1);
    EXPECT_FLOAT_EQ(roll->position, -roll->height);
    EXPECT_NEAR(frames, roll->height / 4, 2);
    roll->paused = 1;
    roll->atEnd = 0;
    roll->position = 0;
    roll->Update();
    EXPECT_FLOAT_EQ(roll->position, 0) << "no step while paused";
}

} // namespace
