#include "writers/MenuPackWriter.h"

#include "writers/ArcWriter.h"

namespace kivo::tools {

Bytes menuPack(const std::vector<Bytes>& entries) {
    const u64 n = entries.size();
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(n));
    out.resize(out.size() + 4 * (n + 1), 0);
    for (u64 i = 0; i < n; ++i) {
        out.resize(alignUp(out.size(), kMenuPackEntryAlignment), 0);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, entries[i]);
    }
    putU32(out, 8 + 4 * n, static_cast<u32>(out.size()));
    return out;
}

Bytes menuTextureArchive(const std::vector<std::pair<std::string, Bytes>>& textures) {
    ArcWriter arc;
    u32 id = 0;
    for (const auto& [name, data] : textures)
        arc.add("tex", id++, name, data);
    return arc.build();
}

Bytes menuLayoutArchive(const std::string& name, const Bytes& layout) {
    ArcWriter arc;
    arc.add("lyt", 0, name, layout);
    return arc.build();
}

Bytes menuFontsetArchive(const Bytes& fontset) {
    ArcWriter arc;
    arc.add("bin", 0, "fontset", fontset);
    return arc.build();
}

} // namespace kivo::tools
