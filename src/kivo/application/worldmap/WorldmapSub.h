#pragma once
// The world map's sub window: made by the window factory, driven by the world-map manager.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class WorldmapSub : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

// A zero-filled window opened without a parent with `argument` as its create message, marked
// as made by the factory; null when the menu pool has no room.
WorldmapSub* CreateWorldmapSub(const Framework::MenuWindowArg* argument);

} // namespace Kivo::Application
