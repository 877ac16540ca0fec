// A stage's unit data table (stage block kind 7): event/<source> {"columns": {...}, "rows":
// [{"unit": 4, ...}, ...]}, each row filling 196 bytes by column (the columns of Tables.h).
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "content/Tables.h"
#include "writers/UnitDataTableWriter.h"

namespace kivo::content {

tools::Bytes UnitDataBlock(ContentBuilder& builder, const Node& sourceNode) {
    const Node root = builder.Source("event/" + sourceNode.Name()).Root();
    root.AllowOnly({"columns", "rows"});
    const std::vector<Column> columns = ReadColumns(root.At("columns"), tools::UnitDataRowSize, false);
    std::vector<tools::Bytes> rows;
    for (const Node& row : root.At("rows").Items())
        rows.push_back(RecordBytes(row, columns, tools::UnitDataRowSize, {}));
    if (rows.empty()) root.At("rows").Fail("a unit data table needs at least one row");
    return tools::unitDataTable(rows);
}

} // namespace kivo::content
