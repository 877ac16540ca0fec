#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "SequenceFixture.h"
#include "sonk/core/EngineState.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/param/ConfigManager.h"
#include "sonk/stream/StreamReader.h"

namespace {

using kivo::tools::SequenceRecordSpec;
namespace ev = kivo::tools::seqevent;
using sonk_test::SequenceFixture;

SequenceRecordSpec NoteProgram() {
    SequenceRecordSpec s;
    s.events = {ev::note(3), ev::wait(1000), ev::end()};
    return s;
}

using SoundObjectManager = SequenceFixture;

TEST_F(SoundObjectManager, HandsOutKindTwoHandlesAndRefusesStaleOnes) {
    Load({NoteProgram(), NoteProgram()});
    const sonk::Handle a = Create(0);
    const sonk::Handle b = Create(0x40000000u | 101u);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a & 0xFFFFu, 2u) << "kind 2, bits 8-15 clear";
    EXPECT_EQ(a >> 32, 1u);
    EXPECT_EQ(b >> 32, 2u);
    EXPECT_NE(sonk::GetHandleSlot(a), sonk::GetHandleSlot(b));
    EXPECT_EQ(Sound(b)->GetSoundId(), 101) << "found by sound id";
    EXPECT_EQ(Sound(a)->lookupId, (u32{kBankId} << 16) | 100u);

    i32 rc = 0;
    EXPECT_EQ(Create(0x40000000u | 555u, &rc), 0u);
    EXPECT_EQ(rc, -1) << "no sound has that id";
    EXPECT_EQ(Create(9, &rc), 0u);
    EXPECT_EQ(rc, -1) << "no sound at that index";
    EXPECT_EQ(sonk::GetSoundObjectManager()->GetCount(), 2);

    Sound(a)->Stop(0, 0.0f);
    Update(0.01f);
    EXPECT_EQ(Sound(a), nullptr);
    EXPECT_EQ(listener.released, std::vector<u64>{50});
    const sonk::Handle c = Create(1);
    EXPECT_EQ(sonk::GetHandleSlot(c), sonk::GetHandleSlot(a)) << "the freed slot is reused";
    EXPECT_EQ(Sound(a), nullptr) << "under a new serial";
    EXPECT_NE(Sound(c), nullptr);
    EXPECT_EQ(Sound(a ^ 0x100u), nullptr) << "another kind byte";
}

TEST_F(SoundObjectManager, RefusesWhenThePoolIsExhaustedUntilAnUpdateFreesOne) {
    Load({NoteProgram()});
    std::vector<sonk::Handle> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(Create(0));
    i32 rc = 0;
    EXPECT_EQ(Create(0, &rc), 0u);
    EXPECT_EQ(rc, static_cast<i32>(0x82000002u));
    Sound(made[2])->Stop(0, 0.0f);
    EXPECT_EQ(Create(0, &rc), 0u) << "freed by the update pass only";
    Update(0.01f);
    EXPECT_NE(Create(0, &rc), 0u);
    EXPECT_EQ(rc, 0);
}

