#include "writers/FileTableWriter.h"

#include <cstdio>

namespace kivo::tools {

namespace {

void Put16(std::vector<u8>& b, u64 at, u32 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

void Put32(std::vector<u8>& b, u64 at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

u32 ElementSize(u8 kind) {
    static const u32 sizes[8] = {4, 0, 4, 6, 6, 8, 0, 0};
    return sizes[kind & 7];
}

} // namespace

u32 FileTablePathHash(const std::string& path) {
    u32 h = 0x811C9DC5u;
    // Each byte as a signed char, sign-extended before the exclusive-or.
    for (char c : path)
        h = (h * 0x01000193u) ^ static_cast<u32>(static_cast<i32>(static_cast<signed char>(c)));
    return h;
}

std::vector<u8> WriteFileTable(const std::vector<FileTableFile>& files) {
    u32 hashCount = 0, rangeCount = 0;
    for (const FileTableFile& f : files) {
        hashCount += static_cast<u32>(f.names.size());
        rangeCount += static_cast<u32>(f.ranges.size());
    }
    const u64 hashes = 0x44;
    const u64 entries = hashes + 8ull * hashCount;
    const u64 ranges = entries + 24ull * files.size();
    const u64 data = ranges + 8ull * rangeCount;
    u64 dataSize = 0;
    for (const FileTableFile& f : files)
        for (const FileTableRange& r : f.ranges)
            dataSize += r.kind == 1 ? 4 : ElementSize(r.kind) * r.elements.size();
    const u64 strings = (data + dataSize + 7) & ~7ull;

    // The string pool: each name at a multiple of 8, kind 0 sizes right after the terminator.
    std::vector<u8> pool;
    auto addName = [&](const FileTableElement& e, bool sizeAfter) {
        const u32 ref = static_cast<u32>(pool.size() / 8);
        pool.insert(pool.end(), e.name.begin(), e.name.end());
        pool.push_back(0);
        if (sizeAfter)
            for (int i = 0; i < 4; ++i)
                pool.push_back(static_cast<u8>(static_cast<u32>(e.size) >> (8 * i)));
        while (pool.size() % 8 != 0)
            pool.push_back(0);
        return ref;
    };

    std::vector<u8> b(strings, 0);
    Put16(b, 0x02, hashCount);
    Put16(b, 0x04, static_cast<u32>(files.size()));
    Put32(b, 0x08, static_cast<u32>(data));
    Put32(b, 0x0C, static_cast<u32>(strings));
    u32 hashAt = 0, rangeAt = 0;
    u64 elementAt = 0;
    for (u64 i = 0; i < files.size(); ++i) {
        const FileTableFile& f = files[i];
        const u64 e = entries + 24 * i;
        Put16(b, e, f.fileId);
        b[e + 8] = f.disabled ? 1 : 0;
        Put16(b, e + 10, static_cast<u32>(f.ranges.size()));
        Put16(b, e + 12, static_cast<u32>(f.names.size()));
        Put16(b, e + 14, hashAt);
        Put32(b, e + 16, rangeAt * 8);
        for (const FileTableHash& h : f.names) {
            const u64 at = hashes + 8ull * hashAt++;
            Put32(b, at, h.hash);
            Put16(b, at + 4, f.fileId);
            Put16(b, at + 6, h.index);
        }
        for (const FileTableRange& r : f.ranges) {
            const u64 at = ranges + 8ull * rangeAt++;
            Put16(b, at, r.first);
            Put16(b, at + 2, static_cast<u32>(r.elements.size()));
            Put32(b, at + 4, (static_cast<u32>(r.kind & 7) << 29) | static_cast<u32>(elementAt & 0x1FFFFFFF));
            const u32 size = ElementSize(r.kind);
            const u64 count = r.kind == 1 ? (r.elements.empty() ? 0 : 1) : r.elements.size();
            for (u64 k = 0; k < count; ++k) {
                const FileTableElement& el = r.elements[k];
                const u64 p = data + elementAt;
                Put32(b, p, addName(el, r.kind == 0));
                const u32 v = static_cast<u32>(el.size);
                if (r.kind == 2) Put16(b, p + 2, v);
                if (r.kind == 3) Put32(b, p + 2, v);
                if (r.kind == 4) Put16(b, p + 4, v);
                if (r.kind == 5) Put32(b, p + 4, v);
                elementAt += r.kind == 1 ? 4 : size;
            }
        }
    }
    b.insert(b.end(), pool.begin(), pool.end());
    return b;
}

std::vector<u8> WriteEmptyFileTable() {
    return WriteFileTable({});
}

bool WriteFileTableFile(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace kivo::tools
