#pragma once
// Rows given by named columns: a source declares each column's byte offset and type, and its
// rows give values by column name. Shared by the game-data tables and the entry records.
#include <string>
#include <vector>

#include "content/Source.h"
#include "writers/GameDataWriter.h"

namespace kivo::content {

class ContentBuilder;

struct Column {
    enum Type { U8, I8, U16, I16, U32, I32, F32, Label };
    std::string name;
    u32 at = 0;
    Type type = U8;
    bool text = false; // a label that every text pack must define
};

// The "columns" object: {"name": {"at": N, "type": "u16", "text": true}, ...}. Every column
// lies inside `stride` bytes and no two overlap; labels only where `labels` allows them.
std::vector<Column> ReadColumns(const Node& columns, u32 stride, bool labels);

// One row's values (every member but those in `skip`) into row `row` of the sub-table.
void WriteTableRow(ContentBuilder& builder, tools::SubTableWriter& table, u32 row, const Node& values,
                   const std::vector<Column>& columns, const std::vector<std::string>& skip);
// The same into a plain record of `size` bytes (no labels).
tools::Bytes RecordBytes(const Node& values, const std::vector<Column>& columns, u32 size,
                         const std::vector<std::string>& skip);

} // namespace kivo::content
