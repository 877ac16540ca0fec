// The gallery table and its picture entries: a u32 length, that many bytes of menu data whose
// gallery table is installed and walked, then a picture file read as the viewer reads one (its
// size fitted to the screen with every row's zoom factor).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/title/MenuGallery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    if (size < 4) return 0;
    u32 menuBytes = 0;
    std::memcpy(&menuBytes, data, 4);
    if (menuBytes > size - 4) menuBytes = static_cast<u32>(size - 4);
    // The menu data at the loader's alignment with its terminating zero byte.
    std::unique_ptr<u8[]> file(new u8[menuBytes + 1]);
    if (menuBytes != 0) std::memcpy(file.get(), data + 4, menuBytes);
    file[menuBytes] = 0;
    MenuDataManager::Install(file.get(), menuBytes);
    const DataTable table = GalleryTable();
    const i32 count = GalleryEntryCount(table);
    std::vector<f32> zooms;
    for (i32 i = 0; i < count; ++i) {
        GalleryEntry e;
        if (!ReadGalleryEntry(table, i, &e) || !(e.zoom > 0.0f) || !std::isfinite(e.zoom)) __builtin_trap();
        zooms.push_back(e.zoom);
    }
    std::vector<u8> picture(data + 4 + menuBytes, data + size);
    MenuDynamicTexture holder;
    if (!picture.empty() && holder.SetData(picture.data(), picture.size(), "gallery", 0))
        for (const f32 zoom : zooms) {
            const GalleryFit f = FitGalleryPicture(static_cast<f32>(holder.GetWidth()),
                                                   static_cast<f32>(holder.GetHeight()), zoom);
            if (f.zoomScale < f.fitScale) __builtin_trap();
        }
    holder.Release();
    MenuDataManager::Release();
    return 0;
}
