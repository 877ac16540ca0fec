// The console decoder's frame buffers and texture pairs, fed as the player's output thread
// feeds them, over a graphics manager that records the textures made and written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/VideoSwitchDecoder.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace {

using Kivo::Framework::MovieFrameBuffer;
using Kivo::Framework::MovieTextureSet;
using Kivo::Framework::VideoSwitchDecoder;

class PlaneGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription& d) override {
        made.push_back(d);
        return std::make_shared<Ov::Graphics::Texture>();
    }
    void WriteTexturePixels(const std::shared_ptr<Ov::Graphics::Texture>& t,
                            const Ov::Graphics::ImageRecord& image) override {
        const u8* src = static_cast<const u8*>(image.external);
        writes.push_back({t.get(), image.width, image.height, image.rowPitch, src[0]});
    }

    struct Write {
        const Ov::Graphics::Texture* texture;
        u32 width, height, pitch;
        u8 firstByte;
    };
    std::vector<Ov::Graphics::TextureDescription> made;
    std::vector<Write> writes;
};

class VideoSwitchDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(Ov::Memory::MS_movie, 4u << 20, "movie test");
        decoder = std::make_unique<VideoSwitchDecoder>();
        impl = decoder->impl;
        // An idle player: uploads need one, nothing here plays.
        impl->player = std::make_unique<Kivo::Framework::MoviePlayer>(impl);
    }
    void TearDown() override {
        decoder.reset();
        graphics.reset();
        area.reset();
    }
    // One frame as the output thread delivers it: luma rows of `value`, chroma of value + 1.
    MovieFrameBuffer* Deliver(u8 value) {
        void* data = nullptr;
        u64 size = 0;
        impl->GetBuffer(0, &data, &size);
        if (data == nullptr) return nullptr;
        const i32 w = impl->width, h = impl->height;
        std::memset(data, value, static_cast<size_t>(w) * h);
        std::memset(static_cast<u8*>(data) + w * h, value + 1, static_cast<size_t>(w) * (h / 2));
        MovieFrameBuffer* frame = impl->writing;
        impl->OnFrameReady(w, h, 0, w, w * h, 0);
        return frame;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    std::unique_ptr<PlaneGraphics> graphics = std::make_unique<PlaneGraphics>();
    std::unique_ptr<VideoSwitchDecoder> decoder;
    VideoSwitchDecoder::Impl* impl = nullptr;
};

TEST_F(VideoSwitchDecoderTest, RendererOpenMakesThreeBuffersAndTwoPlanePairsOnce) {
    struct Case {
        i32 width, height;
        u32 chromaWidth, chromaHeight, chromaPitch;
    };
    // Odd sizes: the chroma plane is half of each, truncated.
    for (const Case& c : {Case{160, 90, 80, 45, 160}, Case{161, 91, 80, 45, 160}}) {
        SCOPED_TRACE(c.width);
        decoder = std::make_unique<VideoSwitchDecoder>();
        impl = decoder->impl;
        graphics->made.clear();
        ASSERT_EQ(impl->Open(c.width, c.height), Kivo::Framework::MovieResultSuccess);
        EXPECT_EQ(impl->frameBytes, static_cast<i64>(c.width) * c.height * 3 / 2);
        for (const MovieFrameBuffer& f : impl->frames) {
            EXPECT_NE(f.buffer, nullptr);
            EXPECT_EQ(f.state, MovieFrameBuffer::Free);
        }
        ASSERT_EQ(graphics->made.size(), 4u);
        for (int pair = 0; pair < 2; ++pair) {
            const Ov::Graphics::TextureDescription& luma = graphics->made[pair * 2];
            const Ov::Graphics::TextureDescription& chroma = graphics->made[pair * 2 + 1];
            EXPECT_EQ(luma.format, 10u);
            EXPECT_EQ(luma.width, static_cast<u32>(c.width));
            EXPECT_EQ(luma.height, static_cast<u32>(c.height));
            EXPECT_EQ(chroma.format, 11u);
            EXPECT_EQ(chroma.width, c.chromaWidth);
            EXPECT_EQ(chroma.height, c.chromaHeight);
            EXPECT_EQ(chroma.rowPitch, c.chromaPitch);
        }
        EXPECT_EQ(impl->sets[0].first, nullptr);
        const u8* first = impl->frames[0].buffer;
        EXPECT_EQ(impl->Open(c.width * 2, c.height * 2), Kivo::Framework::MovieResultSuccess);
        EXPECT_EQ(impl->frames[0].buffer, first) << "already open: nothing made again";
        EXPECT_EQ(graphics->made.size(), 4u);
    }
}

