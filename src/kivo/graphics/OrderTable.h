#pragma once
// The draw-order tables and draw-pass records. Filled in with the game's drawing.
#include "common/Types.h"

namespace Kivo::Graphics {

class OrderTable {
public:
    static constexpr int SlotCount = 22;
    static constexpr int PassCount = 22;

    struct DrawPass {
        void (*callback)(void*) = nullptr;
        void* data = nullptr;
        u8 enabled = 0;
        void Reset() {
            callback = nullptr;
            data = nullptr;
            enabled = 0;
        }
    };

    // The slots the game owns and deletes at teardown.
    static bool IsGameOwnedSlot(int slot) {
        return slot == 1 || (slot >= 3 && slot <= 7) || slot == 9 || slot == 17;
    }

    OrderTable() = default;
    u32 drawnPasses = 0;
};

inline OrderTable* g_orderTables[OrderTable::SlotCount] = {};
inline OrderTable::DrawPass g_drawPasses[OrderTable::PassCount];

// Builds the order tables into the 22 slots (the game-owned ones get their own table).
void CreateOrderTables();
// Deletes the game-owned tables and clears every slot.
void DeleteOrderTables();
void RunOrderTablePass(int pass);

} // namespace Kivo::Graphics
