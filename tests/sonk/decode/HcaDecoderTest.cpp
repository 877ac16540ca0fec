#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sonk/decode/HcaDecoder.h"
#include "writers/HcaHeaderWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::HcaHeaderSpec;

// A registered library and a two-channel decoder in its own work area.
struct Decoder {
    explicit Decoder(i32 channels = 2) : work(std::size_t(sonk::HcaWorkAreaSize(channels, false))) {
        sonk::RegisterHcaLibrary();
        rc = sonk::CreateHcaDecoder(channels, false, work.data(), i32(work.size()), &d);
    }
    ~Decoder() {
        if (d != nullptr) sonk::CloseHcaDecoder(d);
        sonk::ReleaseHcaLibrary();
    }
    i32 Header(const Bytes& b, i32* consumed) { return sonk::SubmitHcaHeader(d, b.data(), i32(b.size()), nullptr, 0, consumed); }
    std::vector<u8> work;
    sonk::HcaDecoder* d = nullptr;
    i32 rc = -1;
};

// No byte after the first may pass for the start of the next header, so the consumed count of a
// refused header is its length when another header follows it.
bool HeaderStartsOnlyAtZero(const Bytes& b) {
    for (std::size_t i = 1; i < b.size(); ++i)
        if ((b[i] & 0x7F) == 0x48) return false;
    return true;
}

