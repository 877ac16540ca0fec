#include "kivo/application/menu/MenuListParams.h"

#include <cstring>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr const char* SourceFile = "Application/Menu/MenuData";
constexpr u32 ReadFlags = 32;
constexpr u32 MaxRows = 0x10000; // far beyond any menu's lists

struct Loaded {
    u8* file = nullptr; // owned by Load
    u64 size = 0;
    Framework::MenuListParamRow* rows = nullptr;
};
Loaded g_loaded;

struct ReadTarget {
    u8* data = nullptr;
    u64 size = 0;
    bool received = false;
};

void* Allocate(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    if (t->data != nullptr || size == 0 || size == ~u64{0}) return nullptr;
    // One byte more, always zero, so a name at the file's end is still terminated.
    t->data = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, Ov::Memory::MS_MENU, SourceFile, 207));
    if (t->data == nullptr) return nullptr;
    t->data[size] = 0;
    t->size = size;
    return t->data;
}

void Receive(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->data && size <= t->size;
    if (t->received) t->size = size;
}

// A label that starts inside the file and ends in a NUL inside it.
const char* Name(const DataRow& row, u32 at, const u8* end) {
    const char* p = row.Label(at);
    if (p == nullptr) return nullptr;
    const u8* s = reinterpret_cast<const u8*>(p);
    return std::memchr(s, 0, static_cast<size_t>(end - s)) != nullptr ? p : nullptr;
}

void DropRows() {
    Framework::g_menuListParams = {};
    Ov::Memory::Free(g_loaded.rows);
    g_loaded.rows = nullptr;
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
    g_loaded.rows = rows;
    Framework::g_menuListParams = {rows, kept};
    return true;
}

bool LoadMenuListParams() {
    ReleaseMenuListParams();
    ReadTarget target;
    const bool read =
        Platform::ReadGameFile({MenuDataFileId, MenuDataFileIndex, ReadFlags, 1}, Allocate, Receive, &target);
    if (!read || !target.received) {
        Ov::Memory::Free(target.data);
        nn::diag::LogVerbose(0, "kivo: menu data %u/%u could not be read; lists have no parameters", MenuDataFileId,
                             MenuDataFileIndex);
        return false;
    }
    target.data[target.size] = 0;
    g_loaded.file = target.data;
    g_loaded.size = target.size;
    if (!InstallMenuListParams(target.data, target.size)) {
        nn::diag::LogVerbose(0, "kivo: menu data %u/%u has no list-parameter table (%llu bytes)", MenuDataFileId,
                             MenuDataFileIndex, static_cast<unsigned long long>(target.size));
        return false;
    }
    return true;
}

const u8* GetMenuDataFile(u64* size) {
    if (size != nullptr) *size = g_loaded.file != nullptr ? g_loaded.size : 0;
    return g_loaded.file;
}

void ReleaseMenuListParams() {
    DropRows();
    Ov::Memory::Free(g_loaded.file);
    g_loaded.file = nullptr;
    g_loaded.size = 0;
}

} // namespace Kivo::Application
