#include <gtest/gtest.h>

#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/engine/CommandDispatcher.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;
using sonk::Bus;
using sonk::Handle;

// A sound object as the buses see it.
struct Member : sonk::SoundObject {
    i32 Stop(i32, f32) override {
        ++stops;
        return 0;
    }
    i32 Pause(i32, f32 f) override {
        ++pauses;
        lastFade = f;
        return 0;
    }
    i32 Resume(i32, f32) override {
        ++resumes;
        return 0;
    }
    i32 SetVolume(i32, f32, f32) override { return 0; }
    i32 SetPitch(f32, f32) override { return 0; }
    i32 SetPan(f32, f32, f32, f32) override { return 0; }
    i32 SetOptionA(f32) override { return 0; }
    i32 SetOptionB(f32) override { return 0; }
    i32 SetFlag(bool) override { return 0; }
    i32 SetSubLevel(f32, f32) override { return 0; }
    i32 SetIndexedLevel(i32, f32, f32) override { return 0; }
    i32 AssignSend(u8, bool, f32) override { return 0; }
    i32 SetSendLevel(u8, f32, f32) override { return 0; }
    i32 SetUserValues(u64, u64) override { return 0; }
    void SetOverrideValue(i32, u32) override {}
    i32 StartSound(i32, f32, f32, f32) override { return 0; }
    void SetSelector(u32) override {}
    i32 GetBusId() const override { return bus; }
    u8 GetPriority() const override { return priority; }
    bool HasOwner() const override { return owned; }
    i32 SetVolumeScale(f32 v) override {
        volume = v;
        return 0;
    }
    i32 SetPitchScale(f32 p) override {
        pitch = p;
        return 0;
    }

    i32 bus = 0;
    u8 priority = 0;
    bool owned = false;
    bool live = true;
    int stops = 0, pauses = 0, resumes = 0;
    f32 lastFade = -1.0f;
    f32 volume = -1.0f, pitch = -1.0f;
};

// Sound handles name the members by slot; a released member no longer resolves.
struct Members : sonk::SoundObjectServices, sonk::EngineObjectServices {
    Members() {
        sonk::SetSoundObjectServices(this);
        sonk::SetEngineObjectServices(this);
    }
    ~Members() override {
        sonk::SetSoundObjectServices(nullptr);
        sonk::SetEngineObjectServices(nullptr);
    }
    static Handle HandleOf(u32 slot) { return (Handle{slot} << 16) | sonk::kHandleKindSound; }
    Handle Add(i32 bus, u8 priority) {
        Member& m = all.emplace_back();
        m.bus = bus;
        m.priority = priority;
        return HandleOf(static_cast<u32>(all.size() - 1));
    }
    Member& operator[](Handle h) { return all[sonk::GetHandleSlot(h)]; }

    sonk::SoundObject* FindSound(const Handle* h) override {
        const u32 slot = sonk::GetHandleSlot(*h);
        return slot < all.size() && all[slot].live ? &all[slot] : nullptr;
    }
    sonk::MusicObject* FindMusic(const Handle*) override { return nullptr; }
    sonk::Kind10Object* FindKind10Object(const Handle*) override { return nullptr; }
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64, Handle*) override {
        return -1;
    }
    sonk::ResultCode StartMusicFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64, Handle*) override {
        return -1;
    }
    void StopSoundsOfBank(sonk::BankObject*, f32) override {}
    void StopMusicOfBank(sonk::BankObject*, f32) override {}
    void StopKind10OfBank(sonk::BankObject*, f32) override {}
    sonk::BankObject* CreateStreamingBank(Handle, void*, u32, sonk::StreamingCallback*, u64) override {
        return nullptr;
    }
    i32 CreateManager(sonk::ObjectManagerKind, u32, u32) override { return 0; }
    void UpdateManager(sonk::ObjectManagerKind, f32) override {}
    void ReleaseManager(sonk::ObjectManagerKind) override {}
    bool HasManager(sonk::ObjectManagerKind) override { return false; }
    i32 GetActiveSoundCount() override { return 0; }
    void StopAllSounds(f32) override {}
    void PauseAllSounds(f32) override {}
    void ResumeAllSounds(f32) override {}
    void StopAllMusic(f32) override {}
    void StopAllKind10(f32) override {}
    i32 GatherObjectsOfSoundId(u32, bool, sonk::PlayableObject**, i32) override { return 0; }

    std::vector<Member> all = std::vector<Member>();
};

