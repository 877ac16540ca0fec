// Caption data and the two caption timelines, over data from the caption-data writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/application/title/CaptionTimeline.h"
#include "writers/CaptionDataWriter.h"

namespace {

using namespace Kivo::Application::TextSeq;

// Records what the timelines ask of the caption window.
class RecordingSink : public CaptionSink {
public:
    void SetPaneText(const std::string& pane, const char* label) override {
        log.push_back("text " + pane + "=" + (label != nullptr ? label : "(none)"));
    }
    void ShowPane(const std::string& pane) override { log.push_back("show " + pane); }
    void HidePane(const std::string& pane) override { log.push_back("hide " + pane); }
    void StartPaneAnim(const std::string& pane, const std::string& anim) override {
        log.push_back("anim " + pane + " " + anim);
    }
    f32 PaneVisibility(const std::string&) override { return visibility; }
    void StepLayout() override { ++steps; }
    void ShowCaptionText(const char* label) override { log.push_back(std::string("caption ") + (label ? label : "")); }
    void CaptionWindowIn() override { log.push_back("in"); }
    void CaptionWindowOut() override { log.push_back("out"); }

    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    int steps = 0;
    f32 visibility = 1.0f;
};

using Lines = std::vector<std::string>;

std::vector<u8> Build(const std::string& text) {
    std::string error;
    std::vector<u8> bytes = kivo::tools::CaptionDataFromText(text, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

TEST(CaptionData, CaptionNumbersNameTheirSequencesAndLabelsGivePaneNames) {
    struct Case {
        i32 caption;
        bool voice;
        i32 sequence;
    };
    for (const Case& c : std::vector<Case>{{1, false, 1},
                                           {1, true, 2},
                                           {3, false, 5},
                                           {3, true, 6},
                                           {8, true, 16},
                                           {9, false, 17},
                                           {9, true, 17},
                                           {12, true, 12},
                                           {0, true, 0}})
        EXPECT_EQ(CaptionData::SequenceFor(c.caption, c.voice), c.sequence) << c.caption << " " << c.voice;
    EXPECT_EQ(CaptionData::MakeSeqName("SEQTEXTDATA_Line_One_TEXT"), "line_one");
    EXPECT_EQ(CaptionData::MakeSeqName("XXXXXXXXXXXXAbcYYYYY"), "abc") << "the cut characters are not compared";
    EXPECT_EQ(CaptionData::MakeSeqName("SHORT_TEXT"), "");
}

TEST(CaptionData, LayoutDrivenSequenceFiresOnTheMovieClock) {
    const std::vector<u8> bytes = Build(R"(
sequence 2
  movie 0 11
  text 30 "SEQTEXTDATA_TOP_TEXT" "CAPTION_ONE"
  anim 0 "SEQTEXTDATA_TOP_TEXT" "SEQTEXTDATA_IN_TEXT"   # inherits frame 30
  anim 60 "SEQTEXTDATA_TOP_TEXT" "SEQTEXTDATA_OUT_TEXT"
  anim 90 "SEQTEXTDATA_TOP_TEXT" "SEQTEXTDATA_IN_TEXT"
  anim 95 "SEQTEXTDATA_NONE_TEXT" "SEQTEXTDATA_IN_TEXT"
  marker 0                                               # after the texts still selects the layout
)");
    CaptionData data;
    ASSERT_TRUE(data.Open(bytes.data(), bytes.size(), 2)) << data.Error();
    EXPECT_EQ(data.RecordCount(), 7);
    EXPECT_TRUE(data.UsesLayoutTimeline());
    EXPECT_EQ(data.MovieNumber(), 11);

    RecordingSink sink;
    LytTimeline timeline(data, sink, {"top", "bottom"});
    timeline.Setup();
    EXPECT_EQ(timeline.eventCount, 5u);
    EXPECT_EQ(timeline.events[1].frame, 30u) << "a frame of 0 takes the previous record's";
    EXPECT_EQ(sink.Take(), (Lines{"text top=CAPTION_ONE", "hide top", "hide bottom"}));

    timeline.Update(29);
    EXPECT_EQ(sink.steps, 29);
    EXPECT_TRUE(sink.Take().empty());
    timeline.Update(31); // two frames at once count as one
    EXPECT_EQ(timeline.currentFrame, 30);
    EXPECT_EQ(sink.Take(), (Lines{"text top=CAPTION_ONE", "show top", "anim top in"}));
    timeline.Update(30);
    timeline.Update(10); // backwards: nothing
    EXPECT_EQ(timeline.currentFrame, 30);
    timeline.Update(60);
    EXPECT_EQ(sink.Take(), (Lines{"anim top out"}));
    EXPECT_EQ(timeline.panes["top"], LytTimeline::Leaving);
    sink.visibility = 0.0f;
    timeline.Update(61);
    EXPECT_EQ(sink.Take(), (Lines{"hide top"}));
    sink.visibility = 1.0f;
    timeline.Update(100);
    EXPECT_EQ(sink.Take(), (Lines{"show top", "anim top in"})) << "a pane the layout lacks is skipped";
    EXPECT_EQ(timeline.panes["top"], LytTimeline::Shown);
}

TEST(CaptionData, WindowFormSchedulesSlotsAndFiresOnStrictlyLaterFrames) {
    const std::vector<u8> bytes = Build(R"(
sequence 1
  in 0
  text 0 "FIRST"
  text 40 "SECOND"
  out 80
  text -5 "NEVER"
)");
    CaptionData data;
    ASSERT_TRUE(data.Open(bytes.data(), bytes.size(), 1)) << data.Error();
    EXPECT_FALSE(data.UsesLayoutTimeline());
    EXPECT_EQ(data.MovieNumber(), 0);
    RecordingSink sink;
    ObjTimeline timeline(data, sink);
    timeline.Setup();
    EXPECT_EQ(sink.Take(), (Lines{"caption NEVER"})) << "the last text is the initial one";
    timeline.Start();
    timeline.Update(0);
    EXPECT_TRUE(sink.Take().empty()) << "frame 0 fires only once the clock is past it";
    timeline.Update(1);
    EXPECT_EQ(sink.Take(), (Lines{"in", "caption FIRST"}));
    timeline.Update(40);
    EXPECT_TRUE(sink.Take().empty());
    timeline.Update(41);
    timeline.Update(200);
    EXPECT_EQ(sink.Take(), (Lines{"caption SECOND", "out"}));
    timeline.Update(30000);
    EXPECT_TRUE(sink.Take().empty()) << "a negative frame never fires";
}

TEST(CaptionData, TimelinesHoldAtMost512Events) {
    std::string text = "sequence 1\n marker 1\n";
    for (int i = 0; i < 600; ++i)
        text += " text " + std::to_string(i + 1) + " \"SEQTEXTDATA_A_TEXT\" \"L\"\n";
    const std::vector<u8> bytes = Build(text);
    CaptionData data;
    ASSERT_TRUE(data.Open(bytes.data(), bytes.size(), 1));
    RecordingSink sink;
    LytTimeline lyt(data, sink, {});
    lyt.Setup();
    EXPECT_EQ(lyt.eventCount, LytTimeline::MaxEvents);
    ObjTimeline obj(data, sink);
    obj.Setup();
    obj.Start();
    obj.Update(0);
    int used = 0;
    for (const ObjTimeline::Slot& s : obj.slots)
        used += s.type != -1 ? 1 : 0;
    EXPECT_EQ(used, static_cast<int>(ObjTimeline::SlotCount));
}

TEST(CaptionData, BadOffsetsAndSequenceNumbersCloseTheCaption) {
    const std::vector<u8> good = Build("sequence 1\n text 5 \"A\" \"B\"\nsequence 3\n movie 0 2\n");
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        i32 sequence;
    };
    auto patched = [&](u64 at, u32 value) {
        std::vector<u8> b = good;
        kivo::tools::putU32(b, at, value);
        return b;
    };
    const u32 s = static_cast<u32>(good[8] | good[9] << 8);
    const u32 q1 = static_cast<u32>(good[12] | good[13] << 8);
    const std::vector<Case> cases = {
        {"sequence 0 is the string table", good, 0},
        {"sequence past the section table", good, 18},
        {"negative sequence", good, -1},
        {"string table past the end", patched(8, 0x7FFFFFF0u), 1},
        {"string count past the end", patched(s + 4, 0x10000000u), 1},
        {"sequence past the end", patched(12, static_cast<u32>(good.size() - 4)), 1},
        {"records past the end", patched(q1 + 4, 100000), 1},
        {"stride below a record", patched(q1 + 12, 4), 1},
        {"too short", std::vector<u8>(good.begin(), good.begin() + 10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionData data;
        EXPECT_FALSE(data.Open(c.bytes.data(), c.bytes.size(), c.sequence));
        EXPECT_FALSE(data.Error().empty());
        EXPECT_EQ(data.RecordCount(), 0);
    }
    CaptionData data;
    ASSERT_TRUE(data.Open(good.data(), good.size(), 3)) << data.Error();
    EXPECT_EQ(data.MovieNumber(), 2);
    ASSERT_TRUE(data.Open(good.data(), good.size(), 1));
    EXPECT_STREQ(data.String(data.Record(0).stringB), "B");
    EXPECT_EQ(data.String(data.StringCount()), nullptr) << "numbers at or above N are absent";
    // A string offset that leaves the blob is absent too.
    std::vector<u8> bad = patched(s + 16, 0xFFFFFF00u);
    ASSERT_TRUE(data.Open(bad.data(), bad.size(), 1));
    EXPECT_EQ(data.String(0), nullptr);
}

TEST(CaptionData, WriterRejectsBadLines) {
    for (const char* text : {"text 1 \"A\"\n", "sequence 1\n text x \"A\"\n", "sequence 1\n dance 3\n",
                             "sequence 1\n anim 3 \"A\"\n", "sequence 1\n text 3 \"A\n", "sequence 0\n"}) {
        std::string error;
        EXPECT_TRUE(kivo::tools::CaptionDataFromText(text, &error).empty()) << text;
        EXPECT_NE(error.find("line "), std::string::npos) << text;
    }
}

} // namespace
