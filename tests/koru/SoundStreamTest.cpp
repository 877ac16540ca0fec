#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "GameSoundTestSupport.h"
#include "kivo/framework/SoundStream.h"
#include "nn/diag/Log.h"
#include "writers/SequenceRecordWriter.h"

namespace gamesound_test {
namespace {

using Fw::SoundStream;

// A streamed bank file: one sound and one PCM material.
Bytes StreamFile(u32 frames) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 50);
    kivo::tools::SoundRecordSpec s;
    s.id = 1;
    s.name = "music";
    w.addSound(s);
    kivo::tools::MaterialSpec m;
    m.channels = 1;
    m.sampleRate = 48000;
    m.data = kivo::tools::pcm16Tone(frames, 1, 440.0f, 48000);
    w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    return w.build();
}

class SoundStreamTest : public GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        big = filelayer_test::Pattern(300000, 3);
        small = filelayer_test::Pattern(1000, 4);
        music = StreamFile(100000);
        kivo::tools::FileTableRange streams;
        streams.first = 10;
        streams.elements = {Add("sound/big.bin", big), Add("sound/small.bin", small), Add("sound/music.bin", music),
                            Add("sound/music2.bin", music)};
        extra = {streams};
    }

    void WriteWithStreams() {
        WriteStreams();
        Fw::StartGameSound(&saveData);
        ASSERT_TRUE(Fw::g_soundManager->engineStarted);
    }
    // The content of the base fixture with the stream files at 400/10-13.
    void WriteStreams() {
        Write("sound/sonk.config", config);
        kivo::tools::FileTableFile f400;
        f400.fileId = 400;
        f400.ranges.push_back({0, 5, {Add("sound/common.bin", Packed(common.build()))}});
        f400.ranges.push_back(extra[0]);
        f400.ranges.push_back(
            {500,
             5,
             {Add("sound/param0.bin", Packed(param0.build())), Add("sound/param1.bin", Packed(param1.build())),
              Add("sound/param2.bin", Packed(param2.build()))}});
        WriteTable({f400});
        MountLayer();
    }

    // A stream reading `index` through its ring, without a bank: the test plays the engine.
    void Attach(SoundStream& s, u16 index) {
        Kivo::Platform::FileDesc* request = fs->Read(400, index, 0);
        ASSERT_NE(request, nullptr);
        s.current.kind = 1;
        s.current.request = request;
        s.ring.Attach(request);
    }
    void Fill(SoundStream& s, u32 atLeast) {
        s.ring.Pump(s.current.request, 0x10000); // a pending seek first
        for (int i = 0; i < 5000 && (s.ring.Available() < atLeast || s.ring.IsReading()) && s.ring.Remaining() > 0;
             ++i) {
            s.ring.Pump(s.current.request, 0x10000);
            fs->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (int i = 0; i < 5000 && s.ring.IsReading(); ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            fs->Update();
            Fw::UpdateSound();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    template <class Done> bool FramesUntil(Done done, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }

    static std::string S0() { return "s0."; }
    static Sd::Driver::BankController* Bank(i32 slot) { return Sd::BankControllerTable[slot].controller; }

    Bytes big, small, music;
    std::vector<kivo::tools::FileTableRange> extra;
};

TEST_F(SoundStreamTest, AMemoryReadIsClampedToTheBlock) {
    WriteWithStreams();
    SoundStream s;
    const Bytes block = filelayer_test::Pattern(100, 9);
    s.current.kind = 2;
    s.current.data = block.data();
    s.current.size = 100;
    u8 out[64] = {};
    EXPECT_EQ(s.Read(out, 10, 20), 20u);
    EXPECT_EQ(std::memcmp(out, block.data() + 10, 20), 0);
    EXPECT_EQ(s.Read(out, 90, 20), 10u);
    EXPECT_EQ(s.Read(out, 100, 4), 0u);
    EXPECT_EQ(s.Read(out, 0xFFFFFFF0u, 32), 0u);
}

TEST_F(SoundStreamTest, FileReadsComeFromTheRingWithSeeksAndRepeats) {
    WriteWithStreams();
    SoundStream s;
    Attach(s, 10);
    std::vector<u8> out(8192);
    EXPECT_EQ(s.Read(out.data(), 0, 4096), 0u) << "offset 0 waits until the ring holds the whole request";
    Fill(s, 0x30000);
    ASSERT_GE(s.ring.Available(), 0x30000u);
    ASSERT_EQ(s.Read(out.data(), 0, 4096), 4096u);
    EXPECT_EQ(std::memcmp(out.data(), big.data(), 4096), 0);
    ASSERT_EQ(s.Read(out.data(), 4096, 4096), 4096u);
    EXPECT_EQ(std::memcmp(out.data(), big.data() + 4096, 4096), 0);

    // The notice is the log's, at its second level: standard output holds only what is asked.
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.Read(out.data(), 4096, 4096), 4096u) << "an exact repeat counts as delivered";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    nn::diag::SetLogLevel(level);
    EXPECT_NE(log.find("SoundStream::DetectedSameParameterAsLastOne"), std::string::npos);
    // Overlapping the last range where its bytes already lie: only the rest is copied.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(s.Read(out.data() + 2048, 6144, 4096), 4096u);
    EXPECT_EQ(out[4095], 0) << "the delivered half is not copied again";
    EXPECT_EQ(std::memcmp(out.data() + 4096, big.data() + 8192, 2048), 0);
    // The same bytes asked into another place are read again.
    ASSERT_EQ(s.Read(out.data() + 100, 8192, 2048), 0u);
    Fill(s, 0x20000);
    ASSERT_EQ(s.Read(out.data(), 8192, 2048), 2048u);
    EXPECT_EQ(std::memcmp(out.data(), big.data() + 8192, 2048), 0);

    // Backwards: nothing now, the ring seeks and refills from the file.
    EXPECT_EQ(s.Read(out.data(), 1000, 4096), 0u);
    Fill(s, 0x20000);
    ASSERT_EQ(s.Read(out.data(), 1000, 4096), 4096u);
    EXPECT_EQ(std::memcmp(out.data(), big.data() + 1000, 4096), 0);
}

TEST_F(SoundStreamTest, TwelveShortReadsPauseTheSoundUntilTheRingHasEnough) {
    WriteWithStreams();
    SoundStream s;
    Attach(s, 10);
    Fill(s, 0x20000);
    s.playId = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(s.playId, 0);
    // Most of what the ring holds is played: less than 64 KiB wait.
    const u32 kept = 0x8000;
    const u32 played = s.ring.Available() - kept;
    std::vector<u8> out(played);
    ASSERT_EQ(s.Read(out.data(), 0, played), played);
    // Far past what the ring holds: every read comes back short.
    const u32 far = 0x3F000;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(s.Read(out.data(), far, 4096), 0u);
    EXPECT_EQ(s.underrunPaused, 0);
    s.Read(out.data(), far, 4096);
    EXPECT_EQ(s.underrunPaused, 1);
    // The stream's thread only notes it; the main thread's update pauses the sound.
    EXPECT_EQ(Bank(2)->Sound(0).controller->State(), Sd::Driver::SoundStateStarted);
    s.Update();
    EXPECT_TRUE(objects.Saw(S0() + "Pause(-1,0)"));
    EXPECT_EQ(Bank(2)->Sound(0).controller->State(), Sd::Driver::SoundStatePaused);
    s.Update();
    EXPECT_EQ(s.underrunPaused, 1) << "less than 64 KiB wait";
    EXPECT_EQ(objects.journal.Count(S0() + "Resume(-1,0)"), 0);
    // More than 64 KiB are waiting: the next update resumes.
    Fill(s, kept + 0x10001);
    ASSERT_GT(s.ring.Available(), 0x10000u);
    s.Update();
    EXPECT_EQ(s.underrunPaused, 0);
    EXPECT_TRUE(objects.Saw(S0() + "Resume(-1,0)"));
    EXPECT_EQ(Bank(2)->Sound(0).controller->State(), Sd::Driver::SoundStateStarted);
    EXPECT_EQ(objects.journal.Count(S0() + "Pause(-1,0)"), 1);
    // A full read puts the countdown back.
    ASSERT_EQ(s.Read(out.data(), played, 4096), 4096u);
    EXPECT_EQ(s.underrunCountdown, SoundStream::UnderrunReads);
}

// The engine reads a paused stream dry on its own thread while the main thread plays sounds of
// the same bank and removes the ended ones: the read leaves the sound lists to the main thread.
TEST_F(SoundStreamTest, AStreamRunsDryOnItsThreadWhileTheMainThreadPlaysAndRemovesSounds) {
    WriteWithStreams();
    SoundStream s;
    Attach(s, 10);
    Fill(s, 0x20000);
    s.playId = Fw::PlaySe(105, 0, true, 1.0f);
    ASSERT_GE(s.playId, 0);
    s.Pause(0);
    std::atomic<bool> done{false};
    std::thread engine([&] {
        std::vector<u8> out(4096);
        for (int i = 0; i < 300; ++i)
            s.Read(out.data(), 0x3F000, 4096);
        done.store(true);
    });
    int played = 0;
    while (!done.load() || played < 20) {
        if (Fw::PlaySe(105, 0, true, 1.0f) >= 0) ++played;
        Sd::Driver::BankController* bank = Bank(2);
        // Every sound but the stream's ends and goes.
        for (i32 i = 1; i < bank->SoundCount(); ++i)
            bank->Sound(i).controller->SetState(Sd::Driver::SoundStateReleased);
        Sd::UpdateBankControllers();
        s.Update();
    }
    engine.join();
    s.Update();
    EXPECT_GE(played, 20);
    ASSERT_EQ(Bank(2)->SoundCount(), 1);
    EXPECT_EQ(Bank(2)->Sound(0).playId, static_cast<u64>(s.playId));
    EXPECT_EQ(s.underrunPaused, 1);
    EXPECT_EQ(Bank(2)->Sound(0).controller->State(), Sd::Driver::SoundStatePaused);
    // Resumed with the ring full enough, the sound plays on.
    s.Resume(0);
    s.Update();
    EXPECT_EQ(s.underrunPaused, 0);
    EXPECT_EQ(Bank(2)->Sound(0).controller->State(), Sd::Driver::SoundStateStarted);
}

TEST_F(SoundStreamTest, AFileShorterThanTheFirstRequestIsDeliveredOnceRead) {
    WriteWithStreams();
    SoundStream s;
    Attach(s, 11);
    Fill(s, 4096);
    ASSERT_EQ(s.ring.Remaining(), 0u);
    std::vector<u8> out(4096);
    ASSERT_EQ(s.Read(out.data(), 0, 4096), 1000u);
    EXPECT_EQ(std::memcmp(out.data(), small.data(), 1000), 0);
}

TEST_F(SoundStreamTest, StopInStateOneReleasesTheRequestAtOnce) {
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    Fw::PlayStreamSound(0, 10, 0, false);
    EXPECT_EQ(s->pending.kind, 1);
    s->Update();
    ASSERT_EQ(Fw::GetStreamState(0), SoundStream::StateStart);
    Fw::StopStream(0, 0);
    EXPECT_EQ(Fw::GetStreamState(0), SoundStream::StateIdle);
    EXPECT_EQ(s->current.kind, 0);
    EXPECT_EQ(s->current.request, nullptr);
}

TEST_F(SoundStreamTest, TheStreamPlaysItsFirstSoundAndReleasesTheBankWhenDone) {
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    EXPECT_TRUE(Kivo::Application::IsStream0Stopped(false));
    EXPECT_FALSE(Kivo::Application::IsStream0Stopped(true)) << "a blocking caller never saves";
    Fw::PlayStreamSound(0, 12, 0, false);
    ASSERT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateBankWait; }));
    EXPECT_FALSE(Kivo::Application::IsStream0Stopped(false)) << "a saving caller waits for the music";
    EXPECT_GE(s->bankSlot, 1);
    // Playing the same file again goes on without a restart.
    const i32 plays = s->playCount;
    Fw::PlayStreamSound(0, 12, 0, false);
    EXPECT_EQ(s->playCount, plays);
    ASSERT_TRUE(FramesUntil([&] { return s->state >= SoundStream::StateStarted; }));
    EXPECT_TRUE(objects.Saw("s0.StartSound(-1,0,0,0)"));
    // The bank read its head through the stream.
    EXPECT_EQ(s->lastOffset, 0);
    // Nothing in the fake engine holds the bank: the release step ends the stream.
    ASSERT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateIdle; }));
    EXPECT_EQ(s->bankSlot, -1);
    EXPECT_EQ(s->current.kind, 0);
    EXPECT_TRUE(Kivo::Application::IsStream0Stopped(false));
}

