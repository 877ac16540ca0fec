#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kivo/application/effect/EffectTargets.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "writers/EventDataPackWriter.h"

using namespace Kivo::Application;

namespace {

struct Recorded {
    std::vector<i32> played; // sound ids
    std::vector<i32> milliseconds;
    std::vector<u32> released;
    struct Animation {
        u32 handle;
        bool hasOrigin;
        std::vector<EffectTargetRecord> targets;
        f32 scale;
    };
    std::vector<Animation> animations;
    i32 nextHandle = 100;
    std::vector<u16> loadedBankIds; // the header id of each bank handed to the sound layer
    std::vector<std::pair<i32, f32>> bankStops;
    std::vector<i32> unloadCalls;
};
Recorded g_rec;

class EventSoundSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Recorded{};
        EventSlotServices s;
        s.playSe = [](i32 id, i32 ms) {
            g_rec.played.push_back(id);
            g_rec.milliseconds.push_back(ms);
            return g_rec.nextHandle++;
        };
        s.isHandlePlaying = [](i32 handle) { return handle >= 100; }; // every started sound keeps playing
        s.releaseEffect = [](u32 handle) { g_rec.released.push_back(handle); };
        s.objectCell = [](i32 index, i16 cell[2]) {
            if (index >= 50) return false;
            cell[0] = static_cast<i16>(index);
            cell[1] = static_cast<i16>(index + 1);
            return true;
        };
        s.playAnimation = [](u32 handle, const f32* origin, const EffectTargetRecord* targets, u32 count, f32 scale) {
            g_rec.animations.push_back({handle, origin != nullptr, {targets, targets + count}, scale});
        };
        SetEventSlotServices(s);
        ResetEventSoundTable();
        ResetEventEffectSlots();
        SetEventSoundList(list, 4);
        g_eventSoundTable.entries[3].number = 7;
        g_eventSoundTable.entries[3].soundId = 55;
    }
    // The sound layer's bank calls: a bank's handle is 1000 + its header id; an unload is refused
    // once before it is done.
    static void RecordBanks() {
        EventSlotServices s;
        s.playSe = [](i32 id, i32 ms) {
            g_rec.played.push_back(id);
            g_rec.milliseconds.push_back(ms);
            return g_rec.nextHandle++;
        };
        s.isHandlePlaying = [](i32 handle) { return handle >= 100 && handle < 1000; };
        s.loadBank = [](const void* image) {
            const u8* b = static_cast<const u8*>(image);
            const u16 id = static_cast<u16>(b[10] | b[11] << 8);
            g_rec.loadedBankIds.push_back(id);
            return 1000 + static_cast<i32>(id);
        };
        s.isBankUnloaded = [](i32) { return false; };
        s.unloadBank = [](i32 handle) {
            g_rec.unloadCalls.push_back(handle);
            return std::count(g_rec.unloadCalls.begin(), g_rec.unloadCalls.end(), handle) > 1;
        };
        s.stopBankSounds = [](i32 handle, f32 seconds) { g_rec.bankStops.push_back({handle, seconds}); };
        SetEventSlotServices(s);
    }
    // A bank image's header alone: magic, the header id at 10, the total size at 12.
    static kivo::tools::Bytes BankImage(u16 id, u32 total = 16) {
        kivo::tools::Bytes b = {'s', 'a', 'b', 'f', 2, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        b[10] = static_cast<u8>(id);
        b[11] = static_cast<u8>(id >> 8);
        kivo::tools::putU32(b, 12, total);
        return b;
    }
    void TearDown() override {
        g_eventDataManager.stageData = nullptr;
        SetEventSlotServices({});
        SetEventSoundList(nullptr, 0);
        ResetEventSoundTable();
        ResetEventEffectSlots();
    }
    // Count 3: index 0 plays number 7, index 1 number 9 (no entry), index 2 is negative.
    const u16 list[4] = {3, 7, 9, 0xFFFF};
};

TEST_F(EventSoundSlotsTest, ResetClearsTheTables) {
    g_eventSoundTable.music = {5, 6, 7, {}};
    ResetEventSoundTable();
    for (i32 c : g_eventSoundTable.channels)
        EXPECT_EQ(c, -1);
    EXPECT_EQ(g_eventSoundTable.entries[3].soundId, -1);
    EXPECT_EQ(g_eventSoundTable.entries[3].number, 0);
    EXPECT_EQ(g_eventSoundTable.music.fadeFrames, 0);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1);
    EXPECT_EQ(g_eventSoundTable.music.requestedMusic, -1);
    StopEventMusicRequest();
    EXPECT_EQ(g_eventSoundTable.music.fadeFrames, 60);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1);
}

