// Credit data written by the writer from its text source and read back; damaged data is refused
// with a reason and never read outside the blob.
#include <gtest/gtest.h>

#include "kivo/application/credits/CreditData.h"
#include "ks/util/LittleEndian.h"
#include "writers/CreditDataWriter.h"

using namespace Kivo::Application::TextSeq;
using kivo::tools::Bytes;

namespace {

const char* const Source = R"(# a small roll
settings fade 20 end 1500 2500 speed 1.5 2 2.5 step 8 velocity 24 accel 1.25 inertia 0.875 fast 40 page 540 wheel 60 idle 300 nomusic 2 64
template 35 "role"
template 36 "name"
template 9 "logo"
template 99 "unknown"
background 2 start 240 135 100 end 300 160 125 pan 600 fade 30
background 3 start 0 0 200 end 10 10 200 pan 60 fade 0 hold
section 1
line dur 60 mode 1 marker 1 a 35 "Direction" b 36 "A. Person" scene 2
line dur 90 dur2 45 space 12 a 35 "" group 7
image 9 dur 30 marker 6 mode 6 scene 3
section 3
line mode 5 a 200 "Bad kind" b 40 "B. Person" x -20 y 300 offset 5
)";

Bytes Build() {
    std::string error;
    Bytes b = kivo::tools::CreditDataFromText(Source, &error);
    EXPECT_TRUE(error.empty()) << error;
    return b;
}

TEST(CreditDataTest, TheWriterTextReadsBack) {
    const Bytes bytes = Build();
    CreditData d;
    ASSERT_TRUE(d.Open(bytes.data(), bytes.size())) << d.Error();
    EXPECT_EQ(d.LineCount(1), 3u);
    EXPECT_EQ(d.LineCount(2), 0u);
    EXPECT_EQ(d.LineCount(3), 1u);
    EXPECT_EQ(d.LineCount(5), 0u);

    const CreditLine a = d.Line(1, 0);
    EXPECT_EQ(a.duration[0], 60);
    EXPECT_EQ(a.duration[1], 60);
    EXPECT_EQ(a.marker, 1);
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.kindA, 35);
    EXPECT_EQ(a.kindB, 36);
    EXPECT_STREQ(d.String(a.stringA), "Direction");
    EXPECT_STREQ(d.String(a.stringB), "A. Person");
    EXPECT_EQ(a.scene, 2);
    EXPECT_TRUE(a.StartsBlock());
    const CreditLine b = d.Line(1, 1);
    EXPECT_EQ(b.duration[1], 45);
    EXPECT_EQ(b.spaceBefore, 12);
    EXPECT_EQ(b.stringA, CreditData::EmptyString);
    EXPECT_STREQ(d.String(b.stringA), "");
    EXPECT_EQ(b.groupMark, 7);
    EXPECT_FALSE(b.StartsBlock());
    const CreditLine img = d.Line(1, 2);
    EXPECT_EQ(img.kindA, 9);
    EXPECT_EQ(img.marker, 6);
    EXPECT_EQ(img.mode, 6);
    // A kind outside 9-10, 11-33 and 35-97 is dropped; the column is then ignored.
    const CreditLine c = d.Line(3, 0);
    EXPECT_EQ(c.kindA, 0);
    EXPECT_EQ(c.kindB, 40);
    EXPECT_EQ(c.xOrigin, -20);
    EXPECT_EQ(c.yOrigin, 300);
    EXPECT_EQ(c.xOffset, 5);
    EXPECT_EQ(d.Line(1, 3).kindA, 0); // past the end: empty

    const CreditBackground bg = d.Background(2);
    EXPECT_EQ(bg.startX, 240);
    EXPECT_EQ(bg.endY, 160);
    EXPECT_EQ(bg.endZoom, 125);
    EXPECT_EQ(bg.pan, 600);
    EXPECT_EQ(bg.fade, 30);
    EXPECT_EQ(bg.hold, 0);
    EXPECT_EQ(d.Background(3).hold, 1);
    EXPECT_EQ(d.Background(40).pan, 0);

    const CreditSettings& s = d.Settings();
    EXPECT_EQ(s.fadeFrames, 20);
    EXPECT_EQ(s.musicEndOffset[0], 1500);
    EXPECT_EQ(s.musicEndOffset[1], 2500);
    EXPECT_FLOAT_EQ(s.titleSpeed[2], 2.5f);
    EXPECT_EQ(s.pageDistance, 540u);
    EXPECT_EQ(s.idleFrames, 300);
    EXPECT_FLOAT_EQ(s.inertia, 0.875f);
    EXPECT_FLOAT_EQ(s.noMusicDistance, 64.0f);

    ASSERT_EQ(d.TemplateCount(), 4u);
    EXPECT_EQ(d.Template(0).kind, 35u);
    EXPECT_STREQ(d.Template(0).name, "role");
    EXPECT_EQ(d.Template(2).kind, 9u);
    EXPECT_EQ(d.Template(3).kind, 0u); // kind 99 is not one the roll knows
    EXPECT_EQ(d.String(0), nullptr);
    EXPECT_EQ(d.String(5000), nullptr);
}

TEST(CreditDataTest, DamagedDataIsRefusedWithAReason) {
    const Bytes good = Build();
    struct Case {
        const char* what;
        u64 at; // u32 written at this offset (or the size cut when `cut`)
        u32 value;
        bool cut;
    };
    const u32 lines = ks::util::loadLE32(good.data() + 8 + 4);
    const Case cases[] = {
        {"shorter than the section table", 20, 0, true},
        {"string table outside", 8, 0xFFFFFF00u, false},
        {"a line section outside", 8 + 4, 0x7FFFFFF0u, false},
        {"more lines than the data holds", lines + 4, 100000, false},
        {"a stride shorter than a line", lines + 12, 10, false},
        {"a negative record offset", lines + 8, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        if (c.cut)
            b.resize(c.at);
        else
            ks::util::storeLE32(b.data() + c.at, c.value);
        CreditData d;
        EXPECT_FALSE(d.Open(b.data(), b.size()));
        EXPECT_FALSE(d.Error().empty());
        EXPECT_EQ(d.LineCount(1), 0u);
    }
    // A string whose offset leaves the blob reads as none.
    Bytes b = good;
    const u32 strings = ks::util::loadLE32(b.data() + 8);
    ks::util::storeLE64(b.data() + strings + 16 + 8, 0xFFFFFFFFull);
    CreditData d;
    ASSERT_TRUE(d.Open(b.data(), b.size()));
    EXPECT_EQ(d.String(1), nullptr);
}

TEST(CreditDataTest, TheTextSourceNamesItsBadLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"line dur 5\n", "line 1: a line comes before its section"},
        {"section 1\nline dur\n", "line 2: line field \"dur\" lacks its value or is out of range"},
        {"section 9\n", "line 1: a line section is 1 to 4"},
        {"section 1\nline a 35 \"open\n", "line 2: an unclosed quote"},
        {"background 2 zoom 4\n", "line 1: unknown background field \"zoom\""},
        {"settings fade\n", "line 1: setting \"fade\" lacks its value"},
        {"credits\n", "line 1: unknown record \"credits\""},
        {"section 1\nimage 12\n", "line 2: an image line names its kind, 9 or 10"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(kivo::tools::CreditDataFromText(c.source, &error).empty()) << c.source;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
