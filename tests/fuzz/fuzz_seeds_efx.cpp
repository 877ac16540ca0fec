// Writes the seed corpus of the effect archive target: <dir>/efx_archive, from the archive
// writer's descriptions (the sample content's among them).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SeedFile.h"
#include "writers/EfxArchiveWriter.h"
#include "writers/ModelWriter.h"

using namespace kivo::tools;

namespace {

void put(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    EfxArchiveDesc desc;
    std::string error;
    if (!parseEfxArchive(text, &desc, &error)) {
        std::fprintf(stderr, "fuzz_seeds_efx: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    // The "mdl" entries carry their models (untextured) and the "anm" entries their animations,
    // from the sample content's descriptions.
    for (EfxModel& m : desc.models) {
        std::ifstream in(KIVO_CONTENT_SOURCE_DIR "/model/" + m.source);
        std::stringstream model;
        model << in.rdbuf();
        ModelSpec spec;
        const auto noTextures = [](ModelTextureSpec&, std::string&) { return false; };
        if (!parseModelText(model.str(), m.source, noTextures, spec, error)) {
            std::fprintf(stderr, "fuzz_seeds_efx: %s: %s\n", m.source.c_str(), error.c_str());
            std::exit(1);
        }
        m.bytes = m.animation ? modelAnimationBlock(spec.anim) : modelArchive(spec);
    }
    kivo::fuzzseed::put(dir, name, efxArchive(desc));
    if (!desc.effects.empty()) kivo::fuzzseed::put(dir, name + ".payload", efxPayload(desc.effects[0]));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_efx DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "efx_archive";
    std::ifstream sample(KIVO_CONTENT_SOURCE_DIR "/efx/sample.txt");
    std::stringstream text;
    text << sample.rdbuf();
    put(dir, "sample.arc", text.str());
    put(dir, "tree.arc",
        "effect t\n levels 0 10\n resources 0 1 a b\n timeline\n  track\n   cue 1 point 1 once\n   cue 2 span 2 "
        "length=3\n"
        "  end\n  track\n   cue 3 point 32678\n  end\n end\n node group g\n  delay 2 1\n  node emitter e\n   seed 9\n"
        "   node particle p\n   end\n  end\n end\n node group h\n  trigger 0\n end\nend\ntexture x.tex 2 2 FF0000FF\n");
    put(dir, "empty.arc", "effect none\nend\n");
    return 0;
}