TEST_F(EventSoundSlotsTest, SixteenChannelsThenRefused) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(PlayEventSound(0, 30, false, false), i);
    EXPECT_EQ(PlayEventSound(0, 30, false, false), -1);
    ASSERT_EQ(g_rec.played.size(), 16u);
    EXPECT_EQ(g_rec.played[0], 55);
    EXPECT_EQ(g_rec.milliseconds[0], 500); // 30 frames
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_eventSoundTable.channels[i], 100 + i);
}

TEST_F(EventSoundSlotsTest, AKeptBankWithEveryChannelBusyStartsNothingButIsMarked) {
    for (i32& c : g_eventSoundTable.channels)
        c = 120; // still playing
    EXPECT_EQ(PlayEventSound(0, 0, true, false), -1);
    EXPECT_TRUE(g_rec.played.empty());
    EXPECT_EQ(g_eventSoundTable.entries[3].marked, 1);
}

TEST_F(EventSoundSlotsTest, StageBanksLoadTheListsFirstSixteenOnceAndGoWithTheStage) {
    RecordBanks();
    ResetEventSoundTable();
    // A list of 20 bank ids (1-20), a block for each; bank 2's header claims more than its block
    // holds, and bank 5 is already in slot 0.
    std::vector<kivo::tools::EventDataBlock> blocks;
    for (u16 id = 1; id <= 20; ++id)
        blocks.push_back({kivo::tools::stageBlockTag(8, id), BankImage(static_cast<u16>(100 + id), id == 2 ? 64 : 16)});
    kivo::tools::Bytes stage = kivo::tools::taggedEventDataPack(blocks);
    g_eventDataManager.stageData = stage.data();
    u16 ids[21] = {20};
    for (u16 i = 0; i < 20; ++i)
        ids[1 + i] = static_cast<u16>(i + 1);
    SetEventSoundList(ids, 21);
    g_eventSoundTable.entries[0] = {1005, 5, 0, {}};

    LoadStageBanks();
    const std::vector<u16> want = {101, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116};
    EXPECT_EQ(g_rec.loadedBankIds, want);
    EXPECT_EQ(g_eventSoundTable.entries[1].number, 1);
    EXPECT_EQ(g_eventSoundTable.entries[1].soundId, 1101);
    EXPECT_EQ(g_eventSoundTable.entries[14].number, 16);
    EXPECT_EQ(g_eventSoundTable.entries[15].soundId, -1);
    // A second load (the next step of the stage) loads nothing again.
    LoadStageBanks();
    EXPECT_EQ(g_rec.loadedBankIds.size(), want.size());

    // Index 2 of the list is bank 3: its sound plays from the bank's handle; stopping bank 3 fades
    // its sounds in seconds and marks its slot stopping.
    EXPECT_EQ(PlayEventSound(2, 0, false, false), 0);
    EXPECT_EQ(g_rec.played, std::vector<i32>{1103});
    StopBank(3, 30);
    ASSERT_EQ(g_rec.bankStops.size(), 1u);
    EXPECT_EQ(g_rec.bankStops[0], (std::pair<i32, f32>{1103, 0.5f}));
    EXPECT_EQ(g_eventSoundTable.entries[2].marked, 2);
    StopBank(2, 30); // never loaded
    EXPECT_EQ(g_rec.bankStops.size(), 1u);

    // The stage goes: each bank stops at once and is unloaded until the layer reports it done.
    g_eventSoundTable.music.currentMusic = g_eventSoundTable.music.requestedMusic = 10;
    g_rec.bankStops.clear();
    UnloadStageBanks();
    EXPECT_EQ(g_rec.bankStops.size(), 15u);
    EXPECT_EQ(g_rec.unloadCalls.size(), 30u);
    for (const EventSoundEntry& e : g_eventSoundTable.entries) {
        EXPECT_EQ(e.soundId, -1);
        EXPECT_EQ(e.number, 0);
    }
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1);
    EXPECT_EQ(g_eventSoundTable.music.requestedMusic, -1);
}

TEST_F(EventSoundSlotsTest, AChannelWhoseSoundEndedIsReused) {
    g_eventSoundTable.channels[0] = 7; // a handle no voice holds any more
    g_eventSoundTable.channels[1] = 150;
    EXPECT_EQ(PlayEventSound(0, 0, false, false), 0);
    EXPECT_EQ(g_eventSoundTable.channels[0], 100);
}

