// Writes the seeds of fuzz_model into <dir>/model and of fuzz_model_anim into <dir>/model_anim:
// the sample models through the writer (their pictures as 2 x 2 texels), as archives and plain
// blocks, their override blocks, and animation resources plain and inside an archive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SeedFile.h"
#include "writers/ArcWriter.h"
#include "writers/ModelWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_model DIR\n");
        return 2;
    }
    const std::filesystem::path models = std::filesystem::path(argv[1]) / "model";
    const std::filesystem::path anims = std::filesystem::path(argv[1]) / "model_anim";
    const auto loader = [](kivo::tools::ModelTextureSpec& t, std::string&) {
        t.width = t.height = 2;
        t.rgba.assign(16, 128);
        return true;
    };
    for (const char* name : {"meadow", "banner"}) {
        std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/model/") + name + ".txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        kivo::tools::ModelSpec spec;
        std::string error;
        if (!kivo::tools::parseModelText(text, name, loader, spec, error)) {
            std::fprintf(stderr, "fuzz_seeds_model: %s\n", error.c_str());
            return 1;
        }
        kivo::fuzzseed::put(models, std::string(name) + "-archive", kivo::tools::modelArchive(spec));
        kivo::fuzzseed::put(models, std::string(name) + "-block", kivo::tools::modelBlock(spec));
        if (!spec.override.empty())
            kivo::fuzzseed::put(models, std::string(name) + "-override", kivo::tools::modelOverrideBlock(spec.override));
        if (!spec.anim.empty())
            kivo::fuzzseed::put(anims, name, kivo::tools::modelAnimationBlock(spec.anim));
    }
    const kivo::tools::Bytes anim = kivo::tools::modelAnimationBlock(120.0f);
    kivo::fuzzseed::put(anims, "plain", anim);
    kivo::tools::ArcWriter arc;
    arc.add("BMA", 0, "sway.bma", anim);
    kivo::tools::Bytes wrapped = {'B', 'M', 'A', 'R', '1', '0', '4', 0};
    const kivo::tools::Bytes a = arc.build();
    wrapped.insert(wrapped.end(), a.begin(), a.end());
    kivo::fuzzseed::put(anims, "archive", wrapped);
    return 0;
}
