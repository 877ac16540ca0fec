// Map background blocks: the block table of a common data pack, the map parameter rows of its
// block 206, its light sets (block 204) and the environment step over its environment records
// and colour sets (202, 201). The first byte picks a tag looked up besides 206 and 100, the
// next a row.
#include <cmath>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgMapRecord.h"
#include "ov/memory/Memory.h"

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
    // The input read as a map file: its light entries, when it has them, come out finite.
    if (BgMapLights lights; BgMapLightsOf(in.data, in.size, lights)) {
        f32 c[4];
        AreaLightParams(lights.area, c);
        if (!std::isfinite(c[0]) || c[0] < 0.0f) std::abort();
        AmbientLightParams(lights.ambient, c);
        if (!std::isfinite(c[3]) || c[3] < 0.0f) std::abort();
    }
    for (const u32 r : {0u, 1u, row, row * 977u, 0xFFFFFFFFu}) {
        BgMapParams params;
        ReadBgMapParams(pack, in.size, r, params);
    }
    if (pack == nullptr) return 0;
    auto common = std::make_shared<BgManager::CommonBgData>();
    // Any area will do for the copy (the fuzz process sets none up for the map background).
    common->data = Ov::Memory::Allocate(in.size, 16, Ov::Memory::MS_SAVELOAD, "fuzz", 0);
    if (common->data == nullptr) return 0;
    common->size = in.size;
    std::memcpy(common->data, pack, in.size);
    g_bgLoadState.commonData = common;
    static BgLayers* layers = new BgLayers; // not installed: only its environment step runs
    BgEnvironmentTransition& e = layers->transitions[0];
    for (const u32 r : {0u, 1u, row, 0xFFFFFFFFu}) {
        (void)ApplyBgLightSet(r);
        e.Reset();
        e.sourceRecord = static_cast<i32>(r);
        e.targetRecord = static_cast<i32>(tag);
        e.sourceColourSet = static_cast<i32>(row % 11);
        e.targetColourSet = static_cast<i32>(tag % 11) - 1;
        e.level = static_cast<f32>(r % 4) * 0.75f;
        e.mode = static_cast<i32>(row & 3);
        layers->StepEnvironment(0);
        // The object numbers' part ids of block 200, with no map loaded.
        (void)EventObjectPartId(static_cast<int>(r));
        (void)GetPartsState(static_cast<int>(row));
    }
    g_bgLoadState.commonData.reset();
    return 0;
}
