// Battle entry files: battle/entry-*.json, file 1001 at the file's "index".
//   {"index": 0, "columns": {...}, "units": [{"graphic": 101, "pack": 0, ...}, ...]}
// Each unit is one 196-byte entry record (its other members by column) and one graphics row
// {unit graphic id, graphic pack}.
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "content/Tables.h"
#include "writers/EntryFileWriter.h"

namespace kivo::content {

namespace {

constexpr u16 EntryFileId = 1001;
constexpr u32 EntryRecordCapacity = 64;

} // namespace

void BuildEntryFiles(ContentBuilder& builder) {
    for (const std::string& relative : builder.List("battle", ".json")) {
        const Node root = builder.Source(relative).Root();
        root.AllowOnly({"index", "columns", "units"});
        const i64 index = root.At("index").Integer(0, 0xFFFF);
        const std::vector<Column> columns = ReadColumns(root.At("columns"), tools::EntryFileWriter::kRecordSize, false);
        tools::EntryFileWriter writer;
        const std::vector<Node> units = root.At("units").Items();
        if (units.size() > EntryRecordCapacity)
            root.At("units").Fail(std::to_string(units.size()) + " units; a battle takes at most " +
                                  std::to_string(EntryRecordCapacity));
        for (const Node& unit : units) {
            const Node graphic = unit.At("graphic");
            const Node pack = unit.At("pack");
            const i64 g = graphic.Integer(0, 0xFFFF);
            const i64 p = pack.Integer(0, 0xFFFF);
            if (g != 0 && !builder.IsDeclared("unit graphic", g))
                graphic.Fail("unit graphic " + std::to_string(g) + " is not in graphics/units.json");
            if (!builder.IsDeclared("unit graphic pack", p))
                pack.Fail("graphic pack " + std::to_string(p) + " is not in graphics/units.json");
            writer.addEntry(RecordBytes(unit, columns, tools::EntryFileWriter::kRecordSize, {"graphic", "pack"}),
                            {static_cast<u32>(g), static_cast<u32>(p)});
        }
        builder.AddGameFile(EntryFileId, static_cast<u16>(index), writer.build(), Packing::Zip, root);
    }
}

} // namespace kivo::content
