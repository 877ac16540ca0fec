// Effect archives of the engine's effect runtime: efx/effects.json names each archive and its
// text description (tools/writers/EfxArchiveWriter.h):
//   {"archives": [{"file": "efx/sample.arc", "source": "sample.txt"}]}
#include <fstream>
#include <sstream>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/EfxArchiveWriter.h"
#include "writers/ModelWriter.h"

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
        // png= pictures lie beside the description.
        for (tools::EfxTexture& t : desc.textures) {
            if (t.png.empty()) continue;
            RgbaImage image;
            std::string why;
            if (!ReadRgbaPng(builder.SourcePath("efx/" + t.png), &image, &why, 256))
                a.Fail(source + ": texture " + t.name + ": " + why);
            t.width = static_cast<u16>(image.width);
            t.height = static_cast<u16>(image.height);
            t.pixels.resize(image.pixels.size() * 4);
            for (std::size_t i = 0; i < image.pixels.size(); ++i)
                for (u32 b = 0; b < 4; ++b)
                    t.pixels[4 * i + b] = static_cast<u8>(image.pixels[i] >> (8 * b));
        }
        // Models are built from their descriptions in the model folder.
        for (tools::EfxModel& m : desc.models) {
            const tools::ModelSpec spec = ReadModelDescription(builder, a, m.source);
            m.bytes = m.animation ? tools::modelAnimationBlock(spec.anim) : tools::modelArchive(spec);
        }
        builder.AddNamedFile(a.At("file").String(), tools::efxArchive(desc), Packing::Raw, a);
    }
}

} // namespace kivo::content
