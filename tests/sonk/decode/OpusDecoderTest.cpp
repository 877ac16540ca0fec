#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "../SonkTestSupport.h"
#include "nn/codec/OpusDecoder.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/bank/BankFile.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SoundBankWriter.h"

namespace {

using namespace std::chrono_literals;
using kivo::tools::OpusMaterialSpec;

// A 440 Hz tone on the left, 660 Hz on the right.
std::vector<i16> Tone(int frames) {
    std::vector<i16> pcm(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        pcm[2 * i] = i16(9000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        pcm[2 * i + 1] = i16(9000.0 * std::sin(2.0 * M_PI * 660.0 * i / 48000.0));
    }
    return pcm;
}

kivo::tools::OpusMaterial Material(const OpusMaterialSpec& spec, int frames) {
    kivo::tools::OpusMaterial m;
    EXPECT_TRUE(kivo::tools::BuildOpusMaterial(Tone(frames), spec, &m));
    return m;
}

sonk::DataRecord View(const kivo::tools::OpusMaterial& m) {
    return sonk::DataRecord(m.record.data(), static_cast<u32>(m.record.size()));
}

// Every packet through libopus directly, the pre-skip dropped.
std::vector<i16> StraightDecode(const kivo::tools::OpusMaterial& m) {
    nn::codec::HardwareOpusDecoder d;
    std::vector<u8> work(nn::codec::GetHardwareOpusDecoderWorkBufferSize(48000, 2));
    EXPECT_TRUE(d.Initialize(48000, 2, work.data(), work.size()).IsSuccess());
    std::vector<i16> out;
    std::vector<i16> frame(960 * 2);
    const std::size_t stride = static_cast<std::size_t>(m.frameSize) + 8;
    for (u32 p = 0; p < m.packetCount; ++p) {
        int n = 0;
        EXPECT_TRUE(d.DecodeInterleaved(&n, frame.data(), frame.size() * 2, m.packets.data() + p * stride + 8,
                                        static_cast<std::size_t>(m.frameSize))
                        .IsSuccess());
        out.insert(out.end(), frame.begin(), frame.begin() + n * 2);
    }
    out.erase(out.begin(), out.begin() + m.preSkip * 2);
    return out;
}

// Reads until the decoder reports the end or `want` samples arrived, by a generous time limit.
std::vector<i16> ReadAll(sonk::OpusDecoderSlot* d, std::size_t want, bool* ended) {
    std::vector<i16> out;
    std::vector<i16> chunk(1024);
    *ended = false;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (out.size() < want && !*ended && std::chrono::steady_clock::now() < limit) {
        bool e = false;
        const i32 state = sonk::GetOpusDecoderState(d);
        const bool reading =
            state == sonk::kOpusRunning || state == sonk::kOpusDraining || state == sonk::kOpusInputFinished;
        const i32 n = sonk::ReadOpusPcm(d, chunk.data(), 2048, &e);
        *ended = e;
        // Zero fill of an empty ring is not data; the read that ends the stream still carries some.
        const bool fill =
            !e && n == 512 && std::all_of(chunk.begin(), chunk.begin() + 256, [](i16 v) { return v == 0; });
        if (!reading || fill)
            std::this_thread::sleep_for(1ms);
        else
            out.insert(out.end(), chunk.begin(), chunk.begin() + n / 2);
    }
    return out;
}

struct Requeue : sonk::OpusDecoderOwner {
    void OnInputConsumed(u64 value) override {
        consumed.fetch_add(1);
        if (value == 1 && decoder != nullptr) sonk::QueueOpusInput(decoder, data, size, sonk::kOpusInputLoopRestart, 1);
    }
    std::atomic<int> consumed{0};
    sonk::OpusDecoderSlot* decoder = nullptr;
    const u8* data = nullptr;
    u32 size = 0;
};

class OpusDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sonk::StartDecodeThread(0, -1), 0); }
    void TearDown() override { sonk::StopDecodeThread(); }
    sonk_test::ScopedEngineHeap heap;
};

