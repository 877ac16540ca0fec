#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../SonkTestSupport.h"
#include "EngineFakes.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/bus/BusManager.h"
#include "sonk/core/StringPool.h"
#include "sonk/effect/Effect.h"
#include "sonk/engine/CommandDispatcher.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundConfigWriter.h"

namespace {

using sonk_test::kKind10Handle;
using sonk_test::kMusicHandle;
using sonk_test::kSoundHandle;

// A record filled field by field at the offsets the commands read.
struct Rec {
    explicit Rec(i32 command) { r.command = command; }
    template <typename T> Rec& At(u32 offset, T v) {
        std::memcpy(r.args + offset, &v, sizeof v);
        return *this;
    }
    sonk::CommandRecord r{};
};

struct Case {
    Rec record;
    std::vector<std::string> calls;
};

TEST(SonkDispatcher, EveryCommandReachesItsTargetWithItsFields) {
    sonk_test::ScopedEngineHeap heap;
    sonk_test::FakeObjects fakes;
    int marker = 0;
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&marker));
    const Case cases[] = {
        {Rec(0).At(0, 5u).At(4, 0.5f), {"category5.StopMembers(0.5)"}},
        {Rec(1).At(0, 5u).At(4, 0.5f), {"category5.PauseTree(0.5)"}},
        {Rec(2).At(0, 5u).At(4, 0.25f), {"category5.ResumeTree(0.25)"}},
        {Rec(3).At(0, 5u).At(4, 0.5f).At(8, 1.0f).At(12, 2), {"category5.SetLayerVolume(2,0.5,1)"}},
        {Rec(4).At(0, 5u).At(4, 0.5f).At(8, 2.0f), {"category5.RampLevel(0.5,2)"}},
        {Rec(5).At(0, 0.5f).At(4, 2.0f), {"root.SetLayerVolume(0,0.5,2)"}},
        {Rec(6).At(0, 0.75f).At(4, 2.0f), {"root.RampLevel(0.75,2)"}},
        {Rec(7).At(0, 5u).At(4, u8{1}).At(5, u8{0}), {"category5.SetFlagsA(1,0)"}},
        {Rec(8).At(0, 5u).At(4, u8{0}).At(5, u8{2}), {"category5.SetFlagsB(0,1)"}},
        {Rec(4).At(0, 6u).At(4, 0.5f), {}}, // no such category
        {Rec(10).At(0, kSoundHandle).At(8, 0.5f).At(12, 2.0f).At(16, 3.0f).At(20, 4), {"sound.StartSound(4,0.5,2,3)"}},
        {Rec(11).At(0, kMusicHandle).At(8, 0.5f).At(12, 3), {"music.Stop(3,0.5)"}},
        {Rec(12).At(0, kSoundHandle).At(8, 0.5f).At(12, -1), {"sound.Pause(-1,0.5)"}},
        {Rec(13).At(0, kKind10Handle).At(8, 0.5f).At(12, 1), {"kind10.Resume(1,0.5)"}},
        {Rec(14).At(0, kSoundHandle).At(8, 0.5f).At(12, 1.0f).At(16, 2), {"sound.SetVolume(2,0.5,1)"}},
        {Rec(15).At(0, kSoundHandle).At(8, 2.0f).At(12, 1.0f), {"sound.SetPitch(2,1)"}},
        {Rec(16).At(0, kSoundHandle).At(8, 0.1f).At(12, 0.2f).At(16, 0.3f).At(20, 0.4f),
         {"sound.SetPan(0.1,0.2,0.3,0.4)"}},
        {Rec(17).At(0, kSoundHandle).At(8, 3).At(12, 0.5f).At(16, 1.0f), {"sound.SetIndexedLevel(3,0.5,1)"}},
        {Rec(18).At(0, kSoundHandle).At(8, 0.5f), {"sound.SetOptionA(0.5)"}},
        {Rec(19).At(0, kSoundHandle).At(8, 0.25f), {"sound.SetOptionB(0.25)"}},
        {Rec(20).At(0, kSoundHandle).At(8, u8{1}), {"sound.SetFlag(1)"}},
        {Rec(21).At(0, kSoundHandle).At(8, 0.5f).At(12, 1.0f), {"sound.SetSubLevel(0.5,1)"}},
        {Rec(22).At(0, kSoundHandle).At(8, 7u), {"sound.SetOverrideValue(0,7)"}},
        {Rec(23).At(0, kSoundHandle).At(8, 8u), {"sound.SetOverrideValue(1,8)"}},
        {Rec(24).At(0, kMusicHandle).At(8, 9u), {"music.SetOverrideValue(2,9)"}},
        {Rec(25).At(0, kSoundHandle).At(8, 4u), {"sound.SetSelector(4)"}},
        {Rec(25).At(0, kMusicHandle).At(8, 4u), {}}, // music has no selector
        {Rec(25).At(0, kKind10Handle).At(8, 5u), {"kind10.SetSelector(5)"}},
        {Rec(26).At(0, kSoundHandle).At(8, u8{3}).At(12, 0.5f).At(16, u8{1}), {"sound.AssignSend(3,1,0.5)"}},
        {Rec(27).At(0, kSoundHandle).At(8, u8{3}).At(12, 0.5f).At(16, 1.0f), {"sound.SetSendLevel(3,0.5,1)"}},
        {Rec(28).At(0, kSoundHandle).At(8, u64{1}).At(16, u64{2}), {"sound.SetUserValues(1,2)"}},
        {Rec(11).At(0, (kSoundHandle & ~u64{0xFF}) | 7u).At(8, 0.5f), {}}, // second-manager kinds
        {Rec(29).At(0, kMusicHandle).At(8, 0.5f).At(12, 2.0f).At(16, 3.0f), {"music.StartMusic(0.5,2,3)"}},
        {Rec(29).At(0, kSoundHandle).At(8, 0.5f), {}},
        {Rec(30).At(0, kMusicHandle).At(8, 3u), {"music.Op30(3)"}},
        {Rec(31).At(0, kMusicHandle).At(8, u8{1}), {"music.Op31(1)"}},
        {Rec(32).At(0, kMusicHandle).At(8, 0.5f).At(12, 1.0f), {"music.Op32(0.5,1)"}},
        {Rec(33).At(0, kMusicHandle).At(8, 7u).At(12, 0.5f).At(16, 1.0f), {"music.Op33(7,0.5,1)"}},
        {Rec(34).At(0, kMusicHandle).At(8, 2u), {"music.Op34(2)"}},
        {Rec(35).At(0, kMusicHandle).At(8, 2u).At(12, 0.5f).At(16, 1.0f), {"music.Op35(2,0.5,1)"}},
        {Rec(36).At(0, kMusicHandle).At(8, 0.5f).At(12, 3).At(16, 1.5f).At(20, 4).At(24, 2.5f),
         {"music.Op36(3,4,0.5,1.5,2.5)"}},
        {Rec(37).At(0, kMusicHandle).At(8, 1u).At(12, 2u).At(16, 3u).At(20, 0.5f), {"music.Op37(1,2,3,0.5)"}},
        {Rec(38).At(0, kMusicHandle).At(8, 1u).At(12, 2u), {"music.Op38(1,2)"}},
        {Rec(39).At(0, kMusicHandle).At(8, 1u).At(12, 2u).At(16, 0.5f).At(20, 1.5f).At(24, u8{1}),
         {"music.Op39(1,2,0.5,1.5,1)"}},
        {Rec(40).At(0, kMusicHandle).At(8, 1u).At(12, 0.5f), {"music.Op40(1,0.5)"}},
        {Rec(41).At(0, kMusicHandle).At(8, 6u), {"music.Op41(6)"}},
        {Rec(42).At(0, kMusicHandle).At(8, 2u), {"music.Op42(2)"}},
        {Rec(43).At(0, kMusicHandle).At(8, u64{5}).At(16, u64{6}), {"music.SetUserValues(5,6)"}},
        {Rec(44).At(0, kMusicHandle).At(8, 3).At(16, static_cast<void*>(&marker)).At(24, u64{9}),
         {std::string("music.Op44(3,") + pointer + ",9)"}},
        {Rec(45).At(0, kMusicHandle).At(8, 2), {"music.Op45(2)"}},
        {Rec(46).At(0, kMusicHandle).At(8, kMusicHandle).At(16, 1).At(20, 2), {"music.Op46(music,1,2)"}},
        {Rec(47).At(0, kKind10Handle).At(8, u64{0}).At(16, 0.5f).At(20, i16{-2}).At(22, u8{1}),
         {"kind10.StartKind10(none,1,-2,0.5)"}},
        {Rec(47).At(0, kKind10Handle).At(8, kMusicHandle).At(16, 0.5f).At(20, i16{12}).At(22, u8{2}),
         {"kind10.StartKind10(music,2,12,0)"}},
        {Rec(47).At(0, kKind10Handle).At(8, (kMusicHandle & ~u64{0xFF}) | 9u).At(16, 0.5f).At(22, u8{2}),
         {"kind10.StartKind10(none,2,0,0)"}},
        {Rec(48).At(0, kKind10Handle), {"kind10.Operation48()"}},
        {Rec(61).At(0, kSoundHandle), {}},
        {Rec(-1).At(0, kSoundHandle), {}},
    };
    for (const Case& c : cases) {
        sonk::ExecuteCommand(c.record.r);
        EXPECT_EQ(fakes.journal.Take(), c.calls) << "command " << c.record.r.command;
    }
}

