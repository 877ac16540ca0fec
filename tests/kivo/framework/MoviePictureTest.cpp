// The movie's picture on screen: the controller's picture in a texture of the graphics manager,
// rewritten only when a new picture shows, and the full-screen quad the frame records; the
// controller's default clock is the game's frame count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/MoviePicture.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Framework::HostVideoDecoder;
using Kivo::Framework::MovieDecoder;

const kivo::tools::SampleMovieSpec& Spec() {
    static const kivo::tools::SampleMovieSpec spec;
    return spec;
}

const std::vector<u8>& SampleMovie() {
    static const std::vector<u8> bytes = [] {
        std::string error;
        std::vector<u8> b = kivo::tools::WriteSampleMovie(Spec(), &error);
        EXPECT_FALSE(b.empty()) << error;
        return b;
    }();
    return bytes;
}

// Keeps what the picture code asks of the graphics manager.
class RecordingGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription& d) override {
        ++created;
        lastDescription = d;
        return std::make_shared<Ov::Graphics::Texture>();
    }
    void WriteTexturePixels(const std::shared_ptr<Ov::Graphics::Texture>& t,
                            const Ov::Graphics::ImageRecord& image) override {
        ++writes;
        written = t.get();
        const u8* src = static_cast<const u8*>(image.external);
        pixels.assign(src, src + image.externalSize);
        writtenWidth = image.width;
        writtenHeight = image.height;
    }

    int created = 0;
    int writes = 0;
    Ov::Graphics::TextureDescription lastDescription;
    Ov::Graphics::Texture* written = nullptr;
    std::vector<u8> pixels;
    u32 writtenWidth = 0;
    u32 writtenHeight = 0;
};

i64 g_now = 0;
i64 Now() {
    return g_now;
}

struct Record {
    u16 opcode;
    const u8* payload;
};

std::vector<Record> Records(const Ov::Graphics::CommandContext& c) {
    std::vector<Record> out;
    for (const u8* r = c.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
        out.push_back({Ov::Graphics::ReadCommandOpcode(r), Ov::Graphics::CommandPayload(r)});
    return out;
}

class MoviePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 0;
        MovieDecoder::SetClockSource(&Now);
        area = std::make_unique<framework_test::AreaPool>(8, 1u << 20, "movie test");
        buffer = Ov::Graphics::CreateCommandContextBuffer(8, 1 << 16);
        commands.SetAllocator(buffer);
    }
    void TearDown() override {
        Kivo::Framework::ReleaseMovieTextures();
        MovieDecoder::SetClockSource(nullptr);
    }
    // One game frame of the controller, then the frame's draw into a fresh list.
    bool Frame() {
        controller.Update();
        g_now += 16667;
        buffer->Rewind();
        commands.Clear();
        return Kivo::Framework::DrawMovieFrame(commands);
    }

    std::unique_ptr<framework_test::AreaPool> area;
    RecordingGraphics graphics;
    MovieDecoder controller;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext commands;
};

TEST_F(MoviePictureTest, PictureGoesIntoOneTextureOnlyWhenANewOneShows) {
    auto* movie = new HostVideoDecoder(SampleMovie(), "sample");
    ASSERT_TRUE(movie->IsOpen()) << movie->Error();
    controller.Open(movie, nullptr, nullptr, 0);
    // Nothing is drawn before the controller has started the movie.
    EXPECT_FALSE(Kivo::Framework::DrawMovieFrame(commands));
    EXPECT_EQ(graphics.writes, 0);

    int frames = 0, drawn = 0;
    while (!controller.finished && frames < 400) {
        if (Frame()) ++drawn;
        ++frames;
        const Kivo::Framework::MovieTextureSet& set = Kivo::Framework::GetFrameTextures();
        if (set.first == nullptr) continue;
        // The texture always holds the picture on show, whole and in RGBA.
        EXPECT_EQ(set.framesShown, movie->FramesShown());
        ASSERT_EQ(graphics.pixels.size(), movie->Pixels().size());
        EXPECT_EQ(std::memcmp(graphics.pixels.data(), movie->Pixels().data(), graphics.pixels.size()), 0);
        EXPECT_EQ(graphics.written, set.first.get());
    }
    ASSERT_TRUE(controller.finished);
    EXPECT_GT(drawn, Spec().frames);
    // One texture of the movie's size; one write per picture (30 pictures a second shown over
    // 60 game frames a second), never one per frame.
    EXPECT_EQ(graphics.created, 1);
    EXPECT_EQ(graphics.lastDescription.width, static_cast<u32>(Spec().width));
    EXPECT_EQ(graphics.lastDescription.height, static_cast<u32>(Spec().height));
    EXPECT_EQ(graphics.lastDescription.renderTarget, 0);
    EXPECT_EQ(graphics.writes, static_cast<int>(movie->FramesShown()));
    EXPECT_LT(graphics.writes, drawn);
    EXPECT_EQ(graphics.writtenWidth, static_cast<u32>(Spec().width));

    // Once the stop sequence is past, nothing is drawn.
    controller.Stop(false);
    while (!controller.StepClose())
        controller.Update();
    buffer->Rewind();
    commands.Clear();
    EXPECT_FALSE(Kivo::Framework::DrawMovieFrame(commands));
    EXPECT_EQ(commands.CountCommands(), 0u);
}

