// Control rows over a bare context instance, and control records run by the file loader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "QsTestSupport.h"
#include "ks/util/LittleEndian.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffInstance.h"

namespace qs_test {
namespace {

class QsEffControlRecordTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        g_qsDrawParams = {};
        instance = {};
    }
    void TearDown() override {
        g_qsDrawParams = {};
        QsTest::TearDown();
    }
    QsEffInstance instance;
};

std::vector<u8> DrawSettings(f32 scalePercent) {
    std::vector<u8> r(50, 0);
    r[0] = 5;
    r[2] = 3; // frame skip
    r[3] = 1; // one-shot
    r[8] = 7; // draw order
    std::memcpy(&r[9], &scalePercent, 4);
    const f32 angle = 90.0f;
    std::memcpy(&r[13], &angle, 4);
    r[45] = 10, r[46] = 20, r[47] = 30, r[48] = 40;
    r[49] = 0x3f;
    return r;
}

TEST_F(QsEffControlRecordTest, RowsConsumeTheirSizeAndSetWhatTheyName) {
    struct Case {
        const char* name;
        std::vector<u8> row;
        u64 length; // 0: the row's own size
        bool withInstance;
        u64 consumed;
        std::function<void(const QsEffInstance&)> check;
    };
    std::vector<u8> text70(72, 'x');
    text70[0] = 17, text70[1] = 70;
    const std::vector<Case> cases = {
        {"scale 100 is exactly 1", DrawSettings(100.0f), 0, true, 50,
         [](const QsEffInstance& i) {
             EXPECT_EQ(i.drawParams.scale[0], 1.0f);
             EXPECT_EQ(i.drawParams.scale[2], 1.0f);
             EXPECT_EQ(i.frameSkip, 3);
             EXPECT_EQ(i.flags & 1, 1);
             EXPECT_EQ(i.drawOrder, 7);
             EXPECT_NEAR(i.drawParams.rotation[0], 1.5707964f, 1e-6f);
             EXPECT_EQ(i.drawParams.tint[3], 40);
             EXPECT_EQ(g_qsDrawParams.flagByte, 0xfc);
         }},
        {"scale 50 is a half", DrawSettings(50.0f), 0, true, 50,
         [](const QsEffInstance& i) { EXPECT_FLOAT_EQ(i.drawParams.scale[1], 0.5f); }},
        {"masks 1 0 1 0",
         {12, 1, 0, 1, 0, 9, 9, 9, 9},
         0,
         false,
         9,
         [](const QsEffInstance&) { EXPECT_EQ(g_qsLibrary.drawMaskOverride, 5); }},
        {"text of 70 bytes is cleared and skipped", text70, 0, false, 72,
         [](const QsEffInstance&) { EXPECT_EQ(g_qsDrawParams.text[0], '\0'); }},
        {"short text is kept",
         {17, 3, 'a', 'b', 'c'},
         0,
         false,
         5,
         [](const QsEffInstance&) { EXPECT_STREQ(g_qsDrawParams.text, "abc"); }},
        {"type 40 consumes its byte only",
         {40, 12, 1},
         0,
         false,
         1,
         [](const QsEffInstance&) { EXPECT_EQ(g_qsLibrary.drawMaskOverride, 15); }},
        {"negative type consumes its byte only", {0xF0, 1}, 0, false, 1, [](const QsEffInstance&) {}},
        {"single step without an instance only consumes",
         {11},
         0,
         false,
         1,
         [](const QsEffInstance& i) { EXPECT_EQ(i.phase, 0); }},
        {"single step on the instance", {11}, 0, true, 1, [](const QsEffInstance& i) { EXPECT_EQ(i.phase, 6); }},
        {"draw settings without an instance keep their block bytes", DrawSettings(50.0f), 0, false, 50,
         [](const QsEffInstance& i) {
             EXPECT_EQ(i.drawParams.scale[0], 0.0f);
             EXPECT_EQ(g_qsDrawParams.flagByte, 0xfc);
         }},
        {"repeat limit",
         {28, 0xFE},
         0,
         false,
         2,
         [](const QsEffInstance&) { EXPECT_EQ(g_qsDrawParams.repeatLimit, -2); }},
        {"negative text length ends the record", {17, 0x80, 1, 2, 3, 4}, 0, false, 6, [](const QsEffInstance&) {}},
        {"a row past the record's end ends it", DrawSettings(50.0f), 20, true, 20,
         [](const QsEffInstance& i) { EXPECT_EQ(i.drawOrder, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_qsDrawParams.contextInstance = c.withInstance ? &instance : nullptr;
        const u64 length = c.length != 0 ? c.length : c.row.size();
        EXPECT_EQ(QsEffControlRecord(c.row.data(), length), c.consumed);
        c.check(instance);
    }
}

TEST_F(QsEffControlRecordTest, TheLoaderRunsEveryControlRecordInFileOrder) {
    QsEffFile* f = LoadText("control masks 1 0 0 0\n"
                            "control repeatlimit 2\n"
                            "control text text=spell\n"
                            "control masks 0 1 1 0\n"
                            "control 40 12 1 1 1 1\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_qsLibrary.drawMaskOverride, 6);
    EXPECT_EQ(g_qsDrawParams.repeatLimit, 2);
    EXPECT_STREQ(g_qsDrawParams.text, "spell");
}

TEST_F(QsEffControlRecordTest, TheWriterRefusesUnknownRowsAndOverlongBytes) {
    kivo::tools::Bytes bytes;
    std::string error;
    EXPECT_FALSE(kivo::tools::buildEffectFile("control nosuchrow 1\n", &bytes, &error));
    EXPECT_NE(error.find("nosuchrow"), std::string::npos);
    EXPECT_FALSE(kivo::tools::buildEffectFile("control repeatlimit 1 2\n", &bytes, &error));
    // The rows read past without effect are named by type, at their own sizes.
    kivo::tools::Bytes numbered;
    for (const char* t : {"6", "21"}) {
        const std::string size = std::string(t) == "21" ? " 0" : "";
        ASSERT_TRUE(kivo::tools::buildEffectFile(std::string("control reserved ") + t + "\n", &bytes, &error));
        ASSERT_TRUE(kivo::tools::buildEffectFile(std::string("control ") + t + size + "\n", &numbered, &error));
        EXPECT_EQ(bytes, numbered) << t;
    }
    EXPECT_FALSE(kivo::tools::buildEffectFile("control reserved 12\n", &bytes, &error));
    EXPECT_NE(error.find("reserved"), std::string::npos);
}

} // namespace
} // namespace qs_test