TEST(SonkDispatcher, NamedCommandsReturnTheirNamesAndUnknownNumbersAreRecycled) {
    sonk_test::ScopedEngineHeap heap;
    sonk_test::FakeObjects fakes;
    sonk::SetInitialized(true);
    ASSERT_EQ(sonk::CreateCommandQueue(4), 0);
    ASSERT_EQ(sonk::CreateCommandStringPool(), 0);
    kivo::tools::SoundConfigWriter w;
    w.addParameter("volume");
    w.addLayer(1, "voice");
    const kivo::tools::Bytes file = w.build();
    ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);

    // Posted through the queue: parameter, layer names (known and unknown) and junk numbers.
    ASSERT_EQ(sonk::SetParameter("volume", 0.5f), 0);
    ASSERT_EQ(sonk::SetParameter("nothing", 0.5f), 0);
    for (const char* layer : {"voice", "music"}) {
        sonk::CommandRecord* r = nullptr;
        ASSERT_EQ(sonk::AcquireCommand(&r), 0);
        r->command = 3;
        const u32 bus = 5;
        const f32 volume = 0.5f;
        const char* name = sonk::StoreCommandString(layer);
        std::memcpy(r->args, &bus, 4);
        std::memcpy(r->args + 4, &volume, 4);
        std::memcpy(r->args + 16, &name, sizeof name);
        ASSERT_EQ(sonk::SubmitCommand(r), 0);
    }
    for (i32 number : {61, -1, 1000}) {
        sonk::CommandRecord* r = nullptr;
        ASSERT_EQ(sonk::AcquireCommand(&r), 0);
        r->command = number;
        ASSERT_EQ(sonk::SubmitCommand(r), 0);
    }
    EXPECT_EQ(sonk::DispatchCommand(), 0);
    f32 v = 0;
    EXPECT_EQ(sonk::GetParameter(&v, "volume"), 0);
    EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(fakes.journal.Take(),
              (std::vector<std::string>{"category5.SetLayerVolume(1,0.5,0)", "category5.SetLayerVolume(-1,0.5,0)"}));
    // Every record and every name came back: the queue holds its four records again and the
    // pool its nodes (a full name pool would refuse the copy).
    for (int i = 0; i < 4; ++i) {
        sonk::CommandRecord* r = nullptr;
        ASSERT_EQ(sonk::AcquireCommand(&r), 0);
        r->command = 61;
        ASSERT_EQ(sonk::SubmitCommand(r), 0);
    }
    EXPECT_EQ(sonk::DispatchCommand(), 0);

    sonk::ReleaseConfigManager();
    sonk::DestroyCommandStringPool();
    sonk::ReleaseCommandQueue();
    EXPECT_EQ(sonk::DispatchCommand(), -1);
    sonk::SetInitialized(false);
}

