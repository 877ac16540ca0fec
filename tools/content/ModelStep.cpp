// Models: model/models.json names the text descriptions (tools/writers/ModelWriter.h) and the
// model archive each becomes, its textures read from PNG sources beside them.
//   {"models": [{"file": "model/meadow.bmar", "source": "meadow.txt"}]}
#include <fstream>
#include <iterator>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/ModelWriter.h"

namespace kivo::content {

tools::ModelSpec ReadModelDescription(ContentBuilder& builder, const Node& sourceNode) {
    return ReadModelDescription(builder, sourceNode, sourceNode.String());
}

tools::ModelSpec ReadModelDescription(ContentBuilder& builder, const Node& sourceNode, const std::string& file) {
    const std::string source = "model/" + file;
    std::ifstream in(builder.SourcePath(source), std::ios::binary);
    if (!in) sourceNode.Fail("no model description '" + source + "'");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tools::ModelTextureLoader loader = [&](tools::ModelTextureSpec& t, std::string& error) {
        RgbaImage image;
        if (!ReadRgbaPng(builder.SourcePath("model/" + t.file), &image, &error, 1024)) {
            error = "model/" + t.file + ": " + error;
            return false;
        }
        t.width = static_cast<u16>(image.width);
        t.height = static_cast<u16>(image.height);
        t.rgba.resize(image.pixels.size() * 4);
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                t.rgba[4 * i + c] = static_cast<u8>(image.pixels[i] >> (8 * c));
        return true;
    };
    tools::ModelSpec spec;
    std::string error;
    if (!tools::parseModelText(text, source, loader, spec, error)) sourceNode.Fail(error);
    return spec;
}

void BuildModels(ContentBuilder& builder) {
    const Node root = builder.Source("model/models.json").Root();
    root.AllowOnly({"models"});
    for (const Node& m : root.At("models").Items()) {
        m.AllowOnly({"file", "source"});
        const tools::ModelSpec spec = ReadModelDescription(builder, m.At("source"));
        builder.AddNamedFile(m.At("file").String(), tools::modelArchive(spec), Packing::Raw, m);
    }
}

} // namespace kivo::content
