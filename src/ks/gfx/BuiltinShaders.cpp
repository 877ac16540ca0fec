#include "ks/gfx/BuiltinShaders.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderImpl.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "nn/fs/File.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

// The file's bytes in room the database gives; null (logged) when it cannot be read whole.
void* readArchive(ShaderDb& db, const std::string& path, u64* size) {
    nn::fs::FileHandle file;
    if (nn::fs::OpenFile(&file, path.c_str(), nn::fs::OpenMode_Read).IsFailure()) {
        nn::diag::LogVerbose(0, "gfx: shader archive %s cannot be opened", path.c_str());
        return nullptr;
    }
    i64 length = 0;
    void* bytes = nullptr;
    if (nn::fs::GetFileSize(&length, file).IsSuccess() && length > 0)
        bytes = db.allocateArchive(static_cast<u64>(length));
    std::size_t got = 0;
    if (bytes == nullptr || nn::fs::ReadFile(&got, file, 0, bytes, static_cast<std::size_t>(length)).IsFailure() ||
        got != static_cast<std::size_t>(length)) {
        nn::diag::LogVerbose(0, "gfx: shader archive %s cannot be read (%lld bytes)", path.c_str(),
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
    if (directory == nullptr) return 0;
    registerBuiltinShaderFactories();
    u32 factories = 0;
    for (const ShaderFactory* f = getShaderFactories(); f != nullptr; f = f->next)
        ++factories;
    nn::diag::LogVerbose(1, "gfx: %u shader factories (vertex, geometry, fragment)", factories);
    u32 loaded = 0;
    for (const BuiltinShaderArchive& a : kBuiltinShaderArchives) {
        const std::string path = std::string(directory) + "/" + a.file;
        nn::fs::DirectoryEntryType type{};
        if (nn::fs::GetEntryType(&type, path.c_str()).IsFailure()) {
            nn::diag::LogVerbose(1, "gfx: no built-in shader archive %s", path.c_str());
            continue;
        }
        u64 size = 0;
        void* bytes = readArchive(db, path, &size);
        if (bytes == nullptr) continue;
        const u32 before = db.getShaderCount();
        bool kept = false;
        if (a.library) {
            const u32 groups = ShaderLibUtil::constructCustomShaders(db, bytes, size, 1);
            kept = groups != 0;
            nn::diag::LogVerbose(1, "gfx: read custom-shader library %s (%u groups, %llu bytes)", path.c_str(), groups,
                                 static_cast<unsigned long long>(size));
        } else {
            kept = loadBuiltinArchive(db, bytes, size, a.kind);
            nn::diag::LogVerbose(1, "gfx: read built-in shader archive %s (%s, %u shaders, %llu bytes)", path.c_str(),
                                 shaderKindName(a.kind), db.getShaderCount() - before,
                                 static_cast<unsigned long long>(size));
        }
        if (kept) {
            db.keepArchive(bytes);
            ++loaded;
        } else {
            nn::diag::LogVerbose(0, "gfx: %s is not a shader %s", path.c_str(), a.library ? "library" : "archive");
            db.discardArchive(bytes);
        }
    }
    return loaded;
}

} // namespace ks::gfx
