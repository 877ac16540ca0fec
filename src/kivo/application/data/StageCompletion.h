#pragma once
// The completion counts of the stage table's id columns: per category, how many distinct ids
// the player has met (a stage row that lists the id has its bit set) out of all the ids listed.
#include "common/Types.h"

namespace Kivo::Application {

class DataTable;

// A category query: the low 32 bits name the id column (0-4, at row byte 184 + 2k); bits 32, 40
// and 48 select flag bytes 0, 1 and 2 (row bytes 224-226), one of which must be non-zero.
constexpr u64 CompletionFlag0 = 1ull << 32, CompletionFlag1 = 1ull << 40, CompletionFlag2 = 1ull << 48;
constexpr int CompletionCategoryCount = 10;
extern const u64 CompletionCategories[CompletionCategoryCount];

// Bit i of `bits` (byte i >> 3, bit i & 7; `bitBytes` long) belongs to stage row i. The result
// word holds the met count in its low 32 bits and the count of all ids in its high 32 bits. A
// table whose rows do not fit its file counts nothing.
u64 CountStageIds(const DataTable& stages, const u8* bits, u32 bitBytes, u64 query);
u64 CountStageIds(const u8* bits, u32 bitBytes, u64 query);
// Category 0 (or one outside the table) counts nothing.
u64 CountCompletionCategory(const u8* bits, u32 bitBytes, int category);
// Categories 1-8, the met and the all halves summed apart.
u64 CountCompletionTotal(const u8* bits, u32 bitBytes);

} // namespace Kivo::Application
