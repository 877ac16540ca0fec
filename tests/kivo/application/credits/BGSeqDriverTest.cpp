// The credit background sequence: black steps that need no file for the fade, pan, hold and
// stop rules; images read through the game file layer for the buffer cycle and the cross-fade;
// an image larger than its buffer keeps the current image and names its file.
#include <climits>

#include "kivo/application/credits/BGSeqDriver.h"
#include "kivo/application/credits/CreditData.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "writers/CreditDataWriter.h"
#include "writers/PictureWriter.h"
#include "writers/ZipWriter.h"

using namespace Kivo::Application::TextSeq;
using kivo::tools::Bytes;

namespace {

BGStep Step(u16 scene, i32 duration, i32 fade, i32 pan, bool hold = false) {
    BGStep s;
    s.scene = scene;
    s.duration = duration;
    s.fade = fade;
    s.pan = pan;
    s.hold = hold ? 1 : 0;
    const i16 start[4] = {0, 0, 100, 50}, end[4] = {60, 30, 160, 80};
    std::copy(start, start + 4, s.startRect);
    std::copy(end, end + 4, s.endRect);
    return s;
}

class BGSeqTest : public filelayer_test::FileLayerTest {
protected:
    void TearDown() override {
        driver.Release();
        FileLayerTest::TearDown();
    }
    // One roll step; a load the step started is waited for, so the next step sees it finished.
    void Update(int n = 1) {
        for (int i = 0; i < n; ++i) {
            driver.Update();
            if (driver.request != nullptr && fs != nullptr) UpdateUntilFinished(fs, driver.request);
        }
    }
    int Items(BGSeqDriver::DrawItem out[2]) const { return driver.GetDrawItems(out); }

    kivo::test::DeviceScope device;
    BGSeqDriver driver;
};

// A fade that the frame count could never equal still hands over, and an image shown for longer
// than the count holds keeps its last frame instead of wrapping to a negative one.
TEST_F(BGSeqTest, OutOfRangeFadesHandOverAndLongHoldsDoNotWrap) {
    ASSERT_TRUE(driver.Setup(Ov::Memory::MS_MENU, BGSeqDriver::FileId, 1024, 2));
    driver.AddStep(Step(0, 700, -20, 600));
    Update();
    Update(2);
    EXPECT_EQ(driver.parity, 1u) << "the hand-over is not missed";
    for (int i = 0; i < 33000; ++i)
        driver.Update();
    EXPECT_EQ(driver.Current().frame, INT16_MAX);
    BGSeqDriver::DrawItem d[2];
    ASSERT_EQ(Items(d), 1);
    EXPECT_EQ(d[0].alpha, 255u);
}

TEST_F(BGSeqTest, FadePanAndHandOverOfBlackSteps) {
    ASSERT_TRUE(driver.Setup(Ov::Memory::MS_MENU, BGSeqDriver::FileId, 1024, 2));
    driver.AddStep(Step(0, 700, 30, 600));
    driver.AddStep(Step(1, 10, 30, 600, true));
    BGSeqDriver::DrawItem d[2];
    Update(); // loaded at once, shown since nothing is
    EXPECT_EQ(driver.Next().state, BGSeqDriver::SlotShown);
    Update(15);
    ASSERT_EQ(Items(d), 1);
    EXPECT_EQ(d[0].alpha, 127u);
    EXPECT_EQ(d[0].texture, nullptr);
    Update(15);
    ASSERT_EQ(Items(d), 1);
    EXPECT_EQ(d[0].alpha, 255u) << "full alpha after 30 frames";
    EXPECT_EQ(driver.parity, 0u);
    Update(4);
    EXPECT_EQ(driver.parity, 1u) << "the hand-over at fade + 4";
    EXPECT_EQ(driver.Current().step->scene, 0);
    EXPECT_EQ(driver.Next().state, BGSeqDriver::SlotLoaded) << "the next step waits for the duration";
    // The pan reaches the end window at frame 600 and holds it.
    while (driver.Current().frame < 600)
        Update();
    ASSERT_EQ(Items(d), 1);
    const f32 end[4] = {60, 30, 160, 80};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d[0].rect[i], end[i]);
    Update(50);
    Items(d);
    EXPECT_FLOAT_EQ(d[0].rect[2], 160.0f);
    // The duration counts from the hand-over: 700 updates later the held step fades in.
    while (driver.Next().state != BGSeqDriver::SlotShown)
        Update();
    EXPECT_EQ(driver.Current().frame, 34 + 699);
    EXPECT_EQ(Items(d), 2) << "both while the new one fades in";
    Update(40);
    EXPECT_EQ(driver.Next().frame, 30) << "a held step stops at its fade";
    EXPECT_EQ(driver.parity, 1u) << "and never hands over";
    EXPECT_EQ(driver.changed, 1);
    ASSERT_EQ(Items(d), 1);
    EXPECT_EQ(d[0].alpha, 255u);

