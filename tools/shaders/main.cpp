// kivo-shaders LIST OUT_DIR: validates the shader sources a group list names and writes one
// shader archive per group and stage (OUT_DIR/<group>.arc for a group of one stage, else
// <group>_vsh.arc, _gsh.arc and _fsh.arc).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shaders/ShaderTool.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivo-shaders LIST OUT_DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[2]);
        for (const kivo::tools::ShaderArchiveSpec& all : kivo::tools::readShaderGroups(argv[1])) {
            const std::vector<kivo::tools::ShaderArchiveSpec> stages = kivo::tools::shaderGroupsByStage(all);
            for (const kivo::tools::ShaderArchiveSpec& g : stages) {
                static const char* const kSuffix[3] = {"_vsh", "_gsh", "_fsh"};
                const std::filesystem::path out = std::filesystem::path(argv[2]) /
                                                  (g.groupName + (stages.size() > 1 ? kSuffix[g.flag] : "") + ".arc");
                const kivo::tools::Bytes bytes = kivo::tools::shaderArchive(g);
                std::ofstream f(out, std::ios::binary);
                f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                if (!f) throw kivo::tools::ShaderToolError(out.string() + ": cannot be written");
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo-shaders: %s\n", e.what());
        return 1;
    }
    return 0;
}
