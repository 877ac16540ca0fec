// Game data: each gamedata/*.json file is one sub-table of the game-data file.
//   {"word": 25, "stride": 64, "columns": {...}, "rows": [{"row": 1, ...}, ...]}
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "content/Tables.h"

namespace kivo::content {

namespace {

constexpr u16 GameDataFileId = 1000;
constexpr u16 GameDataIndex = 1;

// Words that hold no sub-table: the two leading words, 31 and 32, and the blocks of offsets.
bool IsTableWord(i64 word) {
    return word >= 13 && word < static_cast<i64>(tools::GameDataWriter::kHeaderWords) && word != 31 && word != 32 &&
           word != 77;
}

} // namespace

void BuildGameData(ContentBuilder& builder) {
    tools::GameDataWriter data;
    std::map<i64, std::string> owners;
    const std::vector<std::string> files = builder.List("gamedata", ".json");
    if (files.empty()) Fail(builder.SourcePath("gamedata"), 0, "holds no table (*.json)");
    std::optional<Node> first;
    for (const std::string& relative : files) {
        const Node root = builder.Source(relative).Root();
        if (!first) first = root;
        root.AllowOnly({"word", "stride", "columns", "rows"});
        const Node wordNode = root.At("word");
        const i64 word = wordNode.Integer(0, tools::GameDataWriter::kHeaderWords - 1);
        if (!IsTableWord(word)) wordNode.Fail("header word " + std::to_string(word) + " holds no sub-table");
        if (owners.count(word) != 0) wordNode.Fail("header word " + std::to_string(word) + " is also " + owners[word]);
        owners[word] = relative;
        const u32 stride = static_cast<u32>(root.At("stride").Integer(1, 4096));
        const std::vector<Column> columns = ReadColumns(root.At("columns"), stride, true);
        tools::SubTableWriter& table = data.table(static_cast<u32>(word), stride);
        std::vector<u8> seen;
        for (const Node& row : root.At("rows").Items()) {
            const Node rowNode = row.At("row");
            const u32 r = static_cast<u32>(rowNode.Integer(0, 65535));
            if (seen.size() <= r) seen.resize(r + 1, 0);
            if (seen[r]) rowNode.Fail("row " + std::to_string(r) + " is given twice");
            seen[r] = 1;
            WriteTableRow(builder, table, r, row, columns, {"row"});
        }
    }
    AddSpriteAnimations(builder, data);
    const tools::Bytes bytes = data.build();
    builder.AddGameFile(GameDataFileId, GameDataIndex, bytes, Packing::Zip, *first);
}

} // namespace kivo::content
