// System data: system/system.json, file 300/0. The conditions' variables are declared by the
// event step (event/common.json).
//   {"conditions": [{"id": 1, "variable": 0, "threshold": 1, "result": 1}, ...],
//    "conditionalCodes": [{"id": 1, "code": 2}, ...],
//    "aliases": [{"label": "...", "variants": ["...", "...", "..."]}, ...]}
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/SystemDataWriter.h"

namespace kivo::content {

namespace {

constexpr u16 SystemDataFileId = 300;
constexpr u16 SystemDataIndex = 0;

} // namespace

void BuildSystemData(ContentBuilder& builder) {
    const Node root = builder.Source("system/system.json").Root();
    root.AllowOnly({"conditions", "conditionalCodes", "aliases"});
    tools::SystemDataWriter writer;

    for (const Node& c : root.At("conditions").Items()) {
        c.AllowOnly({"id", "variable", "threshold", "result"});
        const Node variable = c.At("variable");
        const i64 row = variable.Integer(0, 32767);
        if (!builder.IsDeclared("variable", row))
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
