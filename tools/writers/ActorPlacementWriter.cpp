#include "writers/ActorPlacementWriter.h"

namespace kivo::tools {

Bytes actorPlacementTable(const std::vector<ActorPlacementRow>& rows) {
    Bytes out(16, 0);
    putU32(out, 4, static_cast<u32>(rows.size()));
    putU32(out, 8, 16);
    putU32(out, 12, 12);
    for (const ActorPlacementRow& r : rows) {
        appendU16(out, static_cast<u16>(r.actorId));
        appendU16(out, static_cast<u16>(r.portrait));
        appendU16(out, static_cast<u16>(r.motionSet));
        appendU16(out, static_cast<u16>(r.appearance));
        appendU32(out, u32(r.colourRow) | u32(r.x) << 8 | u32(r.y) << 16 | u32(r.facing & 0x3F) << 24 |
                           u32(r.variant & 3) << 30);
    }
    return out;
}

} // namespace kivo::tools
