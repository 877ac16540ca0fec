#include "kivo/application/worldmap/WorldmapSub.h"

#include <cstring>

#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application {

u64 WorldmapSub::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        owner = msg.param1;
        SetPriority(39);
        Framework::MenuWindow::SetInputEnable(this, false);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
    } else if (msg.id == Framework::WindowMsgId::Update) {
        // The scene's objects move only while the map is up: idle, closing, leaving, opening.
        const auto* manager = reinterpret_cast<const WorldmapManager*>(owner);
        if (manager != nullptr && g_worldmapObjectManager != nullptr &&
            (manager->state == 10 || manager->state == 11 || manager->state == 12 || manager->state == 21))
            g_worldmapObjectManager->FrameUpdate();
    }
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
