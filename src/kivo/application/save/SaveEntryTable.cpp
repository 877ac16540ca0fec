#include "kivo/application/save/SaveEntryTable.h"

#include <cstring>

namespace Kivo::Application {

SaveEntryTable g_saveEntryTable{};

void ClearSaveEntryTable(SaveEntryTable& table) {
    std::memset(static_cast<void*>(&table), 0, sizeof table);
}

} // namespace Kivo::Application
