#pragma once
// A sub-table of the encyclopedia's data files: {u32 word, u32 rows, i32 row-0 offset,
// i32 stride}, every row read checked against the end of its file.
#include "common/Types.h"

namespace Kivo::Application::HadrelReport {

struct HRTable {
    const u8* base = nullptr;
    u64 space = 0; // bytes from base to the end of its file
    // The stored row count, cut to the rows that lie inside the file (at most 65536).
    u32 RowCount() const;
    // Null for a row that does not lie inside the file, or for any row of a missing table.
    u8* Row(u32 row, u32 bytes) const;
};

} // namespace Kivo::Application::HadrelReport
