#pragma once
#include "common/Types.h"

namespace sonk {

// Voice mix-matrix slots. The mixer's matrix table holds one slot per voice of its
// budget; a slot holds the voice's overall gain and its rows x columns levels (input channel x
// output channel, entry = column + row x column count). Results: 0 success, 1 null table, slot or
// owner value, 2 index outside the table, 7 no free slot.
struct MatrixTable;

struct MatrixSlot {
    u64 owner = 0; // the registering voice's identifier; 0 marks a free slot
    MatrixTable* table = nullptr;
    f32* matrix = nullptr;
    f32 gain = 1.0f;
    i32 blockLength = 128;
    i32 index = 0;
};

struct MatrixTable {
    i32 rows = 0;    // input channels
    i32 columns = 0; // output channels
    i32 slotCount = 0;
    MatrixSlot* slots = nullptr;
};

constexpr i32 kMatrixSlotNull = 1;
constexpr i32 kMatrixSlotOutside = 2;
constexpr i32 kMatrixSlotFull = 7;

// Builds the table with slotCount slots of rows x columns levels each (engine memory, mixer
// tag). False when it cannot be allocated; the table is then empty.
bool CreateMatrixTable(MatrixTable& table, i32 rows, i32 columns, i32 slotCount);
void DestroyMatrixTable(MatrixTable& table);

// Takes the first free slot: owner stored, block length 128, back pointer, index, gain 1.0 and a
// cleared matrix. *slot is null on failure.
i32 RegisterMatrixSlot(MatrixTable* table, u64 owner, MatrixSlot** slot);
// Frees a slot (the mixer clears its owner value).
void ReleaseMatrixSlot(MatrixSlot* slot);
i32 SetMatrixSlotGain(MatrixSlot* slot, f32 gain);
i32 SetMatrixSlotLevel(MatrixSlot* slot, i32 row, i32 column, f32 level);

} // namespace sonk
