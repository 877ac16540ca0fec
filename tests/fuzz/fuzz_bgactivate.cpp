// Map activation: the blocks of a map file after its map block (the animation index table and
// the decal picture) and the four common background tables, read from the same bytes, then the
// whole activation over them as the decoded map (no layer renderer: it stops at the layer).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/event/MapActivation.h"

using namespace Kivo::Application;

namespace {

void Inside(const u8* p, u64 n, const uint8_t* data, size_t size) {
    if (p == nullptr) return;
    if (p < data || n > size || p + n > data + size) std::abort();
    if (n != 0) (void)*static_cast<const volatile u8*>(p + n - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MapSetView set;
    if (ReadMapSet(data, size, set)) {
        Inside(set.animationIndex, set.animationCount, data, size);
        Inside(set.decalPicture, set.decalPictureSize, data, size);
        for (const MapSetView::TexturePackBlock& b : set.texturePacks)
            Inside(b.data, b.size, data, size);
    }
    CommonBgTables tables;
    ReadCommonBgTables(data, size, tables);
    for (int k = 0; k < 4; ++k)
        Inside(tables.tables[k], tables.sizes[k], data, size);
    if (size == 0) return 0;
    // The decoded map as a load leaves it; the object lets go of the bytes, which stay the input's.
    std::vector<u8> bytes(data, data + size);
    std::shared_ptr<BgManager::RenderObject> object(new BgManager::RenderObject, [](BgManager::RenderObject* o) {
        o->decodedData = nullptr;
        delete o;
    });
    object->decodedData = bytes.data();
    object->decodedSize = size;
    g_bgLoadState.currentRenderObject = object;
    (void)ActivateMapBackground((size & 1) != 0);
    for (const int index : {0, 1, 255, -1})
        (void)GetMapAnimationState(index);
    g_bgLoadState.currentRenderObject.reset();
    return 0;
}
