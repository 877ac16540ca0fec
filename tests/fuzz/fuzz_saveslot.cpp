// Save headers and slot information as the listing reads them from save files: a slot record
// takes only a well-formed header, a thumbnail only within its slot's memory, and the merged
// slot information only from a record with its end word. Picture containers give entries inside
// their bytes only. A thumbnail goes through the decoder's workers and never writes past its
// record.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "FuzzSupport.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSupport.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "ov/jpeg/KestoCodec.h"
#include "ov/threading/KestoThreadManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    static MenuSaveLoadManager* manager = new MenuSaveLoadManager();
    const u32 n = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(size);
    const int slot = size > 0 ? data[0] % 104 - 1 : 0;
    manager->StoreSlotData(slot, data, n, data, n);
    if (SaveSlotEntry* e = manager->Slot(slot)) {
        if (e->thumbnailSize > SaveSlotTable::ThumbnailBytes) std::abort();
        if (e->state.load() != SaveSlotEntry::HasData) std::abort();
    }
    const SaveSlotInfo before = manager->CurrentSlotInfo();
    if (manager->ReadSlotInfo(data, n)) {
        if (n < SaveSlotInfo::StoredSize) std::abort();
        if (manager->CurrentSlotInfo().leadingValue < before.leadingValue) std::abort();
    } else if (std::memcmp(&before, &manager->CurrentSlotInfo(), sizeof before) != 0) {
        std::abort();
    }
    for (const MenuSaveLoad::ContainerEntry& e : MenuSaveLoad::ReadPictureContainer(data, size, "fuzz"))
        if (e.data < data || e.data + e.size > data + size) std::abort();

    static Ov::Threading::Kesto::KestoThreadManager* threads = new Ov::Threading::Kesto::KestoThreadManager();
    static Ov::Jpeg::Kesto::KestoCodec* codec = new Ov::Jpeg::Kesto::KestoCodec();
    static MenuSaveLoad::MenuSaveLoadThumbnailDecoder* decoder = new MenuSaveLoad::MenuSaveLoadThumbnailDecoder();
    (void)threads;
    (void)codec;
    if (size <= MenuSaveLoad::ThumbnailJpegBytes && decoder->Accepting()) {
        if (!decoder->Request(slot, data, size)) std::abort(); // a free decoder takes it
        while (!decoder->IsIdle())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!decoder->GuardsIntact()) std::abort();
        decoder->Reset();
    }
    return 0;
}
