// Battle entry files: the header, the entry-record and graphics sub-tables, and the graphics
// requests made from them (the file layer answers none).
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/platform/GameFileRead.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static ENTRY_MANAGER* manager = new ENTRY_MANAGER();
    Kivo::Platform::SetGameFileReader(nullptr);
    manager->ReadEntryBytes(size != 0 ? data : nullptr, size);
    const i32 count = manager->Count();
    if (count < 0 || count > static_cast<i32>(EntryRecordCapacity)) std::abort();
    for (i32 i = 0; i < count; ++i)
        if (manager->Record(i) == nullptr) std::abort();
    if (manager->Record(count) != nullptr) std::abort();
    return 0;
}
