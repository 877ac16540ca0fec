#include "kivo/application/worldmap/WorldmapSub.h"

#include <cstring>

namespace Kivo::Application {

u64 WorldmapSub::Procedure(const Framework::WindowMsg&) {
    return 0;
}

WorldmapSub* CreateWorldmapSub(const Framework::MenuWindowArg* argument) {
    void* block = Framework::AllocateMenuWindow(sizeof(WorldmapSub), alignof(WorldmapSub) > 8 ? 16 : 8);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(WorldmapSub));
    auto* w = new (block) WorldmapSub();
    w->Open(0, argument);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

} // namespace Kivo::Application
