#include "qs/UnitPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"

namespace {

using namespace Kivo::Platform;
using Bytes = std::vector<u8>;

// A palette blob {total, colour bytes, colour offset 12, colours}.
Bytes Blob(const std::vector<u32>& colours) {
    Bytes b(12 + 4 * colours.size());
    ks::util::storeLE32(b.data(), static_cast<u32>(b.size()));
    ks::util::storeLE32(b.data() + 4, static_cast<u32>(4 * colours.size()));
    ks::util::storeLE32(b.data() + 8, 12);
    for (std::size_t i = 0; i < colours.size(); ++i)
        ks::util::storeLE32(b.data() + 12 + 4 * i, colours[i]);
    return b;
}

// Colour table a: 16 colours, colour i = a << 16 | i (table 5 is left empty), and the unit
// slots given their palette slots as at start-up.
class UnitPaletteTest : public ::testing::Test {
protected:
    static constexpr int EmptyTable = 5;

    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        ResetClutSlots();
        for (u32 a = 0; a < UnitPaletteTable::ProxyCount; ++a) {
            std::vector<u32> colours;
            for (u32 i = 0; i < 16; ++i)
                colours.push_back(a << 16 | i);
            blobs.push_back(Blob(colours));
        }
        for (const Bytes& b : blobs)
            list.push_back(b.data());
        for (u32 a = 0; a < UnitPaletteTable::ProxyCount; ++a) {
            table->proxies[a].Allocate(Ov::Memory::MS_OBJECT);
            if (a != EmptyTable) table->proxies[a].Set(list.data(), static_cast<u32>(list.size()), a, 0);
        }
        for (i32& s : table->cacheSlots)
            s = -1;
        ASSERT_EQ(AssignUnitPaletteSlots(*table), UnitPaletteSlotCount);
    }
    void TearDown() override { ResetClutSlots(); }

    CLUT_SLOT& SlotOf(int unitSlot) { return g_clutSlots[table->cacheSlots[unitSlot]]; }
    u32 Reloads(int unitSlot) const {
        u32 n = 0;
        for (u32 i = 0; i < g_paletteCommands.count; ++i) {
            const PaletteCommand& c = g_paletteCommands.commands[i];
            n += c.slot == table->cacheSlots[unitSlot] && c.op == PaletteReload * 4 ? 1 : 0;
        }
        return n;
    }

    std::vector<Bytes> blobs;
    std::vector<const u8*> list;
    std::unique_ptr<UnitPaletteTable> table = std::make_unique<UnitPaletteTable>();
};

TEST_F(UnitPaletteTest, EveryUnitSlotHoldsAPaletteSlotOfItsOwnAndShowsNoTableYet) {
    for (int s = 0; s < UnitPaletteSlotCount; ++s) {
        EXPECT_EQ(table->cacheTables[s], -1) << s;
        EXPECT_EQ(SlotOf(s).flags & CLUT_SLOT::FlagFree, 0) << s;
        for (int t = 0; t < s; ++t) {
            if (table->cacheSlots[t] == table->cacheSlots[s]) ADD_FAILURE() << t << " and " << s << " share a slot";
        }
    }
}

TEST_F(UnitPaletteTest, ATableIsUploadedOnlyWhenTheUnitSlotChangesTable) {
    EXPECT_TRUE(ApplyUnitPalette(*table, 2, 3));
    const CLUT_SLOT& p = SlotOf(2);
    EXPECT_EQ(p.source, &table->proxySources[3]);
    EXPECT_EQ(p.blockCount, 2u) << "16 colours are two 32-byte blocks";
    EXPECT_EQ(p.base[0], 3u << 16);
    EXPECT_EQ(p.base[15], 3u << 16 | 15);
    EXPECT_EQ(table->proxySources[3].used, 1);
    EXPECT_EQ(table->cacheTables[2], 3);
    EXPECT_EQ(Reloads(2), 1u);

    // The same table again: nothing is copied or queued.
    SlotOf(2).base[0] = 0xDEADBEEFu;
    EXPECT_FALSE(ApplyUnitPalette(*table, 2, 3));
    EXPECT_EQ(SlotOf(2).base[0], 0xDEADBEEFu);
    EXPECT_EQ(Reloads(2), 1u);

    // Another table, and another unit slot with the same table, each upload once.
    EXPECT_TRUE(ApplyUnitPalette(*table, 2, 0));
    EXPECT_EQ(SlotOf(2).base[0], 0u);
    EXPECT_EQ(SlotOf(2).source, &table->proxySources[0]);
    EXPECT_TRUE(ApplyUnitPalette(*table, 7, 0));
    EXPECT_FALSE(ApplyUnitPalette(*table, 7, 0));
    EXPECT_EQ(Reloads(2), 2u);
    EXPECT_EQ(Reloads(7), 1u);

    // While palettes are held the colours still change, but nothing is queued.
    holdPalettes = 1;
    EXPECT_TRUE(ApplyUnitPalette(*table, 7, 4));
    EXPECT_EQ(SlotOf(7).base[1], 4u << 16 | 1);
    EXPECT_EQ(Reloads(7), 1u);
}