TEST_F(OpusDecoderTest, FrameAndPacketArithmeticAndRefusedHeaders) {
    OpusMaterialSpec spec;
    spec.loopStart = 48000;
    spec.loopEnd = 60000;
    const auto m = Material(spec, 4800);
    sonk::OpusMaterial info{};
    ASSERT_TRUE(sonk::ReadOpusMaterial(View(m), &info));
    EXPECT_EQ(info.FrameSamples(), 960);
    EXPECT_EQ(info.DecodedFrameBytes(), 3840);
    EXPECT_EQ(sonk::GetOpusPacketSize(info), m.frameSize + 8);
    info.preSkip = 312;
    EXPECT_EQ(sonk::GetOpusLoopOffset(info), 49 * (m.frameSize + 8));
    info.loopEnd = info.loopStart;
    EXPECT_EQ(sonk::GetOpusLoopOffset(info), -1);

    struct Case {
        u32 at;
        u32 value;
        u32 bytes;
    } cases[] = {{32 + 10, 0, 2}, {32 + 9, 3, 1}, {32 + 12, 44100, 4}, {2, 60, 2}};
    for (const Case& c : cases) {
        auto bad = m;
        for (u32 b = 0; b < c.bytes; ++b)
            bad.record[c.at + b] = u8(c.value >> (8 * b));
        sonk::OpusMaterial ignored{};
        EXPECT_FALSE(sonk::ReadOpusMaterial(View(bad), &ignored)) << c.at;
        sonk::OpusDecoderSlot* d = nullptr;
        EXPECT_EQ(sonk::AcquireOpusDecoder(&d, View(bad), nullptr), -1);
        EXPECT_EQ(d, nullptr);
    }
}

TEST_F(OpusDecoderTest, AnEmptyRingFillsSilenceAndQueuesHoldTwoBlocks) {
    const auto m = Material(OpusMaterialSpec{}, 4800);
    sonk::OpusDecoderSlot* d = nullptr;
    ASSERT_EQ(sonk::AcquireOpusDecoder(&d, View(m), nullptr), 0);
    std::vector<u8> out(1024, 0xAA);
    bool ended = true;
    EXPECT_EQ(sonk::ReadOpusPcm(d, out.data(), 1024, &ended), 512);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 512, [](u8 v) { return v == 0; }));
    EXPECT_EQ(out[512], 0xAA);
    // Nothing reads the ring, so the decoder stops two frames into the first block.
    const u32 size = static_cast<u32>(m.packets.size());
    EXPECT_EQ(sonk::QueueOpusInput(d, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(sonk::QueueOpusInput(d, m.packets.data(), size, 0, 0), 0);
    EXPECT_EQ(sonk::QueueOpusInput(d, m.packets.data(), size, 0, 0), 0);
    EXPECT_EQ(sonk::QueueOpusInput(d, m.packets.data(), size, 0, 0), -1);
    sonk::ReleaseOpusDecoder(d);
}

TEST_F(OpusDecoderTest, SixDecodersAtMostAndAReleasedOneComesBack) {
    const auto m = Material(OpusMaterialSpec{}, 960);
    sonk::OpusDecoderSlot* d[7] = {};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(sonk::AcquireOpusDecoder(&d[i], View(m), nullptr), 0) << i;
    EXPECT_EQ(sonk::AcquireOpusDecoder(&d[6], View(m), nullptr), -1);
    sonk::ReleaseOpusDecoder(d[2]);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (sonk::AcquireOpusDecoder(&d[6], View(m), nullptr) != 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(d[6], d[2]);
    for (int i = 0; i < 7; ++i)
        if (i != 2) sonk::ReleaseOpusDecoder(d[i]);
}

TEST_F(OpusDecoderTest, AStreamDecodesAsLibopusDecodesItAndEnds) {
    const auto m = Material(OpusMaterialSpec{}, 24000);
    const std::vector<i16> straight = StraightDecode(m);
    sonk::OpusDecoderSlot* d = nullptr;
    Requeue owner;
    ASSERT_EQ(sonk::AcquireOpusDecoder(&d, View(m), &owner), 0);
    // Two blocks: the first half of the packets, then the rest as the last block.
    const u32 half = (m.packetCount / 2) * static_cast<u32>(m.frameSize + 8);
    ASSERT_EQ(sonk::QueueOpusInput(d, m.packets.data(), half, 0, 7), 0);
    ASSERT_EQ(sonk::QueueOpusInput(d, m.packets.data() + half, static_cast<u32>(m.packets.size()) - half,
                                   sonk::kOpusInputLast, 8),
              0);
    bool ended = false;
    const std::vector<i16> got = ReadAll(d, straight.size() + 1, &ended);
    EXPECT_TRUE(ended);
    // The read that reports the end may carry a zero fill of its own, and a tail read of the
    // stream's silent padding can look like one: the two agree up to zeros at the end.
    const std::size_t common = std::min(got.size(), straight.size());
    ASSERT_GE(common + 512, std::max(got.size(), straight.size()));
    EXPECT_TRUE(std::equal(straight.begin(), straight.begin() + common, got.begin()));
    const auto& longer = got.size() > straight.size() ? got : straight;
    EXPECT_TRUE(std::all_of(longer.begin() + common, longer.end(), [](i16 v) { return v == 0; }));
    EXPECT_EQ(owner.consumed.load(), 2);
    EXPECT_EQ(sonk::GetOpusDecoderState(d) == sonk::kOpusReleasing || sonk::GetOpusDecoderState(d) == sonk::kOpusFree,
              true);
}

TEST_F(OpusDecoderTest, ABankMaterialDecodesFromItsDataOffset) {
    OpusMaterialSpec mono;
    mono.channels = 1;
    const auto first = Material(mono, 960);
    const auto m = Material(OpusMaterialSpec{}, 9600);
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 3);
    w.addOpusMaterial(first);
    w.addOpusMaterial(m);
    const kivo::tools::Bytes bank = w.build();
    const sonk::BankHeaderView header(bank.data());
    const sonk::DataChunk materials(header.FindChunk(sonk::MakeTag("mtrl")));
    ASSERT_EQ(materials.Count(), 2);
    const sonk::DataRecord r = materials.Record(1);
    EXPECT_EQ(r.U8(5), 8);  // codec
    EXPECT_EQ(r.U16(6), 1); // material index
    EXPECT_EQ(r.U32(8), 48000u);
    const u32 data = r.U16(2) + r.U32(20);
    ASSERT_EQ(r.U32(24), m.packets.size());
    ASSERT_TRUE(r.Has(data, r.U32(24)));
    EXPECT_TRUE(std::equal(m.packets.begin(), m.packets.end(), r.Data() + data));

    const std::vector<i16> straight = StraightDecode(m);
    sonk::OpusDecoderSlot* d = nullptr;
    ASSERT_EQ(sonk::AcquireOpusDecoder(&d, r, nullptr), 0);
    ASSERT_EQ(sonk::QueueOpusInput(d, r.Data() + data, r.U32(24), sonk::kOpusInputLast, 0), 0);
    bool ended = false;
    const std::vector<i16> got = ReadAll(d, 4800 * 2, &ended);
    ASSERT_GE(got.size(), 4800u * 2);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4800 * 2, straight.begin()));
    sonk::ReleaseOpusDecoder(d);
}

