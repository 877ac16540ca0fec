#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "SonkTestSupport.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bank/SoundObjectServices.h"
#include "writers/SoundBankWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::InstrumentRecordSpec;
using kivo::tools::MusicRecordSpec;
using kivo::tools::SoundBankWriter;
using kivo::tools::SoundRecordSpec;
using sonk_test::ScopedEngineHeap;

// A streamed bank over the caller's buffer, ready when the test says so.
class FakeStreamingBank : public sonk::BankObject {
public:
    FakeStreamingBank(sonk::Handle h, void* buffer) : BankObject(h), buffer_(buffer) {}
    i32 RegistrationKind() const override { return 2; }
    bool LoadingFinished() const override { return ready.load(); }
    bool IsReady() const override { return ready.load(); }
    const void* Data() const override { return buffer_; }
    void Tick(f32) override { ++ticks; }
    std::atomic<bool> ready{false};
    int ticks = 0;

private:
    void* buffer_;
};

// The sound objects' side: records what the banks ask of it.
struct FakeServices : sonk::SoundObjectServices {
    sonk::SoundObject* FindSound(const sonk::Handle*) override { return nullptr; }
    sonk::MusicObject* FindMusic(const sonk::Handle*) override { return nullptr; }
    sonk::Kind10Object* FindKind10Object(const sonk::Handle*) override { return nullptr; }
    sonk::ResultCode StartSoundFromBank(sonk::BankObject* bank, i32 selector, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle* out) override {
        lastBank = bank;
        lastSelector = selector;
        *out = 0x0000000700010002ull;
        return 0;
    }
    sonk::ResultCode StartMusicFromBank(sonk::BankObject* bank, i32 selector, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle* out) override {
        lastBank = bank;
        lastSelector = selector;
        *out = 0x0000000700010008ull;
        return 0;
    }
    void StopSoundsOfBank(sonk::BankObject* bank, f32) override { stopped.push_back(bank); }
    void StopMusicOfBank(sonk::BankObject*, f32) override {}
    void StopKind10OfBank(sonk::BankObject*, f32) override {}
    sonk::BankObject* CreateStreamingBank(sonk::Handle h, void* buffer, u32, sonk::StreamingCallback*, u64) override {
        auto* bank = sonk::New<FakeStreamingBank>(0, h, buffer);
        bank->kind = 1;
        lastStreaming = bank;
        return bank;
    }

    sonk::BankObject* lastBank = nullptr;
    i32 lastSelector = 0;
    std::vector<sonk::BankObject*> stopped;
    FakeStreamingBank* lastStreaming = nullptr;
};

struct Released : sonk::BankReleaseCallback {
    void Release(u64 value) override { values.push_back(value); }
    std::vector<u64> values;
};

// Engine memory, the bank manager and the fake sound objects for one test.
struct BankFixture : ::testing::Test {
    void SetUp() override { Start(8, 1); }
    void TearDown() override {
        sonk::ReleaseBankManager();
        sonk::SetSoundObjectServices(nullptr);
    }
    void Start(u32 capacity, u32 lists) {
        sonk::ReleaseBankManager();
        ASSERT_EQ(sonk::CreateBankManager(capacity, lists), 0);
        sonk::SetSoundObjectServices(&services);
    }
    sonk::BankObject* Find(sonk::Handle h) { return sonk::GetBankManager()->FindByHandle(h); }
    void Tick() { sonk::GetBankManager()->Tick(0.01f); }

    ScopedEngineHeap heap;
    FakeServices services;
};

Bytes SoundBank(u16 bankId, std::vector<u16> ids, u8 flags = 0) {
    SoundBankWriter w(SoundBankWriter::Kind::Sound, bankId);
    w.setFlags(flags);
    w.setName("Field");
    for (u16 id : ids) {
        SoundRecordSpec s;
        s.id = id;
        s.name = "sound" + std::to_string(id);
        w.addSound(s);
    }
    return w.build();
}

