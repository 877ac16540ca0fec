#pragma once
// Recording stand-ins for the categories, the sound objects, the music players, the kind-10
// objects and their managers.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sonk/bank/SoundObjectServices.h"
#include "sonk/engine/EngineObjects.h"

namespace sonk_test {

struct Journal {
    void Add(const char* format, ...) {
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(text);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    int Count(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

template <typename Base> struct Recorder : Base {
    explicit Recorder(Journal* j, const char* n) : journal(j), name(n) {}
    i32 Stop(i32 c, f32 f) override { return Log("Stop(%d,%g)", c, f); }
    i32 Pause(i32 c, f32 f) override { return Log("Pause(%d,%g)", c, f); }
    i32 Resume(i32 c, f32 f) override { return Log("Resume(%d,%g)", c, f); }
    i32 SetVolume(i32 c, f32 v, f32 f) override { return Log("SetVolume(%d,%g,%g)", c, v, f); }
    i32 SetPitch(f32 r, f32 f) override { return Log("SetPitch(%g,%g)", r, f); }
    i32 SetPan(f32 a, f32 b, f32 c, f32 f) override { return Log("SetPan(%g,%g,%g,%g)", a, b, c, f); }
    i32 SetOptionA(f32 v) override { return Log("SetOptionA(%g)", v); }
    i32 SetOptionB(f32 v) override { return Log("SetOptionB(%g)", v); }
    i32 SetFlag(bool v) override { return Log("SetFlag(%d)", int(v)); }
    i32 SetSubLevel(f32 l, f32 f) override { return Log("SetSubLevel(%g,%g)", l, f); }
    i32 SetIndexedLevel(i32 i, f32 l, f32 f) override { return Log("SetIndexedLevel(%d,%g,%g)", i, l, f); }
    i32 AssignSend(u8 b, bool flag, f32 l) override { return Log("AssignSend(%d,%d,%g)", b, int(flag), l); }
    i32 SetSendLevel(u8 b, f32 l, f32 f) override { return Log("SetSendLevel(%d,%g,%g)", b, l, f); }
    i32 SetUserValues(u64 a, u64 b) override {
        return Log("SetUserValues(%llu,%llu)", (unsigned long long)a, (unsigned long long)b);
    }
    void SetOverrideValue(i32 w, u32 v) override { Log("SetOverrideValue(%d,%u)", w, v); }

    template <typename... A> i32 Log(const char* format, A... args) {
        const std::string f = std::string(name) + "." + format;
        journal->Add(f.c_str(), args...);
        return 0;
    }
    Journal* journal;
    const char* name;
};

struct FakeSound : Recorder<sonk::SoundObject> {
    using Recorder::Recorder;
    i32 StartSound(i32 c, f32 f, f32 b, f32 x) override { return Log("StartSound(%d,%g,%g,%g)", c, f, b, x); }
    void SetSelector(u32 v) override { Log("SetSelector(%u)", v); }
};

struct FakeKind10 : Recorder<sonk::Kind10Object> {
    using Recorder::Recorder;
    i32 StartKind10(sonk::MusicObject* m, i32 mode, i32 t, f32 f) override {
        return Log("StartKind10(%s,%d,%d,%g)", m != nullptr ? "music" : "none", mode, t, f);
    }
    i32 Kind10Operation48() override { return Log("Operation48()"); }
    void SetSelector(u32 v) override { Log("SetSelector(%u)", v); }
};

struct FakeMusic : Recorder<sonk::MusicObject> {
    using Recorder::Recorder;
    i32 StartMusic(f32 f, f64 p, f64 c) override { return Log("StartMusic(%g,%g,%g)", f, p, c); }
    i32 MusicOperation30(u32 i) override { return Log("Op30(%u)", i); }
    i32 MusicOperation31(u8 v) override { return Log("Op31(%d)", v); }
    i32 MusicOperation32(f32 l, f32 f) override { return Log("Op32(%g,%g)", l, f); }
    i32 MusicOperation33(u32 t, f32 l, f32 f) override { return Log("Op33(%u,%g,%g)", t, l, f); }
    i32 MusicOperation34(u32 i) override { return Log("Op34(%u)", i); }
    i32 MusicOperation35(u32 i, f32 l, f32 f) override { return Log("Op35(%u,%g,%g)", i, l, f); }
    i32 MusicOperation36(i32 s, i32 b, f32 f, f64 x, f64 d) override {
        return Log("Op36(%d,%d,%g,%g,%g)", s, b, f, x, d);
    }
    i32 MusicOperation37(u32 p, u32 a, u32 b, f32 f) override { return Log("Op37(%u,%u,%u,%g)", p, a, b, f); }
    i32 MusicOperation38(u32 i, u32 p) override { return Log("Op38(%u,%u)", i, p); }
    i32 MusicOperation39(u32 i, u32 p, f32 a, f32 b, u8 f) override {
        return Log("Op39(%u,%u,%g,%g,%d)", i, p, a, b, f);
    }
    i32 MusicOperation40(u32 i, f32 v) override { return Log("Op40(%u,%g)", i, v); }
    i32 MusicOperation41(u32 v) override { return Log("Op41(%u)", v); }
    i32 MusicOperation42(u32 i) override { return Log("Op42(%u)", i); }
    i32 MusicOperation44(i32 a, void* b, u64 c) override {
        return Log("Op44(%d,%p,%llu)", a, b, (unsigned long long)c);
    }
    i32 MusicOperation45(i32 i) override { return Log("Op45(%d)", i); }
    i32 MusicOperation46(sonk::MusicObject* o, i32 a, i32 b) override {
        return Log("Op46(%s,%d,%d)", o != nullptr ? "music" : "none", a, b);
    }
};

struct FakeCategory : sonk::Category {
    FakeCategory(Journal* j, const char* n) : journal(j), name(n) {}
    void StopMembers(f32 f) override { journal->Add("%s.StopMembers(%g)", name, f); }
    void PauseTree(f32 f) override { journal->Add("%s.PauseTree(%g)", name, f); }
    void ResumeTree(f32 f) override { journal->Add("%s.ResumeTree(%g)", name, f); }
    i32 SetLayerVolume(i32 l, f32 v, f32 f) override {
        journal->Add("%s.SetLayerVolume(%d,%g,%g)", name, l, v, f);
        return 0;
    }
    i32 RampLevel(f32 l, f32 f) override {
        journal->Add("%s.RampLevel(%g,%g)", name, l, f);
        return 0;
    }
    i32 SetFlagsA(bool a, bool b) override {
        journal->Add("%s.SetFlagsA(%d,%d)", name, int(a), int(b));
        return 0;
    }
    i32 SetFlagsB(bool a, bool b) override {
        journal->Add("%s.SetFlagsB(%d,%d)", name, int(a), int(b));
        return 0;
    }
    i32 PushLayerVolume(i32 l) override {
        journal->Add("%s.PushLayerVolume(%d)", name, l);
        return 0;
    }
    i32 PopLayerVolume(f32 f) override {
        journal->Add("%s.PopLayerVolume(%g)", name, f);
        return 0;
    }
    i32 PushLevel() override {
        journal->Add("%s.PushLevel()", name);
        return 0;
    }
    i32 PopLevel(f32 f) override {
        journal->Add("%s.PopLevel(%g)", name, f);
        return 0;
    }
    i32 SetSecondLevel(f32 l, f32 f) override {
        journal->Add("%s.SetSecondLevel(%g,%g)", name, l, f);
        return 0;
    }
    Journal* journal;
    const char* name;
};

// Handles the fakes answer to.
inline constexpr sonk::Handle kSoundHandle = (sonk::Handle{7} << 32) | (1u << 16) | 2u;
inline constexpr sonk::Handle kMusicHandle = (sonk::Handle{7} << 32) | (2u << 16) | 8u;
inline constexpr sonk::Handle kKind10Handle = (sonk::Handle{7} << 32) | (3u << 16) | 10u;

// Installs itself as both services for its lifetime.
struct FakeObjects : sonk::SoundObjectServices, sonk::EngineObjectServices {
    FakeObjects() {
        sonk::SetSoundObjectServices(this);
        sonk::SetEngineObjectServices(this);
    }
    ~FakeObjects() override {
        sonk::SetSoundObjectServices(nullptr);
        sonk::SetEngineObjectServices(nullptr);
    }

    sonk::SoundObject* FindSound(const sonk::Handle* h) override { return *h == kSoundHandle ? &sound : nullptr; }
    sonk::MusicObject* FindMusic(const sonk::Handle* h) override { return *h == kMusicHandle ? &music : nullptr; }
    sonk::Kind10Object* FindKind10Object(const sonk::Handle* h) override {
        return *h == kKind10Handle ? &kind10 : nullptr;
    }
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle*) override {
        return -1;
    }
    sonk::ResultCode StartMusicFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle*) override {
        return -1;
    }
    void StopSoundsOfBank(sonk::BankObject*, f32 f) override { journal.Add("StopSoundsOfBank(%g)", f); }
    void StopMusicOfBank(sonk::BankObject*, f32 f) override { journal.Add("StopMusicOfBank(%g)", f); }
    void StopKind10OfBank(sonk::BankObject*, f32 f) override { journal.Add("StopKind10OfBank(%g)", f); }
    sonk::BankObject* CreateStreamingBank(sonk::Handle, void*, u32, sonk::StreamingCallback*, u64) override {
        return nullptr;
    }

    i32 CreateCategories(const sonk::ConfigView&) override {
        journal.Add("CreateCategories");
        return 0;
    }
    void ReleaseCategories() override { journal.Add("ReleaseCategories"); }
    sonk::Category* FindBus(u32 id) override { return id == 0 ? &root : id == 5 ? &category : nullptr; }
    void UpdateCategories(f32) override {}
    i32 CreateManager(sonk::ObjectManagerKind k, u32 a, u32 b) override {
        journal.Add("Create(%d,%u,%u)", int(k), a, b);
        if (k == sonk::kManagerKind10) kind10Manager = true;
        return k == failKind ? -1 : 0;
    }
    void UpdateManager(sonk::ObjectManagerKind k, f32) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Stopped sounds are released by the next step.
        if (k == sonk::kManagerSound && stopRequested) active = 0;
    }
    void ReleaseManager(sonk::ObjectManagerKind k) override {
        journal.Add("Release(%d)", int(k));
        if (k == sonk::kManagerKind10) kind10Manager = false;
    }
    bool HasManager(sonk::ObjectManagerKind k) override { return k != sonk::kManagerKind10 || kind10Manager; }
    i32 GetActiveSoundCount() override {
        std::lock_guard<std::mutex> lock(mutex);
        return active;
    }
    void StopAllSounds(f32 f) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = true;
        }
        journal.Add("StopAllSounds(%g)", f);
    }
    void PauseAllSounds(f32 f) override { journal.Add("PauseAllSounds(%g)", f); }
    void ResumeAllSounds(f32 f) override { journal.Add("ResumeAllSounds(%g)", f); }
    void StopAllMusic(f32 f) override { journal.Add("StopAllMusic(%g)", f); }
    void StopAllKind10(f32 f) override { journal.Add("StopAllKind10(%g)", f); }
    i32 GatherObjectsOfSoundId(u32, bool music, sonk::PlayableObject** out, i32 max) override {
        if (max < 1) return 0;
        out[0] = music ? static_cast<sonk::PlayableObject*>(&this->music) : &sound;
        return 1;
    }

    Journal journal;
    FakeSound sound{&journal, "sound"};
    FakeMusic music{&journal, "music"};
    FakeKind10 kind10{&journal, "kind10"};
    FakeCategory root{&journal, "root"};
    FakeCategory category{&journal, "category5"};
    std::mutex mutex;
    i32 active = 0;
    bool stopRequested = false;
    bool kind10Manager = false;
    sonk::ObjectManagerKind failKind = sonk::ObjectManagerKind(-1);
};

} // namespace sonk_test
