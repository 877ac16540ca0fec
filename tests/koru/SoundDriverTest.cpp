#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../sonk/SonkTestSupport.h"
#include "../sonk/engine/EngineFakes.h"
#include "koru/driver/SoundDriver.h"
#include "ks/memory/MemoryArea.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/Memory.h"
#include "sonk/engine/Engine.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

using namespace KORU::Quil::Engine::Sd;
using kivo::tools::Bytes;

// A streamed bank that only registers: its stream is read by the test itself.
struct StreamedBank : sonk::BankObject {
    using sonk::BankObject::BankObject;
    i32 RegistrationKind() const override { return 2; }
};

// The engine's sound objects: cue 99 is refused, every other cue gets a new sound handle.
struct DriverObjects : sonk_test::FakeObjects {
    sonk::BankObject* CreateStreamingBank(sonk::Handle handle, void*, u32, sonk::StreamingCallback*, u64) override {
        return sonk::New<StreamedBank>(sonk::kMemTagCore, handle);
    }
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32 selector, sonk::SoundCallback* cb, u64 user, i32, u64,
                                        sonk::Handle* out) override {
        if (selector == 99) return -1;
        callback = cb;
        users.push_back(user);
        *out = (sonk::Handle{1} << 32) | (static_cast<u64>(users.size()) << 16) | sonk::kHandleKindSound;
        return 0;
    }
    sonk::SoundCallback* callback = nullptr;
    std::vector<u64> users;
};

Bytes Bank(u16 id) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, id);
    for (u16 i = 0; i < 4; ++i) {
        kivo::tools::SoundRecordSpec s;
        s.id = static_cast<u16>(id * 10 + i);
        s.name = "se" + std::to_string(i);
        w.addSound(s);
    }
    return w.build();
}

// The real engine with its update thread, over the fake sound objects, and the driver.
class SoundDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::SetupMemoryAreas(); }
    void SetUp() override {
        kivo::tools::SoundConfigWriter w;
        w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
        config = w.build();
        sonk::InitParams p;
        p.allocate = &sonk_test::TrackingHeap::Allocate;
        p.release = &sonk_test::TrackingHeap::Release;
        p.configuration = config.data();
        p.configurationSize = config.size();
        ASSERT_EQ(sonk::Initialize(p), 0);
        CreateDriver();
        image = Bank(3);
    }
    void TearDown() override {
        DestroyDriverControllers();
        sonk::Finalize();
        DestroyDriverHandlers();
    }
    Driver::SoundController* Controller(i32 slot, i32 i) {
        return BankControllerTable[slot].controller->Sound(i).controller;
    }

    DriverObjects objects;
    Bytes config;
    Bytes image;
};

TEST(SoundDriverTime, FadeConversions) {
    EXPECT_EQ(MillisecondsToSeconds(1000), 1.0f);
    EXPECT_EQ(TicksToMilliseconds(150000), 500u);
    EXPECT_EQ(TicksToSeconds(150000), 0.5f);
    EXPECT_EQ(TicksToMilliseconds(299), 0u); // truncated to whole milliseconds
    EXPECT_EQ(TicksToSeconds(299), 0.0f);
}