Bytes MusicBank(u16 bankId, int music, int instruments, u8 format = 2, u8 flags = 0) {
    SoundBankWriter w(SoundBankWriter::Kind::Music, bankId, format);
    w.setFlags(flags);
    for (int i = 0; i < music; ++i) {
        MusicRecordSpec m;
        m.id = static_cast<u16>(100 + i);
        m.name = "piece" + std::to_string(i);
        w.addMusic(m);
    }
    for (int i = 0; i < instruments; ++i) {
        InstrumentRecordSpec k;
        k.id = static_cast<u16>(200 + i);
        k.p = static_cast<float>(i);
        k.name = "inst" + std::to_string(i);
        w.addInstrument(k);
    }
    return w.build();
}

TEST_F(BankFixture, RegistrationMapsTheMagicToTheKindAndRefusesOtherData) {
    const Bytes sound = SoundBank(3, {1, 2});
    const Bytes music = MusicBank(4, 1, 1);
    Bytes other = sound;
    other[0] = 'x';
    sonk::Handle a = 0, b = 0, m = 0, bad = 99;
    ASSERT_EQ(sonk::LoadBankFromMemory(&a, sound.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::LoadBankFromMemory(&b, sound.data(), nullptr, 0), 0); // the same block twice
    ASSERT_EQ(sonk::LoadBankFromMemory(&m, music.data(), nullptr, 0), 0);
    EXPECT_EQ(sonk::LoadBankFromMemory(&bad, other.data(), nullptr, 0), sonk::kResultUnknownBankMagic);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(sonk::LoadBankFromMemory(&bad, nullptr, nullptr, 0), sonk::kResultUnknownBankMagic);

    EXPECT_NE(a, b);
    EXPECT_EQ(sonk::GetHandleKind(a), 1);
    EXPECT_EQ(a >> 32, 1u); // serial
    EXPECT_EQ(b >> 32, 2u);
    EXPECT_EQ(sonk::GetBankDataKind(&a), 1);
    EXPECT_EQ(sonk::GetBankDataKind(&m), 2);
    EXPECT_EQ(sonk::GetBankKind(&a), 1);
    EXPECT_TRUE(sonk::IsBankReady(&a));
    EXPECT_EQ(sonk::GetBankManager()->BankCount(), 3);
    EXPECT_EQ(Find(a)->BankId(), 3);

    // A stale handle (same slot, other serial) and the wrong kind resolve to nothing.
    const sonk::Handle stale = (a & 0xFFFFFFFFull) | (77ull << 32);
    EXPECT_EQ(Find(stale), nullptr);
    EXPECT_EQ(Find((a & ~0xFFull) | 2), nullptr);
    EXPECT_EQ(sonk::GetBankDataKind(&stale), 0);
    sonk::SoundInfo info{};
    EXPECT_EQ(sonk::GetBankSoundInfo(&stale, &info, 0), sonk::kResultBankNotFound);
    EXPECT_EQ(info.recordId, 0xFFFF);

    // A sound bank that lacks one of its four chunks cannot be used.
    SoundBankWriter noMaterial(SoundBankWriter::Kind::Sound, 9);
    noMaterial.omitChunk("mtrl");
    const Bytes incomplete = noMaterial.build();
    sonk::Handle h = 0;
    EXPECT_EQ(sonk::LoadBankFromMemory(&h, incomplete.data(), nullptr, 0), -1);
    EXPECT_EQ(sonk::GetBankManager()->BankCount(), 3);
}

TEST_F(BankFixture, CapacityIsSpreadOverTheListsAndRegistrationFillsTheEmptiest) {
    Start(48, 5);
    const u32 expected[5] = {12, 9, 9, 9, 9};
    for (u32 l = 0; l < 5; ++l)
        EXPECT_EQ(sonk::GetBankManager()->ListNodeCount(l), expected[l]);
    EXPECT_EQ(sonk::CreateBankManager(0, 1), 0); // exists already
    sonk::ReleaseBankManager();
    EXPECT_EQ(sonk::CreateBankManager(0, 1), -1);
    EXPECT_EQ(sonk::CreateBankManager(4, 0), -1);

    Start(3, 2); // lists of 2 and 1 nodes
    const Bytes bank = SoundBank(1, {1});
    sonk::Handle h[4] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sonk::LoadBankFromMemory(&h[i], bank.data(), nullptr, 0), 0);
    EXPECT_EQ(sonk::LoadBankFromMemory(&h[3], bank.data(), nullptr, 0), -1);
    // list 0 (fewest used on a tie) gets node 0, list 1 node 0, then list 0 node 1
    EXPECT_EQ(sonk::GetHandleSlot(h[0]), 0u);
    EXPECT_EQ(sonk::GetHandleSlot(h[1]), 0u);
    EXPECT_EQ(sonk::GetHandleSlot(h[2]), 1u);
    for (auto handle : {h[0], h[1], h[2]})
        EXPECT_EQ(Find(handle)->handle, handle);
}

