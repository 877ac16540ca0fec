// Map background blocks: the block table of a common data pack, and the map parameter rows of
// its block 206. The first byte picks a tag looked up besides 206 and 100, the next a row.
#include "FuzzSupport.h"
#include "kivo/application/background/BgMapRecord.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u32 tag = in.byte();
    const u32 row = in.byte();
    const u8* pack = in.size != 0 ? in.data : nullptr;
    for (const u32 t : {tag, BgMapParamsTag, 100u, 0u}) {
        u64 left = 0;
        const u8* block = FindBgCommonBlock(pack, in.size, t, &left);
        if (block == nullptr) continue;
        if (block < in.data || block + left != in.data + in.size) std::abort();
        if (left != 0) (void)*static_cast<const volatile u8*>(block + left - 1);
    }
    for (const u32 r : {0u, 1u, row, row * 977u, 0xFFFFFFFFu}) {
        BgMapParams params;
        ReadBgMapParams(pack, in.size, r, params);
    }
    return 0;
}
