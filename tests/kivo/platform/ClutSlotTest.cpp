#include "kivo/platform/ClutSlot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace {

using namespace Kivo::Platform;

// A palette resource over its own colours.
struct Resource {
    explicit Resource(std::vector<u32> c) : colors(std::move(c)) {
        r.byteSize = static_cast<u32>(colors.size() * 4);
        r.block = reinterpret_cast<const u8*>(colors.data());
    }
    std::vector<u32> colors;
    ClutResource r;
};

class ClutSlotTest : public ::testing::Test {
protected:
    void SetUp() override { ResetClutSlots(); }
    void TearDown() override { ResetClutSlots(); }
    static void NextFrame() {
        BeginPaletteFrame();
        ApplyPaletteCommands();
    }
};

TEST_F(ClutSlotTest, AcquireTakesTheLowestFreeSlotOfItsKindAndLinksItIntoItsOwner) {
    EXPECT_EQ(AcquireClutSlot(0, nullptr, 0), 0);
    EXPECT_EQ(AcquireClutSlot(0, nullptr, 0), 1);
    EXPECT_EQ(AcquireClutSlot(1, nullptr, 1), LargeClutSlotCount);
    EXPECT_EQ(FindFreeSmallClutSlot(), 1);
    EXPECT_EQ(AcquireClutSlot(0, nullptr, 2), -1) << "no such kind";
    EXPECT_EQ(AcquireClutSlot(4, nullptr, 0), -1) << "no such owner";
    EXPECT_EQ(g_clutOwnerLists[0], &g_clutSlots[1]);
    EXPECT_EQ(g_clutSlots[1].next, &g_clutSlots[0]);
    EXPECT_EQ(g_clutSlots[0].prev, &g_clutSlots[1]);
    ReleaseClutSlot(1);
    EXPECT_EQ(g_clutOwnerLists[0], &g_clutSlots[0]);
    EXPECT_EQ(g_clutSlots[0].prev, nullptr);
    EXPECT_EQ(AcquireClutSlot(3, nullptr, 0), 1) << "a released slot is the lowest free again";
    for (int i = 2; i < LargeClutSlotCount; ++i)
        ASSERT_GE(AcquireClutSlot(2, nullptr, 0), 0);
    EXPECT_EQ(AcquireClutSlot(2, nullptr, 0), -1);
}

TEST_F(ClutSlotTest, SetClutPaletteRefusesAFreeSlotAndANullResource) {
    Resource res({0x11111111u, 0x22222222u});
    EXPECT_FALSE(SetClutPalette(4, &res.r));
    EXPECT_EQ(g_clutSlots[4].source, nullptr);
    EXPECT_EQ(g_paletteCommands.count, 0u);
    const i16 slot = AcquireClutSlot(0, nullptr, 0);
    EXPECT_FALSE(SetClutPalette(slot, nullptr));
    EXPECT_TRUE(SetClutPalette(slot, &res.r));
    EXPECT_EQ(g_clutSlots[slot].base[1], 0x22222222u);
    EXPECT_EQ(g_paletteCommands.count, 1u) << "the reload is queued";
    holdPalettes = 1;
    EXPECT_TRUE(SetClutPalette(slot, &res.r));
    EXPECT_EQ(g_paletteCommands.count, 1u) << "held: nothing queued";
}

TEST_F(ClutSlotTest, CommandsApplySlotBySlotReloadThenCopyThenEffects) {
    Resource a({0xFF0000FFu, 0xFF00FF00u}), b({0xFF102030u});
    const i16 sa = AcquireClutSlot(0, &a.r, 0);
    const i16 sb = AcquireClutSlot(0, &b.r, 0);
    // The base is changed behind the slots' backs: only a reload brings the resource back.
    a.colors[0] = 0xFF000080u;
    b.colors[0] = 0xFF000000u;
    // Queued backwards: fill before copy before reload, slot b first.
    ASSERT_TRUE(QueuePaletteCommand(sb, PaletteFill, 1, 255, 0xFFFFFFFFu));
    ASSERT_TRUE(QueuePaletteCommand(sa, PaletteAdd, 1, 255, 0xFF000040u));
    ASSERT_TRUE(QueuePaletteCommand(sa, PaletteCopy, 0, 255));
    ASSERT_TRUE(QueuePaletteCommand(sb, PaletteCopy, 0, 255));
    ASSERT_TRUE(QueuePaletteCommand(sa, PaletteReload, 0, 0));
    ApplyPaletteCommands();
    EXPECT_EQ(g_clutSlots[sa].work[0], 0xFF0000C0u) << "reloaded 0x80, copied, then 0x40 added";
    EXPECT_EQ(g_clutSlots[sa].work[1], 0xFF00FF40u);
    EXPECT_EQ(g_clutSlots[sb].work[0], 0xFFFFFFFFu) << "copied, then filled";
    EXPECT_EQ(g_clutSlots[sb].base[0], 0xFF102030u) << "no reload for b";
}

