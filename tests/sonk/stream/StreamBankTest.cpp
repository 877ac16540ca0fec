#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/stream/StreamBank.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::MaterialSpec;
using sonk::StreamBank;
using sonk::StreamSlot;

// Serves a bank file from memory: at most `chunk` bytes a call, and nothing every third call.
struct MemoryReader : sonk::StreamReader {
    explicit MemoryReader(const Bytes& f, i32 c = 1 << 30) : file(f), chunk(c) {}
    i32 Read(const sonk::StreamReadRequest& r) override {
        requests.push_back(r);
        if (chunk < (1 << 30) && ++calls % 3 == 0) return 0;
        if (r.fileOffset < 0 || static_cast<std::size_t>(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>({r.count, chunk, static_cast<i32>(file.size()) - r.fileOffset});
        std::memcpy(r.destination, file.data() + r.fileOffset, static_cast<std::size_t>(n));
        return n;
    }
    void Wake(void*) override { ++wakes; }
    const Bytes& file;
    i32 chunk;
    int calls = 0, wakes = 0;
    std::vector<sonk::StreamReadRequest> requests;
};

Bytes Bank(const std::vector<MaterialSpec>& materials, u8 flags = 0) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 3);
    w.setFlags(flags);
    kivo::tools::SoundRecordSpec s;
    s.id = 1;
    w.addSound(s);
    for (const MaterialSpec& m : materials)
        w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    return w.build();
}

MaterialSpec Pcm(u32 frames, u8 channels, u32 loopStart = 0, u32 loopEnd = 0) {
    MaterialSpec m;
    m.channels = channels;
    m.sampleRate = 1000;
    m.loopStart = loopStart;
    m.loopEnd = loopEnd;
    m.data = kivo::tools::pcm16Tone(frames, channels, 50.0f, 1000);
    return m;
}

Bytes Ext(std::initializer_list<std::pair<u32, u32>> u16s, u32 size = 32) {
    Bytes e(size, 0);
    for (auto [at, v] : u16s)
        kivo::tools::putU16(e, at, static_cast<u16>(v));
    return e;
}

class StreamBankTest : public ::testing::Test {
protected:
    // A bank over buffer of `size` bytes, stepped until its first slot streams or `steps` pass.
    StreamBank* Load(const Bytes& file, u32 size, u8 slots = 1, i32 chunk = 1 << 30, int steps = 400) {
        reader = std::make_unique<MemoryReader>(file, chunk);
        buffer.assign(size + 16, 0);
        StreamBank::LoadRequest r;
        r.handle = 0x1234500000001ull;
        r.reader = reader.get();
        r.buffer = buffer.data();
        r.size = size;
        r.slotCount = slots;
        bank = std::make_unique<StreamBank>();
        EXPECT_EQ(bank->Init(r), 0);
        for (int i = 0; i < steps && !bank->IsReady() && bank->GetLoadState() != StreamBank::kFailed; ++i)
            bank->Update();
        return bank.get();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            bank->Update();
    }

    sonk_test::ScopedEngineHeap heap;
    std::unique_ptr<MemoryReader> reader;
    std::unique_ptr<StreamBank> bank;
    Bytes buffer;
};

TEST_F(StreamBankTest, AShortReadingReaderStillLoadsTheHeadAndStartsTheFirstSlot) {
    const Bytes file = Bank({Pcm(2000, 2), Pcm(100, 1)});
    StreamBank* b = Load(file, 4096, 1, 7);
    ASSERT_EQ(b->GetLoadState(), StreamBank::kLoaded);
    EXPECT_TRUE(b->IsReady());
    EXPECT_EQ(b->MaterialCount(), 2);
    EXPECT_EQ(b->SoundBank().Sound(0).RecordId(), 1u) << "the head's chunks are read in place";
    EXPECT_EQ(reader->wakes, 1);
    StreamSlot* s = b->GetSlot(0);
    EXPECT_EQ(s->material, 0);
    EXPECT_EQ(s->blockSize, 4);
    EXPECT_EQ(s->ringSize % s->blockSize, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->ringBase) % 4, 0u);
    Steps(2000);
    EXPECT_EQ(s->state, StreamSlot::kPrefetched);
    EXPECT_FLOAT_EQ(b->GetPrefetchRatio(), 1.0f) << "the ring is full";
    EXPECT_EQ(std::memcmp(s->GetReadPointer(), file.data() + s->dataStart, 64), 0);
    for (const auto& r : reader->requests)
        EXPECT_GT(r.count, 0);
}