    // The fade factor scales the alpha.
    driver.fadeFactor = 0.5f;
    Items(d);
    EXPECT_EQ(d[0].alpha, 127u);

    // Stopping: requested, then four updates of stopping, then stopped and nothing drawn.
    EXPECT_FALSE(driver.StopRequest());
    Update();
    EXPECT_EQ(driver.state, BGSeqDriver::Stopping);
    for (int i = 0; i < 4; ++i) {
        Update();
        EXPECT_FALSE(driver.StopRequest());
    }
    Update();
    EXPECT_TRUE(driver.StopRequest());
    EXPECT_EQ(Items(d), 0);
}

TEST_F(BGSeqTest, StepsBeyondThirtyTwoAreIgnored) {
    for (u32 i = 0; i < 40; ++i)
        EXPECT_EQ(driver.AddStep(Step(0, 1, 1, 1)), i < BGSeqDriver::MaxSteps) << i;
    EXPECT_EQ(driver.stepCount, 32u);
}

TEST_F(BGSeqTest, ImagesCycleTheBuffersAndAnOversizeImageKeepsTheCurrentOne) {
    constexpr u32 BufferSize = 4096;
    auto picture = [](u64 id, u16 w, u16 h) {
        kivo::tools::PictureImage image;
        image.width = w;
        image.height = h;
        image.bitsPerPixel = 8;
        image.id = id;
        image.pixels.assign(static_cast<u64>(w) * h, static_cast<u8>(id));
        kivo::tools::ImageRecordSpec spec;
        spec.image = image;
        spec.palettes = {{0xFF0000FF, 0xFF00FF00}};
        return kivo::tools::imageRecord(spec);
    };
    kivo::tools::FileTableFile images;
    images.fileId = BGSeqDriver::FileId;
    kivo::tools::FileTableRange r;
    r.first = 2;
    const Bytes files[3] = {picture(2, 16, 8), picture(3, 16, 8), picture(4, 128, 64)};
    ASSERT_GT(files[2].size(), BufferSize);
    for (int i = 0; i < 3; ++i)
        r.elements.push_back(Add("bg/" + std::to_string(i + 2) + ".bin",
                                 kivo::tools::scrambledZipLocalEntry(files[i], kivo::tools::ZipMethod::Deflate, "b")));
    images.ranges.push_back(r);
    WriteTable({images});
    MountLayer();

    ASSERT_TRUE(driver.Setup(Ov::Memory::MS_MENU, BGSeqDriver::FileId, BufferSize, 2));
    driver.AddStep(Step(2, 5, 30, 600));
    driver.AddStep(Step(3, 100, 30, 600));
    driver.AddStep(Step(4, 100, 30, 600));
    BGSeqDriver::DrawItem d[2];
    Update(2);
    ASSERT_EQ(driver.Next().state, BGSeqDriver::SlotShown);
    EXPECT_EQ(driver.Next().buffer, 0);
    EXPECT_EQ(driver.bufferMask, 1u);
    EXPECT_EQ(driver.loaded, 1);
    ASSERT_EQ(Items(d), 1);
    EXPECT_NE(d[0].texture, nullptr);
    Update(34);
    EXPECT_EQ(driver.parity, 1u);
    // The second image loads into the other buffer while the first is shown.
    Update();
    EXPECT_EQ(driver.Next().state, BGSeqDriver::SlotLoaded);
    EXPECT_EQ(driver.Next().buffer, 1);
    EXPECT_EQ(driver.bufferMask, 3u);
    while (driver.Next().state != BGSeqDriver::SlotShown)
        Update();
    Update(29);
    EXPECT_EQ(Items(d), 2);
    Update();
    ASSERT_EQ(Items(d), 1) << "the old image is no longer drawn once the new one is at full alpha";
    EXPECT_EQ(d[0].alpha, 255u);
    Update(3);
    EXPECT_EQ(driver.bufferMask, 3u);
    testing::internal::CaptureStderr();
    Update();
    EXPECT_EQ(driver.Current().step->scene, 3);
    EXPECT_EQ(driver.bufferMask & 1u, 0u) << "the old image gave its buffer back at frame 34";
    // The third image does not fit its buffer: it is dropped and the second stays.
    Update(3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("2750/4"), std::string::npos) << log;
    EXPECT_EQ(driver.Next().state, BGSeqDriver::SlotEmpty);
    Update(200);
    ASSERT_EQ(Items(d), 1);
    EXPECT_EQ(driver.Current().step->scene, 3);
    EXPECT_NE(d[0].texture, nullptr);
}

