#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSetupSection.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/platform/ClutSlot.h"
#include "ov/memory/Memory.h"
#include "writers/BattleSnapshotWriter.h"

namespace {

using namespace Kivo::Application;
using kivo::tools::Bytes;

std::unique_ptr<Battle> SourceBattle() {
    auto b = std::make_unique<Battle>();
    b->index = 0;
    for (int s = 0; s < 30; ++s) {
        b->units[s].Reset(b.get());
        b->units[s].slot = static_cast<u8>(s);
    }
    b->mapSize = 12 | (10 << 8);
    for (int s : {1, 8, 20}) {
        UNIT& u = b->units[s];
        u.inUse = 1;
        u.param.side = s == 20 ? 2 : 1;
        u.cell = PackedCell{static_cast<u16>(s % 12), static_cast<u16>(s % 10)};
        u.param.pool0 = 40;
        u.aiBlock[0] = static_cast<u8>(s);
    }
    b->currentUnit = &b->units[8];
    b->random = 0x12345678u;
    b->relation = BattleRelationRecord{2, 1, -70, 4};
    b->sixBytes[2] = 1;
    b->mapObjects[9].inUse = 1;
    b->mapObjects[9].cell = PackedCell{4, 4};
    b->mapObjects[9].hitPoints = 3;
    b->mapObjects[9].maxHitPoints = 8;
    return b;
}

// The bytes in the form of an older version: map objects of 14 bytes, without their hit points.
Bytes OlderForm(const Bytes& current, u8 version, u64 cutAtEnd) {
    Bytes out(current.begin(), current.end() - static_cast<std::ptrdiff_t>(cutAtEnd));
    const u64 objects = 8 + 30 * UnitSnapshotBytes;
    for (int i = 109; i >= 0; --i) {
        const auto at = out.begin() + static_cast<std::ptrdiff_t>(objects + i * MapObjectSnapshotBytes + 14);
        out.erase(at, at + (MapObjectSnapshotBytes - 14));
    }
    out[4] = version;
    return out;
}

TEST(BattleSnapshot, WrittenSnapshotLoadsBackWithoutTouchingWhatItDoesNotHold) {
    auto source = SourceBattle();
    source->frontlineMap[33] = 77;
    source->loot.entries[7] = LootEntry{{0x2A, 0x01, 3, 5, 1, 0, 2, 0}};
    source->dropItems[4].inUse = 1;
    source->dropItems[4].displayKind = 1;
    source->dropItems[4].cell = PackedCell{2, 6};
    source->dropItems[4].lootOwner = 5;
    source->dropItems[4].lifetime = 3;
    auto snapshot = std::make_unique<BattleSnapshot>();
    auto extra = std::make_unique<BattleSnapshotExtra>();
    CaptureBattleSnapshot(*source, *snapshot, extra.get());
    const Bytes bytes = kivo::tools::WriteBattleSnapshot(*snapshot);
    EXPECT_EQ(bytes.size(), 8u + 30 * UnitSnapshotBytes + 110 * MapObjectSnapshotBytes + 60 * DropItemSnapshotBytes +
                                1 + 20 + 5 * 38 + SnapshotArmyHeadSize + 8 + 8 + 4 + 128 + 42 + 16 + 1024 + 450 * 8);

    auto target = std::make_unique<Battle>();
    target->index = 1;
    target->army.byte14304 = 0x5A; // in the large part, which no second record replaces
    auto staging = std::make_unique<BattleSnapshot>();
    const char* error = nullptr;
    ASSERT_TRUE(
        LoadBattleSnapshotBytes(*target, bytes.data(), bytes.size(), nullptr, 0, false, *staging, nullptr, &error))
        << error;
    EXPECT_EQ(target->army.byte14304, 0x5A);
    EXPECT_EQ(target->random, 0x12345678u);
    EXPECT_EQ(target->currentUnit, &target->units[8]);
    EXPECT_EQ(target->relation.favouredSide, 2);
    EXPECT_EQ(target->relation.balance, -70);
    EXPECT_EQ(target->relation.thirdSideMode, 4);
    EXPECT_EQ(target->sixBytes[2], 1);
    EXPECT_EQ(target->mapObjects[9].cell, (PackedCell{4, 4}));
    EXPECT_EQ(target->mapObjects[9].hitPoints, 3);
    EXPECT_EQ(target->mapObjects[9].maxHitPoints, 8);
    for (int s = 0; s < 30; ++s) {
        EXPECT_EQ(target->units[s].inUse, source->units[s].inUse);
        EXPECT_EQ(std::memcmp(&target->units[s].param, &source->units[s].param, sizeof(UNIT_PARAM)), 0);
        EXPECT_EQ(target->units[s].aiBlock[0], source->units[s].aiBlock[0]);
    }
    EXPECT_EQ(target->grid.At(8, 8).occupant, &target->units[8]);
    EXPECT_EQ(target->grid.size, source->mapSize);
    EXPECT_EQ(target->frontlineMap[33], 77);
    EXPECT_EQ(std::memcmp(target->loot.entries, source->loot.entries, sizeof target->loot.entries), 0);
    EXPECT_EQ(target->dropItems[4].lootOwner, 5);
    EXPECT_EQ(target->dropItems[4].lifetime, 3);
    EXPECT_EQ(target->dropItems[4].cell, (PackedCell{2, 6}));

    // A snapshot of the third version keeps no map-object hit points, of the second no loot
    // table either, of the first no frontline map either: they load without them.
    const Bytes third = OlderForm(bytes, 3, 0);
    ASSERT_TRUE(
        LoadBattleSnapshotBytes(*target, third.data(), third.size(), nullptr, 0, false, *staging, nullptr, &error))
        << error;
    EXPECT_EQ(target->mapObjects[9].cell, (PackedCell{4, 4}));
    EXPECT_EQ(target->mapObjects[9].maxHitPoints, 0);
    EXPECT_EQ(target->loot.entries[7].bytes[0], 0x2A);
    const Bytes second = OlderForm(bytes, 2, 450 * 8);
    ASSERT_TRUE(
        LoadBattleSnapshotBytes(*target, second.data(), second.size(), nullptr, 0, false, *staging, nullptr, &error))
        << error;
    EXPECT_EQ(target->frontlineMap[33], 77);
    EXPECT_EQ(target->loot.entries[7].bytes[0], 0);
    const Bytes first = OlderForm(bytes, 1, 450 * 8 + 1024);
    ASSERT_TRUE(
        LoadBattleSnapshotBytes(*target, first.data(), first.size(), nullptr, 0, false, *staging, nullptr, &error))
        << error;
    EXPECT_EQ(target->frontlineMap[33], 0);
    EXPECT_EQ(target->random, 0x12345678u);

    // The relation section is the 8-byte form with two zero bytes after the two bytes.
    const u64 relation = 8 + 30 * UnitSnapshotBytes + 110 * MapObjectSnapshotBytes + 60 * 16 + 1 + 20 + 5 * 38 + SnapshotArmyHeadSize;
    EXPECT_EQ(bytes[relation], 2);
    EXPECT_EQ(bytes[relation + 1], 1);
    EXPECT_EQ(bytes[relation + 2], 0);
    EXPECT_EQ(bytes[relation + 3], 0);

    // With a second record the large part comes back too.
    source->army.byte14304 = 0x33;
    CaptureBattleSnapshot(*source, *snapshot, extra.get());
    const Bytes extraBytes = kivo::tools::WriteBattleSnapshotExtra(*extra);
    auto stagingExtra = std::make_unique<BattleSnapshotExtra>();
    ASSERT_TRUE(LoadBattleSnapshotBytes(*target, bytes.data(), bytes.size(), extraBytes.data(), extraBytes.size(),
                                        false, *staging, stagingExtra.get(), &error));
    EXPECT_EQ(target->army.byte14304, 0x33);
}

TEST(BattleSnapshot, ShortOrDamagedSnapshotsFailAndLeaveTheBattleAlone) {
    auto source = SourceBattle();
    auto snapshot = std::make_unique<BattleSnapshot>();
    CaptureBattleSnapshot(*source, *snapshot, nullptr);
    const Bytes good = kivo::tools::WriteBattleSnapshot(*snapshot);
    const u64 unitsEnd = 8 + 30 * UnitSnapshotBytes;
    constexpr u64 All = ~u64{0};
    struct Case {
        const char* what;
        u64 keep; // bytes kept (All: every byte)
        u64 at;   // byte changed
        u8 value;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0},
        {"cut in the header", 6, 0, 0},
        {"cut in a unit", 8 + UnitSnapshotBytes + 17, 0, 0},
        {"cut in the scalars", good.size() - 450 * 8 - 1024 - 3, 0, 0},
        {"cut in the loot table", good.size() - 3, 0, 0},
        {"bad magic", All, 0, 'X'},
        {"unknown version", All, 4, 9},
        {"unit in-use byte", All, 8 + UnitSnapshotBytes, 7},
        {"unit facing", All, 8 + 1, 4},
        {"map object kind", All, unitsEnd + 1, 5},
        {"map flags", All, unitsEnd + 110 * MapObjectSnapshotBytes + 60 * 16, 0x80},
        {"turn unit slot", All, good.size() - 450 * 8 - 1024 - 16 - 8 - 6, 31},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.keep != All)
            bytes.resize(c.keep);
        else
            bytes[c.at] = c.value;
        auto live = SourceBattle();
        live->random = 99;
        auto staging = std::make_unique<BattleSnapshot>();
        const char* error = nullptr;
        EXPECT_FALSE(
            LoadBattleSnapshotBytes(*live, bytes.data(), bytes.size(), nullptr, 0, true, *staging, nullptr, &error))
            << c.what;
        EXPECT_NE(error, nullptr) << c.what;
        EXPECT_EQ(live->random, 99u) << c.what;
        EXPECT_EQ(live->currentUnit, &live->units[8]) << c.what;
    }
    Bytes longer = good;
    longer.push_back(0);
    auto live = SourceBattle();
    auto staging = std::make_unique<BattleSnapshot>();
    const char* error = nullptr;
    EXPECT_FALSE(
        LoadBattleSnapshotBytes(*live, longer.data(), longer.size(), nullptr, 0, false, *staging, nullptr, &error));
    // A second record of the wrong size is refused too.
    const u8 shortSecond[10] = {};
    auto extra = std::make_unique<BattleSnapshotExtra>();
    EXPECT_FALSE(LoadBattleSnapshotBytes(*live, good.data(), good.size(), shortSecond, sizeof shortSecond, false,
                                         *staging, extra.get(), &error));
    EXPECT_STREQ(error, "battle snapshot second record is truncated");
}