TEST_F(StreamBankTest, SplitsTheBufferIntoEqualSlotRegions) {
    const Bytes file = Bank({Pcm(100, 1)});
    StreamBank* one = Load(file, 8192, 1);
    ASSERT_EQ(one->GetLoadState(), StreamBank::kLoaded);
    const uintptr_t end = reinterpret_cast<uintptr_t>(buffer.data()) + 8192;
    EXPECT_EQ(one->GetSlot(0)->regionSize % 16, 0);
    EXPECT_LT(end - reinterpret_cast<uintptr_t>(one->GetSlot(0)->regionBase) - one->GetSlot(0)->regionSize, 16u)
        << "one slot takes the whole rest";
    StreamBank* four = Load(file, 8192, 4);
    const i32 region = four->GetSlot(0)->regionSize;
    for (i32 i = 1; i < 4; ++i) {
        EXPECT_EQ(four->GetSlot(i)->regionSize, region);
        EXPECT_EQ(four->GetSlot(i)->regionBase, four->GetSlot(0)->regionBase + region * i);
        EXPECT_EQ(four->GetSlot(i)->state, StreamSlot::kIdle);
    }
}

TEST_F(StreamBankTest, TheRingHoldsOnlyTheLoopedRangeAndTheStreamJumpsBack) {
    // 400 frames looping over 100..399: a 600-byte loop in a region of several KiB.
    const Bytes file = Bank({Pcm(400, 1, 100, 399)});
    StreamBank* b = Load(file, 8192);
    StreamSlot* s = b->GetSlot(0);
    ASSERT_TRUE(s->IsStreaming());
    EXPECT_EQ(s->ringSize, 600);
    EXPECT_EQ(s->loopStart, s->dataStart + 200);
    EXPECT_EQ(s->loopEnd, s->dataEnd);
    Steps(1);
    EXPECT_EQ(reader->requests.back().fileOffset, s->dataStart);
    EXPECT_EQ(reader->requests.back().count, 600);
    Steps(1);
    EXPECT_EQ(s->state, StreamSlot::kPrefetched) << "full";
    s->Consume(600);
    s->Release(600);
    Steps(1);
    EXPECT_EQ(reader->requests.back().fileOffset, s->dataStart + 600);
    EXPECT_EQ(reader->requests.back().count, 200) << "cut at the loop end";
    EXPECT_EQ(s->filePos, s->loopStart) << "the stream jumps back itself";
    Steps(1);
    EXPECT_EQ(reader->requests.back().fileOffset, s->loopStart);
    EXPECT_EQ(s->GetReadableBytes(), 200) << "up to the loop point";
    s->Consume(200);
    EXPECT_TRUE(s->IsLoopReached());
    s->AcknowledgeLoop();
    EXPECT_FALSE(s->IsLoopReached());
    EXPECT_EQ(std::memcmp(s->GetReadPointer(), file.data() + s->loopStart, 64), 0) << "the loop follows in order";
}

TEST_F(StreamBankTest, TheGapAtAWrapIsFreedOnlyWhenTheBytesQueuedBeforeItAreReleased) {
    // Opus blocks of 16 bytes; 84 bytes of data loop back to the start, so the loop point
    // falls 4 bytes into a block.
    MaterialSpec m;
    m.codec = 8;
    m.sampleRate = 48000;
    m.loopStart = 0;
    m.loopEnd = 1;
    m.extension = Ext({{10, 8}});
    m.data.assign(84, 0x5A);
    const Bytes file = Bank({m});
    StreamBank* b = Load(file, 8192);
    StreamSlot* s = b->GetSlot(0);
    ASSERT_TRUE(s->IsStreaming());
    EXPECT_EQ(s->blockSize, 16);
    EXPECT_EQ(s->ringSize, 80);
    Steps(1);
    s->Consume(80);
    s->Release(48);
    Steps(2);
    EXPECT_EQ(s->loopPos, 4) << "84 bytes in, the ring's 80 taken off";
    EXPECT_EQ(s->GetReadableBytes(), 4);
    s->Consume(4);
    s->AcknowledgeLoop();
    EXPECT_EQ(s->readPos, 16) << "on the next block boundary";
    EXPECT_EQ(s->wrapGap, 12);
    EXPECT_EQ(s->queued, 48);
    s->Release(30);
    EXPECT_EQ(s->wrapGap, 12) << "6 bytes from before the wrap are still queued";
    EXPECT_EQ(s->queued, 18);
    s->Release(6);
    EXPECT_EQ(s->wrapGap, 0);
    EXPECT_EQ(s->queued, 0);
}

