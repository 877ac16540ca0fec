#include "writers/EventDataPackWriter.h"

namespace kivo::tools {

namespace {

Bytes Pack(const std::vector<const Bytes*>& blocks, const std::vector<u32>* tags) {
    const u64 n = blocks.size();
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(n));
    out.resize(8 + 4 * (n + 1) + (tags ? 4 * n : 0), 0);
    if (tags)
        for (u64 i = 0; i < n; ++i)
            putU32(out, 12 + 4 * n + 4 * i, (*tags)[i]);
    for (u64 i = 0; i < n; ++i) {
        out.resize(alignUp(out.size(), 16), 0);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, *blocks[i]);
    }
    putU32(out, 8 + 4 * n, static_cast<u32>(out.size()));
    return out;
}

} // namespace

Bytes eventDataPack(const std::vector<Bytes>& blocks) {
    std::vector<const Bytes*> p;
    for (const Bytes& b : blocks)
        p.push_back(&b);
    return Pack(p, nullptr);
}

Bytes taggedEventDataPack(const std::vector<EventDataBlock>& blocks) {
    std::vector<const Bytes*> p;
    std::vector<u32> tags;
    for (const EventDataBlock& b : blocks) {
        p.push_back(&b.bytes);
        tags.push_back(b.tag);
    }
    return Pack(p, &tags);
}

u32 stageBlockTag(int kind, u32 id) {
    static constexpr u32 kBases[9] = {0, 0x8000, 0x10000, 0x11000, 0x12000, 0x50000, 0xA000, 0xD000, 0x13000};
    return (kind >= 0 && kind <= 8 ? kBases[kind] : 0) + id;
}

Bytes eventTextTable(const std::vector<EventTextRow>& rows) {
    constexpr u32 kRow = 24;
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(rows.size()));
    appendU32(out, 16);
    appendU32(out, kRow);
    out.resize(16 + kRow * rows.size(), 0);
    for (u64 i = 0; i < rows.size(); ++i) {
        const EventTextRow& r = rows[i];
        const u64 at = 16 + kRow * i;
        putU16(out, at, r.id);
        putU16(out, at + 2, r.value);
        out[at + 4] = r.parts;
        putU64(out, at + 8, out.size());
        putU16(out, at + 16, static_cast<u16>(r.alternative));
        appendBytes(out, toBytes(r.label));
        out.push_back(0);
    }
    return out;
}

} // namespace kivo::tools