class SonkBus : public ::testing::Test {
protected:
    void SetUp() override { members.all.reserve(32); }
    void TearDown() override { sonk::ClearBusList(); }
    // Buses keep pointers into the configuration (their names), so every image stays alive
    // for the test, as the engine's copy does for the program.
    sonk::ResultCode Create(const SoundConfigWriter& w) {
        files.push_back(w.build());
        const Bytes& file = files.back();
        return sonk::BusList::Create(sonk::ConfigView(file.data(), static_cast<u32>(file.size())));
    }
    sonk_test::ScopedEngineHeap heap;
    Members members;
    std::vector<Bytes> files;
};

// Record 0 is unused; 1 under the master; 2 under 1 (version 2 names its parent through a
// negative limit); 3 under 9, which is listed after it; 9 with a limit of 4; 6 limited to 2
// with 7 below it sharing that limit.
SoundConfigWriter Tree() {
    SoundConfigWriter w;
    w.addLayer(0, "duck");
    w.addLayer(1, "menu");
    w.addCategory(3, 0, 0, 0, "unused");
    w.addCategory(3, 1, 0, 0, "sfx");
    w.addCategory(2, 2, -1, 0, "steps");
    w.addCategory(3, 3, 0, 9, "late");
    w.addCategory(3, 9, 4, 0, "voice");
    w.addCategory(1, 6, 2, 0, "ui");
    w.addCategory(3, 7, 0, 6, "clicks");
    return w;
}

TEST_F(SonkBus, BuildsTheTreeFromTheRecords) {
    ASSERT_EQ(Create(Tree()), 0);
    EXPECT_EQ(Create(Tree()), 0) << "a second create keeps the list";
    Bus* master = sonk::FindBus(0);
    ASSERT_NE(master, nullptr);
    EXPECT_STREQ(master->name, "Master");
    EXPECT_EQ(master->voiceLimit, -1);
    EXPECT_EQ(master->layerCount, 3);
    EXPECT_EQ(sonk::FindBus(-1), nullptr);
    EXPECT_EQ(sonk::FindBus(4), nullptr);

    Bus* sfx = sonk::FindBus(1);
    Bus* steps = sonk::FindBus(2);
    Bus* late = sonk::FindBus(3);
    Bus* voice = sonk::FindBus(9);
    Bus* ui = sonk::FindBus(6);
    Bus* clicks = sonk::FindBus(7);
    ASSERT_TRUE(sfx && steps && late && voice && ui && clicks);
    EXPECT_STREQ(steps->name, "steps");
    EXPECT_STREQ(ui->name, "ui");
    EXPECT_EQ(sfx->parent, nullptr) << "the master is a tree parent, not a limiter parent";
    EXPECT_EQ(steps->parent, sfx);
    EXPECT_EQ(steps->depth, 2);
    EXPECT_EQ(sfx->voiceLimit, 4) << "default limit";
    EXPECT_EQ(steps->voiceLimit, 0) << "limited through its parent";
    EXPECT_EQ(steps->limiter, sfx);
    EXPECT_EQ(clicks->limiter, ui);
    EXPECT_EQ(clicks->voiceSlots.capacity, 0);
    // A parent listed later joins the tree but gives no parent pointer nor limiter.
    EXPECT_EQ(late->parent, nullptr);
    EXPECT_EQ(late->limiter, nullptr);
    EXPECT_EQ(late->voiceSlots.capacity, 4);
    EXPECT_EQ(voice->firstChild, late);
    EXPECT_EQ(late->depth, 2);

    sonk::ClearBusList();
    EXPECT_EQ(sonk::FindBus(0), nullptr);
    EXPECT_EQ(Create(SoundConfigWriter()), -1) << "no category records";
}