// Command 51 on a bus's effect slot brings every parameter of a comb reverb and of a room reverb
// back to its default over the command's fade: on its way after half the fade, there at its end.
// The comb steps with the update, the room reverb with the blocks it renders.
TEST(SonkDispatcher, CommandFiftyOneResetsACombAndARoomReverbOverItsFade) {
    sonk_test::ScopedEngineHeap heap;
    ASSERT_EQ(sonk::CreateBusManager(), 0);
    kivo::tools::SoundConfigWriter w;
    w.addBus(2, 0, -1, 1.0f, {}, {sonk::EffectType_CombReverb, sonk::EffectType_Reverb}, "master");
    const kivo::tools::Bytes file = w.build();
    sonk::BusInitRecord init;
    init.voiceCount = 4;
    sonk::SharedRef<sonk::BusManager> buses = sonk::GetBusManager();
    ASSERT_TRUE(buses);
    ASSERT_EQ(buses->Setup(sonk::ConfigView(file.data(), static_cast<u32>(file.size())), init), 0);
    struct Slot {
        i32 slot, first, end;
    };
    std::vector<f32> samples(2 * 256, 0.0f);
    // A quarter second of the engine: the update and the blocks rendered in it.
    const auto quarter = [&](sonk::Effect* e) {
        buses->Advance(0.25f);
        const i32 frames = sonk::EffectSampleRate() / 4;
        for (i32 done = 0; done < frames; done += 256) {
            sonk::RenderBlock block{samples.data(), 256, 256, 2};
            e->Process(&block);
        }
    };
    for (const Slot s : {Slot{0, 0x1000, 0x1008}, Slot{1, 0x1100, 0x1110}}) {
        SCOPED_TRACE(s.slot);
        sonk::Effect* e = sonk::GetEffectSlot(0, s.slot);
        ASSERT_NE(e, nullptr);
        std::vector<f32> defaults, moved;
        for (i32 id = s.first; id < s.end; ++id) {
            f32 v = 0.0f;
            ASSERT_EQ(e->GetParameter(&v, id), 0);
            defaults.push_back(v);
        }
        // Each parameter moved off its default at once (command 50 with no fade), then reset.
        for (i32 id = s.first; id < s.end; ++id) {
            const f32 d = defaults[static_cast<std::size_t>(id - s.first)];
            sonk::ExecuteCommand(Rec(50).At(0, 0).At(4, s.slot).At(8, id).At(12, d * 0.5f + 0.25f).At(16, 0.0f).r);
        }
        quarter(e);
        for (i32 id = s.first; id < s.end; ++id) {
            f32 v = 0.0f;
            e->GetParameter(&v, id);
            moved.push_back(v);
        }
        EXPECT_NE(moved, defaults);
        sonk::ExecuteCommand(Rec(51).At(0, 0).At(4, s.slot).At(8, 0.5f).r);
        quarter(e);
        for (i32 id = s.first; id < s.end; ++id) {
            const std::size_t i = static_cast<std::size_t>(id - s.first);
            f32 v = 0.0f;
            e->GetParameter(&v, id);
            if (moved[i] != defaults[i]) {
                EXPECT_TRUE((v - defaults[i]) * (v - moved[i]) < 0.0f) << std::hex << id << " is on its way";
            }
        }
        quarter(e);
        for (i32 id = s.first; id < s.end; ++id) {
            f32 v = 0.0f;
            e->GetParameter(&v, id);
            EXPECT_NEAR(v, defaults[static_cast<std::size_t>(id - s.first)], 1e-4f * (1.0f + std::abs(v)))
                << std::hex << id;
        }
    }
    // A slot without an effect takes the command without a change.
    sonk::ExecuteCommand(Rec(51).At(0, 0).At(4, 3).At(8, 0.5f).r);
    buses->Teardown();
    buses = {};
    sonk::ReleaseBusManager();
}

} // namespace