TEST_F(ClutSlotTest, EffectsOfAmountZeroChangeNothing) {
    Resource res({0xFF406080u, 0x80FFFFFFu, 0xFF000000u});
    const i16 slot = AcquireClutSlot(0, &res.r, 0);
    const std::vector<u32> before(g_clutSlots[slot].work, g_clutSlots[slot].work + 3);
    const u32 other[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const u64 p = reinterpret_cast<uintptr_t>(other);
    const struct {
        u8 kind, variant;
        u64 param;
    } cases[] = {{PaletteGrey, 0, 0},       {PaletteFilter, 0, 0},    {PaletteSubtract, 1, 0xFFFFFFFFu},
                 {PaletteSubtract, 2, p},    {PaletteAdd, 1, 0xFFFFFFFFu}, {PaletteAdd, 2, p},
                 {PaletteBlend, 1, 0xFFFFFFFFu}, {PaletteBlend, 2, p}, {PaletteFill, 1, 0xFFFFFFFFu},
                 {PaletteFill, 2, p}};
    for (const auto& c : cases)
        ASSERT_TRUE(QueuePaletteCommand(slot, c.kind, c.variant, 0, c.param));
    ApplyPaletteCommands();
    EXPECT_EQ(std::vector<u32>(g_clutSlots[slot].work, g_clutSlots[slot].work + 3), before);
    // The same at full strength does change them: grey, for one.
    g_paletteCommands.count = 0;
    ASSERT_TRUE(QueuePaletteCommand(slot, PaletteGrey, 0, 255));
    ApplyPaletteCommands();
    EXPECT_EQ(g_clutSlots[slot].work[0], 0xFF606060u); // (128 + 96 + 64) / 3 = 96 in every channel
}

TEST_F(ClutSlotTest, ASmallSlotReloadsOnlyItsResourcesColours) {
    const i16 slot = AcquireClutSlot(0, nullptr, 1);
    ASSERT_GE(slot, LargeClutSlotCount);
    for (int i = 0; i < 16; ++i)
        g_clutSlots[slot].base[i] = 0x12345678u;
    std::vector<u32> many(300, 0xFF0000FFu);
    Resource four({1, 2, 3, 4}), big(many);
    ASSERT_TRUE(SetClutPalette(slot, &four.r));
    NextFrame();
    ApplyPaletteCommands();
    EXPECT_EQ(g_clutSlots[slot].base[3], 4u);
    EXPECT_EQ(g_clutSlots[slot].base[4], 0x12345678u);
    EXPECT_EQ(g_clutSlots[slot].blockCount, 0u); // 16 bytes: less than one block of 8 colours
    // A resource longer than the slot fills its 16 colours and no more.
    const u32 after = g_clutSlots[slot + 1].base[0];
    ASSERT_TRUE(SetClutPalette(slot, &big.r));
    EXPECT_EQ(g_clutSlots[slot].base[15], 0xFF0000FFu);
    EXPECT_EQ(g_clutSlots[slot + 1].base[0], after);
}

TEST_F(ClutSlotTest, AFrameRefusesItsTwoHundredFiftySixthCommand) {
    for (u32 i = 0; i < PaletteCommandQueue::Capacity; ++i)
        ASSERT_TRUE(QueuePaletteCommand(static_cast<int>(i % ClutSlotCount), PaletteGrey, 0, 1));
    EXPECT_FALSE(QueuePaletteCommand(0, PaletteGrey, 0, 1));
    EXPECT_EQ(g_paletteCommands.count, 255u);
    EXPECT_EQ(g_paletteCommands.refusedCount, 1u);
    BeginPaletteFrame();
    EXPECT_TRUE(QueuePaletteCommand(0, PaletteGrey, 0, 1));
}

TEST_F(ClutSlotTest, ASlotOnlyDrawnCopiesItsBaseOnceAcrossFrames) {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
        Ov::Graphics::CreateCommandContextBuffer(0, 4096);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(buffer);
    Resource res(std::vector<u32>(16, 0xFF00FF00u));
    const i16 slot = AcquireClutSlot(0, &res.r, 0);
    int copies = 0;
    for (int frame = 0; frame < 3; ++frame) {
        BeginPaletteFrame();
        BindClutSlot(context, slot);
        BindClutSlot(context, slot);
        copies += g_paletteCommands.count;
        ApplyPaletteCommands();
    }
    EXPECT_EQ(copies, 1);
    // The uniform data is the working palette, 8 colours a block.
    const u8* last = nullptr;
    for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
        last = r;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(last), 0x11);
    u64 address = 0;
    i32 count = 0;
    std::memcpy(&address, Ov::Graphics::CommandPayload(last), 8);
    std::memcpy(&count, Ov::Graphics::CommandPayload(last) + 8, 4);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(g_clutSlots[slot].work));
    EXPECT_EQ(count, 16);
    // An effect rebuilds the slot: the next frame's bind copies again.
    ASSERT_TRUE(QueuePaletteCommand(slot, PaletteGrey, 0, 255));
    ApplyPaletteCommands();
    BeginPaletteFrame();
    BindClutSlot(context, slot);
    EXPECT_EQ(g_paletteCommands.count, 1u);
    BindClutSlot(context, ClutSlotCount); // past the table: nothing
    EXPECT_EQ(g_paletteCommands.count, 1u);
}

} // namespace
