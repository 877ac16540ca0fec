#include "kivo/application/menu/MenuTextEntry.h"

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/text/TEXT_MANAGER.h"

namespace Kivo::Application {

namespace {

struct FileView {
    const u8* file = nullptr;
    u64 size = 0;
};
FileView g_view;

DataTable TableOf(i32 id) {
    if (id < 0 || id >= MenuTextIdLimit || g_view.file == nullptr) return {};
    const u32 word = MenuTextFirstWord + static_cast<u32>(id / 1000);
    if (g_view.size < 4 * (static_cast<u64>(word) + 1)) return {};
    const u32 offset = loadLE32(g_view.file + 4 * word);
    if (offset == 0) return {};
    return DataTable::At(g_view.file, g_view.size, offset);
}

DataRow EntryRow(i32 id) {
    const DataTable table = TableOf(id);
    const i32 row = id % 1000;
    if (!table.present() || row >= table.Count()) return {};
    return table.Row(row);
}

} // namespace

void UseMenuTextFile(const u8* file, u64 size) {
    g_view = {file, file != nullptr ? size : 0};
}

bool IsMenuTextTableLoaded(i32 id) {
    return TableOf(id).present();
}

MenuTextLabels FindMenuTextEntry(i32 id) {
    const DataRow row = EntryRow(id);
    if (!row.valid()) return {};
    return {row.Label(0), row.Label(8)};
}

const char* GetMenuTextEntry(i32 id) {
    return GetMenuText(id, 0);
}

const char* GetMenuText(i32 id, int which) {
    const MenuTextLabels e = FindMenuTextEntry(id);
    const char* label = which == 0 ? e.first : e.second;
    if (label == nullptr) return "";
    if (g_textManager == nullptr) return label;
    const char* text = g_textManager->GetText(label);
    return text != nullptr ? text : "";
}

u8 GetMenuTextOption(i32 id) {
    if (id < 2000 || id > 2999) return 0;
    return EntryRow(id).U8(MenuTextOptionField);
}

} // namespace Kivo::Application
