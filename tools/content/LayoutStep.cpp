// Layouts: layout/layouts.json names the text descriptions (tools/writers/LayoutWriter.h) and
// the archive each becomes, with the layout as its "lyt" entry and its textures as "tex" entries.
//   {"layouts": [{"file": "layout/title.arc", "source": "title.txt", "entry": "title.lyt"}]}
#include <fstream>
#include <iterator>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/LayoutWriter.h"

namespace kivo::content {

tools::LayoutDesc ReadLayoutDescription(ContentBuilder& builder, const Node& sourceNode, const std::string& folder) {
    const std::string source = folder + sourceNode.String();
    std::ifstream in(builder.SourcePath(source), std::ios::binary);
    if (!in) sourceNode.Fail("no layout description '" + source + "'");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::LayoutDesc desc;
    std::string error;
    if (!tools::parseLayoutText(text, desc, error)) sourceNode.Fail(source + ": " + error);
    return desc;
}

void BuildLayouts(ContentBuilder& builder) {
    const Node root = builder.Source("layout/layouts.json").Root();
    root.AllowOnly({"layouts"});
    for (const Node& l : root.At("layouts").Items()) {
        l.AllowOnly({"file", "source", "entry"});
        const tools::LayoutDesc desc = ReadLayoutDescription(builder, l.At("source"), "layout/");
        builder.AddNamedFile(l.At("file").String(), tools::buildLayoutArchive(l.At("entry").String(), desc),
                             Packing::Raw, l);
    }
}

} // namespace kivo::content
