#include "kivo/application/menu/MenuListParams.h"

#include <cstring>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/framework/MenuListTable.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr const char* SourceFile = "Application/Menu/MenuData";
constexpr u32 MaxRows = 0x10000; // far beyond any menu's lists

Framework::MenuListParamRow* g_rows = nullptr;

// A label that starts inside the file and ends in a NUL inside it.
const char* Name(const DataRow& row, u32 at, const u8* end) {
    const char* p = row.Label(at);
    if (p == nullptr) return nullptr;
    const u8* s = reinterpret_cast<const u8*>(p);
    return std::memchr(s, 0, static_cast<size_t>(end - s)) != nullptr ? p : nullptr;
}

void DropRows() {
    Framework::g_menuListParams = {};
    Ov::Memory::Free(g_rows);
    g_rows = nullptr;
}

} // namespace

bool InstallMenuListParams(const u8* file, u64 size) {
    DropRows();
    if (file == nullptr || size < 4 * (MenuListParamWord + 1)) return false;
    const u32 offset = loadLE32(file + 4 * MenuListParamWord);
    if (offset == 0) return false;
    const DataTable table = DataTable::At(file, size, offset);
    if (!table.present()) return false;
    const i32 stored = table.Count();
    // No more rows than the file can hold (a senseless stride keeps one row).
    const i64 stride = table.Stride();
    const i64 room = static_cast<i64>(table.end() - table.base()) - table.Row0Offset();
    const i64 fit = room <= 0 ? 0 : stride > 0 ? room / stride : 1;
    i64 wanted = stored <= 0 ? 0 : stored;
    if (wanted > fit) wanted = fit;
    if (wanted > MaxRows) wanted = MaxRows;
    const u32 count = static_cast<u32>(wanted);
    if (count == 0) return true;
    auto* rows = static_cast<Framework::MenuListParamRow*>(
        Ov::Memory::Allocate(sizeof(Framework::MenuListParamRow) * count, 8, Ov::Memory::MS_MENU, SourceFile, 300));
    if (rows == nullptr) return false;
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i) {
        const DataRow row = table.Row(i);
        if (!row.valid()) break; // the rest lies outside the file
        Framework::MenuListParamRow& r = rows[kept++];
        r.packageName = Name(row, 0, table.end());
        r.paneName = Name(row, 8, table.end());
        r.values[0] = row.I32(16);
        r.values[1] = row.I32(20);
    }
    g_rows = rows;
    Framework::g_menuListParams = {rows, kept};
    return true;
}

bool LoadMenuListParams() {
    if (!MenuDataManager::Read()) return false;
    if (Framework::g_menuListParams.rows == nullptr) {
        nn::diag::LogVerbose(0, "kivo: menu data %u/%u has no list-parameter table", MenuDataFileId, MenuDataFileIndex);
        return false;
    }
    return true;
}

const u8* GetMenuDataFile(u64* size) {
    return MenuDataManager::File(size);
}

void ReleaseMenuListParams() {
    DropRows();
}

} // namespace Kivo::Application