// A main record of three bytes whose reader wants exactly them.
bool ReadThreeBytes(void* record, u32, SaveReadCursor& in) {
    u8* out = static_cast<u8*>(record);
    if (!in.Need(3)) return false;
    in.Read(out, 3);
    return true;
}
u32 FixedClock() {
    return 0xABCD1234u;
}

TEST(BattleSetupSection, ReservedSizesAndClockByVersion) {
    struct Case {
        u32 version;
        u32 reserved;
        bool storedClock;
    };
    const Case cases[] = {{0x81000098, 59842, true}, {0x81000097, 60186, true},  {0x81000096, 64190, true},
                          {0x81000069, 64190, true}, {0x81000068, 64190, false}, {0x81000020, 64190, false}};
    const Bytes main = {7, 8, 9};
    for (const Case& c : cases) {
        EXPECT_EQ(SetupSectionReservedSize(c.version), c.reserved);
        kivo::tools::SetupSectionFields f{0x01020304, 5, -3, 777};
        Bytes bytes = kivo::tools::WriteBattleSetupSection(main, f, c.version);
        ASSERT_EQ(bytes.size(), 4u + 3 + c.reserved + 4 + 1 + 1 + SetupSectionTailSize);
        bytes.push_back(0xEE); // the next section
        SaveReadCursor in(bytes.data(), bytes.size());
        BattleSetupState state;
        u8 record[3] = {};
        ASSERT_TRUE(ReadBattleSetupSection(state, record, ReadThreeBytes, c.version, in, FixedClock))
            << std::hex << c.version;
        EXPECT_EQ(in.Remaining(), 1u) << "the stream stops right after the section";
        EXPECT_EQ(record[2], 9);
        EXPECT_EQ(state.firstField, 0x01020304u);
        EXPECT_EQ(state.secondField, 5);
        EXPECT_EQ(state.level, -3);
        EXPECT_EQ(state.clock, c.storedClock ? 777u : 0xABCD1234u) << std::hex << c.version;
    }
}

