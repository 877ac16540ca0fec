#include "writers/UnitGraphicPackWriter.h"

namespace kivo::tools {

Bytes unitGraphicPack(const std::vector<UnitGraphicPackItem>& items) {
    const u64 n = items.size();
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(n));
    const u64 offsetsAt = out.size();
    out.resize(out.size() + 4 * (n + 1), 0);
    for (const UnitGraphicPackItem& item : items)
        appendU32(out, item.id);
    for (u64 i = 0; i < n; ++i) {
        out.resize(alignUp(out.size(), 16), 0);
        putU32(out, offsetsAt + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, items[i].bytes);
    }
    putU32(out, offsetsAt + 4 * n, static_cast<u32>(out.size()));
    return out;
}

} // namespace kivo::tools
