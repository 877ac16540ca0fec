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

namespace {

bool ParseAddress(const std::string& text, u16* fileId, u16* index) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return false;
    auto number = [](const std::string& s, u16* v) {
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        const unsigned long n = std::stoul(s);
        if (n > 0xFFFF) return false;
        *v = static_cast<u16>(n);
        return true;
    };
    return number(text.substr(0, slash), fileId) && number(text.substr(slash + 1), index);
}

FileTableFile& FileOf(std::vector<FileTableFile>& files, u16 fileId) {
    for (FileTableFile& f : files)
        if (f.fileId == fileId) return f;
    files.push_back({});
    files.back().fileId = fileId;
    return files.back();
}

} // namespace

bool FileTableFromListing(const std::vector<std::string>& lines, i64 (*sizeOf)(const std::string& path),
                          std::vector<FileTableFile>* out, std::string* why) {
    auto fail = [why](const std::string& line, const std::string& reason) {
        if (why != nullptr) *why = "\"" + line + "\": " + reason;
        return false;
    };
    std::vector<FileTableFile> files;
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        const std::size_t at = line.rfind('@');
        u16 fileId = 0, index = 0;
        if (eq != std::string::npos) {
            const std::string path = line.substr(eq + 1);
            if (!ParseAddress(line.substr(0, eq), &fileId, &index)) return fail(line, "not ID/INDEX=PATH");
            if (path.empty()) return fail(line, "no path");
            const i64 size = sizeOf(path);
            if (size < 0) return fail(line, "no such file");
            if (size > 0x7FFFFFFF) return fail(line, "too large");
            FileTableFile& f = FileOf(files, fileId);
            for (const FileTableRange& r : f.ranges)
                if (index >= r.first && index < r.first + r.elements.size()) return fail(line, "listed twice");
            if (f.ranges.empty() || f.ranges.back().first + f.ranges.back().elements.size() != index) {
                f.ranges.push_back({});
                f.ranges.back().first = index;
                f.ranges.back().kind = 5;
            }
            f.ranges.back().elements.push_back({path, static_cast<i32>(size)});
        } else if (at != std::string::npos && at != 0) {
            if (!ParseAddress(line.substr(at + 1), &fileId, &index)) return fail(line, "not NAME@ID/INDEX");
            names.push_back(line);
        } else {
            return fail(line, "neither ID/INDEX=PATH nor NAME@ID/INDEX");
        }
    }
    // Names come after the files, so a name may point at a file listed later.
    for (const std::string& line : names) {
        const std::size_t at = line.rfind('@');
        u16 fileId = 0, index = 0;
        ParseAddress(line.substr(at + 1), &fileId, &index);
        bool listed = false;
        for (FileTableFile& f : files) {
            if (f.fileId != fileId) continue;
            for (const FileTableRange& r : f.ranges)
                listed = listed || (index >= r.first && index < r.first + r.elements.size());
            if (listed) f.names.push_back({FileTablePathHash(line.substr(0, at)), index});
        }
        if (!listed) return fail(line, "names a file the listing does not hold");
    }
    if (out != nullptr) *out = std::move(files);
    return true;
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