// A file asked for again while its stream is being stopped plays again once the stop is over
// (the title stops its music and starts it again after the load window).
TEST_F(SoundStreamTest, TheSameFileAskedForWhileItStopsPlaysAgain) {
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    Fw::PlayStreamSound(0, 12, 0, false);
    ASSERT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateBankWait; }));
    Fw::StopStreamMusic(s, 500);
    ASSERT_EQ(Fw::GetStreamState(0), SoundStream::StateStopping);
    const i32 plays = s->playCount;
    Fw::PlayStreamSound(0, 12, 0, false);
    EXPECT_EQ(s->playCount, plays + 1);
    EXPECT_EQ(s->pending.kind, 1);
    ASSERT_TRUE(FramesUntil([&] { return s->pending.kind == 0 && s->state >= SoundStream::StateStarted; }));
    EXPECT_EQ(s->current.kind, 1);
}

TEST_F(SoundStreamTest, AStreamFileThatIsNotThereStopsTheMusicAndPlaysNothing) {
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    Fw::PlayStreamSound(0, 12, 0, false);
    ASSERT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateBankWait; }));
    // 400/14 is past the table's streams: the music going on stops, and nothing waits for a
    // bank that could never be read.
    const i32 plays = s->playCount;
    Fw::PlayStreamSound(0, 14, 0, false);
    EXPECT_EQ(s->playCount, plays + 1);
    EXPECT_EQ(s->pending.kind, 0);
    EXPECT_EQ(Fw::GetStreamState(0), SoundStream::StateStopping);
    ASSERT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateIdle; }));
    Frames(3);
    EXPECT_EQ(Fw::GetStreamState(0), SoundStream::StateIdle);
    EXPECT_EQ(s->bankSlot, -1);
    EXPECT_TRUE(Kivo::Application::IsStream0Stopped(false));
}

