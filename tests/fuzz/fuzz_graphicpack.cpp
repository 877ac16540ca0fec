// Graphic packs and the army's bulk packs: the item walk, the entry loads that put the items
// into the unit-graphic table and the picture cache, and the army's bulk step over a roster of
// six units. The input is the pack; every file the loaders ask for is that pack.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/platform/GameFileRead.h"

using namespace Kivo::Application;

namespace {

const u8* g_pack = nullptr;
u64 g_packSize = 0;

bool ServePack(const Kivo::Platform::GameFileRequest&, Kivo::Platform::GameFileAllocate allocate,
               Kivo::Platform::GameFileReceive receive, void* user) {
    if (g_packSize == 0) return false;
    void* dst = allocate(g_packSize, user);
    if (dst == nullptr) return false;
    std::memcpy(dst, g_pack, g_packSize);
    receive(dst, g_packSize, user);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static kivo::test::DeviceScope* device = new kivo::test::DeviceScope();
    static UnitGraphicTable* table = [] {
        auto* t = new UnitGraphicTable();
        if (!t->AllocateMemory()) std::abort();
        return t;
    }();
    static PictureCache* cache = [] {
        auto* c = new PictureCache();
        c->Init();
        if (!c->AllocateMemory()) std::abort();
        return c;
    }();
    static EntryUnitResourceManager* manager = new EntryUnitResourceManager();
    static ARMY* army = new ARMY{};
    (void)device;
    manager->table = table;
    manager->cache = cache;

    // Every item lies inside the pack.
    ForEachPackItem(data, size, [&](u32, u32, const u8* bytes, u64 n) {
        if (bytes < data || bytes + n > data + size) std::abort();
    });

    g_pack = data;
    g_packSize = size;
    Kivo::Platform::SetGameFileReader(ServePack);
    manager->ReadGraphic(1, 7);
    if (manager->GraphicCount() > EntryUnitResourceManager::IdCapacity) std::abort();
    for (u32 i = 0; i < 6; ++i) {
        army->roster[i].inUse = 1;
        army->roster[i].param.graphicId = static_cast<u16>(i + 1);
    }
    ArmyGraphicTargets targets{table, cache};
    ReadAll(*army, true, targets);
    manager->ReleaseAll();
    Kivo::Platform::SetGameFileReader(nullptr);

    for (const UnitGraphicTable::Entry& e : table->entries)
        if (e.refs != 0 && e.id == UnitGraphicTable::NoGraphic) std::abort();
    table->ResetRefs();
    cache->ResetRefs();
    return 0;
}