TEST_F(VideoSwitchDecoderTest, WithoutPlaneTexturesTheRendererCannotOpen) {
    graphics.reset();
    // No graphics manager: no textures, and the renderer stays closed.
    EXPECT_EQ(impl->Open(160, 90), Kivo::Framework::MovieResultOutOfMemory);
    EXPECT_EQ(impl->frameBytes, 0);
    EXPECT_EQ(impl->frames[0].buffer, nullptr);
    graphics = std::make_unique<PlaneGraphics>();
    EXPECT_EQ(impl->Open(160, 90), Kivo::Framework::MovieResultSuccess);
}

TEST_F(VideoSwitchDecoderTest, TheNewestReadyFrameIsUploadedAndAnOlderOneDropped) {
    ASSERT_EQ(impl->Open(160, 90), Kivo::Framework::MovieResultSuccess);
    EXPECT_EQ(decoder->GetFrameTextures(), nullptr);
    MovieFrameBuffer* older = Deliver(10);
    MovieFrameBuffer* newer = Deliver(20);
    ASSERT_NE(older, newer);
    EXPECT_EQ(older->state, MovieFrameBuffer::Free);
    EXPECT_EQ(newer->state, MovieFrameBuffer::Ready);
    EXPECT_EQ(impl->pending, newer);

    impl->uploadPending = 1;
    impl->textureIndex = 1;
    impl->Upload();
    ASSERT_EQ(graphics->writes.size(), 2u);
    EXPECT_EQ(graphics->writes[0].texture, impl->sets[1].luma.get());
    EXPECT_EQ(graphics->writes[0].firstByte, 20);
    EXPECT_EQ(graphics->writes[0].width, 160u);
    EXPECT_EQ(graphics->writes[0].height, 90u);
    EXPECT_EQ(graphics->writes[1].texture, impl->sets[1].chroma.get());
    EXPECT_EQ(graphics->writes[1].firstByte, 21);
    EXPECT_EQ(graphics->writes[1].width, 80u);
    EXPECT_EQ(graphics->writes[1].height, 45u);
    EXPECT_EQ(graphics->writes[1].pitch, 160u);
    EXPECT_EQ(newer->state, MovieFrameBuffer::Uploaded);
    EXPECT_EQ(impl->pending, nullptr);
    // Nothing more to upload until the next update flips.
    impl->Upload();
    EXPECT_EQ(graphics->writes.size(), 2u);

    impl->hasFrame = 1;
    EXPECT_EQ(decoder->GetFrameTextures(), &impl->sets[1]);
}

TEST_F(VideoSwitchDecoderTest, AnUploadedBufferIsReusedOnlyTwoUpdatesLater) {
    ASSERT_EQ(impl->Open(160, 90), Kivo::Framework::MovieResultSuccess);
    MovieFrameBuffer* shown = Deliver(1);
    impl->uploadPending = 1;
    impl->Upload();
    // The two other buffers fill; the shown one is not handed out.
    MovieFrameBuffer* a = Deliver(2);
    impl->AgeFrames();
    EXPECT_EQ(shown->state, MovieFrameBuffer::Held);
    MovieFrameBuffer* b = Deliver(3);
    EXPECT_NE(a, shown);
    EXPECT_NE(b, shown);
    EXPECT_EQ(a->state, MovieFrameBuffer::Free) << "dropped for the newer";
    impl->AgeFrames();
    EXPECT_EQ(shown->state, MovieFrameBuffer::Free);
    // With every buffer taken the output thread waits; closing ends the wait without one.
    Deliver(4);
    for (MovieFrameBuffer& f : impl->frames)
        if (f.state == MovieFrameBuffer::Free) f.state = MovieFrameBuffer::Ready;
    impl->closing = 1;
    EXPECT_EQ(Deliver(5), nullptr);
}

TEST_F(VideoSwitchDecoderTest, TheMovieFrameCommandCarriesBothPlanes) {
    ASSERT_EQ(impl->Open(160, 90), Kivo::Framework::MovieResultSuccess);
    framework_test::AreaPool graphics(Ov::Memory::MS_GRAPHICS, 1u << 20, "commands");
    auto buffer = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 12);
    Ov::Graphics::CommandContext commands;
    commands.SetAllocator(buffer);
    commands.PushMovieFrame(impl->sets[0].luma, impl->sets[0].chroma);
    const u8* record = commands.GetFirst();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(record), 0x3E);
    const u8* p = Ov::Graphics::CommandPayload(record);
    u64 luma = 0, chroma = 0;
    std::memcpy(&luma, p, 8);
    std::memcpy(&chroma, p + 8, 8);
    EXPECT_EQ(luma, reinterpret_cast<u64>(impl->sets[0].luma.get()));
    EXPECT_EQ(chroma, reinterpret_cast<u64>(impl->sets[0].chroma.get()));
}

} // namespace