TEST_F(SoundStreamTest, AStreamWhoseBankIsRefusedStillStopsBackToIdle) {
    objects.acceptStreamingBanks = false;
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    Fw::PlayStreamSound(0, 12, 0, false);
    Frames(3);
    ASSERT_EQ(Fw::GetStreamState(0), SoundStream::StateBankWait);
    EXPECT_EQ(s->bankSlot, -1);
    Frames(3);
    EXPECT_EQ(Fw::GetStreamState(0), SoundStream::StateBankWait) << "waits on the empty slot";
    Fw::StopStream(0, 0);
    EXPECT_EQ(Fw::GetStreamState(0), SoundStream::StateStopping);
    EXPECT_TRUE(FramesUntil([&] { return Fw::GetStreamState(0) == SoundStream::StateIdle; }))
        << "an empty slot counts as unloaded";
    EXPECT_EQ(s->current.request, nullptr);
}

TEST_F(SoundStreamTest, AVolumeSetWithoutASoundIsKeptForTheNextStart) {
    WriteWithStreams();
    SoundStream* s = Fw::GetSoundStream(0);
    const i32 fade = 150000;
    s->SetVolume(&fade, 0.25f);
    EXPECT_EQ(s->pending.volume, 0.25f);
    EXPECT_EQ(s->pending.fade, 500);
    Fw::PlayStreamSound(0, 12, 0, false);
    ASSERT_TRUE(FramesUntil([&] { return objects.journal.Count("s0.StartSound(-1,0,0,0)") > 0; }));
    EXPECT_TRUE(objects.Saw("s0.SetVolume(-1,0.25,0)"));
}

} // namespace
} // namespace gamesound_test
