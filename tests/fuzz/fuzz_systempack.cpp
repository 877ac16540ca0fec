// The system data pack and the small system table (the world map's location lists): the first
// byte picks the file. After the
// load every published section, the resolved address fields and the keyed entries are read, so
// that an offset the file gave lands inside the file or nowhere; so are the achievement rows.
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/data/CollectionCount.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

volatile u64 g_sink;

void walk(const DataTable& t) {
    if (!t.present()) return;
    const i32 n = t.Count() < 0 ? 0 : (t.Count() < 64 ? t.Count() : 64);
    for (i32 r = 0; r < n; ++r) {
        const DataRow row = t.Row(r);
        g_sink = row.U64(0) + row.U32(8) + row.U8(31);
        for (u32 at = 0; at < 32; at += 8)
            if (const char* label = row.Label(at)) g_sink = std::strlen(label);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    fuzz::Input in{data, size};
    if (in.byte() % 2 == 0) {
        SystemDataManager& s = g_systemData;
        if (s.Load(in.data, in.size)) {
            for (u32 i = 0; i < SystemDataManager::SectionPointerCount; ++i)
                walk(s.SectionPointer(i));
            walk(s.Section5());
            for (i64 r = -1; r < 64; ++r) {
                if (const u8* p = s.Section0Address(r)) g_sink = *p;
                for (int which = 0; which < 2; ++which)
                    if (const u8* p = s.Section5Address(r, which)) g_sink = std::strlen(reinterpret_cast<const char*>(p));
            }
            for (const AchievementRow& r : AchievementTable())
                g_sink = static_cast<u64>(r.flagRow) + r.members[7];
        }
        s.Release();
        return 0;
    }
    auto* copy = static_cast<u8*>(Ov::Memory::Allocate(in.size + 1, 16, Ov::Memory::MS_STAGE, "fuzz", 0));
    if (copy == nullptr) return 0;
    if (in.size != 0) std::memcpy(copy, in.data, in.size);
    copy[in.size] = 0;
    // Held as the game holds it, so that the world map's look-ups and variable writes run on it.
    SmallSystemTable& table = g_smallSystemTable;
    if (table.Adopt(copy, in.size)) {
        walk(table.FirstTable());
        for (i32 id = -2; id < 40; ++id) {
            walk(table.FindTableOf(id));
            g_sink = static_cast<u64>(GetWorldmapListRowCount(id));
            for (int row = -1; row < 8; ++row)
                if (const u8* p = FindWorldmapListRow(id, row)) g_sink = *p;
            SetLocationVariable(id, 1);
        }
    }
    FreeWorldmapListTable();
    SetLocationVariable(1, 1);
    return 0;
}
