#pragma once
// An actor's looks (stage block kinds 4 and 5: a motion set or an appearance): the 20-byte
// header {"ALK1", u32 animation offset, u32 animation size, u32 picture offset, u32 picture
// size}, the sprite animation set (SpriteAnimWriter) and the picture its frames cut their parts
// from (a picture pack, PictureWriter).
#include "writers/ArcBytes.h"

namespace kivo::tools {

inline constexpr u32 kActorLooksHeaderSize = 20;
Bytes actorLooksBlock(const Bytes& animation, const Bytes& picture);

} // namespace kivo::tools
