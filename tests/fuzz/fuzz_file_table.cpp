// File tables of any content, mounted as the file layer mounts them: refused whole, or every
// entry, range, element, name and hash record resolvable without reading outside the table.
#include <cstddef>
#include <cstdint>

#include "kivo/platform/FileTable.h"
#include "ks/memory/MemoryArea.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetupMemoryAreas();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Kivo::Platform::FileTable table;
    if (!table.LoadFromMemory(data, size, true, 255)) return 0;
    for (i32 e = 0; e < table.entryCount; ++e) {
        const u8* entry = table.entries + 24ull * e;
        const u16 fileId = static_cast<u16>(entry[0] | (entry[1] << 8));
        // Every index of the file, bounded so a wide range stays quick.
        for (u32 index = 0; index < 0x10000; index += (index < 256 ? 1 : 251)) {
            Kivo::Platform::FileTable::Element element;
            if (table.Find(fileId, static_cast<u16>(index), &element)) {
                volatile char first = element.name[0];
                (void)first;
            }
        }
        Kivo::Platform::FileTable::HashRecord record;
        (void)table.FindName(fileId, 0x811C9DC5u, &record);
    }
    for (i32 h = 0; h < table.hashCount; ++h) {
        const u8* r = table.hashes + 8ull * h;
        Kivo::Platform::FileTable::HashRecord record;
        (void)table.FindHash(static_cast<u32>(r[0] | (r[1] << 8) | (r[2] << 16) | (static_cast<u32>(r[3]) << 24)),
                             &record);
    }
    table.Clear();
    return 0;
}
