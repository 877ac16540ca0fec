#include "writers/UnitDataTableWriter.h"

#include <algorithm>

namespace kivo::tools {

Bytes unitDataTable(const std::vector<Bytes>& rows, u32 stride, u32 rowOffset) {
    stride = std::max(stride, UnitDataRowSize);
    rowOffset = std::max<u32>(rowOffset, 16);
    Bytes out(rowOffset + rows.size() * stride, 0);
    out[0] = 'x';
    out[1] = 'l';
    out[2] = 'c';
    putU32(out, 4, static_cast<u32>(rows.size()));
    putU32(out, 8, rowOffset);
    putU32(out, 12, stride);
    for (size_t i = 0; i < rows.size(); ++i)
        std::copy_n(rows[i].begin(), std::min<size_t>(rows[i].size(), UnitDataRowSize),
                    out.begin() + static_cast<std::ptrdiff_t>(rowOffset + i * stride));
    return out;
}

} // namespace kivo::tools
