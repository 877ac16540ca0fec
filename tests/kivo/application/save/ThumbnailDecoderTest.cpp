#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "support/PlainGraphicsManager.h"
#include "ov/graphics/PixelTexture.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/jpeg/KestoCodec.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Kivo::Application::MenuSaveLoad;
using Decoder = MenuSaveLoadThumbnailDecoder;

namespace {

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// A picture whose top half is red and bottom half blue, with a horizontal ramp in green.
std::vector<u8> Picture() {
    std::vector<u8> p(ThumbnailPixelBytes);
    for (u32 y = 0; y < ThumbnailHeight; ++y)
        for (u32 x = 0; x < ThumbnailWidth; ++x) {
            u8* px = &p[(y * ThumbnailWidth + x) * 4];
            const bool top = y < ThumbnailHeight / 2;
            px[0] = top ? 220 : 20;
            px[1] = u8(x * 255 / ThumbnailWidth);
            px[2] = top ? 20 : 220;
            px[3] = 255;
        }
    return p;
}

// Decodes only when let go, so that tests see queued jobs.
class GatedCodec : public Ov::Jpeg::Codec {
public:
    explicit GatedCodec(Ov::Jpeg::Codec& codec) : real(codec) {}
    int Encode(const Ov::Jpeg::JpegEncodeParams& p) override { return real.Encode(p); }
    int Decode(const Ov::Jpeg::JpegDecodeParams& p, Ov::Jpeg::JpegImageInfo* info) override {
        ++waiting;
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --waiting;
        return real.Decode(p, info);
    }
    Ov::Jpeg::Codec& real;
    std::atomic<bool> open{true};
    std::atomic<int> waiting{0};
};

class ThumbnailDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        jpeg.resize(ThumbnailJpegBytes);
        std::vector<u8> picture = Picture();
        const int n = EncodeThumbnail(picture.data(), u32(picture.size()), jpeg.data(), u32(jpeg.size()));
        ASSERT_GT(n, 0);
        jpeg.resize(u32(n));
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
    Ov::Jpeg::Kesto::KestoCodec libjpeg;
    GatedCodec codec{libjpeg}; // made last: the published codec
    std::vector<u8> jpeg;
};

TEST_F(ThumbnailDecoderTest, ACaptureRoundTripsUprightWithinTheSaveLimit) {
    // Read-back gives rows bottom-up: flipped, the red half is on top again.
    std::vector<u8> readBack = Picture();
    FlipRowsUpright(readBack.data(), ThumbnailWidth * 4, ThumbnailHeight);
    EXPECT_EQ(readBack[0], 20);
    FlipRowsUpright(readBack.data(), ThumbnailWidth * 4, ThumbnailHeight);
    EXPECT_EQ(readBack, Picture());
    EXPECT_LE(jpeg.size(), ThumbnailJpegBytes);
    // A destination too small fails instead of overrunning.
    std::vector<u8> tiny(64 + 16, 0xAB);
    EXPECT_EQ(EncodeThumbnail(readBack.data(), u32(readBack.size()), tiny.data(), 64), -1);
    EXPECT_EQ(tiny[64], 0xAB);

    Decoder d;
    ASSERT_TRUE(d.Accepting());
    ASSERT_TRUE(d.Request(12, jpeg.data(), jpeg.size()));
    ASSERT_TRUE(WaitFor([&] { return d.Record(0).state.load() == Decoder::Decoded; }));
    const u8* px = d.Record(0).pixels;
    EXPECT_GT(px[0], 180);                                                   // red on top
    EXPECT_GT(px[(u64(ThumbnailHeight - 1) * ThumbnailWidth) * 4 + 2], 180); // blue below
    EXPECT_EQ(d.Record(0).slot, 12);
    EXPECT_TRUE(d.GuardsIntact());
    bool found = false;
    EXPECT_EQ(d.FindDecodeJob(found, 12), &d.Record(0));
    EXPECT_TRUE(found);
    EXPECT_EQ(d.FindDecodeJob(found, 13), nullptr);
    EXPECT_FALSE(found);
    // Too long for a node, or nothing to decode.
    std::vector<u8> huge(ThumbnailJpegBytes + 1);
    EXPECT_FALSE(d.Request(1, huge.data(), huge.size()));
    EXPECT_TRUE(d.Request(1, nullptr, 10));
}

