#include "sonk/mixer/MatrixSlots.h"

#include <cstring>

#include "sonk/core/Memory.h"

namespace sonk {

bool CreateMatrixTable(MatrixTable& table, i32 rows, i32 columns, i32 slotCount) {
    table = MatrixTable{};
    if (rows <= 0 || columns <= 0 || slotCount <= 0) return false;
    const std::size_t levels = std::size_t(rows) * std::size_t(columns);
    void* slots = AllocAligned(16, sizeof(MatrixSlot) * std::size_t(slotCount), kMemTagMixer);
    void* matrices = AllocAligned(16, sizeof(f32) * levels * std::size_t(slotCount), kMemTagMixer);
    if (slots == nullptr || matrices == nullptr) {
        if (slots != nullptr) FreeAligned(slots);
        if (matrices != nullptr) FreeAligned(matrices);
        return false;
    }
    table.rows = rows;
    table.columns = columns;
    table.slotCount = slotCount;
    table.slots = static_cast<MatrixSlot*>(slots);
    f32* m = static_cast<f32*>(matrices);
    std::memset(m, 0, sizeof(f32) * levels * std::size_t(slotCount));
    for (i32 i = 0; i < slotCount; ++i) {
        MatrixSlot* s = new (&table.slots[i]) MatrixSlot();
        s->table = &table;
        s->matrix = m + levels * std::size_t(i);
        s->index = i;
    }
    return true;
}

void DestroyMatrixTable(MatrixTable& table) {
    if (table.slots != nullptr) {
        FreeAligned(table.slots[0].matrix);
        FreeAligned(table.slots);
    }
    table = MatrixTable{};
}

i32 RegisterMatrixSlot(MatrixTable* table, u64 owner, MatrixSlot** slot) {
    if (slot != nullptr) *slot = nullptr;
    if (table == nullptr || owner == 0 || table->slots == nullptr) return kMatrixSlotNull;
    for (i32 i = 0; i < table->slotCount; ++i) {
        MatrixSlot& s = table->slots[i];
        if (s.owner != 0) continue;
        s.owner = owner;
        s.blockLength = 128;
        s.table = table;
        s.index = i;
        s.gain = 1.0f;
        std::memset(s.matrix, 0, sizeof(f32) * std::size_t(table->rows) * std::size_t(table->columns));
        if (slot != nullptr) *slot = &s;
        return 0;
    }
    return kMatrixSlotFull;
}

void ReleaseMatrixSlot(MatrixSlot* slot) {
    if (slot != nullptr) slot->owner = 0;
}

i32 SetMatrixSlotGain(MatrixSlot* slot, f32 gain) {
    if (slot == nullptr || slot->table == nullptr) return kMatrixSlotNull;
    if (slot->index < 0 || slot->index >= slot->table->slotCount) return kMatrixSlotOutside;
    slot->gain = gain;
    return 0;
}

i32 SetMatrixSlotLevel(MatrixSlot* slot, i32 row, i32 column, f32 level) {
    if (slot == nullptr || slot->table == nullptr || slot->matrix == nullptr) return kMatrixSlotNull;
    const MatrixTable& t = *slot->table;
    if (row < 0 || column < 0 || row >= t.rows || column >= t.columns) return kMatrixSlotOutside;
    slot->matrix[column + row * t.columns] = level;
    return 0;
}

} // namespace sonk