TEST_F(SoundDriverTest, PlayIdsAdvanceOnlyOnSuccessAndCallbacksMoveOnlyRegisteredControllers) {
    const i32 slot = CreateBankController(image.data(), -1);
    ASSERT_EQ(slot, 1);
    Driver::BankController* bank = BankControllerTable[slot].controller;
    const i32 first = bank->PlaySound(0, 1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(bank->PlaySound(99, 1), -1); // refused: nothing kept, no id taken
    EXPECT_EQ(bank->SoundCount(), 1);
    EXPECT_EQ(bank->PlaySound(1, 1), first + 1);
    ASSERT_EQ(objects.users.size(), 2u);
    EXPECT_EQ(objects.callback, GetSoundRegistry());

    Driver::SoundController* a = Controller(slot, 0);
    EXPECT_EQ(a->State(), Driver::SoundStatePrepared);
    EXPECT_EQ(a->cue, 0);
    objects.callback->OnSoundStarted(objects.users[0]);
    EXPECT_EQ(a->State(), Driver::SoundStateStarted);
    objects.callback->OnSoundReleased(objects.users[0]);
    EXPECT_EQ(a->State(), Driver::SoundStateReleased);

    UpdateBankControllers();
    ASSERT_EQ(bank->SoundCount(), 1);
    EXPECT_EQ(bank->Sound(0).playId, static_cast<u64>(first + 1));
    // The first controller is gone: a late callback for it is ignored.
    objects.callback->OnSoundReleased(objects.users[0]);
    EXPECT_EQ(Controller(slot, 0)->State(), Driver::SoundStatePrepared);
}

TEST_F(SoundDriverTest, ReleaseFinishedSoundsKeepsTheOthersInOrder) {
    ASSERT_EQ(CreateBankController(image.data(), -1), 1);
    Driver::BankController* bank = BankControllerTable[1].controller;
    std::vector<i32> ids;
    for (int cue = 0; cue < 4; ++cue)
        ids.push_back(bank->PlaySound(cue, 1));
    Controller(1, 1)->SetState(Driver::SoundStateReleased);
    Controller(1, 2)->SetState(Driver::SoundStateReleased);
    bank->ReleaseFinishedSounds();
    ASSERT_EQ(bank->SoundCount(), 2);
    EXPECT_EQ(bank->Sound(0).playId, static_cast<u64>(ids[0]));
    EXPECT_EQ(bank->Sound(1).playId, static_cast<u64>(ids[3]));
    EXPECT_EQ(bank->Sound(1).controller->cue, 3);
}

// The engine's thread ends the sounds while the main thread's update destroys each one it sees
// ended: a controller goes only once the callback has let go of its lock.
TEST_F(SoundDriverTest, SoundsReleasedOnTheEngineThreadAreDestroyedAfterTheirCallback) {
    ASSERT_EQ(CreateBankController(image.data(), -1), 1);
    Driver::BankController* bank = BankControllerTable[1].controller;
    constexpr int sounds = 64;
    for (int i = 0; i < sounds; ++i)
        ASSERT_GE(bank->PlaySound(i % 4, 1), 0);
    const std::vector<u64> users = objects.users;
    std::thread engine([&] {
        for (u64 user : users) {
            objects.callback->OnSoundStarted(user);
            objects.callback->OnSoundReleased(user);
        }
    });
    for (int i = 0; i < 1000000 && bank->SoundCount() > 0; ++i)
        UpdateBankControllers();
    engine.join();
    UpdateBankControllers();
    EXPECT_EQ(bank->SoundCount(), 0);
}

TEST_F(SoundDriverTest, SlotsAreTakenFromOneUpAndSlotZeroOnlyByName) {
    std::vector<Bytes> images;
    for (u16 i = 0; i < 31; ++i)
        images.push_back(Bank(static_cast<u16>(10 + i)));
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(CreateBankController(images[i].data(), -1), i + 1);
    EXPECT_EQ(CreateBankController(image.data(), -1), -1);
    EXPECT_EQ(CreateBankController(image.data(), 5), -1); // occupied
    EXPECT_EQ(CreateBankController(image.data(), 0), 0);
    EXPECT_EQ(CreateBankController(image.data(), 0), -1);
    EXPECT_TRUE(DestroyBankController(5, false));
    EXPECT_TRUE(IsSoundBankUnloaded(5));
    EXPECT_EQ(CreateBankController(images[4].data(), -1), 5);
}

TEST_F(SoundDriverTest, DestroyIsRefusedWhileTheSlotIsSearched) {
    ASSERT_EQ(CreateBankController(image.data(), 2), 2);
    BankControllerTable[2].controller->PlaySound(0, 1);
    BankControllerTable[2].searching = 1;
    EXPECT_FALSE(DestroyBankController(2, false));
    EXPECT_FALSE(IsSoundBankUnloaded(2));
    BankControllerTable[2].searching = 0;
    EXPECT_TRUE(DestroyBankController(2, false)); // waits for the update thread to drop the bank
    EXPECT_EQ(BankControllerTable[2].controller, nullptr);
    EXPECT_FALSE(DestroyBankController(2, false));
    EXPECT_FALSE(DestroyBankController(32, false));
    // The sound of the destroyed bank is no longer registered.
    objects.callback->OnSoundStarted(objects.users[0]);
}

// A stream's read on another thread, then the bank unloaded on this one, after which the
// stream's owner may go (here: its reader is reset). Only the registry may order the read
// before the unload's return (the flag between them is relaxed), so a read still running, or
// not yet seen to have left, when the unload returns is a race the thread pass reports.
TEST_F(SoundDriverTest, AStreamBankUnloadedAfterItsStreamReadWaitsForTheRead) {
    struct Reader : Driver::IStreamReader {
        u32 Read(void* destination, u32, u32 size) override {
            std::memset(destination, 7, size);
            served += size;
            return size;
        }
        u32 served = 0;
    } reader;
    std::vector<u8> window(4096);
    for (int round = 0; round < 20; ++round) {
        const i32 slot = CreateStreamBankController(&reader, window.data(), u32(window.size()));
        ASSERT_GE(slot, 1);
        void* controller = BankControllerTable[slot].controller;
        std::atomic<bool> read{false};
        std::thread engine([&] {
            u8 bytes[64] = {};
            sonk::StreamReadRequest r;
            r.destination = bytes;
            r.count = sizeof bytes;
            r.context = controller;
            (void)GetStreamingRegistry()->Read(r);
            read.store(true, std::memory_order_relaxed);
        });
        while (!read.load(std::memory_order_relaxed))
            std::this_thread::yield();
        ASSERT_TRUE(DestroyBankController(slot, false));
        EXPECT_EQ(reader.served, 64u);
        reader.served = 0;
        engine.join();
    }
    // A read for a bank gone is refused.
    sonk::StreamReadRequest late;
    u8 byte = 0;
    late.destination = &byte;
    late.count = 1;
    late.context = &reader;
    EXPECT_EQ(GetStreamingRegistry()->Read(late), 0);
    EXPECT_EQ(reader.served, 0u);
}

struct Listener : SoundNotifyEventHandler {
    void Notify(u64 v) override { values.push_back(v); }
    std::vector<u64> values;
};

TEST_F(SoundDriverTest, NotifyListenerIsClearedOnlyByItselfOrNull) {
    Listener one, other;
    SetSoundNotifyListener(&one, true);
    SetSoundNotifyListener(&other, false);
    EXPECT_EQ(GetSoundNotifyListener(), &one);
    GetSoundRegistry()->OnSoundNotify(7);
    EXPECT_EQ(one.values, std::vector<u64>{7});
    SetSoundNotifyListener(nullptr, false);
    EXPECT_EQ(GetSoundNotifyListener(), nullptr);
    SetSoundNotifyListener(&one, true);
    SetSoundNotifyListener(&one, false);
    EXPECT_EQ(GetSoundNotifyListener(), nullptr);
}

} // namespace
