// The two-step effect start of the unit performances and the helpers kept beside it.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battlemenu/EffectStarter.h"

using namespace Kivo::Application;

namespace {

struct RecordingJob : EffectJobListener {
    std::vector<std::pair<int, u32>> told;
    void OnJobEffect(int what, u32 handle) override { told.emplace_back(what, handle); }
};

TEST(EffectStarterTest, AnEffectIdOfZeroStartsNothingAndFiresNothing) {
    EffectStarter s;
    s.handle = 77;
    s.state = EffectStarter::Ready;
    EXPECT_EQ(s.Start({0, 3}), 3);
    EXPECT_EQ(s.handle, 0);
    EXPECT_EQ(s.state, EffectStarter::Unset);
    RecordingJob job;
    s.Fire(&job, 0, nullptr, nullptr, ACTION_REF{});
    EXPECT_TRUE(job.told.empty());
}

TEST(EffectStarterTest, PollMovesOnOnlyFromLoadingAndFireWaitsForReady) {
    EffectStarter s;
    s.state = EffectStarter::Loading;
    s.Poll(nullptr);
    EXPECT_EQ(s.state, EffectStarter::Ready) << "nothing to wait for";

    // A handle of no kind the library knows never becomes ready, and is not fired.
    s.handle = 0x30000001;
    s.state = EffectStarter::Loading;
    s.Poll(nullptr);
    EXPECT_EQ(s.state, EffectStarter::Loading);
    RecordingJob job;
    s.Fire(&job, 0, nullptr, nullptr, ACTION_REF{});
    EXPECT_TRUE(job.told.empty());

    s.state = EffectStarter::Unset;
    s.Poll(nullptr);
    EXPECT_EQ(s.state, EffectStarter::Unset);

    // Ready without a performer: only the job hears of it.
    s.state = EffectStarter::Ready;
    s.Fire(&job, 5, nullptr, nullptr, ACTION_REF{});
    ASSERT_EQ(job.told.size(), 1u);
    EXPECT_EQ(job.told[0], (std::pair<int, u32>{1, 0x30000001u}));
}

TEST(EffectStarterTest, RangeEdges) {
    struct Case {
        i32 a, b;
        bool edge;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 1, true}, Case{3, 2, true}, Case{2, 2, false}, Case{2, 3, false},
                          Case{0, 0, false}}) {
        EXPECT_EQ(IsRangeEdge(c.a, c.b), c.edge) << c.a << ", " << c.b;
    }
}

TEST(EffectStarterTest, TheBattlesEffectListFillsFreeEntriesAndThenTakesTheOldest) {
    BattleEffectList list;
    // Handles the library does not hold count as over: once full, the list goes round from the oldest.
    for (u32 i = 0; i < BattleEffectListSize; ++i)
        RegisterBattleEffect(list, 0x30000000u + i, Vec4{static_cast<f32>(i), 0, 0, 1});
    RegisterBattleEffect(list, 0, Vec4{});
    EXPECT_EQ(list.entries[0].handle, 0x30000000u) << "no handle registers nothing";
    RegisterBattleEffect(list, 0x3000FFFFu, Vec4{9, 8, 7, 1});
    EXPECT_EQ(list.entries[0].handle, 0x3000FFFFu);
    EXPECT_EQ(list.entries[0].position.y, 8.0f);
    EXPECT_EQ(list.entries[1].handle, 0x30000001u);
}

u32 g_updatedSlot = 0, g_updates = 0;

TEST(EffectStarterTest, TheRosterForwarderActsOnlyOnRosterSlotsInUse) {
    static ARMY army{};
    army.roster[4].inUse = 1;
    SetRosterEntryUpdate([](ARMY&, u32 slot, u16, u8) {
        g_updatedSlot = slot;
        ++g_updates;
    });
    EXPECT_FALSE(ForwardRosterUpdate(army, {10, 2, -1}));
    EXPECT_FALSE(ForwardRosterUpdate(army, {10, 2, 3})) << "slot not in use";
    EXPECT_EQ(g_updates, 0u);
    EXPECT_TRUE(ForwardRosterUpdate(army, {10, 2, 4}));
    EXPECT_EQ(g_updates, 1u);
    EXPECT_EQ(g_updatedSlot, 4u);
    EXPECT_FALSE(ArmyRosterUpdate(army, 105, 1, 1));
    SetRosterEntryUpdate(nullptr);
    army.roster[4].inUse = 0;
}

} // namespace
