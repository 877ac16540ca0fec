#include "kivo/platform/FileSystem.h"

#include <sys/stat.h>

#include <cstdio>

#include "nn/host/HostOptions.h"

namespace Kivo::Platform {

FileSystem* g_fileSystem = nullptr;

std::string ContentDirectory() {
    std::string root = nn::host::Options().dataDir;
    if (root.empty()) root = nn::host::ExecutableDirectory() + "Data";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

FileSystem::FileSystem() = default;

FileSystem::~FileSystem() {
    if (g_fileSystem == this) g_fileSystem = nullptr;
}

int FileSystem::MountFileTable(const char* prefix) {
    int slot = -1;
    for (int i = 0; i < TableSlotCount; ++i) {
        if ((tables[i].flags & 3) == 0) {
            slot = i;
            break;
        }
    }
    lastError.clear();
    const std::string root = prefix != nullptr ? std::string(prefix) : ContentDirectory();
    lastPath = root + "/" + FileTableName;
    if (slot < 0) {
        lastError = "no free file table slot";
        return -1;
    }
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lastError = "content directory '" + root + "' not found (it must hold " + std::string(FileTableName) + ")";
        return -1;
    }
    TableSlot& t = tables[slot];
    t.flags = 2;
    std::FILE* f = std::fopen(lastPath.c_str(), "rb");
    if (f == nullptr) {
        t.flags = 0;
        lastError = "no file table '" + std::string(FileTableName) + "' in content directory '" + root + "'";
        return -1;
    }
    std::vector<u8> bytes;
    u8 chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        t.flags = 0;
        lastError = "file table '" + lastPath + "' could not be read";
        return -1;
    }
    std::string why;
    if (!ParseFileTableHeader(bytes.data(), bytes.size(), &t.header, &why)) {
        t.flags = 0;
        lastError = "file table '" + lastPath + "' is damaged: " + why;
        return -1;
    }
    // Mounted with the clear option: every entry's load word starts at 0.
    const u64 entries = FileTableHeader::Size + u64(FileTableHeader::HashRecordSize) * t.header.hashCount;
    for (u32 i = 0; i < t.header.entryCount; ++i) {
        u8* w = bytes.data() + entries + u64(FileTableHeader::EntrySize) * i + 4;
        w[0] = w[1] = w[2] = w[3] = 0;
    }
    t.buffer = std::move(bytes);
    t.priority = 255;
    t.flags = 1 | 8;
    return slot;
}

} // namespace Kivo::Platform
