#include "kivo/framework/MovieStreamReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kivo/framework/MovieClock.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "nn/fs/Mount.h"
#include "nn/host/HostOptions.h"
#include "nn/movie/Movie.h"
#include "nn/os/Event.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Framework::FindMovieVideoTrack;
using Kivo::Framework::MovieVideoTrack;
using Kivo::Framework::StreamReader;
using Kivo::Framework::SystemMemoryAllocator;

const std::vector<u8>& ReaderSampleMovie() {
    static const std::vector<u8> bytes = [] {
        kivo::tools::SampleMovieSpec spec;
        spec.frames = 12;
        std::string error;
        std::vector<u8> b = kivo::tools::WriteSampleMovie(spec, &error);
        EXPECT_FALSE(b.empty()) << error;
        return b;
    }();
    return bytes;
}

// A content directory mounted as "rom:/" with the files a test writes into it.
class MovieFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        char pattern[] = "/tmp/kivo-movie-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        nn::host::Options().dataDir = dir_;
        if (nn::fs::IsMounted("rom")) nn::fs::Unmount("rom");
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        cache_.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache_.data(), cache_.size()).IsSuccess());
    }

    void TearDown() override {
        nn::fs::Unmount("rom");
        nn::host::Options().dataDir.clear();
        std::filesystem::remove_all(dir_);
    }

    void Write(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream(std::filesystem::path(dir_) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string dir_;
    std::vector<u8> cache_;
};

TEST_F(MovieFilesTest, AReaderServesOnlyTheFileItOpened) {
    Write("a.bin", {1, 2, 3, 4, 5, 6, 7, 8});
    Write("b.bin", {9, 9});
    StreamReader a;
    StreamReader b;
    void* ha = nullptr;
    void* hb = nullptr;
    ASSERT_TRUE(a.Open("rom:/a.bin", &ha));
    ASSERT_TRUE(b.Open("rom:/b.bin", &hb));
    i64 size = -1;
    a.GetSize(ha, &size);
    EXPECT_EQ(size, 8);
    size = -1;
    a.GetSize(hb, &size);
    EXPECT_EQ(size, -1) << "another reader's handle leaves the size alone";

    u8 out[8] = {};
    EXPECT_EQ(a.Read(ha, 2, out, 4), 4u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 6);
    EXPECT_EQ(a.Read(ha, 6, out, 8), 2u) << "a read over the end gives what is there";

    struct Case {
        const char* what;
        void* handle;
        i64 offset;
        void* buffer;
        u64 length;
    } cases[] = {
        {"another reader's handle", hb, 0, out, 4},
        {"no handle", nullptr, 0, out, 4},
        {"negative offset", ha, -1, out, 4},
        {"no buffer", ha, 0, nullptr, 4},
        {"no length", ha, 0, out, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.Read(c.handle, c.offset, c.buffer, c.length), 0u) << c.what;

    EXPECT_FALSE(a.Close(hb));
    EXPECT_FALSE(a.Close(nullptr));
    EXPECT_TRUE(a.Close(ha));
    EXPECT_FALSE(a.Close(ha)) << "closed once";
    EXPECT_EQ(a.Read(ha, 0, out, 4), 0u);
    EXPECT_TRUE(b.Close(hb));

    void* h = nullptr;
    EXPECT_FALSE(a.Open("rom:/missing.bin", &h));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(a.Open(nullptr, &h));
    EXPECT_FALSE(a.Open("rom:/a.bin", nullptr));
}

TEST_F(MovieFilesTest, ReallocationKeepsTheContentsAndAFailedOneKeepsTheOldBlock) {
    auto allocator = std::make_unique<SystemMemoryAllocator>(Ov::Memory::MS_movie);
    ASSERT_TRUE(movie::HasAllocator());
    auto* block = static_cast<u8*>(movie::Allocate(64, 16));
    ASSERT_NE(block, nullptr) << "the library allocates through the allocator";
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<u8>(i + 1);

    auto* larger = static_cast<u8*>(movie::Reallocate(block, 4096));
    ASSERT_NE(larger, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(larger[i], i + 1) << "byte " << i;

    auto* smaller = static_cast<u8*>(allocator->Reallocate(larger, 10));
    ASSERT_NE(smaller, nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(smaller[i], i + 1) << "byte " << i;

    // More than the whole area holds.
    EXPECT_EQ(allocator->Reallocate(smaller, 1ull << 40), nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(smaller[i], i + 1) << "the old block stays the library's";
    auto* again = static_cast<u8*>(allocator->Reallocate(smaller, 20));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[9], 10);
    movie::Free(again);

    allocator.reset();
    EXPECT_FALSE(movie::HasAllocator()) << "the library has no allocator after it goes";
    EXPECT_EQ(movie::Allocate(16, 16), nullptr);
    EXPECT_EQ(Kivo::Framework::Allocator::GetInstance(), nullptr);
}

TEST_F(MovieFilesTest, TheVideoTrackIsFoundThroughTheContainerTheNameGives) {
    const std::vector<u8>& movie = ReaderSampleMovie();
    ASSERT_FALSE(movie.empty());
    const std::vector<u8> cut(movie.begin(), movie.begin() + 120);
    const std::vector<u8> text = {'n', 'o', ' ', 'm', 'o', 'v', 'i', 'e'};
    Write("m.webm", movie);
    Write("M.WEBM", movie);
    Write("m.mkv", movie);
    Write("m.avi", movie);
    Write("m", movie);
    Write("m.mp4", movie);
    Write("cut.webm", cut);
    Write("text.webm", text);
    SystemMemoryAllocator allocator(Ov::Memory::MS_movie);

    struct Case {
        const char* path;
        movie::Status want;
    } cases[] = {
        {"rom:/m.webm", movie::Status_Success},       {"rom:/M.WEBM", movie::Status_Success},
        {"rom:/m.mkv", movie::Status_Success},        {"rom:/m.avi", movie::Status_Unsupported},
        {"rom:/m", movie::Status_Unsupported},        {"rom:/m.mp4", movie::Status_Unsupported},
        {"rom:/cut.webm", movie::Status_Unsupported}, {"rom:/text.webm", movie::Status_Unsupported},
        {"rom:/gone.webm", movie::Status_ReadError},  {nullptr, movie::Status_NullArgument},
    };
    for (const Case& c : cases) {
        MovieVideoTrack track;
        EXPECT_EQ(FindMovieVideoTrack(c.path, &track), c.want) << (c.path != nullptr ? c.path : "null");
        if (c.want != movie::Status_Success) continue;
        EXPECT_EQ(track.trackCount, 2) << "picture and sound";
        EXPECT_EQ(track.track, 0);
        EXPECT_EQ(track.videoType, 2);
        EXPECT_EQ(track.mime, "video/x-vnd.on2.vp8");
        EXPECT_EQ(track.width, 160);
        EXPECT_EQ(track.height, 90);
        EXPECT_EQ(track.frameRate, 30);
        EXPECT_NEAR(static_cast<double>(track.durationUs), 400000.0, 40000.0);
    }

    for (const char* mime : {"VIDEO/AVC", "video/x-vnd.on2.vp9", "video/theora", "audio/opus"})
        EXPECT_EQ(Kivo::Framework::MovieVideoTypeOf(mime), std::strcmp(mime, "VIDEO/AVC") == 0             ? 1
                                                           : std::strcmp(mime, "video/x-vnd.on2.vp9") == 0 ? 3
                                                                                                           : 0)
            << mime;
}

TEST_F(MovieFilesTest, TheExtractorHandsOutTheSelectedTracksSamplesInOrderUntilTheEnd) {
    Write("m.webm", ReaderSampleMovie());
    SystemMemoryAllocator allocator(Ov::Memory::MS_movie);
    StreamReader reader;
    movie::Extractor extractor(movie::ContainerType_WebM);
    ASSERT_EQ(extractor.SetDataSource(&reader, "rom:/m.webm"), movie::Status_Success);
    ASSERT_EQ(extractor.SelectTrack(0), movie::Status_Success);
    EXPECT_EQ(extractor.SelectTrack(2), movie::Status_TrackOutOfRange);

    std::vector<u8> storage(64 * 1024);
    movie::Buffer buffer;
    buffer.SetDataAndCapacity(storage.data(), storage.size());
    int samples = 0;
    i64 last = -1;
    i32 track = -1;
    while (extractor.GetSampleTrackIndex(&track) == movie::Status_Success) {
        ASSERT_EQ(track, 0) << "the sound track is not selected";
        ASSERT_EQ(extractor.Read(&buffer), movie::Status_Success);
        EXPECT_GT(buffer.Size(), 0u);
        i64 t = -1;
        ASSERT_EQ(extractor.GetSampleTime(&t), movie::Status_Success);
        EXPECT_GT(t, last);
        last = t;
        ++samples;
        ASSERT_EQ(extractor.Advance(), movie::Status_Success);
    }
    EXPECT_EQ(samples, 12);
    EXPECT_GT(last, 300000) << "twelve pictures at 30 a second";
    EXPECT_LT(last, 420000);
    EXPECT_EQ(extractor.Read(&buffer), movie::Status_EndOfStream);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(extractor.Advance(), movie::Status_EndOfStream);

    StreamReader other;
    movie::Extractor small(movie::ContainerType_WebM);
    ASSERT_EQ(small.SetDataSource(&other, "rom:/m.webm"), movie::Status_Success);
    small.SelectTrack(0);
    u8 tiny[4];
    buffer.SetDataAndCapacity(tiny, sizeof tiny);
    EXPECT_EQ(small.Read(&buffer), movie::Status_OutOfMemory) << "a sample larger than the buffer";
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST_F(MovieFilesTest, WithoutAnAllocatorTheLibraryOpensNothing) {
    Write("m.webm", ReaderSampleMovie());
    ASSERT_FALSE(movie::HasAllocator());
    StreamReader reader;
    movie::Extractor extractor(movie::ContainerType_WebM);
    EXPECT_EQ(extractor.SetDataSource(&reader, "rom:/m.webm"), movie::Status_OutOfMemory);
    i32 count = -1;
    EXPECT_EQ(extractor.GetTrackCount(&count), movie::Status_InvalidState);
}

// The decoder's four events, and the frames it hands out, taken on the test's thread.
struct DecoderEvents {
    nn::os::EventType input, output, format, error;
    DecoderEvents() {
        for (nn::os::EventType* e : {&input, &output, &format, &error})
            nn::os::InitializeEvent(e, false, nn::os::EventClearMode_ManualClear);
    }
    ~DecoderEvents() {
        for (nn::os::EventType* e : {&input, &output, &format, &error})
            nn::os::FinalizeEvent(e);
    }
};

struct DecodedFrame {
    i64 time = 0;
    u32 flags = 0;
    movie::MediaData format;
    std::vector<u8> bytes;
};

// Feeds every sample of the selected track and takes the frames until the end mark (or a
// generous number of rounds).
void DecodeToTheEnd(movie::Extractor& extractor, movie::Decoder& decoder, DecoderEvents& events,
                    std::vector<DecodedFrame>* frames) {
    std::vector<u8> storage(64 * 1024);
    bool fedEnd = false;
    for (int spins = 0; spins < 2000 && (frames->empty() || frames->back().flags == 0); ++spins) {
        i32 in = -1;
        i32 freeLeft = 0;
        while (!fedEnd && decoder.AcquireInputBufferIndex(&in, &freeLeft) == movie::Status_Success) {
            movie::Buffer buffer;
            ASSERT_EQ(decoder.GetInputBuffer(in, &buffer), movie::Status_Success);
            i64 t = 0;
            u32 flags = 0;
            if (extractor.Read(&buffer) != movie::Status_Success || buffer.Size() == 0) {
                flags = movie::BufferFlag_EndOfStream;
                fedEnd = true;
            }
            extractor.GetSampleTime(&t);
            ASSERT_EQ(decoder.SendInputBufferForDecode(in, buffer.Offset(), buffer.Size(), t, flags),
                      movie::Status_Success);
            extractor.Advance();
        }
        i32 out = -1;
        i32 readyLeft = 0;
        DecodedFrame f;
        if (decoder.AcquireOutputBufferIndex(&out, &f.time, &f.flags, &readyLeft) != movie::Status_Success) {
            nn::os::TimedWaitEvent(&events.output, nn::TimeSpan::FromMilliSeconds(5));
            nn::os::ClearEvent(&events.output);
            continue;
        }
        ASSERT_EQ(decoder.GetOutputBufferFormat(out, &f.format), movie::Status_Success);
        movie::Buffer into;
        into.SetDataAndCapacity(storage.data(), storage.size());
        ASSERT_EQ(decoder.GetOutputBuffer(out, &into), movie::Status_Success);
        f.bytes.assign(storage.begin(), storage.begin() + static_cast<long>(into.Size()));
        EXPECT_EQ(decoder.ReleaseOutputBufferIndex(out), movie::Status_Success);
        EXPECT_EQ(decoder.ReleaseOutputBufferIndex(out), movie::Status_InvalidState) << "released once";
        frames->push_back(std::move(f));
    }
}

TEST_F(MovieFilesTest, TheDecoderTurnsTheTrackIntoTwoPlaneFramesAndMarksTheEnd) {
    Write("m.webm", ReaderSampleMovie());
    SystemMemoryAllocator allocator(Ov::Memory::MS_movie);
    StreamReader reader;
    movie::Extractor extractor(movie::ContainerType_WebM);
    ASSERT_EQ(extractor.SetDataSource(&reader, "rom:/m.webm"), movie::Status_Success);
    movie::MediaData track;
    ASSERT_EQ(extractor.GetTrackConfiguration(0, &track), movie::Status_Success);
    ASSERT_EQ(extractor.SelectTrack(0), movie::Status_Success);

    struct Refusal {
        i32 type, format, mode;
        bool withConfig;
    } refusals[] = {
        {movie::DecoderType_Avc, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, true},
        {movie::DecoderType_Vp9, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, true},
        {movie::DecoderType_Vp8, 3, movie::DecoderMode_Copy, true},
        {movie::DecoderType_Vp8, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, false},
    };
    for (const Refusal& r : refusals) {
        movie::Decoder d(r.type, r.format, r.mode, movie::GetThreadPriority());
        movie::MediaData noConfig;
        EXPECT_EQ(d.Configure(r.withConfig ? track : noConfig), movie::Status_Unsupported) << r.type << " " << r.format;
        EXPECT_EQ(d.Start(), movie::Status_InvalidState);
    }

    std::vector<DecodedFrame> frames;
    DecoderEvents events;
    movie::Decoder decoder(movie::DecoderType_Vp8, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy,
                           movie::GetThreadPriority());
    ASSERT_EQ(decoder.RegisterClientEvents(&events.input, &events.output, &events.format, &events.error),
              movie::Status_Success);
    ASSERT_EQ(decoder.Configure(track), movie::Status_Success);
    ASSERT_EQ(decoder.Start(), movie::Status_Success);
    DecodeToTheEnd(extractor, decoder, events, &frames);
    ASSERT_EQ(frames.size(), 13u) << "twelve pictures and the end";
    EXPECT_EQ(frames.back().flags, movie::BufferFlag_EndOfStream);
    EXPECT_TRUE(frames.back().bytes.empty());
    EXPECT_TRUE(nn::os::TryWaitEvent(&events.format)) << "the first picture reports the format";
    EXPECT_FALSE(nn::os::TryWaitEvent(&events.error));
    movie::MediaData outputFormat;
    ASSERT_EQ(decoder.GetOutputFormat(&outputFormat), movie::Status_Success);
    i32 w = 0, h = 0, fps = 0;
    outputFormat.FindInt32("width", &w);
    outputFormat.FindInt32("height", &h);
    outputFormat.FindInt32("frame-rate", &fps);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    EXPECT_EQ(fps, 30);

    kivo::tools::SampleMovieSpec spec;
    spec.frames = 12;
    for (size_t n = 0; n + 1 < frames.size(); ++n) {
        const DecodedFrame& f = frames[n];
        if (n > 0) {
            EXPECT_GT(f.time, frames[n - 1].time) << "frame " << n;
        }
        i32 yOffset = -1, yStride = -1, uvOffset = -1;
        f.format.FindInt32("nv12-y-offset", &yOffset);
        f.format.FindInt32("nv12-y-stride", &yStride);
        f.format.FindInt32("nv12-uv-offset", &uvOffset);
        ASSERT_GE(yStride, 160);
        ASSERT_GE(uvOffset, yOffset + yStride * 90);
        ASSERT_GE(f.bytes.size(), static_cast<size_t>(uvOffset + yStride * 45));
        // The luma and chroma of a pixel against the generated picture (lossy: a margin).
        for (auto [x, y] : {std::pair{4, 4}, std::pair{150, 80}}) {
            u8 rgb[3];
            kivo::tools::SampleMoviePixel(spec, static_cast<int>(n), x, y, rgb);
            const double luma = 16.0 + (65.481 * rgb[0] + 128.553 * rgb[1] + 24.966 * rgb[2]) / 255.0;
            const double cb = 128.0 + (-37.797 * rgb[0] - 74.203 * rgb[1] + 112.0 * rgb[2]) / 255.0;
            const u8* px = f.bytes.data();
            EXPECT_NEAR(px[yOffset + y * yStride + x], luma, 12.0) << "frame " << n << " at " << x << "," << y;
            EXPECT_NEAR(px[uvOffset + (y / 2) * yStride + (x / 2) * 2], cb, 12.0) << "frame " << n;
        }
    }
    EXPECT_EQ(decoder.Stop(), movie::Status_Success);
}

// Bytes damaged through the middle of the file: the decoder reports errors or odd frames, and the
// end still comes.
TEST_F(MovieFilesTest, ADamagedTrackStillDecodesToItsEnd) {
    std::vector<u8> damaged = ReaderSampleMovie();
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 7)
        damaged[i] ^= 0x5A;
    Write("d.webm", damaged);
    SystemMemoryAllocator allocator(Ov::Memory::MS_movie);
    StreamReader reader;
    movie::Extractor extractor(movie::ContainerType_WebM);
    if (extractor.SetDataSource(&reader, "rom:/d.webm") != movie::Status_Success) GTEST_SKIP() << "not opened";
    movie::MediaData track;
    ASSERT_EQ(extractor.GetTrackConfiguration(0, &track), movie::Status_Success);
    ASSERT_EQ(extractor.SelectTrack(0), movie::Status_Success);
    DecoderEvents events;
    movie::Decoder decoder(movie::DecoderType_Vp8, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, 16);
    decoder.RegisterClientEvents(&events.input, &events.output, &events.format, &events.error);
    ASSERT_EQ(decoder.Configure(track), movie::Status_Success);
    ASSERT_EQ(decoder.Start(), movie::Status_Success);
    std::vector<DecodedFrame> frames;
    DecodeToTheEnd(extractor, decoder, events, &frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().flags, movie::BufferFlag_EndOfStream);
    EXPECT_LE(frames.size(), 13u);
}

std::atomic<i64> g_clockNow{0};

i64 ClockNow() {
    return g_clockNow.load();
}

TEST(MovieClockTest, AnAnchorTiesMediaTimeToRealTimeUntilReset) {
    using Kivo::Framework::MovieClock;
    g_clockNow = 5'000'000;
    MovieClock clock(ClockNow);
    i64 due = 0;
    EXPECT_EQ(clock.GetRealTimeFor(0, &due), movie::Status_InvalidState) << "not anchored";

    struct Refused {
        i64 media, real, end;
    } refused[] = {{-1, 5'000'000, 1}, {0, -1, 1}, {0, 5'000'000, -1}, {0, 5'000'010, 1}};
    for (const Refused& r : refused)
        EXPECT_EQ(clock.Anchor(r.media, r.real, r.end), movie::Status_InvalidState) << r.media << " " << r.real;
    EXPECT_FALSE(clock.IsAnchored());

    ASSERT_EQ(clock.Anchor(1000, 5'000'000, 1 << 30), movie::Status_Success);
    struct Due {
        i64 advance, media, want;
    } dues[] = {
        {0, 1000, 5'000'000},    // the anchored frame is due now
        {0, 1500, 5'000'500},    // a later one that much later
        {200, 1500, 5'000'500},  // time passing does not move what is due
        {1000, 1500, 5'000'500}, // nor when it is past: it is late
    };
    i64 now = 5'000'000;
    for (const Due& d : dues) {
        now += d.advance;
        g_clockNow = now;
        ASSERT_EQ(clock.GetRealTimeFor(d.media, &due), movie::Status_Success);
        EXPECT_EQ(due, d.want) << "media " << d.media << " at " << now;
    }
    // Anchored at a real time in the past, the media time has moved on since.
    ASSERT_EQ(clock.Anchor(2000, now - 300, 1 << 30), movie::Status_Success);
    ASSERT_EQ(clock.GetRealTimeFor(2300, &due), movie::Status_Success);
    EXPECT_EQ(due, now);
    clock.Reset();
    EXPECT_FALSE(clock.IsAnchored());
    EXPECT_EQ(clock.GetRealTimeFor(0, &due), movie::Status_InvalidState);
}

} // namespace
