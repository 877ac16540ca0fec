#include "writers/ArcWriter.h"

#include <algorithm>
#include <stdexcept>

namespace kivo::tools {

u32 arcNameHash(std::string_view name) {
    u32 h = 0;
    for (char c : name) {
        if (c == '\0') break;
        h = h * 33u + static_cast<u8>(c);
    }
    return h + (h >> 5);
}

u32 arcRecordSize(u32 nameLength) {
    return (nameLength + 51u) & 0x1E0u;
}

ArcEntry& ArcWriter::add(std::string_view type, u32 id, std::string_view name, Bytes payload) {
    if (id > 0xFFFF) throw std::invalid_argument("ArcWriter: short id does not fit 16 bits");
    ArcEntry e;
    e.type = fourCC(type);
    e.id = id;
    e.name = std::string(name);
    e.payload = std::move(payload);
    entries_.push_back(std::move(e));
    return entries_.back();
}

ArcEntry& ArcWriter::addLongId(std::string_view type, u32 id, std::string_view name, Bytes payload) {
    ArcEntry& e = add(type, 0, name, std::move(payload));
    e.id = id;
    e.longId = true;
    return e;
}

ArcEntry& ArcWriter::addArchive(std::string_view type, u32 id, std::string_view name, const ArcWriter& inner) {
    return add(type, id, name, inner.build());
}

ArcEntry& ArcWriter::addPack(std::string_view type, u32 id, std::string_view name, const ArcWriter& inner,
                             u16 alignment) {
    const u64 step = alignment != 0 ? alignment : 1;
    const u64 at = (8 + step - 1) / step * step;
    Bytes payload(at, 0);
    putU16(payload, 4, alignment);
    const Bytes nested = inner.build();
    payload.insert(payload.end(), nested.begin(), nested.end());
    return add(type, id, name, std::move(payload));
}

Bytes ArcWriter::build() const {
    if (entries_.size() > 0xFFFF) throw std::length_error("ArcWriter: too many entries");
    const u64 count = entries_.size();
    Bytes out(kHeaderSize + 4 * count, 0);
    out[0] = 'A';
    out[1] = 'R';
    out[2] = 'C';
    out[3] = 0;
    putU16(out, 4, version_);
    putU16(out, 6, static_cast<u16>(count));
    putU16(out, 8, static_cast<u16>(count));
    std::copy_n(name_.begin(), std::min<std::size_t>(name_.size(), 32), out.begin() + 16);

    out.resize(directoryAt(count), 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ArcEntry& e = entries_[i];
        if (e.name.size() > 254) throw std::length_error("ArcWriter: entry name too long");
        const u32 nameLength = static_cast<u32>(e.name.size()) + 1;
        const u64 at = out.size();
        out.resize(at + arcRecordSize(nameLength), 0);
        putU32(out, at + 0, e.type);
        putU16(out, at + 4, e.longId ? 0 : static_cast<u16>(e.id));
        putU16(out, at + 6, static_cast<u16>(i));
        putU32(out, at + 8, e.hash.value_or(arcNameHash(e.name)));
        out[at + 12] = e.group;
        out[at + 13] = e.longId ? 1 : 0;
        out[at + 14] = static_cast<u8>(nameLength);
        putU32(out, at + 16, e.longId ? e.id : 0);
        std::copy(e.name.begin(), e.name.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 20));
    }

    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ArcEntry& e = entries_[i];
        if (e.alignment == 0 || (e.alignment & (e.alignment - 1)) != 0)
            throw std::invalid_argument("ArcWriter: alignment must be a power of two");
        if (e.payload.size() > 0xFFFFFFFFu) throw std::length_error("ArcWriter: payload too large");
        const u64 header = alignUp(out.size(), std::max<u64>(e.alignment, 8));
        const u64 payload = header + alignUp(8, e.alignment);
        putU32(out, offsetTableAt(i), static_cast<u32>(header));
        out.resize(payload, 0);
        putU32(out, header, static_cast<u32>(e.payload.size()));
        putU16(out, header + 4, e.alignment);
        out[header + 6] = e.flag;
        appendBytes(out, e.payload);
    }
    if (out.size() > 0xFFFFFFFFu) throw std::length_error("ArcWriter: archive too large");
    return out;
}

} // namespace kivo::tools