TEST(BGStepsTest, StepsFollowTheScenesOfTheLines) {
    std::string error;
    const Bytes bytes = kivo::tools::CreditDataFromText(R"(
background 2 start 960 540 100 end 960 540 200 pan 600 fade 30
background 3 start 100 100 0 end 0 0 400 pan 60 fade 10 hold
section 1
line dur 60 marker 1 mode 1 scene 2
line dur 90 dur2 30
line dur 20 scene 2
line dur 40 marker 1 mode 5 scene 3
line dur 10 dur2 5
section 2
line dur 60 scene 2
line dur 15 scene 3
)",
                                                        &error);
    ASSERT_TRUE(error.empty()) << error;
    CreditData data;
    ASSERT_TRUE(data.Open(bytes.data(), bytes.size()));
    struct Case {
        u32 section;
        bool second;
        std::vector<i32> durations;
    };
    const Case cases[] = {
        {1, false, {INT_MAX, 50}}, // scene 3 opens a block: scene 2 lasts until it is laid out
        {1, true, {INT_MAX, 45}},
        {2, false, {60, 15}},
    };
    for (const Case& c : cases) {
        BGSeqDriver driver;
        AddBackgroundSteps(data, c.section, c.second, driver);
        ASSERT_EQ(driver.stepCount, c.durations.size());
        for (u32 i = 0; i < driver.stepCount; ++i)
            EXPECT_EQ(driver.steps[i].duration, c.durations[i]) << c.section << " " << i;
    }
    BGSeqDriver driver;
    AddBackgroundSteps(data, 1, false, driver);
    const BGStep& a = driver.steps[0];
    EXPECT_EQ(a.scene, 2);
    const i16 start[4] = {0, 0, 1920, 1080}, end[4] = {480, 270, 1440, 810};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.startRect[i], start[i]);
        EXPECT_EQ(a.endRect[i], end[i]);
    }
    EXPECT_EQ(a.pan, 600);
    EXPECT_EQ(a.fade, 30);
    const BGStep& b = driver.steps[1];
    EXPECT_EQ(b.hold, 1);
    EXPECT_EQ(b.startRect[0], 100) << "zoom 0 gives an empty window";
    EXPECT_EQ(b.startRect[2], 100);
    EXPECT_EQ(b.endRect[2], 240);
}

} // namespace
