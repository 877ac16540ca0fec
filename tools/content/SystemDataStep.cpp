// System data: system/system.json, file 300/0.
//   {"variables": [{"row": 0, "kind": "bit", "byte": 0, "bit": 0}, ...],
//    "conditions": [{"id": 1, "variable": 0, "threshold": 1, "result": 1}, ...],
//    "conditionalCodes": [{"id": 1, "code": 2}, ...],
//    "aliases": [{"label": "...", "variants": ["...", "...", "..."]}, ...]}
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/SystemDataWriter.h"

namespace kivo::content {

namespace {

constexpr u16 SystemDataFileId = 300;
constexpr u16 SystemDataIndex = 0;

u32 Descriptor(const Node& v) {
    const Node kindNode = v.At("kind");
    const std::string kind = kindNode.String();
    if (kind == "bit") {
        v.AllowOnly({"row", "kind", "byte", "bit"});
        return tools::bitVariable(static_cast<u32>(v.At("byte").Integer(0, 511)),
                                  static_cast<u32>(v.At("bit").Integer(0, 7)));
    }
    if (kind == "nibble") {
        v.AllowOnly({"row", "kind", "index", "high"});
        return tools::nibbleVariable(static_cast<u32>(v.At("index").Integer(0, 511)), v.At("high").Boolean());
    }
    if (kind == "byte") {
        v.AllowOnly({"row", "kind", "index"});
        return tools::byteVariable(static_cast<u32>(v.At("index").Integer(0, 127)));
    }
    if (kind == "word") {
        v.AllowOnly({"row", "kind", "index"});
        return tools::wordVariable(static_cast<u32>(v.At("index").Integer(0, 23)));
    }
    kindNode.Fail("unknown variable kind \"" + kind + "\" (bit nibble byte word)");
}

} // namespace

void BuildSystemData(ContentBuilder& builder) {
    const Node root = builder.Source("system/system.json").Root();
    root.AllowOnly({"variables", "conditions", "conditionalCodes", "aliases"});
    tools::SystemDataWriter writer;

    std::vector<u8> rows;
    for (const Node& v : root.At("variables").Items()) {
        const Node rowNode = v.At("row");
        const u32 row = static_cast<u32>(rowNode.Integer(0, 32767));
        if (rows.size() <= row) rows.resize(row + 1, 0);
        if (rows[row]) rowNode.Fail("variable row " + std::to_string(row) + " is given twice");
        rows[row] = 1;
        writer.setVariable(row, Descriptor(v));
    }
    for (const Node& c : root.At("conditions").Items()) {
        c.AllowOnly({"id", "variable", "threshold", "result"});
        const Node variable = c.At("variable");
        const i64 row = variable.Integer(0, 32767);
        if (static_cast<u64>(row) >= rows.size() || !rows[row])
            variable.Fail("variable row " + std::to_string(row) + " is not declared");
        writer.addCondition(static_cast<i16>(c.At("id").Integer(0, 32767)), static_cast<i16>(row),
                            static_cast<i16>(c.At("threshold").Integer(-32768, 32767)),
                            static_cast<i8>(c.At("result").Integer(-128, 127)));
    }
    for (const Node& c : root.At("conditionalCodes").Items()) {
        c.AllowOnly({"id", "code"});
        writer.setConditionalCode(static_cast<u32>(c.At("id").Integer(0, 32767)),
                                  static_cast<i8>(c.At("code").Integer(-128, 127)));
    }
    for (const Node& a : root.At("aliases").Items()) {
        a.AllowOnly({"label", "variants"});
        const std::vector<Node> variants = a.At("variants").Items();
        if (variants.size() != 3) a.At("variants").Fail("an alias names three variants, one per platform variant");
        const std::string label = a.At("label").Name();
        const std::string v1 = variants[0].Name(), v2 = variants[1].Name(), v3 = variants[2].Name();
        builder.RequireText(v1, variants[0]);
        writer.addAlias(label, v1, v2, v3);
    }
    builder.AddGameFile(SystemDataFileId, SystemDataIndex, writer.build(), Packing::Zip, root);
}

} // namespace kivo::content