TEST_F(SonkBus, LayeredVolumeAndPitchReachTheSubtreeInOneUpdate) {
    ASSERT_EQ(Create(Tree()), 0);
    const Handle step = members.Add(2, 1);
    const Handle owned = members.Add(2, 1);
    members[owned].owned = true;
    ASSERT_EQ(sonk::FindBus(2)->Admit(step), 0);
    ASSERT_EQ(sonk::FindBus(2)->Admit(owned), 0);
    EXPECT_FLOAT_EQ(members[step].volume, 1.0f);

    Bus* master = sonk::FindBus(0);
    EXPECT_EQ(master->SetLayerVolume(-1, 0.5f, 0.0f), 0);
    EXPECT_EQ(master->SetLayerVolume(1, 0.8f, 0.0f), 0);
    EXPECT_EQ(master->SetLayerVolume(2, 0.1f, 0.0f), -1) << "only two named layers";
    EXPECT_EQ(sonk::FindBus(1)->SetLayerVolume(0, 0.5f, 0.0f), 0);
    sonk::FindBus(1)->SetPitch(2.0f, 0.0f);
    sonk::FindBus(2)->SetSecondPitch(0.75f, 0.0f);
    sonk::UpdateBuses(0.01f);
    EXPECT_FLOAT_EQ(sonk::FindBus(2)->GetVolume(), 0.2f);
    EXPECT_FLOAT_EQ(members[step].volume, 0.2f);
    EXPECT_FLOAT_EQ(members[step].pitch, 1.5f);
    EXPECT_FLOAT_EQ(members[owned].volume, -1.0f) << "owned objects are their owner's business";

    // A fade moves the members along with it.
    master->SetBaseVolume(1.0f, 1.0f);
    sonk::UpdateBuses(0.5f);
    EXPECT_NEAR(members[step].volume, 0.3f, 1e-5f);
    sonk::UpdateBuses(0.5f);
    EXPECT_NEAR(members[step].volume, 0.4f, 1e-5f);
}

TEST_F(SonkBus, ValueStacksHoldFourSavedTargets) {
    ASSERT_EQ(Create(Tree()), 0);
    Bus* sfx = sonk::FindBus(1);
    sfx->SetLayerVolume(1, 0.25f, 0.0f);
    EXPECT_EQ(sfx->PushVolume(1), 0) << "the last named layer";
    EXPECT_EQ(sfx->PushVolume(2), -1);
    EXPECT_EQ(sfx->PushVolume(-1), 0);
    EXPECT_EQ(sfx->PushVolume(0), 0);
    EXPECT_EQ(sfx->PushVolume(0), 0);
    EXPECT_EQ(sfx->PushVolume(0), -1) << "a fifth push";
    EXPECT_EQ(sfx->PopVolume(0.0f), 0);
    EXPECT_EQ(sfx->PopVolume(0.0f), 0);
    sfx->SetLayerVolume(1, 1.0f, 0.0f);
    sfx->SetBaseVolume(0.5f, 0.0f);
    EXPECT_EQ(sfx->PopVolume(0.0f), 0) << "layer -1 puts the saved product on the base";
    EXPECT_FLOAT_EQ(sfx->volumeRamps[0].target, 0.25f);
    EXPECT_EQ(sfx->PopVolume(0.0f), 0);
    EXPECT_FLOAT_EQ(sfx->volumeRamps[2].target, 0.25f);
    EXPECT_EQ(sfx->PopVolume(0.0f), -1);

    sfx->SetPitch(2.0f, 0.0f);
    EXPECT_EQ(sfx->PushPitch(), 0);
    sfx->SetPitch(0.5f, 0.0f);
    EXPECT_EQ(sfx->PopPitch(0.0f), 0);
    EXPECT_FLOAT_EQ(sfx->GetPitch(), 2.0f);
    EXPECT_EQ(sfx->PopPitch(0.0f), -1);
}