TEST_F(StreamBankTest, ASeekLandsOnTheBlockThatHoldsTheSample) {
    // ADPCM mono, 36-byte blocks of 60 samples each.
    MaterialSpec adpcm;
    adpcm.codec = 2;
    adpcm.sampleRate = 600;
    adpcm.extension = Ext({{4, 36}});
    adpcm.data.assign(36 * 20, 1);
    const Bytes file = Bank({adpcm, Pcm(1000, 1, 100, 199)});
    StreamBank* b = Load(file, 8192, 2);
    StreamSlot* s = b->GetSlot(0);
    ASSERT_TRUE(s->IsStreaming());
    ASSERT_EQ(s->Seek(false, 0.25), 0);
    EXPECT_EQ(s->filePos, s->dataStart + 72) << "sample 150 lies in block 2";
    EXPECT_EQ(s->startSample, 120u);
    EXPECT_EQ(s->skipSamples, 30u);
    EXPECT_EQ(s->Seek(false, 0.5), -1) << "one seek unless forced";
    EXPECT_EQ(s->Seek(true, 0.5), 0);

    // A place past the loop end lands at the same place within the loop.
    StreamSlot* pcm = b->GetSlot(1);
    ASSERT_EQ(pcm->RequestStart(1, 0.25), 0);
    Steps(4);
    ASSERT_TRUE(pcm->IsStreaming());
    EXPECT_EQ(pcm->startSample, 150u) << "250 is 50 past the loop's end";
    EXPECT_TRUE(std::any_of(reader->requests.begin(), reader->requests.end(),
                            [&](const sonk::StreamReadRequest& r) { return r.fileOffset == pcm->dataStart + 300; }));
    EXPECT_EQ(pcm->RequestStart(5, 0.0), -1) << "no such material";
}

TEST_F(StreamBankTest, ParkedSlotsResumeOnAttachAndDetachParksThem) {
    const Bytes file = Bank({Pcm(2000, 1)});
    StreamBank* b = Load(file, 4096);
    StreamSlot* s = b->GetSlot(0);
    Steps(10);
    int player = 0, other = 0;
    EXPECT_EQ(s->Attach(&player), 0);
    EXPECT_EQ(s->Attach(&other), -1);
    EXPECT_EQ(s->Detach(&other), -1);
    EXPECT_EQ(s->Detach(&player), 0);
    Steps(1);
    EXPECT_EQ(s->state, StreamSlot::kParked);
    EXPECT_EQ(s->filePos, s->dataStart);
    Steps(10);
    EXPECT_GT(s->GetFillRatio(), 0.0f) << "refilled from the start";
    EXPECT_EQ(b->FindFreeSlotForMaterial(0), s);
    EXPECT_EQ(s->Attach(&player), 0);
    EXPECT_EQ(s->state, StreamSlot::kStreaming);
    EXPECT_EQ(b->FindSlotOfOwner(&player), s);
    EXPECT_EQ(b->SetExclusiveUser(&player), 0);
    EXPECT_EQ(b->SetExclusiveUser(&other), -1);
    EXPECT_EQ(b->ReleaseExclusiveUser(&player), 0);
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_EQ(b->StopAllSlots(), 0);
    EXPECT_EQ(b->FindIdleSlot(), s);
}

TEST_F(StreamBankTest, SizesFromTheFileThatDoNotFitFailTheLoadOrLeaveTheSlotIdle) {
    const Bytes file = Bank({Pcm(100, 1)});
    testing::internal::CaptureStderr();
    StreamBank* tiny = Load(file, 64);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tiny->GetLoadState(), StreamBank::kFailed);
    EXPECT_NE(message.find("0001234500000001"), std::string::npos) << message;
    EXPECT_EQ(tiny->StopAllSlots(), -1);
    EXPECT_FALSE(tiny->IsReady());

    Bytes music = file;
    std::memcpy(music.data(), "mabf", 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(music, 4096)->GetLoadState(), StreamBank::kFailed) << "not a sound bank";
    testing::internal::GetCapturedStderr();

    // 8 channels make 16-byte blocks; a region that holds the header but no block stays idle.
    const Bytes wide = Bank({Pcm(100, 8)});
    StreamBank* probe = Load(wide, 8192);
    ASSERT_EQ(probe->GetLoadState(), StreamBank::kLoaded);
    const i32 head = static_cast<i32>(probe->GetSlot(0)->regionBase - buffer.data());
    testing::internal::CaptureStderr();
    StreamBank* b = Load(wide, static_cast<u32>(head + 32 + 16), 1, 1 << 30, 20);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->GetLoadState(), StreamBank::kLoaded);
    EXPECT_EQ(b->GetSlot(0)->state, StreamSlot::kIdle);
    EXPECT_EQ(b->GetSlot(0)->GetReadPointer(), nullptr);
    EXPECT_FALSE(b->IsReady());
}

TEST_F(StreamBankTest, AnAdpcmBlockWithoutSamplesIsRejected) {
    MaterialSpec adpcm;
    adpcm.codec = 2;
    adpcm.extension = Ext({{4, 6}}); // 2 x 6 / 1 - 12 = 0 samples a block
    adpcm.data.assign(60, 0);
    StreamBank* b = Load(Bank({adpcm}), 4096, 1, 1 << 30, 20);
    EXPECT_EQ(b->GetSlot(0)->state, StreamSlot::kParsing);
    EXPECT_FALSE(b->IsReady());
    EXPECT_EQ(reader->wakes, 0);
}

} // namespace