TEST_F(BankFixture, FindByIdHonoursTheIdentityFlag) {
    const Bytes plain = SoundBank(7, {40, 41});
    const Bytes first = SoundBank(8, {10, 11}, 1);
    const Bytes second = SoundBank(8, {20, 21}, 1);
    const Bytes oldMusic = MusicBank(9, 1, 0, 1, 1); // format 1: the flag does not count
    sonk::Handle p = 0, f = 0, s = 0, o = 0, out = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&p, plain.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::LoadBankFromMemory(&f, first.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::LoadBankFromMemory(&s, second.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::LoadBankFromMemory(&o, oldMusic.data(), nullptr, 0), 0);

    EXPECT_EQ(sonk::FindBankById(&out, (7u << 16) | 999), 0);
    EXPECT_EQ(out, p);
    EXPECT_EQ(sonk::FindBankById(&out, (8u << 16) | 20), 0);
    EXPECT_EQ(out, s);
    EXPECT_EQ(sonk::FindBankById(&out, (8u << 16) | 10), 0);
    EXPECT_EQ(out, f);
    EXPECT_EQ(sonk::FindBankById(&out, (8u << 16) | 11), -1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(sonk::FindBankById(&out, (9u << 16) | 5), 0);
    EXPECT_EQ(out, o);
    EXPECT_EQ(sonk::FindBankById(&out, (265u << 16) | 40), -1); // same bucket, other id

    // A bank whose unload was asked and nobody uses is no longer found.
    ASSERT_EQ(sonk::UnloadBank(&p, true), 0);
    EXPECT_EQ(sonk::FindBankById(&out, 7u << 16), -1);
    EXPECT_NE(Find(p), nullptr); // but its handle resolves until it is destroyed
}

TEST_F(BankFixture, ABankGoesOnTheTickAfterItsLastUserLeaves) {
    Start(8, 2);
    const Bytes image = SoundBank(5, {1});
    Released released;
    sonk::Handle h = 0, other = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&h, image.data(), &released, 0xABCD), 0); // list 0
    ASSERT_EQ(sonk::LoadBankFromMemory(&other, image.data(), &released, 1), 0);  // list 1
    sonk::BankObject* bank = Find(h);
    bank->AddReference();
    EXPECT_EQ(sonk::IsBankInUse(&h), 1);
    ASSERT_EQ(sonk::UnloadBank(&h, true), 0);

    for (int i = 0; i < 4; ++i)
        Tick(); // both lists serviced twice
    EXPECT_NE(Find(h), nullptr);
    EXPECT_TRUE(released.values.empty());
    ASSERT_FALSE(services.stopped.empty()); // its sounds were told to stop
    EXPECT_EQ(services.stopped.front(), bank);

    sonk::Handle sound = 1;
    EXPECT_EQ(sonk::PrepareBankSound(&h, &sound, 0, nullptr, 0, 0, 0), -1); // no new starts
    EXPECT_EQ(sound, 0u);

    bank->DropReference();
    Tick(); // list 0 is serviced again
    EXPECT_EQ(Find(h), nullptr);
    ASSERT_EQ(released.values.size(), 1u);
    EXPECT_EQ(released.values[0], 0xABCDu);
    EXPECT_NE(Find(other), nullptr);
    EXPECT_EQ(sonk::UnloadBank(&h, false), 0); // gone: nothing to wait for
}

