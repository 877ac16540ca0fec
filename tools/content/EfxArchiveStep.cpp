// Effect archives of the engine's effect runtime: efx/effects.json names each archive and its
// text description (tools/writers/EfxArchiveWriter.h):
//   {"archives": [{"file": "efx/sample.arc", "source": "sample.txt"}]}
#include <fstream>
#include <sstream>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/EfxArchiveWriter.h"

namespace kivo::content {

void BuildEfxArchives(ContentBuilder& builder) {
    const Node root = builder.Source("efx/effects.json").Root();
    root.AllowOnly({"archives"});
    for (const Node& a : root.At("archives").Items()) {
        a.AllowOnly({"file", "source"});
        const std::string source = "efx/" + a.At("source").String();
        std::ifstream in(builder.SourcePath(source), std::ios::binary);
        if (!in) a.Fail(source + " cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        tools::EfxArchiveDesc desc;
        std::string error;
        if (!tools::parseEfxArchive(text.str(), &desc, &error)) {
            const int line = std::atoi(error.c_str());
            const std::size_t colon = error.find(": ");
            Fail(source, line, colon != std::string::npos ? error.substr(colon + 2) : error);
        }
        builder.AddNamedFile(a.At("file").String(), tools::efxArchive(desc), Packing::Raw, a);
    }
}

} // namespace kivo::content
