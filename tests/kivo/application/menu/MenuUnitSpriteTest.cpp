// The menus' unit sprite (a motion stored while inactive, played by Start), the keyed look-up in
// a loaded table with its bounds, the class flag of byte 118 and the shared pointer drag's
// release delay.
#include <gtest/gtest.h>

#include <vector>

#include "../data/GameDataFixture.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/menu/MenuUnitSprite.h"
#include "kivo/framework/MenuPointerDrag.h"
#include "writers/GameDataWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;
using kivo::tools::spriteCommand;

namespace {

// Set 0 shows cell 1, set 1 cell 2.
Bytes TwoSets() {
    SpriteAnimWriter w;
    w.setDivisor(1);
    w.addCell({10, {}});
    w.addCell({11, {}});
    w.addCell({12, {}});
    for (u8 set = 0; set < 2; ++set) {
        SpriteAnimMotion m;
        m.length = 20;
        m.commands = {spriteCommand(0, 0, static_cast<u8>(set + 1))};
        w.setMotion(set, 0, m);
    }
    return w.build();
}

TEST(MenuUnitSpriteTest, AMotionSetWhileInactiveWaitsForStart) {
    const Bytes data = TwoSets();
    MenuUnitSprite sprite; // not started yet
    sprite.player.SetData(data.data(), data.size());
    sprite.flags |= MenuUnitSprite::NotStarted;
    sprite.SetMotion(1);
    EXPECT_EQ(sprite.motion, 1);
    EXPECT_EQ(sprite.player.cell, 0) << "stored only";
    sprite.Update();
    EXPECT_EQ(sprite.player.tick, 0) << "an inactive sprite does not step";
    sprite.Start();
    EXPECT_EQ(sprite.active, 1);
    EXPECT_EQ(sprite.player.set, 1);
    EXPECT_EQ(sprite.player.cell, 2);
    EXPECT_EQ(sprite.flags & MenuUnitSprite::NotStarted, 0u);
    sprite.Update();
    EXPECT_EQ(sprite.player.tick, 1);

    // Bound from the start it plays motion 0, and a new motion plays at once.
    sprite.Init(nullptr, data.data(), data.size(), 3);
    EXPECT_EQ(sprite.active, 1);
    EXPECT_EQ(sprite.flags & MenuUnitSprite::Initialised, MenuUnitSprite::Initialised);
    EXPECT_EQ(sprite.player.cell, 1);
    EXPECT_EQ(sprite.palette, 3);
    EXPECT_EQ(sprite.valueB, -1);
    EXPECT_EQ(sprite.colours[0], 0xFF808080u);
    sprite.SetMotion(1);
    EXPECT_EQ(sprite.player.cell, 2);
    ResetSpriteFrame(sprite.player);
    EXPECT_EQ(sprite.player.cell, 0);
    EXPECT_NE(sprite.player.flags & 0x8, 0);
}

Bytes EntryTable(u32 count, const std::vector<u32>& offsets, const std::vector<u32>& ids) {
    Bytes b(8 + 4 * offsets.size() + 4 + 4 * ids.size() + 16, 0);
    auto put = [&b](u64 at, u32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(4, count);
    for (u32 i = 0; i < offsets.size(); ++i)
        put(8 + 4 * i, offsets[i]);
    for (u32 i = 0; i < ids.size(); ++i)
        put(8 + 4 * offsets.size() + 4 + 4 * i, ids[i]);
    return b;
}

TEST(MenuUnitSpriteTest, ListEntriesSharingAStateStartAtSuccessiveRandomFrames) {
    // Set 0's motion runs 20 frames, set 1's 0 frames.
    SpriteAnimWriter w;
    w.setDivisor(1);
    w.addCell({10, {}});
    w.addCell({11, {}});
    SpriteAnimMotion twenty;
    twenty.length = 20;
    twenty.commands = {spriteCommand(0, 0, 1)};
    w.setMotion(0, 0, twenty);
    SpriteAnimMotion none;
    none.length = 0;
    w.setMotion(1, 0, none);
    const Bytes data = w.build();
    UNIT_PARAM unit{};
    UnitListEntry entries[4] = {};
    for (int i = 0; i < 4; ++i) {
        entries[i].unit = &unit;
        entries[i].sprite.SetData(data.data(), data.size());
        (void)entries[i].sprite.SetMotion(i == 3 ? 1 : 0, 0, true);
    }
    u32 state = 77;
    u32 expected = 77;
    std::vector<i32> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(RandomizeSpriteStart(entries[i], state));
        EXPECT_EQ(frames.back(), static_cast<i32>(BattleRandom(&expected) % 20)) << i;
        EXPECT_EQ(entries[i].sprite.tick, frames.back());
        EXPECT_EQ(state, expected) << "one draw per entry";
    }
    EXPECT_FALSE(frames[0] == frames[1] && frames[1] == frames[2]) << "the entries do not step in unison";
    // A motion of no frames takes the roll itself.
    EXPECT_EQ(RandomizeSpriteStart(entries[3], state), static_cast<i32>(BattleRandom(&expected)));
    // No sprite: no draw at all.
    UnitListEntry bare{};
    bare.unit = &unit;
    EXPECT_EQ(RandomizeSpriteStart(bare, state), -1);
    EXPECT_EQ(state, expected);
}

TEST(LoadedEntryTest, OnlyALoadedTableAnswersAndOnlyInsideItself) {
    const Bytes good = EntryTable(2, {24, 30}, {7, 9});
    LoadedEntryTable t{good.data(), good.size(), 2};
    EXPECT_EQ(FindLoadedEntry(t, 9), good.data() + 30);
    EXPECT_EQ(FindLoadedEntry(t, 7), good.data() + 24);
    EXPECT_EQ(FindLoadedEntry(t, 8), nullptr);
    t.loadState = 1;
    EXPECT_EQ(FindLoadedEntry(t, 9), nullptr) << "still loading";
    const Bytes outside = EntryTable(2, {24, 4000}, {7, 9});
    EXPECT_EQ(FindLoadedEntry({outside.data(), outside.size(), 2}, 9), nullptr) << "an offset past the table";
    const Bytes huge = EntryTable(0x40000000u, {24}, {7});
    EXPECT_EQ(FindLoadedEntry({huge.data(), huge.size(), 2}, 7), nullptr) << "a count past the table";
}

class ClassFlagTest : public kivo_test::GameDataTest {};

TEST_F(ClassFlagTest, Byte118SaysYesNoOrLeavesTheDefault) {
    kivo::tools::GameDataWriter w;
    auto& classes = w.table(16, 128);
    classes.setU8(1, 118, 1);
    classes.setU8(2, 118, 2);
    classes.setU8(3, 118, 5);
    LoadGameData(w);
    for (bool otherwise : {false, true}) {
        EXPECT_TRUE(GetClassFlag118(1, otherwise));
        EXPECT_FALSE(GetClassFlag118(2, otherwise));
        EXPECT_EQ(GetClassFlag118(3, otherwise), otherwise);
        EXPECT_EQ(GetClassFlag118(200, otherwise), otherwise) << "a class past the table";
    }
}

TEST(PointerDragTest, OnlyTheFirstEndOfADragSetsTheReleaseDelay) {
    namespace Fw = Kivo::Framework;
    Fw::BeginPointerDrag(5);
    EXPECT_EQ(Fw::GetPointerDrag().active, 1);
    EXPECT_EQ(Fw::GetPointerDrag().value, 5);
    EXPECT_EQ(Fw::GetPointerDrag().pane, nullptr);
    Fw::EndPointerDrag();
    EXPECT_EQ(Fw::GetPointerDrag().releaseDelay, 3.0f);
    EXPECT_EQ(Fw::GetPointerDrag().active, 0);
    EXPECT_EQ(Fw::GetPointerDrag().value, 0);
    Fw::GetPointerDrag().releaseDelay = 1.0f; // counted down meanwhile
    Fw::EndPointerDrag();
    EXPECT_EQ(Fw::GetPointerDrag().releaseDelay, 1.0f);
    Fw::BeginPointerDrag(2);
    EXPECT_EQ(Fw::GetPointerDrag().releaseDelay, 0.0f) << "a new drag starts afresh";
    Fw::EndPointerDrag();
}

} // namespace
