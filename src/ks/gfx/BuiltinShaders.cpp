#include "ks/gfx/BuiltinShaders.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/ShaderDb.h"
#include "nn/fs/Directory.h"
#include "nn/fs/File.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

bool endsWith(const char* name, const char* suffix) {
    const std::size_t n = std::strlen(name), m = std::strlen(suffix);
    return n > m && std::strcmp(name + n - m, suffix) == 0;
}

// The file's bytes in room the database gives; null (logged) when it cannot be read whole.
void* readArchive(ShaderDb& db, const std::string& path, u64* size) {
    nn::fs::FileHandle file;
    if (nn::fs::OpenFile(&file, path.c_str(), nn::fs::OpenMode_Read).IsFailure()) {
        std::fprintf(stderr, "gfx: shader archive %s cannot be opened\n", path.c_str());
        return nullptr;
    }
    i64 length = 0;
    void* bytes = nullptr;
    if (nn::fs::GetFileSize(&length, file).IsSuccess() && length > 0)
        bytes = db.allocateArchive(static_cast<u64>(length));
    std::size_t got = 0;
    if (bytes == nullptr || nn::fs::ReadFile(&got, file, 0, bytes, static_cast<std::size_t>(length)).IsFailure() ||
        got != static_cast<std::size_t>(length)) {
        std::fprintf(stderr, "gfx: shader archive %s cannot be read (%lld bytes)\n", path.c_str(),
                     static_cast<long long>(length));
        db.discardArchive(bytes);
        bytes = nullptr;
    }
    nn::fs::CloseFile(file);
    *size = static_cast<u64>(length);
    return bytes;
}

} // namespace

u32 loadBuiltinShaders(ShaderDb& db, const char* directory) {
    nn::fs::DirectoryHandle dir;
    if (directory == nullptr || nn::fs::OpenDirectory(&dir, directory, nn::fs::OpenDirectoryMode_File).IsFailure()) {
        nn::diag::LogVerbose(1, "gfx: no shader archives in %s", directory != nullptr ? directory : "(none)");
        return 0;
    }
    u32 registered = 0;
    nn::fs::DirectoryEntry entry;
    i64 read = 0;
    while (nn::fs::ReadDirectory(&read, &entry, dir, 1).IsSuccess() && read == 1) {
        if (!endsWith(entry.name, ".arc")) continue;
        const std::string path = std::string(directory) + "/" + entry.name;
        u64 size = 0;
        void* bytes = readArchive(db, path, &size);
        if (bytes == nullptr) continue;
        ks::archive::FoundEntry sarc{};
        const bool isArchive =
            ks::archive::findByTypeAndId(bytes, sarc, ks::archive::kTypeSARC, 0, 0, size) != nullptr &&
            sarc.size > ShaderDb::kMapSelectorOffset && std::memchr(sarc.data, 0, sarc.size) != nullptr;
        const std::string group = isArchive ? static_cast<const char*>(sarc.data) : "";
        if (db.adoptArchive(kCustomShaderKind, bytes, size, true)) {
            ++registered;
            const ShaderDb::ArchiveEntry* e = db.find(
                kCustomShaderKind, static_cast<const u8*>(sarc.data)[ShaderDb::kMapSelectorOffset], group.c_str());
            nn::diag::LogVerbose(1, "gfx: read shader archive %s (group \"%s\", %llu bytes)%s", path.c_str(),
                                 group.c_str(), static_cast<unsigned long long>(size),
                                 e != nullptr && e->group != nullptr ? "" : ": refused");
        } else if (!isArchive) {
            std::fprintf(stderr, "gfx: %s is not a shader archive (no \"SARC\" group entry)\n", path.c_str());
        } else {
            std::fprintf(stderr, "gfx: %s left out: shader group \"%s\" is there already\n", path.c_str(),
                         group.c_str());
        }
    }
    nn::fs::CloseDirectory(dir);
    return registered;
}

} // namespace ks::gfx
