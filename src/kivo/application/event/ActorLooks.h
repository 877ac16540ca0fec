#pragma once
// The looks of a scene actor from the stage's event data: a motion set (block kind 4) or an
// appearance (kind 5), each a sprite animation set and the picture its frames cut their parts
// from, behind a 20-byte header {"ALK1", u32 animation offset, u32 size, u32 picture offset,
// u32 size}.
#include <string>

#include "common/Types.h"

namespace Kivo::Application {

struct ActorLooks {
    const u8* animation = nullptr;
    u32 animationSize = 0;
    u8* picture = nullptr;
    u32 pictureSize = 0;
};

// Checks every offset and size against the block; false with the fault for a damaged block.
bool ReadActorLooks(u8* block, u32 size, ActorLooks& out, std::string* fault);
// The stage's block of `kind` (4 or 5) and `id`, read and checked; a damaged block is logged
// with the stage file and block and reads as none.
bool FindActorLooks(int kind, int id, ActorLooks& out);

} // namespace Kivo::Application