TEST_F(MoviePictureTest, TheFrameRecordsAFullScreenQuadOfTheMovieTexture) {
    controller.Open(new HostVideoDecoder(SampleMovie(), "sample"), nullptr, nullptr, 0);
    ASSERT_TRUE(Frame()); // the picture is there from the frame that starts the movie
    const Ov::Graphics::Texture* texture = Kivo::Framework::GetFrameTextures().first.get();
    ASSERT_NE(texture, nullptr);
    const std::vector<Record> records = Records(commands);
    const Ov::Graphics::Texture* bound = nullptr;
    const u8* vertices = nullptr;
    int draws = 0, masks = 0;
    for (const Record& r : records) {
        if (r.opcode == 0x08) {
            i32 slot;
            std::memcpy(&slot, r.payload, 4);
            EXPECT_EQ(slot, 0);
            std::memcpy(&bound, r.payload + 4, sizeof bound);
        } else if (r.opcode == 0x09) {
            std::memcpy(&vertices, r.payload, sizeof vertices);
        } else if (r.opcode == 0x24) {
            i32 primitive, count;
            std::memcpy(&primitive, r.payload, 4);
            std::memcpy(&count, r.payload + 4, 4);
            EXPECT_EQ(count, 4);
            ++draws;
        } else if (r.opcode == 0x2B || r.opcode == 0x2C) {
            ++masks;
        }
    }
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(masks, 2); // the state it sets is given back
    EXPECT_EQ(bound, texture);
    ASSERT_NE(vertices, nullptr);
    // Corners {u, v, x, y, z}: the whole picture over the whole 480 x 270 menu space.
    f32 v[4][5];
    std::memcpy(v, vertices, sizeof v);
    EXPECT_EQ(v[0][0], 0.0f);
    EXPECT_EQ(v[0][2], 0.0f);
    EXPECT_EQ(v[3][0], 1.0f);
    EXPECT_EQ(v[3][1], 1.0f);
    EXPECT_EQ(v[3][2], 480.0f);
    EXPECT_EQ(v[3][3], 270.0f);
}

TEST_F(MoviePictureTest, AMovieThatCannotOpenDrawsNothing) {
    controller.Open(new HostVideoDecoder({1, 2, 3}, "damaged"), nullptr, nullptr, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Frame());
    EXPECT_EQ(graphics.created, 0);
    EXPECT_TRUE(controller.finished);
}

TEST(MovieFrameClock, TheDefaultClockIsTheGameFrameCount) {
    MovieDecoder::SetClockSource(nullptr);
    const i64 before = MovieDecoder::Now();
    const u64 frames = MovieDecoder::FrameClockFrames();
    EXPECT_EQ(before, static_cast<i64>(frames * 1000000 / 60));
    for (int i = 0; i < 60; ++i)
        MovieDecoder::StepFrameClock();
    // A second of game frames is a second of movie, however long the frames took.
    EXPECT_EQ(MovieDecoder::Now() - before, 1000000);
    MovieDecoder::StepFrameClock();
    EXPECT_EQ(MovieDecoder::Now() - before, 1016666);
}

} // namespace