TEST_F(BankFixture, UnloadWithWaitingReturnsOnlyOnceTheBankIsGone) {
    const Bytes image = SoundBank(5, {1});
    Released released;
    sonk::Handle h = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&h, image.data(), &released, 3), 0);
    sonk::BankObject* bank = Find(h);
    bank->AddReference();

    std::atomic<bool> stop{false};
    std::thread update([&] {
        int ticks = 0;
        while (!stop.load()) {
            Tick();
            if (++ticks == 20) bank->DropReference(); // the last sound ends
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Gone includes the release callback, which the update thread runs after taking the bank
    // off its list: the caller may free the image once the unload returns.
    EXPECT_EQ(sonk::UnloadBank(&h, false), 0);
    EXPECT_EQ(released.values.size(), 1u);
    EXPECT_EQ(Find(h), nullptr);
    stop = true;
    update.join();
}

TEST_F(BankFixture, StreamingBanksRefuseOverlapsAndAreFoundByIdOnceReady) {
    Bytes buffer = SoundBank(12, {3});
    buffer.resize(buffer.size() + 64);
    Bytes second(256);
    sonk::Handle h = 0, overlap = 1, other = 0, out = 0;
    ASSERT_EQ(sonk::LoadStreamingBank(&h, buffer.data(), 128, nullptr, 0), 0);
    EXPECT_EQ(sonk::LoadStreamingBank(&overlap, buffer.data() + 127, 16, nullptr, 0), sonk::kResultStreamBufferOverlap);
    EXPECT_EQ(overlap, 0u);
    ASSERT_EQ(sonk::LoadStreamingBank(&other, buffer.data() + 128, 16, nullptr, 0), 0);
    EXPECT_EQ(sonk::GetBankKind(&h), 2);

    FakeStreamingBank* stream = static_cast<FakeStreamingBank*>(Find(h));
    sonk::SoundInfo info{};
    info.flags = 0xFFFFFFFFu;
    info.value1 = 9.0f;
    EXPECT_EQ(sonk::GetBankSoundInfo(&h, &info, 0), sonk::kResultBankNotReady);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.value1, 0.0f);
    EXPECT_EQ(info.value4, 1.0f);
    EXPECT_EQ(info.byteA, 255);
    EXPECT_EQ(info.recordId, 0xFFFF);
    EXPECT_EQ(info.flags, 0x1000u);
    EXPECT_FALSE(sonk::IsBankReady(&h));

    Tick();
    EXPECT_GT(stream->ticks, 0); // still loading: ticked
    EXPECT_EQ(sonk::FindBankById(&out, 12u << 16), -1);
    stream->ready = true;
    Tick();
    EXPECT_EQ(sonk::FindBankById(&out, 12u << 16), 0);
    EXPECT_EQ(out, h);
    EXPECT_EQ(sonk::GetBankSoundInfo(&h, &info, 0), 0);
    EXPECT_STREQ(info.name, "sound3");

    // Once destroyed its buffer may be registered again.
    ASSERT_EQ(sonk::UnloadBank(&h, true), 0);
    Tick();
    EXPECT_EQ(Find(h), nullptr);
    EXPECT_EQ(sonk::LoadStreamingBank(&h, buffer.data(), 64, nullptr, 0), 0);
}

TEST_F(BankFixture, SoundInfoSelectsByIndexOrRecordIdAndFallsThroughToInstruments) {
    SoundBankWriter w(SoundBankWriter::Kind::Sound, 2);
    SoundRecordSpec a;
    a.id = 9;
    w.addSound(a);
    w.addEmptySoundSlot();
    SoundRecordSpec c;
    c.id = 5;
    c.name = "Step";
    c.p = 1.5f;
    c.q = 2.5f;
    c.r = 3.5f;
    c.category = 4;
    c.value36 = 0xDEADBEEF;
    c.flags25 = 0x04 | 0x40 | 0x10;
    c.flags81 = 0x0A;
    c.float72 = 7.0f;
    c.float92 = 0.5f;
    c.byteE = 6;
    w.addSound(c);
    const Bytes sound = w.build();
    const Bytes music = MusicBank(3, 3, 5);
    sonk::Handle s = 0, m = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&s, sound.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::LoadBankFromMemory(&m, music.data(), nullptr, 0), 0);

    sonk::SoundInfo info{};
    info.flags = 0x1234u;
    ASSERT_EQ(sonk::GetBankSoundInfo(&s, &info, sonk::kSelectByRecordId | 5), 0);
    EXPECT_STREQ(info.name, "Step");
    EXPECT_EQ(info.value1, 1.5f);
    EXPECT_EQ(info.value2, 3.5f);
    EXPECT_EQ(info.value3, 2.5f);
    EXPECT_EQ(info.value4, 0.5f);
    EXPECT_EQ(info.value5, 0xDEADBEEFu);
    EXPECT_EQ(info.flag1, 1);
    EXPECT_EQ(info.flagZ, 1);
    EXPECT_EQ(info.byteE, 6);
    EXPECT_EQ(info.value6, 7.0f);
    EXPECT_EQ(info.byteA, 4);
    EXPECT_EQ(info.flag2, 1);
    EXPECT_EQ(info.flag3, 0);
    EXPECT_EQ(info.recordId, 5);
    EXPECT_EQ(info.flag4, 1);
    EXPECT_EQ(info.flag5, 1);
    EXPECT_EQ(info.flags, 0x1000u);

    info.recordId = 77;
    EXPECT_EQ(sonk::GetBankSoundInfo(&s, &info, 1), sonk::kResultIndexOutOfRange); // the empty slot
    EXPECT_EQ(sonk::GetBankSoundInfo(&s, &info, 3), sonk::kResultIndexOutOfRange);
    EXPECT_EQ(sonk::GetBankSoundInfo(&s, &info, sonk::kSelectByRecordId | 6), sonk::kResultIndexOutOfRange);
    EXPECT_EQ(info.recordId, 77); // left untouched

    ASSERT_EQ(sonk::GetBankSoundInfo(&m, &info, 1), 0);
    EXPECT_STREQ(info.name, "piece1");
    EXPECT_EQ(info.flag1, 1);
    EXPECT_EQ(info.recordId, 77); // music leaves it
    ASSERT_EQ(sonk::GetBankSoundInfo(&m, &info, 4), 0);
    EXPECT_STREQ(info.name, "inst4");
    EXPECT_EQ(info.value1, 4.0f);
    EXPECT_EQ(sonk::GetBankSoundInfo(&m, &info, 5), sonk::kResultIndexOutOfRange);
    ASSERT_EQ(sonk::GetBankSoundInfo(&m, &info, sonk::kSelectByRecordId | 102), 0);
    EXPECT_STREQ(info.name, "piece2");
    ASSERT_EQ(sonk::GetBankSoundInfo(&m, &info, sonk::kSelectByRecordId | 203), 0);
    EXPECT_STREQ(info.name, "inst3");
    EXPECT_EQ(sonk::GetBankSoundInfo(&m, &info, sonk::kSelectByRecordId | 300), sonk::kResultIndexOutOfRange);

    // Preparing goes to the sound objects with the bank and the selector.
    sonk::Handle out = 0;
    EXPECT_EQ(sonk::PrepareBankSound(&s, &out, 2, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(services.lastBank, Find(s));
    EXPECT_EQ(out, 0x0000000700010002ull);
    EXPECT_EQ(sonk::PrepareBankSound(&m, &out, 0, nullptr, 0, 1, 0), -1); // not a sound bank
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(sonk::PrepareBankMusic(&m, &out, 1, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(sonk::PrepareSoundById(&out, (2u << 16) | 5, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(services.lastSelector, sonk::kSelectByRecordId | 5);
    EXPECT_EQ(sonk::PrepareSoundById(&out, (40u << 16) | 5, nullptr, 0, 1, 0), -1);
}

TEST(SonkBankRecords, FieldsByRecordVersion) {
    SoundRecordSpec v2;
    v2.version = 2;
    v2.volume = 0.25f;
    v2.sendBus = {1, 2, 3, 4};
    v2.name = "ignored";
    const Bytes r2 = SoundBankWriter::soundRecord(v2);
    const sonk::SoundRecordView s2(sonk::DataRecord(r2.data(), static_cast<u32>(r2.size())));
    EXPECT_EQ(s2.Volume(), 0.25f);
    EXPECT_EQ(s2.Name(), nullptr);
    EXPECT_EQ(s2.SendBus(0), 1);
    EXPECT_EQ(s2.SendBus(3), 4);
    EXPECT_EQ(s2.SendBus(4), 254);
    EXPECT_EQ(s2.ChannelCode(), 1);
    EXPECT_EQ(s2.FloatQ(), 0.0f);

    SoundRecordSpec v1 = v2;
    v1.version = 1;
    const Bytes r1 = SoundBankWriter::soundRecord(v1);
    const sonk::SoundRecordView s1(sonk::DataRecord(r1.data(), static_cast<u32>(r1.size())));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(s1.SendBus(slot), 254);

    struct ChannelCase {
        u8 version, stored;
        i32 code;
    } soundCodes[] = {{8, 2, 4}, {18, 3, 8}, {19, 2, 2}, {12, 6, 6}, {7, 3, 1}};
    for (const auto& c : soundCodes) {
        SoundRecordSpec s;
        s.version = c.version;
        s.channelCode = c.stored;
        const Bytes b = SoundBankWriter::soundRecord(s);
        EXPECT_EQ(sonk::SoundRecordView(sonk::DataRecord(b.data(), static_cast<u32>(b.size()))).ChannelCode(), c.code)
            << static_cast<int>(c.version);
    }
    ChannelCase musicCodes[] = {{10, 2, 1}, {12, 2, 4}, {15, 2, 2}};
    for (const auto& c : musicCodes) {
        MusicRecordSpec m;
        m.version = c.version;
        m.channelCode = c.stored;
        const Bytes b = SoundBankWriter::musicRecord(m);
        EXPECT_EQ(sonk::MusicRecordView(sonk::DataRecord(b.data(), static_cast<u32>(b.size()))).ChannelCode(), c.code)
            << static_cast<int>(c.version);
    }

    InstrumentRecordSpec k0;
    k0.version = 0;
    k0.id = 12;
    k0.macros = {1, 2, 3, 4};
    const Bytes ik0 = SoundBankWriter::instrumentRecord(k0);
    const sonk::InstrumentRecordView i0(sonk::DataRecord(ik0.data(), static_cast<u32>(ik0.size())));
    EXPECT_EQ(i0.RecordId(), 0);
    EXPECT_EQ(i0.MacroIndex(0), 0);
    EXPECT_EQ(i0.Volume(), 1.0f);
    k0.version = 4;
    const Bytes ik4 = SoundBankWriter::instrumentRecord(k0);
    const sonk::InstrumentRecordView i4(sonk::DataRecord(ik4.data(), static_cast<u32>(ik4.size())));
    EXPECT_EQ(i4.RecordId(), 12);
    EXPECT_EQ(i4.MacroIndex(3), 3);
    EXPECT_EQ(i4.MacroIndex(4), 4);

    // Version 10 with byte 35 = 5: the effect table sits 16 bytes behind the header and its
    // offsets count from record + 16.
    SoundRecordSpec fx;
    fx.version = 10;
    fx.name = "Shot"; // byte 35 = 4: area of 16
    fx.effectTypes = {7, 9};
    Bytes rf = SoundBankWriter::soundRecord(fx);
    rf[35] = 5;
    const sonk::SoundRecordView sf(sonk::DataRecord(rf.data(), static_cast<u32>(rf.size())));
    EXPECT_EQ(sf.EffectCount(), 2);
    EXPECT_EQ(sf.EffectEntry(0).U8(1), 7);
    EXPECT_EQ(sf.EffectEntry(1).U8(1), 9);
    EXPECT_EQ(sf.EffectEntry(0).Data() - rf.data(), 16 + static_cast<int>(rf[96 + 16]));
    for (u8 version : {8, 11, 19}) {
        fx.version = version;
        const Bytes b = SoundBankWriter::soundRecord(fx);
        const sonk::SoundRecordView v(sonk::DataRecord(b.data(), static_cast<u32>(b.size())));
        EXPECT_EQ(v.EffectEntry(1).U8(1), 9) << static_cast<int>(version);
        EXPECT_EQ(sonk::subrecord::EffectParameters(v.EffectEntry(1)).Data(), v.EffectEntry(1).Data() + 8);
    }

    // Music sub-table groups follow one another in one table; group 5 has its own first index.
    MusicRecordSpec g;
    g.version = 9;
    g.name = "Theme";
    for (int grp = 0; grp < 6; ++grp)
        for (int i = 0; i <= grp % 2; ++i)
            g.groups[grp].push_back(Bytes{static_cast<u8>(grp), static_cast<u8>(i), 0, 0, 0, 0, 0, 0});
    const Bytes gm = SoundBankWriter::musicRecord(g);
    const sonk::MusicRecordView mv(sonk::DataRecord(gm.data(), static_cast<u32>(gm.size())));
    EXPECT_STREQ(mv.Name(), "Theme");
    for (int grp = 0; grp < 6; ++grp) {
        for (int i = 0; i <= grp % 2; ++i) {
            EXPECT_EQ(mv.GroupEntry(grp, i).U8(0), grp);
            EXPECT_EQ(mv.GroupEntry(grp, i).U8(1), i);
        }
        EXPECT_FALSE(mv.GroupEntry(grp, grp % 2 + 1));
    }
    EXPECT_FALSE(mv.GroupEntry(6, 0));
}

// A sub-record built byte by byte.
struct Sub {
    Bytes b = Bytes(128, 0);
    void u16(u32 at, u16 v) { kivo::tools::putU16(b, at, v); }
    void u32v(u32 at, u32 v) { kivo::tools::putU32(b, at, v); }
    void f32v(u32 at, float v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32v(at, bits);
    }
    sonk::DataRecord View() const { return sonk::DataRecord(b.data(), static_cast<u32>(b.size())); }
};

TEST(SonkBankRecords, SubRecordListsAndCurves) {
    Sub choice;
    choice.b[4] = 1; // mode 1: weighted draw
    choice.b[5] = 2;
    choice.u16(2, 16);
    choice.b[16 + 1] = 30;
    choice.b[48 + 1] = 70;
    for (int draw : {0, 29})
        EXPECT_EQ(sonk::subrecord::ChooseIndex(choice.View(), 0, draw), 0);
    for (int draw : {30, 99})
        EXPECT_EQ(sonk::subrecord::ChooseIndex(choice.View(), 0, draw), 1);
    choice.b[48 + 1] = 30;
    EXPECT_EQ(sonk::subrecord::ChooseIndex(choice.View(), 0, 80), 0); // nothing found: entry 0
    choice.b[4] = 3;                                                  // first running sum reaching a
    EXPECT_EQ(sonk::subrecord::ChooseIndex(choice.View(), 31, 0), 1);
    choice.b[4] = 4;
    EXPECT_EQ(sonk::subrecord::ChooseIndex(choice.View(), 1, 0), 1);
    EXPECT_EQ(sonk::subrecord::ChoiceEntry(choice.View(), 1).Data(), choice.b.data() + 48);
    EXPECT_FALSE(sonk::subrecord::ChoiceEntry(choice.View(), 2));
    EXPECT_FALSE(sonk::subrecord::ChoiceEntry(choice.View(), -1));
    choice.b[4] = 1;
    EXPECT_TRUE(sonk::subrecord::ChoiceEntry(choice.View(), 0));

    Sub gapped;
    gapped.u16(4, 3);
    gapped.u32v(8, 16);
    EXPECT_EQ(sonk::subrecord::GappedEntry(gapped.View(), 2).Data(), gapped.b.data() + 16 + 64);
    EXPECT_EQ(sonk::subrecord::GappedEntry(gapped.View(), 3).Data(), gapped.b.data() + 16 + 64);
    EXPECT_EQ(sonk::subrecord::GappedEntry(gapped.View(), 1).Data(), gapped.b.data() + 16 + 32);

    Sub modulation;
    modulation.b[0] = 1;
    modulation.u16(10, 32);
    modulation.u16(12, 64);
    EXPECT_EQ(sonk::subrecord::ModulationCount(modulation.View()), 2);
    const auto m0 = sonk::subrecord::GetModulationEntry(modulation.View(), 0);
    EXPECT_EQ(m0.entry.Data(), modulation.b.data() + 32);
    EXPECT_EQ(m0.number, 1);
    EXPECT_EQ(sonk::subrecord::GetModulationEntry(modulation.View(), 1).number, 2);
    modulation.b[0] = 0;
    EXPECT_FALSE(sonk::subrecord::GetModulationEntry(modulation.View(), 0).entry);

    Sub curve; // version 0: x taken as it is
    curve.u16(2, 16);
    curve.u16(4, 2);
    curve.f32v(16 + 0, 0.0f);
    curve.f32v(16 + 4, 0.0f);
    curve.f32v(32 + 0, 1.0f);
    curve.f32v(32 + 4, 2.0f);
    float span = 0;
    EXPECT_FLOAT_EQ(sonk::subrecord::CurveValue(curve.View(), 0.5f, &span), 1.0f);
    EXPECT_FLOAT_EQ(span, 2.0f);
    EXPECT_FLOAT_EQ(sonk::subrecord::CurveValue(curve.View(), 3.0f), 2.0f);
    curve.b[0] = 1; // a range of 0 to 0 gives 0
    EXPECT_EQ(sonk::subrecord::CurveValue(curve.View(), 0.5f), 0.0f);
    curve.f32v(12, 10.0f);
    EXPECT_FLOAT_EQ(sonk::subrecord::CurveValue(curve.View(), 5.0f), 1.0f);

    Sub table;
    table.u16(4, 5);
    EXPECT_EQ(sonk::subrecord::PaddedTableSize(table.View()), 32u);
    table.u16(4, 4);
    EXPECT_EQ(sonk::subrecord::PaddedTableSize(table.View()), 16u);

    Sub versioned;
    versioned.b[0] = 2;
    versioned.f32v(4, 1.5f);
    versioned.f32v(8, 2.5f);
    EXPECT_EQ(sonk::subrecord::VersionedFloatA(versioned.View()), 1.5f);
    EXPECT_EQ(sonk::subrecord::VersionedFloatB(versioned.View()), 2.5f);
    versioned.b[0] = 1;
    versioned.b[4] = 9;
    EXPECT_EQ(sonk::subrecord::VersionedFloatA(versioned.View()), 0.0f);
    EXPECT_TRUE(sonk::subrecord::HasVersionedByteA(versioned.View()));
    versioned.u16(14, 40);
    EXPECT_EQ(sonk::subrecord::Start(versioned.View()).Data(), versioned.b.data() + 40);
}

TEST(SonkBankRecords, HeaderNameAreaByFormatVersion) {
    for (u8 format : {1, 2}) {
        SoundBankWriter w(SoundBankWriter::Kind::Sound, 6, format);
        w.setName("Battle");
        SoundRecordSpec s;
        s.id = 44;
        w.addSound(s);
        const Bytes b = w.build();
        const sonk::BankHeaderView h(b.data());
        EXPECT_EQ(h.ChunkTableOffset(), format == 1 ? 16u : 32u);
        if (format == 2) {
            EXPECT_STREQ(h.Name(), "Battle");
        }
        EXPECT_EQ(sonk::SoundBankView(h).Sound(0).RecordId(), 44);
        EXPECT_TRUE(sonk::CheckBankImage(b.data(), b.size()));
        EXPECT_FALSE(sonk::CheckBankImage(b.data(), b.size() - 1));
    }
}

} // namespace