TEST(HcaDecoder, HeadersBreakingARuleAreSkippedToTheNextHeader) {
    struct Case {
        const char* what;
        std::function<void(HcaHeaderSpec&)> change;
        i32 result;
    };
    const std::vector<Case> cases = {
        {"version below the range", [](HcaHeaderSpec& s) { s.version = 0x0101; }, 10},
        {"version above the range", [](HcaHeaderSpec& s) { s.version = 0x0201; }, 10},
        {"no channels", [](HcaHeaderSpec& s) { s.channels = 0; }, 10},
        {"17 channels", [](HcaHeaderSpec& s) { s.channels = 17; }, 10},
        {"sample rate 0", [](HcaHeaderSpec& s) { s.sampleRate = 0; }, 10},
        {"sample rate above 8388607", [](HcaHeaderSpec& s) { s.sampleRate = 8388608; }, 10},
        {"fewer channels than tracks", [](HcaHeaderSpec& s) { s.trackCount = 3; }, 10},
        {"block size 7", [](HcaHeaderSpec& s) { s.blockSize = 7; }, 10},
        {"block count 2^31", [](HcaHeaderSpec& s) { s.blockCount = 0x80000000u; }, 10},
        {"loop end before its start",
         [](HcaHeaderSpec& s) {
             s.loop = true;
             s.loopStart = 2;
             s.loopEnd = 1;
         },
         10},
        {"loop end at the block count",
         [](HcaHeaderSpec& s) {
             s.loop = true;
             s.loopEnd = 4;
         },
         10},
        {"loop start negative",
         [](HcaHeaderSpec& s) {
             s.loop = true;
             s.loopStart = 0x80000000u;
             s.loopEnd = 0x80000001u;
             s.blockCount = 0;
         },
         10},
        {"maximum resolution 32", [](HcaHeaderSpec& s) { s.maxResolution = 32; }, 10},
        {"maximum below the minimum",
         [](HcaHeaderSpec& s) {
             s.minResolution = 5;
             s.maxResolution = 4;
         },
         10},
        {"cipher type 2",
         [](HcaHeaderSpec& s) {
             s.cipher = true;
             s.cipherType = 2;
         },
         10},
        {"header size short of the format chunks", [](HcaHeaderSpec& s) { s.headerSize = 30; }, 10},
        {"minimum resolution 0", [](HcaHeaderSpec& s) { s.minResolution = 0; }, 11},
        {"maximum resolution 14", [](HcaHeaderSpec& s) { s.maxResolution = 14; }, 11},
        {"more channels than the decoder", [](HcaHeaderSpec& s) { s.channels = 3; }, 11},
        {"a block larger than the block buffer", [](HcaHeaderSpec& s) { s.blockSize = 2000; }, 11},
        {"cipher type 56 with every optional chunk",
         [](HcaHeaderSpec& s) {
             s.ath = s.loop = s.cipher = s.volume = true;
             s.cipherType = 56;
             s.loopEnd = 3;
             s.comment = "note";
         },
         0},
        {"lowest version, cipher 1", [](HcaHeaderSpec& s) {
             s.version = 0x0102;
             s.cipher = true;
             s.cipherType = 1;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HcaHeaderSpec spec;
        c.change(spec);
        Bytes bad = kivo::tools::hcaHeader(spec);
        ASSERT_TRUE(HeaderStartsOnlyAtZero(bad));
        Bytes both = bad;
        const Bytes good = kivo::tools::hcaHeader({});
        both.insert(both.end(), good.begin(), good.end());
        Decoder dec;
        ASSERT_EQ(dec.rc, 0);
        i32 consumed = -1;
        EXPECT_EQ(dec.Header(both, &consumed), c.result);
        EXPECT_EQ(consumed, c.result == 10 ? i32(bad.size()) : (c.result == 0 ? i32(bad.size()) : 0));
        EXPECT_EQ(sonk::GetHcaBlockInfo(dec.d, nullptr, nullptr, nullptr), c.result == 0 ? 0 : 6);
    }
}

TEST(HcaDecoder, HeaderFormsChunksAndPieces) {
    HcaHeaderSpec spec;
    spec.loop = true;
    spec.loopStart = 1;
    spec.loopEnd = 2;
    spec.loopValueA = 7;
    spec.loopValueB = 900;
    spec.volume = true;
    spec.volumeValue = 0.5f;
    spec.muteHead = 3;
    spec.muteTail = 5;
    spec.totalBands = 120;
    spec.baseBands = 60;
    spec.stereoBands = 20;
    spec.bandsPerGroup = 8;
    spec.trackCount = 0; // counts as one
    const Bytes whole = kivo::tools::hcaHeader(spec);
    Decoder ref;
    i32 consumed = 0;
    ASSERT_EQ(ref.Header(whole, &consumed), 0);
    EXPECT_EQ(consumed, i32(whole.size()));
    sonk::HcaStreamInfo info;
    ASSERT_EQ(sonk::GetHcaStreamInfo(ref.d, &info), 0);
    EXPECT_EQ(info.trackCount, 1);
    EXPECT_EQ(info.groupCount, 5); // ceil((120 - 60 - 20) / 8)
    EXPECT_EQ(info.volume, 0.5f);
    u32 blocks = 0, loopStart = 0, loopEnd = 0;
    u16 head = 0, tail = 0, a = 0, b = 0;
    EXPECT_EQ(sonk::GetHcaBlockInfo(ref.d, &blocks, &head, &tail), 0);
    EXPECT_EQ(sonk::GetHcaLoopInfo(ref.d, &loopStart, &a, &loopEnd, &b), 0);
    EXPECT_EQ(blocks, 4u);
    EXPECT_EQ(head, 3);
    EXPECT_EQ(tail, 5);
    EXPECT_EQ(loopStart, 1u);
    EXPECT_EQ(loopEnd, 2u);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 900);

    // Split anywhere over the two pieces of a ring, the header is taken as the whole one is.
    for (std::size_t cut : {std::size_t(1), std::size_t(4), std::size_t(7), std::size_t(8), std::size_t(30),
                            whole.size() - 1}) {
        SCOPED_TRACE(cut);
        Decoder dec;
        consumed = 0;
        ASSERT_EQ(sonk::SubmitHcaHeader(dec.d, whole.data(), i32(cut), whole.data() + cut, i32(whole.size() - cut),
                                        &consumed),
                  0);
        EXPECT_EQ(consumed, i32(whole.size()));
        sonk::HcaStreamInfo split;
        ASSERT_EQ(sonk::GetHcaStreamInfo(dec.d, &split), 0);
        EXPECT_EQ(split.loopValueB, 900);
        EXPECT_EQ(split.groupCount, 5);
        EXPECT_EQ(split.headerSize, whole.size());
    }

    // Too little of it yet: 9, nothing consumed.
    for (std::size_t n : {std::size_t(7), whole.size() - 1}) {
        Decoder dec;
        consumed = -1;
        EXPECT_EQ(sonk::SubmitHcaHeader(dec.d, whole.data(), i32(n), nullptr, 0, &consumed), 9) << n;
        EXPECT_EQ(consumed, 0);
    }

    // The "dec" form, tags with bit 7 set, no loop chunk: the second loop value is 1024.
    HcaHeaderSpec dec;
    dec.decForm = true;
    dec.decStereo = true;
    dec.totalBands = 100;
    dec.baseBands = 70;
    dec.trackCount = 1;
    dec.highBitTags = true;
    Decoder d2;
    const Bytes decBytes = kivo::tools::hcaHeader(dec);
    ASSERT_EQ(d2.Header(decBytes, &consumed), 0);
    ASSERT_EQ(sonk::GetHcaStreamInfo(d2.d, &info), 0);
    EXPECT_EQ(info.totalBands, 100);
    EXPECT_EQ(info.baseBands, 70);
    EXPECT_EQ(info.stereoBands, 30);
    EXPECT_EQ(info.loopValueB, 1024);
    EXPECT_EQ(info.bandsPerGroup, 0);

    // Garbage ahead of a header: skipped up to the next byte that may start one.
    Decoder d3;
    const Bytes garbage = {0x78, 0x78, 0x48};
    EXPECT_EQ(d3.Header(garbage, &consumed), 10);
    EXPECT_EQ(consumed, 2);
}

TEST(HcaDecoder, WorkAreaAndCreation) {
    EXPECT_EQ(sonk::HcaWorkAreaSize(2, false), 7176);
    EXPECT_EQ(sonk::HcaWorkAreaSize(2, true), 376 + 2 * 1824);
    EXPECT_EQ(sonk::HcaWorkAreaSize(17, false), 0);
    sonk::RegisterHcaLibrary();
    std::vector<u8> work(8192 + 8);
    // Aligned to 8 so that the sizes count exactly.
    u8* area = work.data() + (8 - reinterpret_cast<std::uintptr_t>(work.data()) % 8) % 8;
    sonk::HcaDecoder* d = nullptr;
    EXPECT_EQ(sonk::CreateHcaDecoder(2, false, area, 7176, &d), 0);
    EXPECT_NE(d, nullptr);
    EXPECT_TRUE(sonk::HcaNeedsBlock(d));
    EXPECT_FALSE(sonk::HcaFinished(d));
    EXPECT_EQ(sonk::CloseHcaDecoder(d), 0);
    struct Case {
        i32 channels;
        bool compact;
        void* area;
        i32 size;
        i32 result;
    };
    const Case cases[] = {
        {2, false, area, 7175, 7}, // one byte short of the block buffer's least
        {2, true, area, 376 + 2 * 1824, 0},
        {2, true, area, 376 + 2 * 1824 - 1, 7},
        {2, false, area, 300, 8},  // the channel states pass the end
        {17, false, area, 8192, 2},
        {0, false, area, 8192, 2},
        {1, false, nullptr, 8192, 7},
        {1, false, area, 0, 7},
    };
    for (const Case& c : cases) {
        d = nullptr;
        EXPECT_EQ(sonk::CreateHcaDecoder(c.channels, c.compact, c.area, c.size, &d), c.result)
            << c.channels << " " << c.size;
        EXPECT_EQ(d != nullptr, c.result == 0);
    }
    EXPECT_EQ(sonk::CreateHcaDecoder(1, false, area, 8192, nullptr), 1);
    sonk::ReleaseHcaLibrary();
}

// In a fresh process nothing has registered the library yet.
TEST(HcaDecoderDeathTest, CreateBeforeTheLibraryIsRegistered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<u8> work(8192);
            sonk::HcaDecoder* d = nullptr;
            const i32 before = sonk::CreateHcaDecoder(1, false, work.data(), 8192, &d);
            sonk::RegisterHcaLibrary();
            sonk::ReleaseHcaLibrary(); // a release leaves it usable
            const i32 after = sonk::CreateHcaDecoder(1, false, work.data(), 8192, &d);
            std::exit(before * 10 + after);
        },
        ::testing::ExitedWithCode(50), "");
}

