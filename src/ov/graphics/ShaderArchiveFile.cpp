#include "ov/graphics/ShaderArchiveFile.h"

#include "kivo/platform/BlockScrambler.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/io/FileManager.h"
#include "ov/zip/Zip.h"

namespace Ov::Graphics::ksGraphics {

namespace {

constexpr u64 kLocalHeaderSize = 30;
constexpr u32 kLocalSignature = 0x04034B50u;
// More than any library the content builds; a size beyond it is a damaged header.
constexpr u32 kMaxLibrarySize = 256u << 20;

bool fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

} // namespace

bool UnpackShaderArchive(std::vector<u8>& file, ks::gfx::ShaderDb& db, ShaderLibraryBlob* out, std::string* why) {
    *out = ShaderLibraryBlob{};
    Kivo::Platform::DescrambleBlock(file.data(), file.size());
    const u8* p = file.data();
    if (file.size() < kLocalHeaderSize) return fail(why, "shorter than a zip entry header");
    if (ks::util::loadLE32(p) != kLocalSignature) return fail(why, "not a zip entry");
    const u16 method = ks::util::loadLE16(p + 8);
    if (method != 0 && method != 8) return fail(why, "zip entry neither stored nor deflated");
    const Ov::Zip::PackedEntry entry{p, file.size(), Ov::Zip::EntryFormatZip};
    u64 stated = 0;
    if (!Ov::Zip::GetDecodedSize(entry, &stated)) return fail(why, "zip entry cut short");
    if (stated == 0 || stated > kMaxLibrarySize) return fail(why, "zip entry size out of range");
    const u32 size = static_cast<u32>(stated);
    void* blob = db.allocateArchive(size);
    if (blob == nullptr) return fail(why, "no room for the shader library");
    if (!Ov::Zip::ReadWholeEntry(entry, blob, size)) {
        db.discardArchive(blob);
        return fail(why, "zip entry does not inflate to its stated size");
    }
    db.keepArchive(blob);
    out->data = blob;
    out->size = size;
    return true;
}

u32 LoadShaderArchiveFile(std::string* why) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    // A relative data root is the content directory itself, mounted as "rom:/".
    std::string root = files != nullptr ? std::string(files->dataRoot.view()) : std::string();
    if (root.find(':') == std::string::npos && (root.empty() || root[0] != '/')) root = "rom:/";
    const Ov::String directory =
        Ov::IO::CombinePath(Ov::String(std::string_view(root)), Ov::String(std::string_view(kShaderArchiveDirectory)));
    const Ov::String path = Ov::IO::CombinePath(directory, Ov::String(std::string_view(kShaderArchiveFile)));
    const std::string name = std::string(kShaderArchiveDirectory) + kShaderArchiveFile;
    std::string fault;
    std::vector<u8> bytes;
    ShaderLibraryBlob blob;
    u32 groups = 0;
    if (files == nullptr || db == nullptr)
        fault = "no file manager or shader database";
    else if (!files->ReadAllWithAllocator(
                 path,
                 [&bytes](size_t size) -> void* {
                     bytes.resize(size);
                     return bytes.data();
                 },
                 false))
        fault = "cannot be read";
    else if (UnpackShaderArchive(bytes, *db, &blob, &fault) &&
             (groups = ks::gfx::ShaderLibUtil::constructCustomShaders(*db, blob.data, blob.size, 1)) == 0)
        fault = "holds no shader groups";
    if (groups == 0) {
        if (why != nullptr) *why = name + ": " + fault;
        return 0;
    }
    nn::diag::LogVerbose(1, "graphics: read %s (%u shader groups, %u bytes inflated from %zu)", name.c_str(), groups,
                         blob.size, bytes.size());
    return groups;
}

} // namespace Ov::Graphics::ksGraphics