TEST_F(OpusDecoderTest, ALoopRestartsAPacketEarlyAndMatchesTheStraightDecode) {
    OpusMaterialSpec spec;
    spec.loopStart = 12000;
    spec.loopEnd = 30000;
    const auto m = Material(spec, 36000);
    const std::vector<i16> straight = StraightDecode(m);
    sonk::OpusMaterial info{};
    ASSERT_TRUE(sonk::ReadOpusMaterial(View(m), &info));
    const i64 offset = sonk::GetOpusLoopOffset(info);
    ASSERT_GT(offset, 0);

    Requeue owner;
    sonk::OpusDecoderSlot* d = nullptr;
    ASSERT_EQ(sonk::AcquireOpusDecoder(&d, View(m), &owner), 0);
    owner.data = m.packets.data() + offset;
    owner.size = static_cast<u32>(m.packets.size() - static_cast<std::size_t>(offset));
    owner.decoder = d;
    ASSERT_EQ(sonk::QueueOpusInput(d, m.packets.data(), static_cast<u32>(m.packets.size()), 0, 0), 0);
    ASSERT_EQ(sonk::QueueOpusInput(d, owner.data, owner.size, sonk::kOpusInputLoopRestart, 1), 0);

    const std::size_t loopFrames = spec.loopEnd - spec.loopStart + 1;
    const std::size_t want = (spec.loopEnd + 1 + 2 * loopFrames) * 2;
    bool ended = false;
    const std::vector<i16> got = ReadAll(d, want, &ended);
    ASSERT_GE(got.size(), want);
    // The first pass is the straight decode up to the loop end.
    for (std::size_t i = 0; i < (spec.loopEnd + 1) * 2; ++i)
        ASSERT_EQ(got[i], straight[i]) << i;
    // Each later pass matches the straight decode from the loop start, past the cross-fade;
    // the decoder restarted a packet early, so its state has all but converged.
    for (int pass = 0; pass < 2; ++pass) {
        double diff = 0, signal = 0;
        for (std::size_t j = 960; j < loopFrames; ++j)
            for (int c = 0; c < 2; ++c) {
                const double a = got[(spec.loopEnd + 1 + pass * loopFrames + j) * 2 + c];
                const double b = straight[(spec.loopStart + j) * 2 + c];
                diff += (a - b) * (a - b);
                signal += b * b;
            }
        EXPECT_LT(std::sqrt(diff / signal), 0.05) << pass;
    }
    sonk::ReleaseOpusDecoder(d);
}

} // namespace
