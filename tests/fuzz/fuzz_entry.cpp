// Battle entry files: the header, the entry-record and graphics sub-tables, and the graphics
// loads made from them. The first two bytes split the input: the entry file, then the bytes
// that the file layer answers for every graphic pack and unit graphic.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/platform/GameFileRead.h"

using namespace Kivo::Application;

namespace {

const u8* g_graphics = nullptr;
u64 g_graphicsSize = 0;

bool ServeGraphics(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
                   Kivo::Platform::GameFileReceive receive, void* user) {
    if (request.fileId == EntryFileId || g_graphicsSize == 0) return false;
    void* dst = allocate(g_graphicsSize, user);
    if (dst == nullptr) return false;
    std::memcpy(dst, g_graphics, g_graphicsSize);
    receive(dst, g_graphicsSize, user);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static kivo::test::DeviceScope* device = new kivo::test::DeviceScope();
    static ENTRY_MANAGER* manager = [] {
        auto* m = new ENTRY_MANAGER();
        m->resources.table = new UnitGraphicTable();
        if (!m->resources.table->AllocateMemory()) std::abort();
        m->resources.cache = new PictureCache();
        if (!m->resources.cache->AllocateMemory()) std::abort();
        return m;
    }();
    (void)device;
    fuzz::Input in{data, size};
    u64 split = in.byte();
    split |= static_cast<u64>(in.byte()) << 8;
    if (split > in.size) split = in.size;
    g_graphics = in.data + split;
    g_graphicsSize = in.size - split;
    Kivo::Platform::SetGameFileReader(ServeGraphics);
    manager->ReadEntryBytes(split != 0 ? in.data : nullptr, split);
    Kivo::Platform::SetGameFileReader(nullptr);
    const i32 count = manager->Count();
    if (count < 0 || count > static_cast<i32>(EntryRecordCapacity)) std::abort();
    for (i32 i = 0; i < count; ++i)
        if (manager->Record(i) == nullptr) std::abort();
    if (manager->Record(count) != nullptr) std::abort();
    if (manager->resources.GraphicCount() > EntryUnitResourceManager::IdCapacity) std::abort();
    manager->resources.ReleaseAll();
    // A unit's own graphic keeps its reference (it is not recorded): the next run starts afresh.
    manager->resources.table->ResetRefs();
    manager->resources.cache->ResetRefs();
    return 0;
}
