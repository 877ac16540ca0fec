// Unit graphics: a raw unit graphic added to the unit-graphic table and its texture built for a
// unit sprite (its ready picture, and its compressed picture decoded into a slot), with the
// table's compaction in between. The first byte picks the id.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/application/texture/UnitGraphicTable.h"

using Kivo::Application::UnitGraphicTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static kivo::test::DeviceScope* device = new kivo::test::DeviceScope();
    static UnitGraphicTable* table = [] {
        auto* t = new UnitGraphicTable();
        if (!t->AllocateMemory()) std::abort();
        return t;
    }();
    (void)device;
    fuzz::Input in{data, size};
    const u16 id = static_cast<u16>(in.byte() % 8);
    if (in.size > UnitGraphicTable::EntryBytes) in.size = UnitGraphicTable::EntryBytes;
    table->Add(in.size != 0 ? in.data : nullptr, in.size, id);
    table->FindTexture(id, 1);
    table->FindTexture(id, 1); // the slot that holds it
    table->FindTexture(id, 0);
    table->Add(in.data, in.size, static_cast<u16>(id + 1));
    table->Release(id);
    table->Compact();
    for (int i = 0; i < 5; ++i) {
        table->Advance();
        table->FindTexture(static_cast<u16>(id + 1), i & 1);
    }
    table->Release(static_cast<u16>(id + 1));
    for (const UnitGraphicTable::Entry& e : table->entries)
        if (e.refs != 0 && e.id == UnitGraphicTable::NoGraphic) std::abort();
    table->ResetRefs();
    return 0;
}