TEST_F(ThumbnailDecoderTest, SixRecordsThenReuseTheLeastRecentlyShown) {
    Decoder d;
    for (int slot = 0; slot < 6; ++slot)
        ASSERT_TRUE(d.Request(slot, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(d.Request(6, jpeg.data(), jpeg.size())); // a seventh is refused
    ASSERT_TRUE(WaitFor([&] { return d.IsIdle(); }));
    // Held for two ticks after each use, then shown.
    d.Tick();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.Record(i).state.load(), Decoder::Shown) << i;
    bool found = false;
    for (int slot : {3, 0, 1, 2, 5, 4}) {
        d.Tick();
        ASSERT_NE(d.FindDecodeJob(found, slot), nullptr);
    }
    d.Tick();
    d.Tick();
    EXPECT_EQ(d.Record(4).state.load(), Decoder::Decoded); // its hold is not over
    d.Tick();
    EXPECT_EQ(d.Record(3).state.load(), Decoder::Shown);
    // Slot 3 was used first: its record goes to slot 9.
    ASSERT_TRUE(d.Request(9, jpeg.data(), jpeg.size()));
    EXPECT_EQ(d.Record(3).slot, 9);
    ASSERT_TRUE(WaitFor([&] { return d.IsIdle(); }));
    EXPECT_TRUE(d.GuardsIntact());
}

TEST_F(ThumbnailDecoderTest, StoppingDropsTheQueueAndResetWaitsForTheWorkers) {
    Decoder d;
    codec.open = false;
    for (int slot = 0; slot < 6; ++slot)
        ASSERT_TRUE(d.Request(slot, jpeg.data(), jpeg.size()));
    ASSERT_TRUE(WaitFor([&] { return codec.waiting.load() == 2; }));
    d.StopRequests();
    EXPECT_FALSE(d.Accepting());
    int dropped = 0;
    for (int i = 0; i < 6; ++i)
        dropped += d.Record(i).state.load() == Decoder::Free ? 1 : 0;
    EXPECT_EQ(dropped, 4);
    // Not taking requests: success, nothing queued.
    EXPECT_TRUE(d.Request(7, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(d.IsIdle());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        codec.open = true;
    });
    d.Reset();
    release.join();
    EXPECT_TRUE(d.IsIdle());
    EXPECT_TRUE(d.Accepting());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.Record(i).state.load(), Decoder::Free);
    // A thumbnail that does not decode leaves its record free.
    std::vector<u8> broken(jpeg.begin(), jpeg.begin() + 40);
    ASSERT_TRUE(d.Request(2, broken.data(), broken.size()));
    ASSERT_TRUE(WaitFor([&] { return d.IsIdle(); }));
    EXPECT_EQ(d.Record(0).state.load(), Decoder::Free);
    EXPECT_TRUE(d.GuardsIntact());
}

TEST_F(ThumbnailDecoderTest, DecodedThumbnailsGoIntoTheirSlotTextures) {
    kivo::test::PlainGraphicsManager graphics; // the textures come from it
    auto slots = std::make_unique<ThumbnailSlot[]>(ThumbnailSlotCount);
    ASSERT_TRUE(CreateThumbnailTextures(slots.get(), ThumbnailWidth, ThumbnailHeight));
    for (int n : {0, 57, 101}) {
        const Ov::Graphics::PixelTexture& t = *slots[n].texture;
        EXPECT_EQ(t.name, "save_thumb_" + std::to_string(n));
        EXPECT_EQ(t.width, ThumbnailWidth);
        EXPECT_EQ(t.height, ThumbnailHeight);
        EXPECT_EQ(t.storage[1000], 0);
    }

    Decoder d;
    codec.open = false;
    ASSERT_TRUE(d.Request(5, jpeg.data(), jpeg.size()));
    slots[5].state = ThumbnailSlot::Requested;
    slots[7].state = ThumbnailSlot::Requested; // never asked of the decoder
    UploadSlotThumbnail(d, slots.get(), 5);
    UploadSlotThumbnail(d, slots.get(), 7);
    EXPECT_EQ(slots[5].state, ThumbnailSlot::Requested); // still decoding
    EXPECT_EQ(slots[7].state, ThumbnailSlot::Nothing);   // asked for again later
    codec.open = true;
    ASSERT_TRUE(WaitFor([&] { return d.IsIdle() && d.Record(0).state.load() == Decoder::Decoded; }));
    UploadSlotThumbnail(d, slots.get(), 5);
    EXPECT_EQ(slots[5].state, ThumbnailSlot::Holds);
    EXPECT_EQ(slots[5].holder.texture, slots[5].texture);
    EXPECT_EQ(std::memcmp(slots[5].texture->storage.get(), d.Record(0).pixels, ThumbnailPixelBytes), 0);
    EXPECT_GT(slots[5].texture->storage[0], 180); // red on top

    // A decoder that no longer takes requests sends waiting slots back.
    ASSERT_TRUE(d.Request(6, jpeg.data(), jpeg.size()));
    slots[6].state = ThumbnailSlot::Requested;
    d.StopRequests();
    UploadSlotThumbnail(d, slots.get(), 6);
    EXPECT_EQ(slots[6].state, ThumbnailSlot::Nothing);
    ASSERT_TRUE(WaitFor([&] { return d.IsIdle(); }));

    // Letting go keeps the numbered slots' own pictures only.
    struct Case {
        int slot;
        u32 before, after;
    };
    const Case cases[] = {{0, ThumbnailSlot::Holds, ThumbnailSlot::Nothing},
                          {101, ThumbnailSlot::Holds, ThumbnailSlot::Nothing},
                          {5, ThumbnailSlot::Holds, ThumbnailSlot::Holds},
                          {50, ThumbnailSlot::Older, ThumbnailSlot::Nothing},
                          {51, ThumbnailSlot::Requested, ThumbnailSlot::Nothing}};
    for (const Case& c : cases)
        slots[c.slot].state = c.before;
    ResetThumbnailSlots(slots.get());
    for (const Case& c : cases)
        EXPECT_EQ(slots[c.slot].state, c.after) << c.slot;
    EXPECT_EQ(slots[5].holder.texture, nullptr);
    EXPECT_NE(slots[5].texture, nullptr); // the slot's texture stays for the next picture
    ReleaseThumbnailSlots(slots.get());
    EXPECT_EQ(slots[0].texture, nullptr);
}

} // namespace
