// Unit data tables as the story's army joins read them. The first two bytes pick the unit id
// and the row; the rest is the table.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::memoryAreas();
    if (size < 2) return 0;
    const u16 id = data[0];
    const u32 row = data[1];
    const u8* bytes = data + 2;
    const u32 length = static_cast<u32>(size - 2);
    const UnitDataTable table(bytes, length);
    if (table.Present()) {
        for (u32 i = 0; i < table.Rows(); ++i) {
            const u8* r = table.Row(i);
            if (r < bytes || r + UnitDataRowBytes > bytes + length) std::abort();
        }
    } else if (table.Rows() != 0 || table.Row(0) != nullptr) {
        std::abort();
    }
    const u8* found = FindUnitDataRow(table, id);
    if (found != nullptr && (found[2] | found[3] << 8) != id) std::abort();
    std::memset(&g_army, 0, sizeof g_army);
    std::memset(&g_lastRemovedUnit, 0, sizeof g_lastRemovedUnit);
    UNIT_PARAM out{};
    const int built = BuildUnitFromData(out, table, id);
    if ((built == -1) != (found == nullptr)) std::abort();
    const int created = CreateGenericUnit(out, table, row, 0);
    const bool rowExists = table.Row(row == 0 ? 0 : row - 1) != nullptr;
    if ((created == -1) == rowExists) std::abort();
    // Again with that unit in the army: a generic name must dodge it within the bounded tries.
    if (created == 0 && AddMember(g_army, out, nullptr, 0) != nullptr) CreateGenericUnit(out, table, row, 0);
    return 0;
}
