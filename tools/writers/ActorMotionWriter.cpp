#include "writers/ActorMotionWriter.h"

namespace kivo::tools {

Bytes actorLooksBlock(const Bytes& animation, const Bytes& picture) {
    Bytes out(kActorLooksHeaderSize, 0);
    out[0] = 'A';
    out[1] = 'L';
    out[2] = 'K';
    out[3] = '1';
    // The picture is read in place: keep it 8-byte aligned.
    const u32 animationAt = kActorLooksHeaderSize;
    u32 pictureAt = animationAt + static_cast<u32>(animation.size());
    pictureAt = (pictureAt + 7u) & ~7u;
    putU32(out, 4, animationAt);
    putU32(out, 8, static_cast<u32>(animation.size()));
    putU32(out, 12, pictureAt);
    putU32(out, 16, static_cast<u32>(picture.size()));
    out.insert(out.end(), animation.begin(), animation.end());
    out.resize(pictureAt, 0);
    out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

} // namespace kivo::tools
