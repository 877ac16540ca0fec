// The game's shader archive file: descrambled, its zip entry checked and inflated to exactly its
// stated size, then the library inside walked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ks/archive/TestPool.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "ov/graphics/ShaderArchiveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::test::TestPool pool(64u << 20);
    ks::gfx::ShaderDb db;
    if (!db.initialize(pool.get(), 9)) return 0;
    std::vector<u8> bytes(data, data + size);
    Ov::Graphics::ksGraphics::ShaderLibraryBlob blob;
    std::string why;
    if (Ov::Graphics::ksGraphics::UnpackShaderArchive(bytes, db, &blob, &why))
        ks::gfx::ShaderLibUtil::constructCustomShaders(db, blob.data, blob.size, 1);
    else if (why.empty() || blob.data != nullptr)
        __builtin_trap();
    return 0;
}
