#pragma once
// The game sound layer over the real engine (its sound objects faked: each prepared sound gets a
// recording object of its own) and a temporary content directory written by the writers: the
// engine configuration, the common sound file, the three parameter files and the voice banks.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "../kivo/platform/FileLayerTestSupport.h"
#include "../sonk/engine/EngineFakes.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundManager.h"
#include "koru/driver/SoundDriver.h"
#include "sonk/core/Memory.h"
#include "sonk/bank/BankObject.h"
#include "sonk/stream/StreamReader.h"
#include "writers/CommonSoundFileWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"
#include "writers/ZipWriter.h"

namespace gamesound_test {

namespace Sd = KORU::Quil::Engine::Sd;
namespace Fw = Kivo::Framework;
using kivo::tools::Bytes;

// Selectors of 50 and more are refused; every other prepared sound records its own calls as
// "sN.Call(...)", N counting from 0.
struct SoundObjects : sonk_test::FakeObjects {
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32 selector, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle* out) override {
        if (selector >= 50) return -1;
        std::lock_guard<std::mutex> lock(soundsMutex);
        names.push_back("s" + std::to_string(sounds.size()));
        sounds.push_back(std::make_unique<sonk_test::FakeSound>(&journal, names.back().c_str()));
        *out = (sonk::Handle{1} << 32) | (static_cast<u64>(sounds.size()) << 16) | sonk::kHandleKindSound;
        return 0;
    }
    sonk::SoundObject* FindSound(const sonk::Handle* h) override {
        std::lock_guard<std::mutex> lock(soundsMutex);
        const u64 slot = (*h >> 16) & 0xFFFF;
        if ((*h & 0xFF) != sonk::kHandleKindSound || slot == 0 || slot > sounds.size()) return nullptr;
        return sounds[slot - 1].get();
    }
    // A streaming bank that is ready once its first 16 bytes came through the game's reader.
    struct FakeStreamBank : sonk::BankObject {
        i32 RegistrationKind() const override { return 2; }
        bool LoadingFinished() const override { return headRead.load(); }
        void Tick(f32) override {
            if (headRead.load() || reader == nullptr) return;
            sonk::StreamReadRequest r;
            r.destination = buffer;
            r.count = 16;
            r.context = context;
            if (reader->Read(r) == 16) headRead.store(true);
        }
        sonk::StreamingCallback* reader = nullptr;
        void* context = nullptr;
        void* buffer = nullptr;
        std::atomic<bool> headRead{false};
    };
    sonk::BankObject* CreateStreamingBank(sonk::Handle handle, void* buffer, u32, sonk::StreamingCallback* callback,
                                          u64 userValue) override {
        if (!acceptStreamingBanks) return nullptr;
        FakeStreamBank* bank = sonk::New<FakeStreamBank>(sonk::kMemTagCore);
        if (bank == nullptr) return nullptr;
        bank->handle = handle;
        bank->kind = 1;
        bank->reader = callback;
        bank->context = reinterpret_cast<void*>(static_cast<uintptr_t>(userValue));
        bank->buffer = buffer;
        return bank;
    }
    bool acceptStreamingBanks = true;
    // Waits (the update thread applies the commands) until the journal holds the call.
    bool Saw(const std::string& call) {
        for (int i = 0; i < 2000; ++i) {
            if (journal.Count(call) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::mutex soundsMutex;
    std::deque<std::string> names;
    std::vector<std::unique_ptr<sonk_test::FakeSound>> sounds;
};

inline Bytes SoundBank(u16 id, int sounds) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, id);
    for (int i = 0; i < sounds; ++i) {
        kivo::tools::SoundRecordSpec s;
        s.id = static_cast<u16>(i + 1);
        s.name = "cue" + std::to_string(i);
        w.addSound(s);
    }
    return w.build();
}

class GameSoundTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // Every bus at 100 %, the master at 50 %, the first voice language.
        for (int b = 0; b < Fw::SoundBusCount; ++b)
            saveData.options.bytes[Fw::SoundBusVolumeOption(b)] = 100;
        saveData.options.bytes[Fw::SoundOptionMasterVolume] = 50;
        saveData.options.bytes[Fw::SoundOptionVoiceSetting] = 0;
        kivo::tools::SoundConfigWriter w;
        w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
        config = w.build();
        // Four banks for slots 2, 3, 1 and 6; range k belongs to bank k.
        common.addRange({-1, 10, 100, 110});
        common.addRange({-1, 0, 200, 210});
        common.addRange({-1, 0, 300, 310});
        common.addRange({-1, 0, 400, 410});
        common.addRange({2, 20, 500, 520}); // keeps the slot it gives
        for (u16 b = 0; b < 4; ++b)
            common.addBank(SoundBank(static_cast<u16>(20 + b), 40));
        param0.addTable(0, {});
        param0.addTable(0, {});
        param0.addRemapTable({{5, 9}, {5, 7}, {6, 1}});
        param1.addVoiceTable({{"DLG_GUESTMENU_01", 3, 0},
                              {kivo::tools::taggedSoundLabel("DLG_GUESTMENU_02", 3), 4, 0},
                              {"DLG_GUESTMENU_01", 8, 0}});
        param2.addVoiceTable({{"DLG_GUESTMENU_01", 5, 0}});
        voiceA = SoundBank(30, 4);
        voiceB = SoundBank(31, 4);
    }

    void TearDown() override {
        Fw::DestroySoundManager();
        FileLayerTest::TearDown();
    }

    static Bytes Packed(const Bytes& b) {
        return kivo::tools::scrambledZipLocalEntry(b, kivo::tools::ZipMethod::Stored);
    }

    // Writes the content directory and mounts the file layer over it.
    void WriteContent(bool withConfig = true) {
        if (withConfig) Write("sound/sonk.config", config);
        kivo::tools::FileTableFile f400;
        f400.fileId = 400;
        f400.ranges.push_back({0, 5, {Add("sound/common.bin", Packed(common.build()))}});
        f400.ranges.push_back(
            {500,
             5,
             {Add("sound/param0.bin", Packed(param0.build())), Add("sound/param1.bin", Packed(param1.build())),
              Add("sound/param2.bin", Packed(param2.build()))}});
        kivo::tools::FileTableFile f401;
        f401.fileId = 401;
        f401.ranges.push_back({511, 5, {Add("sound/voiceA.bin", voiceA)}});
        kivo::tools::FileTableFile f402;
        f402.fileId = 402;
        f402.ranges.push_back({512, 5, {Add("sound/voiceB.bin", voiceB)}});
        WriteTable({f400, f401, f402});
        MountLayer();
    }

    void Start(bool withConfig = true) {
        WriteContent(withConfig);
        Fw::StartGameSound(&saveData);
    }

    // Updates until the voice-bank machine is idle with no request left.
    void RunVoiceBanks() {
        for (int i = 0; i < 5000; ++i) {
            Fw::UpdateSound();
            const Fw::SoundManager* m = Fw::g_soundManager;
            if (m->voiceBankState == Fw::SoundManager::VoiceIdle && m->voiceBankRequest == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the voice banks did not settle";
    }

    Kivo::Application::SystemSaveData saveData;
    SoundObjects objects;
    Bytes config;
    kivo::tools::CommonSoundFileWriter common;
    kivo::tools::SoundParamWriter param0, param1, param2;
    Bytes voiceA, voiceB;
};

} // namespace gamesound_test