TEST(BattleSetupSection, TruncatedSectionsFailWithoutChangingTheState) {
    const Bytes main = {1, 2, 3};
    const Bytes full = kivo::tools::WriteBattleSetupSection(main, {9, 9, 9, 9}, 0x81000098);
    for (u64 keep :
         {u64{0}, u64{3}, u64{6}, u64{4 + 3 + 100}, full.size() - SetupSectionTailSize - 2, full.size() - 1}) {
        SaveReadCursor in(full.data(), keep);
        BattleSetupState state{1, 2, 3, 4};
        u8 record[3] = {};
        EXPECT_FALSE(ReadBattleSetupSection(state, record, ReadThreeBytes, 0x81000098, in, FixedClock)) << keep;
        EXPECT_TRUE(in.failed);
        EXPECT_NE(in.error, nullptr);
        EXPECT_EQ(state.firstField, 1u) << keep;
        EXPECT_EQ(state.clock, 4u) << keep;
    }
    SaveReadCursor in(full.data(), full.size());
    BattleSetupState state;
    EXPECT_FALSE(ReadBattleSetupSection(state, nullptr, nullptr, 0x81000098, in));
}

TEST(BattleResources, ResetFreesBuffersAndReleasesPaletteSlots) {
    for (BattleStateSlot& s : g_battleStateSlots)
        EXPECT_EQ(s.buffer, nullptr);
    ResetBattleState();
    for (const BattleStateSlot& s : g_battleStateSlots) {
        EXPECT_EQ(s.id, -1) << "empty slots only get their id";
        EXPECT_EQ(s.state, 0u);
    }
    g_battleStateSlots[83].buffer = Ov::Memory::Allocate(32, 8, Ov::Memory::MS_BATTLE, "test", __LINE__);
    g_battleStateSlots[83] = {5, g_battleStateSlots[83].buffer, 32, 12, 7};
    Kivo::Platform::ResetClutSlots();
    const i16 taken = Kivo::Platform::AcquireClutSlot(1, nullptr, 0);
    ASSERT_GE(taken, 0);
    g_battlePaletteSlots[45] = taken;
    ResetBattleState();
    EXPECT_EQ(g_battleStateSlots[83].buffer, nullptr);
    EXPECT_EQ(g_battleStateSlots[83].size, 0u);
    EXPECT_EQ(g_battleStateSlots[83].id, -1);
    EXPECT_EQ(g_battleStateSlots[83].value, 0u);
    EXPECT_EQ(Kivo::Platform::g_clutSlots[taken].owner, 0xFF);
    EXPECT_NE(Kivo::Platform::g_clutSlots[taken].flags & Kivo::Platform::CLUT_SLOT::FlagFree, 0);
    EXPECT_EQ(g_battlePaletteSlots[45], -1);
}

} // namespace
