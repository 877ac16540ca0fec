// The world map's packs: the first byte picks a world pack (0) or a world pack followed by an
// area pack (1, the input split at the little-endian word after it). Each goes through the
// object manager's entry handling and every builder, then the scene is made, updated and drawn.
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"

#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

u8* Copy(const u8* data, u64 size) {
    auto* block = static_cast<u8*>(WorldmapMemory::Allocate(size != 0 ? size : 1, 0));
    if (size != 0) std::memcpy(block, data, size);
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
        Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 8u << 20);
    fuzz::Input in{data, size};
    const bool area = (in.byte() & 1) != 0;
    u32 split = static_cast<u32>(in.size);
    if (area && in.size >= 4) {
        std::memcpy(&split, in.data, 4);
        in.data += 4;
        in.size -= 4;
        if (split > in.size) split = static_cast<u32>(in.size);
    }
    auto manager = std::make_unique<WorldmapObjectManager>();
    g_worldmapObjectManager = manager.get();
    InitWorldmapObjects(*manager);
    manager->LoadProcPreparePack();
    manager->worldPack = Copy(in.data, split);
    manager->worldPackSize = split;
    Ov::Graphics::CommandContext context;
    context.SetAllocator(buffer);
    if (manager->ProcessLoadedPack("800/0")) {
        manager->CreateObjects();
        for (int frame = 0; frame < 2; ++frame) {
            buffer->Rewind();
            context.Clear();
            manager->FrameUpdate();
            manager->DrawScene(context);
        }
        if (area) {
            manager->state = WorldmapObjectManager::MinimapPackRequested;
            manager->minimapPack = Copy(in.data + split, in.size - split);
            manager->minimapPackSize = in.size - split;
            if (manager->ProcessLoadedPack("850/101")) {
                // Five base points with ids 1-5 where the area set-up would put them; every
                // route of the fuzzed table open.
                manager->SetMinimapCount(6);
                for (u32 i = 1; i < 6; ++i) {
                    u8* r = manager->MinimapRecord(i);
                    const u16 id = static_cast<u16>(i), icon = 0x7FFF;
                    const f32 x = 100.0f * static_cast<f32>(i), y = 50.0f * static_cast<f32>(i % 3);
                    std::memcpy(r, &id, 2);
                    std::memcpy(r + 2, &icon, 2);
                    std::memcpy(r + 4, &x, 4);
                    std::memcpy(r + 8, &y, 4);
                    manager->minimapStates[i] = 1;
                }
                manager->AreaRoutes(1, [](int, void*) { return true; }, nullptr);
                buffer->Rewind();
                context.Clear();
                manager->FrameUpdate();
                manager->DrawScene(context);
            }
        }
    }
    manager.reset();
    g_worldmapObjectManager = nullptr;
    return 0;
}
