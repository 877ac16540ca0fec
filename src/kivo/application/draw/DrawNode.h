#pragma once
// Linking a command list built elsewhere (an effect's render-state list, say) into a draw list.
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

// One command 0x29 node (24 bytes from the list's memory) that runs `sublist` from its first
// command, then goes on with the list.
inline void AddDrawNode(Ov::Graphics::CommandContext& list, const Ov::Graphics::CommandContext& sublist) {
    list.PushSubList(sublist);
}

// The first command of a list; null for an empty one.
inline const u8* GetFirstWord(const Ov::Graphics::CommandContext& list) {
    return list.GetFirst();
}

} // namespace Kivo::Application