TEST_F(EventSoundSlotsTest, WhatPlaysNothing) {
    EXPECT_EQ(PlayEventSound(1, 0, true, false), -1);  // no entry for number 9
    EXPECT_EQ(PlayEventSound(2, 0, false, false), -1); // negative number
    EXPECT_EQ(PlayEventSound(3, 0, false, false), -1); // beyond the count
    EXPECT_EQ(PlayEventSound(-1, 0, false, false), -1);
    EXPECT_EQ(PlayEventSound(0, 0, true, true), -1); // skipping: marked, not played
    EXPECT_EQ(g_eventSoundTable.entries[3].marked, 1);
    g_eventSoundTable.entries[3].soundId = -1;
    EXPECT_EQ(PlayEventSound(0, 0, false, false), -1);
    EXPECT_TRUE(g_rec.played.empty());
    SetEventSoundList(nullptr, 0);
    g_eventSoundTable.entries[3].soundId = 55;
    EXPECT_EQ(PlayEventSound(0, 0, false, false), -1);
}

TEST_F(EventSoundSlotsTest, EffectOnTargetsThroughTheAnimationPlayer) {
    EventEffectSlot& s = g_eventEffectSlots[2];
    s.handle = 0x44;
    s.targets[0] = 4;
    s.targets[1] = 60; // not in the battle
    s.targets[2] = 9;
    s.targetCount = 3;
    PlayEventEffectOnTargets(2, 12, false, false);
    ASSERT_EQ(g_rec.animations.size(), 1u);
    const auto& a = g_rec.animations[0];
    EXPECT_EQ(a.handle, 0x44u);
    EXPECT_FALSE(a.hasOrigin);
    EXPECT_EQ(a.scale, 1.0f);
    ASSERT_EQ(a.targets.size(), 2u);
    EXPECT_EQ(a.targets[0].x, 4);
    EXPECT_EQ(a.targets[0].y, 5);
    EXPECT_EQ(a.targets[0].actor, 12);
    EXPECT_EQ(a.targets[1].target, 9);
    EXPECT_EQ(a.targets[1].order, 2);
    EXPECT_EQ(a.targets[1].kind, 0);
    EXPECT_EQ(s.targetCount, 0);
    EXPECT_EQ(s.handle, 0x44u); // kept when not skipping
    EXPECT_TRUE(g_rec.released.empty());
}

TEST_F(EventSoundSlotsTest, EffectSlotRules) {
    // A slot with a handle and no targets still plays; the direct path leaves the player alone.
    g_eventEffectSlots[0].handle = 5;
    PlayEventEffectOnTargets(0, 1, false, false);
    ASSERT_EQ(g_rec.animations.size(), 1u);
    EXPECT_TRUE(g_rec.animations[0].targets.empty());
    PlayEventEffectOnTargets(0, 1, false, true);
    EXPECT_EQ(g_rec.animations.size(), 1u);

    // No handle, a locked slot while skipping, slots out of range: nothing.
    PlayEventEffectOnTargets(1, 1, false, false);
    g_eventEffectSlots[3] = {6, {1}, 1, 1};
    PlayEventEffectOnTargets(3, 1, true, false);
    EXPECT_EQ(g_eventEffectSlots[3].targetCount, 1);
    for (int slot : {-1, 9, 1000}) {
        PlayEventEffectOnTargets(slot, 1, true, false);
        PlayEventEffectAt(slot, 1, 1, true);
    }
    EXPECT_EQ(g_rec.animations.size(), 1u);
    EXPECT_TRUE(g_rec.released.empty());

    // Skipping releases the effect at once.
    g_eventEffectSlots[4] = {7, {2, 3}, 2, 0};
    PlayEventEffectOnTargets(4, 1, true, true);
    g_eventEffectSlots[5] = {8, {2}, 1, 0};
    PlayEventEffectAt(5, 2, 3, true);
    EXPECT_EQ(g_rec.released, (std::vector<u32>{7, 8}));
    EXPECT_EQ(g_eventEffectSlots[4].handle, 0u);
    EXPECT_EQ(g_eventEffectSlots[5].handle, 0u);
    EXPECT_EQ(g_eventEffectSlots[4].targetCount, 0);
}

TEST_F(EventSoundSlotsTest, EffectAtACellMarksItsTargets) {
    g_eventEffectSlots[8] = {9, {1, 2}, 2, 0};
    PlayEventEffectAt(8, 3, 4, false);
    ASSERT_EQ(g_rec.animations.size(), 1u);
    EXPECT_TRUE(g_rec.animations[0].hasOrigin);
    ASSERT_EQ(g_rec.animations[0].targets.size(), 2u);
    for (const EffectTargetRecord& r : g_rec.animations[0].targets)
        EXPECT_EQ(r.kind, 30);
}

} // namespace