TEST(HcaDecoder, BlocksAndTheirSync) {
    Decoder dec;
    const Bytes block = kivo::tools::hcaBlock(16, 0x11);
    i32 consumed = -1;
    EXPECT_EQ(sonk::SubmitHcaBlock(dec.d, block.data(), 16, nullptr, 0, &consumed), 6); // no header yet
    ASSERT_EQ(dec.Header(kivo::tools::hcaHeader({}), &consumed), 0);
    struct Case {
        const char* what;
        Bytes first, second;
        i32 result, consumed;
    };
    const Case cases[] = {
        {"a whole block", block, {}, 0, 16},
        {"wrapped over two pieces", Bytes(block.begin(), block.begin() + 5), Bytes(block.begin() + 5, block.end()), 0,
         16},
        {"nothing offered", {}, {}, 9, 0},
        {"shorter than the block size", Bytes(block.begin(), block.begin() + 15), {}, 9, 0},
        {"no sync: up to the next 0xFF", {0x12, 0x34, 0x56, 0xFF, 0xFF}, {}, 10, 3},
        {"no 0xFF at all in the first piece", {1, 2, 3, 4}, {0xFF, 0xFF}, 10, 4},
        {"half a sync", {0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 13, 14}, {}, 10, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder fresh;
        ASSERT_EQ(fresh.Header(kivo::tools::hcaHeader({}), &consumed), 0);
        consumed = -1;
        EXPECT_EQ(sonk::SubmitHcaBlock(fresh.d, c.first.empty() ? nullptr : c.first.data(), i32(c.first.size()),
                                       c.second.empty() ? nullptr : c.second.data(), i32(c.second.size()), &consumed),
                  c.result);
        EXPECT_EQ(consumed, c.consumed);
        // Only an accepted block moves the decoder on.
        EXPECT_EQ(sonk::HcaDecodeState(fresh.d), c.result == 0 ? 1 : 0);
    }
}

TEST(HcaDecoder, WindowAndDecodeStates) {
    Decoder dec;
    i32 consumed = 0, written = -1;
    std::vector<f32> left(128), right(128);
    f32* outs[2] = {left.data(), right.data()};
    EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 2, 128, &written), 6);
    EXPECT_EQ(sonk::SetHcaWindow(dec.d, -1, 10), 1);
    ASSERT_EQ(dec.Header(kivo::tools::hcaHeader({}), &consumed), 0);
    EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 2, 127, &written), 2);
    EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 1, 128, &written), 2);
    // No block yet: nothing comes out.
    EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 2, 128, &written), 0);
    EXPECT_EQ(written, 0);
    const Bytes block = kivo::tools::hcaBlock(16);

    // An accepted block cannot be decoded: every window answers 11, writes nothing and keeps the
    // decoder where it was, so the caller can give the stream up.
    for (const auto& [skip, length] : {std::pair<i64, i64>{0, 4096}, {100, 50}, {1300, 2000}, {200, 2000}}) {
        SCOPED_TRACE(skip);
        ASSERT_EQ(sonk::SetHcaWindow(dec.d, skip, length), 0);
        ASSERT_EQ(sonk::SubmitHcaBlock(dec.d, block.data(), 16, nullptr, 0, &consumed), 0);
        std::fill(left.begin(), left.end(), 7.0f);
        std::fill(right.begin(), right.end(), 7.0f);
        for (int call = 0; call < 3; ++call) {
            written = -1;
            EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 2, 128, &written), 11);
            EXPECT_EQ(written, 0);
            EXPECT_EQ(sonk::HcaDecodeState(dec.d), 1);
        }
        EXPECT_EQ(std::count(left.begin(), left.end(), 7.0f) + std::count(right.begin(), right.end(), 7.0f), 256);
        EXPECT_FALSE(sonk::HcaNeedsBlock(dec.d));
        EXPECT_FALSE(sonk::HcaFinished(dec.d));
    }

    // A window with nothing to output ends the stream without decoding.
    ASSERT_EQ(sonk::SetHcaWindow(dec.d, 0, 0), 0);
    EXPECT_EQ(sonk::DecodeHca(dec.d, outs, 2, 128, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(sonk::HcaDecodeState(dec.d), 11);
    EXPECT_TRUE(sonk::HcaFinished(dec.d));
    EXPECT_TRUE(sonk::HcaNeedsBlock(dec.d));
}

} // namespace