TEST_F(SonkBus, PauseNestsOverTheSubtree) {
    ASSERT_EQ(Create(Tree()), 0);
    const Handle a = members.Add(1, 1);
    const Handle b = members.Add(2, 1);
    sonk::FindBus(1)->Admit(a);
    sonk::FindBus(2)->Admit(b);
    Bus* sfx = sonk::FindBus(1);
    sfx->Pause(0.5f);
    sfx->Pause(0.5f);
    EXPECT_EQ(members[a].pauses, 1);
    EXPECT_EQ(members[b].pauses, 1) << "the child is paused with its parent";
    // Admitted while paused: paused with what is left of the pause fade.
    sonk::UpdateBuses(0.2f);
    const Handle late = members.Add(2, 1);
    sonk::FindBus(2)->Admit(late);
    EXPECT_EQ(members[late].pauses, 1);
    EXPECT_NEAR(members[late].lastFade, 0.3f, 1e-6f);
    sfx->Resume(0.0f);
    EXPECT_EQ(members[a].resumes, 0) << "paused twice, resumed once";
    sfx->Resume(0.0f);
    EXPECT_EQ(members[a].resumes, 1);
    EXPECT_EQ(members[b].resumes, 1);
    sfx->Resume(0.0f);
    EXPECT_EQ(sfx->pauseCount, 0);
    sonk::FindBus(2)->Stop(0.0f);
    EXPECT_EQ(members[a].stops, 0) << "stop reaches down, not up";
    EXPECT_EQ(members[b].stops, 1);
}

TEST_F(SonkBus, AVoiceLimitEvictsTheEarliestOfTheLowestPriority) {
    ASSERT_EQ(Create(Tree()), 0);
    Bus* voice = sonk::FindBus(9);
    std::vector<Handle> playing;
    for (u8 p : {5, 5, 7, 5}) {
        playing.push_back(members.Add(9, p));
        ASSERT_EQ(voice->Admit(playing.back()), 0);
    }
    const Handle fifth = members.Add(9, 5);
    EXPECT_EQ(voice->Admit(fifth), 0);
    EXPECT_EQ(members[playing[0]].stops, 1) << "the earliest of priority 5";
    EXPECT_EQ(members[playing[1]].stops, 0);
    EXPECT_EQ(voice->voiceSlots.active, 4);
    EXPECT_EQ(voice->Admit(members.Add(9, 4)), 1) << "lower priority is refused";
    EXPECT_EQ(members[playing[1]].stops, 0);

    // A released sound frees its slot without an eviction.
    members[playing[3]].live = false;
    EXPECT_EQ(voice->Admit(members.Add(9, 1)), 0);
    EXPECT_EQ(members[playing[1]].stops, 0);
    EXPECT_EQ(voice->Admit(sonk::Handle{0xFFFF0002}), -1) << "a handle of no object";

    // A child without its own limit shares its parent's slots.
    const Handle c1 = members.Add(7, 3), c2 = members.Add(7, 3), c3 = members.Add(6, 3);
    EXPECT_EQ(sonk::FindBus(7)->Admit(c1), 0);
    EXPECT_EQ(sonk::FindBus(7)->Admit(c2), 0);
    EXPECT_EQ(sonk::FindBus(6)->Admit(c3), 0);
    EXPECT_EQ(members[c1].stops, 1);
    EXPECT_EQ(sonk::FindBus(6)->voiceSlots.active, 2);
}

TEST_F(SonkBus, PostedCommandsReachTheBusesThroughTheDispatcher) {
    ASSERT_EQ(Create(Tree()), 0);
    sonk::SetInitialized(true);
    ASSERT_EQ(sonk::CreateCommandQueue(8), 0);
    const Handle a = members.Add(1, 1);
    sonk::FindBus(1)->Admit(a);
    Handle bus = 0;
    sonk::MakeBusHandle(&bus, 1);
    EXPECT_EQ(sonk::PostBusPause(bus, 0.25f), 0);
    EXPECT_EQ(sonk::PostBusPitch(bus, 1.5f, 0.0f), 0);
    EXPECT_EQ(sonk::PostBusFlagsB(bus, true, false), 0);
    EXPECT_EQ(sonk::PostBusStop(bus, 0.0f), 0);
    EXPECT_EQ(sonk::PostBusResume(bus, 0.0f), 0);
    sonk::DispatchCommand();
    sonk::UpdateBuses(0.01f);
    EXPECT_EQ(members[a].pauses, 1);
    EXPECT_FLOAT_EQ(members[a].lastFade, 0.25f);
    EXPECT_EQ(members[a].stops, 1);
    EXPECT_EQ(members[a].resumes, 1);
    EXPECT_FLOAT_EQ(members[a].pitch, 1.5f);
    EXPECT_TRUE(sonk::FindBus(1)->flagsB[0]);
    sonk::ReleaseCommandQueue();
    sonk::SetInitialized(false);
    EXPECT_NE(sonk::PostBusStop(bus, 0.0f), 0);
}

} // namespace