TEST_F(UnitPaletteTest, ALockedSlotKeepsItsColoursButTheUnitSlotTakesTheNumber) {
    ASSERT_TRUE(ApplyUnitPalette(*table, 1, 2));
    SlotOf(1).flags |= CLUT_SLOT::FlagLocked;
    EXPECT_FALSE(ApplyUnitPalette(*table, 1, 6));
    EXPECT_EQ(SlotOf(1).base[0], 2u << 16);
    EXPECT_EQ(SlotOf(1).source, &table->proxySources[2]);
    EXPECT_EQ(table->cacheTables[1], 6);
    EXPECT_EQ(Reloads(1), 1u);

    // Unlocked, the number it took still counts as shown.
    SlotOf(1).flags &= static_cast<u8>(~CLUT_SLOT::FlagLocked);
    EXPECT_FALSE(ApplyUnitPalette(*table, 1, 6));
    EXPECT_EQ(SlotOf(1).base[0], 2u << 16);
    EXPECT_TRUE(ApplyUnitPalette(*table, 1, 2));
    EXPECT_EQ(Reloads(1), 2u);
}

TEST_F(UnitPaletteTest, UnitSlotsAndTablesOutOfRangeChangeNothing) {
    struct Case {
        int unitSlot;
        int table;
    };
    const Case cases[] = {
        {-1, 0},  {UnitPaletteSlotCount, 0}, {1000, 0}, {0, -1}, {0, -128}, {0, UnitColourTableCount}, {0, 64}, {0, 65},
        {0, 255},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ApplyUnitPalette(*table, c.unitSlot, c.table)) << c.unitSlot << " " << c.table;
        EXPECT_EQ(g_paletteCommands.count, 0u) << c.unitSlot << " " << c.table;
    }
    for (int s = 0; s < UnitPaletteSlotCount; ++s)
        EXPECT_EQ(table->cacheTables[s], -1) << s;
    EXPECT_TRUE(ApplyUnitPalette(*table, UnitPaletteSlotCount - 1, UnitColourTableCount - 1));
}

TEST_F(UnitPaletteTest, ASlotWithoutAPaletteSlotOrATableWithoutColoursStaysUnset) {
    // Only the low 16 bits of the palette-slot number count.
    const i32 held = table->cacheSlots[3];
    table->cacheSlots[3] = held | 0x10000;
    EXPECT_TRUE(ApplyUnitPalette(*table, 3, 1));
    EXPECT_EQ(g_clutSlots[held].base[0], 1u << 16);

    table->cacheSlots[4] = -1;
    EXPECT_FALSE(ApplyUnitPalette(*table, 4, 1));
    EXPECT_EQ(table->cacheTables[4], -1);

    // An empty table uploads nothing, so the unit slot shows it once it has colours.
    EXPECT_FALSE(ApplyUnitPalette(*table, 5, EmptyTable));
    EXPECT_EQ(table->cacheTables[5], -1);
    table->proxies[EmptyTable].Set(list.data(), static_cast<u32>(list.size()), EmptyTable, 0);
    EXPECT_TRUE(ApplyUnitPalette(*table, 5, EmptyTable));
    EXPECT_EQ(SlotOf(5).base[2], u32(EmptyTable) << 16 | 2);
}

} // namespace
