#include "kivo/application/item/ItemRecords.h"

#include <cstring>
#include <new>

namespace Kivo::Application {

namespace {
ItemRecords* g_itemRecords = nullptr;
}

ItemRecords* GetItemRecords() {
    if (!g_itemRecords) {
        g_itemRecords = new (std::nothrow) ItemRecords;
        if (g_itemRecords) std::memset(g_itemRecords, 0, sizeof(ItemRecords));
    }
    return g_itemRecords;
}

void ReleaseItemRecords() {
    delete g_itemRecords;
    g_itemRecords = nullptr;
}

} // namespace Kivo::Application
