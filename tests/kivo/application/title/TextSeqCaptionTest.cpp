// Caption sequences through the game file layer (the caption data as file 2700) and the movie
// as file 2000, over the real menu layers and screen fades: a run to its
// end, a sequence the data lacks closing at once, and the attract skip fading to black.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "kivo/application/title/TextSeqCaption.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "nn/fs/Mount.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "writers/CaptionDataWriter.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Application::TextSeq::TextSeqCaption;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;

std::vector<u8> g_movie;
i64 g_now = 0;

// Plane textures for the movie's frames; nothing is drawn.
class CaptionMovieGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription&) override {
        return std::make_shared<Ov::Graphics::Texture>();
    }
};

class TextSeqCaptionTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        if (g_movie.empty()) {
            std::string error;
            g_movie = kivo::tools::WriteSampleMovie(kivo::tools::SampleMovieSpec{}, &error);
            ASSERT_FALSE(g_movie.empty()) << error;
        }
        Kivo::Framework::MovieDecoder::SetClockSource([] { return g_now; });
        player = std::make_unique<Kivo::Framework::MovieDecoder>();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        // Sequence 1 (caption 1) plays movie 4 with window-form captions; sequence 3 (caption 2)
        // names a movie that is not there.
        std::string error;
        const std::vector<u8> data =
            kivo::tools::CaptionDataFromText("sequence 1\n movie 0 4\n in 1\n text 2 \"Hello\"\n out 90\n"
                                             "sequence 3\n movie 0 9\n text 1 \"Gone\"\n",
                                             &error);
        ASSERT_FALSE(data.empty()) << error;
        FileTableFile captions;
        captions.fileId = 2700;
        FileTableRange r;
        r.first = 0;
        r.kind = 5;
        for (int i = 0; i < 10; ++i)
            r.elements.push_back(Add("caption/" + std::to_string(i) + ".bin",
                                     kivo::tools::scrambledZipLocalEntry(data, kivo::tools::ZipMethod::Deflate, "c")));
        captions.ranges.push_back(r);
        FileTableFile movies;
        movies.fileId = 2000;
        FileTableRange m;
        m.first = 4;
        m.kind = 5;
        m.elements.push_back(Add("movie/4.webm", g_movie));
        movies.ranges.push_back(m);
        WriteTable({captions, movies});
        MountLayer();
        // The movie player reads the content through the "rom" mount.
        if (nn::fs::IsMounted("rom")) nn::fs::Unmount("rom");
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        romCache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", romCache.data(), romCache.size()).IsSuccess());
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        player.reset();
        Kivo::Framework::MovieDecoder::SetClockSource(nullptr);
        nn::fs::Unmount("rom");
        FileLayerTest::TearDown();
    }
    void Frame() {
        g_now += 16667;
        fs->Update();
        Kivo::Framework::UpdateMenuLayer(0, false, false);
        Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
    }
    // Frames until the caption reaches `state` or is gone (at most `limit`).
    int Until(int state, int limit = 2000) {
        for (int n = 1; n <= limit; ++n) {
            Frame();
            TextSeqCaption* c = TextSeqCaption::Get();
            if (c == nullptr || c->state == state) return n;
            // The movie's frames come at their real times.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    std::unique_ptr<Kivo::Framework::MovieDecoder> player;
    std::vector<char> romCache;
    CaptionMovieGraphics graphics;
};

TEST_F(TextSeqCaptionTest, PlaysItsMovieToTheEndAndGoes) {
    Kivo::Application::Title::OpenCaption(7, 1, false);
    TextSeqCaption* c = TextSeqCaption::Get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state, TextSeqCaption::WaitSound);
    EXPECT_EQ(c->sequenceNumber, 1);
    EXPECT_EQ(Kivo::Application::TextSeq::g_captionBusy, 1);
    Kivo::Application::Title::OpenCaption(7, 2, false);
    EXPECT_EQ(TextSeqCaption::Get(), c) << "one caption at a time";
    ASSERT_GT(Until(TextSeqCaption::Playing), 0);
    EXPECT_EQ(c->movieNumber, 4);
    EXPECT_FALSE(c->data.UsesLayoutTimeline());
    Until(TextSeqCaption::Stopping);
    const kivo::tools::SampleMovieSpec spec;
    EXPECT_GE(c->frame, spec.frames * 60 / spec.framesPerSecond - 3) << "the movie's length on its own clock";
    Until(-1, 200);
    EXPECT_EQ(TextSeqCaption::Get(), nullptr);
    EXPECT_EQ(Kivo::Application::TextSeq::g_captionBusy, 0);
}

TEST_F(TextSeqCaptionTest, ASequenceTheDataLacksClosesAtOnce) {
    Kivo::Application::Title::OpenCaption(7, 12, false);
    ASSERT_NE(TextSeqCaption::Get(), nullptr);
    EXPECT_EQ(TextSeqCaption::Get()->sequenceNumber, 12);
    EXPECT_LT(Until(-1, 400), 400);
    EXPECT_EQ(TextSeqCaption::Get(), nullptr);
}

TEST_F(TextSeqCaptionTest, AttractSkipsOnAPressThroughBlack) {
    Kivo::Application::Title::OpenCaption(7, 1, false);
    Kivo::Application::Title::MarkCaptionDemo();
    TextSeqCaption* c = TextSeqCaption::Get();
    ASSERT_GT(Until(TextSeqCaption::Playing), 0);
    Frame();
    Kivo::Framework::MenuInputState press;
    press.trigger = Kivo::Framework::MenuButton::Decide;
    c->inputContext[1] = &press;
    c->Send(Kivo::Framework::WindowMsgId::Input);
    c->inputContext[1] = nullptr;
    EXPECT_EQ(c->state, TextSeqCaption::Skipping);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0xFF000000u);
    const int toStop = Until(TextSeqCaption::Stopping, 100);
    EXPECT_GE(toStop, 29);
    EXPECT_LE(toStop, 32);
    Until(-1, 200);
    EXPECT_EQ(TextSeqCaption::Get(), nullptr);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0u) << "the screen fades back as the window goes";
}

} // namespace
