#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/core/GameFrame.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/graphics/SpriteList.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

std::vector<i32> StateWords(const Ov::Graphics::CommandContext& context, u16 opcode) {
    std::vector<i32> out;
    for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c))
        if (Ov::Graphics::ReadCommandOpcode(c) == opcode)
            out.push_back(static_cast<i32>(ks::util::loadLE32(Ov::Graphics::CommandPayload(c))));
    return out;
}

u32 g_drawnCodes = 0;

// The command lists come from the graphics memory area.
class MainModeDrawTest : public filelayer_test::FileLayerTest {};

// Without a battle the map draws nothing; the frame of a mode change only sets command state
// 0x1F. Either way the sprite list starts empty, its entries are drawn in key order and it is
// closed after.
TEST_F(MainModeDrawTest, AModeChangeLeavesOnlyStateOneFAndTheSpriteListIsDrawnAndClosed) {
    Kivo::Graphics::SpriteList& list = Kivo::Graphics::g_spriteList;
    Kivo::Graphics::SpriteHandler saved = Kivo::Graphics::g_spriteHandlers[3][1];
    Kivo::Graphics::g_spriteHandlers[3][1] = [](Ov::Graphics::CommandContext&, const Kivo::Graphics::SpriteEntry& e) {
        g_drawnCodes = g_drawnCodes * 10 + e.code;
    };
    const u16 savedPending = g_gameModeState.pendingMode;
    for (const u16 pending : {NoMode, static_cast<u16>(GameModeScene)}) {
        Ov::Graphics::CommandContext context;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1u << 16));
        g_gameModeState.pendingMode = pending;
        // Last frame's leftovers go.
        list.closed = 0;
        list.count = 0;
        ASSERT_TRUE(list.Append({}));
        g_drawnCodes = 0;
        WorldmapManager::DrawMainMode(&context);
        EXPECT_EQ(list.closed, 1) << pending;
        EXPECT_EQ(list.count, 0u) << pending;
        EXPECT_EQ(g_drawnCodes, 0u) << pending;
        EXPECT_EQ(StateWords(context, 0x1F), pending == NoMode ? std::vector<i32>{} : std::vector<i32>{1})
            << pending;
        // The game's camera comes first either way.
        const u8* first = context.GetFirst();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(first), 0x14);
        EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(Ov::Graphics::NextCommand(first)), 0x15);
        context.Init();
    }
    // Entries appended while the list is open are drawn greater key first.
    {
        Ov::Graphics::CommandContext context;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1u << 16));
        list.Open();
        Kivo::Graphics::SpriteEntry a, b;
        a.flags = b.flags = (3 << 2) | 1;
        a.code = 1;
        a.key = 5;
        b.code = 2;
        b.key = 9;
        ASSERT_TRUE(list.Append(a));
        ASSERT_TRUE(list.Append(b));
        g_drawnCodes = 0;
        list.DrawAndClose(context);
        EXPECT_EQ(g_drawnCodes, 21u);
        EXPECT_FALSE(list.Append(a));
        context.Init();
    }
    g_gameModeState.pendingMode = savedPending;
    Kivo::Graphics::g_spriteHandlers[3][1] = saved;
}

} // namespace