TEST_F(SoundObjectManager, RunsTheStateMachineAndAnswersLengthAndPlaybackTime) {
    Load({NoteProgram()});
    const sonk::Handle h = Create(0);
    sonk::PlainSoundObject* s = Sound(h);
    f32 seconds = -1;
    EXPECT_EQ(sonk::GetStatus(s), 1);
    EXPECT_EQ(sonk::GetObjectLength(&h, &seconds), 0);
    EXPECT_FLOAT_EQ(seconds, 2.5f);
    ASSERT_EQ(s->Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(listener.started, std::vector<u64>{50});
    Update(0.25f);
    Update(0.25f);
    EXPECT_EQ(sonk::GetStatus(s), 2);
    EXPECT_EQ(sonk::GetPlaybackTime(&h, &seconds), 0);
    EXPECT_FLOAT_EQ(seconds, 0.5f);
    ASSERT_NE(tracks.Last(), nullptr);
    EXPECT_EQ(tracks.Last()->trackIndex, 3u);
    EXPECT_EQ(tracks.Last()->owner, s->sequenceHandles[0]);

    sonk::GetSoundObjectManager()->PauseAll(0.0f);
    sonk::GetSoundObjectManager()->PauseAll(0.0f);
    EXPECT_EQ(sonk::GetStatus(s), 4);
    sonk::GetSoundObjectManager()->ResumeAll(0.0f);
    Update(0.1f);
    EXPECT_EQ(sonk::GetStatus(s), 4) << "paused twice, resumed once";
    sonk::GetSoundObjectManager()->ResumeAll(0.0f);
    Update(0.1f);
    EXPECT_EQ(sonk::GetStatus(s), 2);

    sonk::GetSoundObjectManager()->StopAllOfBank(sonk::GetBankManager()->FindByHandle(bank), 0.0f);
    EXPECT_EQ(s->state, sonk::ObjectBase::kStopping);
    Update(0.01f); // the sequence player sees its track player go
    Update(0.01f); // the sound sees its sequence player go
    EXPECT_EQ(Sound(h), nullptr);
    EXPECT_EQ(sonk::GetPlaybackTime(&h, &seconds), -1);
    const sonk::Handle none = 0;
    EXPECT_EQ(sonk::GetObjectLength(&none, &seconds), static_cast<i32>(0x82000000u));
    EXPECT_EQ(seconds, 0.0f);
    EXPECT_EQ(sonk::GetSoundObjectManager()->GetCount(), 0);
}

// The movie's picture clock asks a playing sound's time on the main thread while the engine's
// update thread advances it.
TEST_F(SoundObjectManager, PlaybackTimeIsReadWhileAnotherThreadUpdates) {
    Load({NoteProgram()});
    const sonk::Handle h = Create(0);
    ASSERT_EQ(Sound(h)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    constexpr int steps = 200;
    std::atomic<bool> done{false};
    std::thread update([&] {
        for (int i = 0; i < steps; ++i)
            sonk::GetSoundObjectManager()->UpdateAll(0.005f);
        done.store(true);
    });
    f32 last = 0.0f;
    bool rising = true;
    while (!done.load()) {
        f32 seconds = -1.0f;
        ASSERT_EQ(sonk::GetPlaybackTime(&h, &seconds), 0);
        rising = rising && seconds >= last;
        last = seconds;
    }
    update.join();
    EXPECT_TRUE(rising);
    f32 seconds = -1.0f;
    ASSERT_EQ(sonk::GetPlaybackTime(&h, &seconds), 0);
    EXPECT_NEAR(seconds, steps * 0.005f, 1e-4f);
}

TEST_F(SoundObjectManager, AStartMacroThatRefusesEndsTheSound) {
    kivo::tools::SoundConfigWriter c;
    c.addCategory(3, 4, 8, 0, "sfx");
    c.addMacro({});
    kivo::tools::SoundMacroCommand refuse, end;
    refuse.opcode = 161;
    refuse.op = 3; // whatever the count of other sounds
    end.opcode = 1;
    kivo::tools::Bytes program = kivo::tools::SoundConfigWriter::macroCommand(refuse);
    kivo::tools::appendBytes(program, kivo::tools::SoundConfigWriter::macroCommand(end));
    c.addMacro(program);
    const kivo::tools::Bytes file = c.build();
    sonk::SetInitialized(true);
    ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
    ASSERT_EQ(sonk::CreateMacroManager(16), 0);

    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    kivo::tools::SoundRecordSpec s;
    s.version = 12;
    s.category = 4;
    s.sequences = {0};
    w.addSound(s);
    s.macro0 = 1;
    w.addSound(s);
    w.addRawRecord("seq ", kivo::tools::sequenceRecord(NoteProgram()));
    image = w.build();
    ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    const sonk::Handle plain = Create(0), refused = Create(1);
    EXPECT_EQ(Sound(plain)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(Sound(refused)->Play(0, 0.0f, 0.0f, 0.0f), sonk::kMacroRefused);
    EXPECT_EQ(sonk::GetStatus(Sound(refused)), 3);
    EXPECT_TRUE(listener.started == std::vector<u64>{50});
    Update(0.01f);
    EXPECT_EQ(Sound(refused), nullptr);
    EXPECT_NE(Sound(plain), nullptr);
    sonk::ReleaseMacroManager();
    sonk::ReleaseConfigManager();
    sonk::SetInitialized(false);
}

TEST_F(SoundObjectManager, StartsOnceAndRefusesAZeroCapacity) {
    i32 zero = 0;
    EXPECT_EQ(sonk::SoundObjectManager::Initialize(&zero), 0) << "exists already";
    sonk::SequencePlayerManager::Finalize();
    sonk::SoundObjectManager::Finalize();
    EXPECT_EQ(sonk::SoundObjectManager::Initialize(&zero), -1);
    EXPECT_EQ(sonk::SequencePlayerManager::Initialize(&zero), -1);
    EXPECT_EQ(sonk::FindSoundObject(0x10002u), nullptr);
    EXPECT_EQ(StartManagers(2), 0);
}

struct FileReader : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (r.fileOffset < 0 || static_cast<std::size_t>(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>(r.count, static_cast<i32>(file.size()) - r.fileOffset);
        std::memcpy(r.destination, file.data() + r.fileOffset, static_cast<std::size_t>(n));
        return n;
    }
    kivo::tools::Bytes file;
};

TEST_F(SoundObjectManager, SoundsOfAStreamedBankWaitForDataAndHoldTheBankAlone) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    kivo::tools::SoundRecordSpec s;
    s.version = 12;
    s.category = 4;
    s.sequences = {0};
    w.addSound(s);
    w.addRawRecord("seq ", kivo::tools::sequenceRecord(NoteProgram()));
    kivo::tools::MaterialSpec m;
    m.data = kivo::tools::pcm16Tone(4000, 1, 440.0f, 48000);
    w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    FileReader reader;
    reader.file = w.build();
    std::vector<u8> window(4096);
    sonk::Handle stream = 0;
    ASSERT_EQ(sonk::LoadStreamingBank(&stream, window.data(), 4096, &reader, 0), 0);
    bank = stream;

    const sonk::Handle early = Create(0);
    ASSERT_NE(early, 0u);
    EXPECT_TRUE(Sound(early)->IsPlaceholder()) << "a bank still reading its head has no sounds yet";
    for (int i = 0; i < 8; ++i)
        sonk::GetBankManager()->Tick(0.01f);
    Update(0.01f);
    ASSERT_NE(Sound(early), nullptr);
    EXPECT_FALSE(Sound(early)->IsPlaceholder()) << "promoted under the same handle";
    const sonk::Handle first = Create(0), second = Create(0);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(Sound(first)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(Sound(first)->state, sonk::ObjectBase::kPlaying);
    ASSERT_EQ(Sound(second)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(Sound(second)->state, sonk::ObjectBase::kWaiting) << "the bank plays for one sound at a time";
    Sound(first)->Stop(0, 0.0f);
    Update(0.01f);
    Update(0.01f);
    Update(0.01f);
    EXPECT_EQ(Sound(first), nullptr);
    EXPECT_EQ(Sound(second)->state, sonk::ObjectBase::kPlaying) << "released with the first";
}

} // namespace
