#include "kivo/graphics/OrderTable.h"

#include <new>

namespace Kivo::Graphics {

void CreateOrderTables() {
    for (int i = 0; i < OrderTable::SlotCount; ++i) {
        if (!OrderTable::IsGameOwnedSlot(i)) continue;
        delete g_orderTables[i];
        g_orderTables[i] = new (std::nothrow) OrderTable();
    }
}

void DeleteOrderTables() {
    for (int i = 0; i < OrderTable::SlotCount; ++i) {
        if (OrderTable::IsGameOwnedSlot(i)) delete g_orderTables[i];
        g_orderTables[i] = nullptr;
    }
}

void RunOrderTablePass(int pass) {
    if (pass < 0 || pass >= OrderTable::PassCount) return;
    OrderTable::DrawPass& p = g_drawPasses[pass];
    if (p.enabled != 0 && p.callback != nullptr) p.callback(p.data);
}

} // namespace Kivo::Graphics
