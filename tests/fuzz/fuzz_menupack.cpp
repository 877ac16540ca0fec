// The menu packs of game file 500: every pack the menu resource manager reads is the input,
// registered with a layout resource manager; then every layout id and a few names are looked up.
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/Allocation.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

bool ReadInput(const Kivo::Platform::GameFileRequest&, Kivo::Platform::GameFileAllocate allocate,
               Kivo::Platform::GameFileReceive receive, void* user) {
    void* dst = allocate(g_size, user);
    if (dst == nullptr) return false;
    std::memcpy(dst, g_data, g_size);
    receive(dst, g_size, user);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    g_data = data;
    g_size = size;
    Kivo::Platform::SetGameFileReader(ReadInput);
    ks::memory::MemoryPool* pool = fuzz::pool();
    auto* resources = new (pool, 16u) ks::lyt::ResourceManager(pool);
    auto* manager = new Kivo::Framework::MenuResourceManager();
    Kivo::Framework::g_menuResourceManager = manager;
    manager->Reset(size != 0 ? data[0] % 8 : 0);
    manager->Load(resources);
    // Every layout lies inside the loaded copy: touching each byte shows it to the sanitizer.
    unsigned sum = 0;
    for (int id = 0; id < Kivo::Framework::MenuResourceManager::LayoutCapacity; ++id)
        if (const auto* l = manager->GetLayout(id))
            for (u32 k = 0; k < l->size; ++k)
                sum += static_cast<const uint8_t*>(l->data)[k];
    if (sum == 0xFFFFFFFFu) std::abort();
    (void)Kivo::Framework::GetLayoutIdByName("title");
    (void)Kivo::Framework::FindResourceIdByName(resources, "a");
    delete manager;
    delete resources;
    Kivo::Platform::SetGameFileReader(nullptr);
    return 0;
}
