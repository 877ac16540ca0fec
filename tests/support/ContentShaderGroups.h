#pragma once
// The sample content's shader groups (content/shaders/groups.txt), read once and found by name;
// for test targets that define KIVO_CONTENT_SOURCE_DIR.
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "shaders/ShaderTool.h"

namespace kivo::test {

inline const kivo::tools::ShaderArchiveSpec& ContentShaderGroup(const char* name) {
    static const std::vector<kivo::tools::ShaderArchiveSpec> groups =
        kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt");
    for (const kivo::tools::ShaderArchiveSpec& g : groups)
        if (g.groupName == name) return g;
    throw std::runtime_error(std::string("no shader group ") + name);
}

// A group's archives as the content builder writes them: one per stage.
inline std::vector<kivo::tools::Bytes> StageArchives(const kivo::tools::ShaderArchiveSpec& spec) {
    std::vector<kivo::tools::Bytes> out;
    for (const kivo::tools::ShaderArchiveSpec& stage : kivo::tools::shaderGroupsByStage(spec))
        out.push_back(kivo::tools::shaderArchive(stage));
    return out;
}
inline std::vector<kivo::tools::Bytes> ContentShaderArchives(std::initializer_list<const char*> names) {
    std::vector<kivo::tools::Bytes> out;
    for (const char* name : names)
        for (kivo::tools::Bytes& a : StageArchives(ContentShaderGroup(name)))
            out.push_back(std::move(a));
    return out;
}
// Registers archives the caller keeps (kind 8, built on first use); false when one is refused.
inline bool RegisterShaderArchives(ks::gfx::ShaderDb& db, const std::vector<kivo::tools::Bytes>& archives) {
    for (const kivo::tools::Bytes& a : archives)
        if (!db.registerArchive(8, a.data(), 0, false, a.size())) return false;
    return true;
}

// A built-in material archive ("vsh" or "fsh", content/shaders/material.*) with the variants of
// `keys` only, each within the group's mask: compiling all of them would take the test long.
inline kivo::tools::Bytes ContentMaterialArchive(const char* group, const std::vector<u32>& keys) {
    const bool vertex = std::string(group) == "vsh";
    std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR) + (vertex ? "/shaders/material.vert" : "/shaders/material.frag"));
    std::stringstream text;
    text << in.rdbuf();
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = group;
    spec.flag = vertex ? 0 : 2;
    spec.value = vertex ? 0x4008EBu : 0x24011Fu;
    spec.keys = keys;
    for (u32 key : keys) {
        std::vector<std::string> defines;
        for (u32 bit = 0; bit < 32; ++bit)
            if ((key >> bit) & 1u) defines.push_back("KEY_BIT_" + std::to_string(bit));
        spec.programs.push_back({std::string(group) + "_" + std::to_string(key),
                                 kivo::tools::compileShaderSource(kivo::tools::withDefines(text.str(), defines),
                                                                  spec.flag, std::string(group) + " test variant")});
    }
    return kivo::tools::shaderArchive(spec);
}

// The material variants that untextured and single-textured coloured shapes draw with.
inline const std::vector<u32>& ShapeVertexKeys() {
    static const std::vector<u32> keys = {0x0, 0x1, 0x800, 0x801};
    return keys;
}
inline const std::vector<u32>& ShapeFragmentKeys() {
    static const std::vector<u32> keys = {0x0, 0x1};
    return keys;
}

// Loads the shapes' material variants into `db` (the archives are built once per process).
inline bool RegisterShapeMaterials(ks::gfx::ShaderDb& db) {
    static const kivo::tools::Bytes vsh = ContentMaterialArchive("vsh", ShapeVertexKeys());
    static const kivo::tools::Bytes fsh = ContentMaterialArchive("fsh", ShapeFragmentKeys());
    return ks::gfx::loadBuiltinArchive(db, vsh.data(), vsh.size(), 0) &&
           ks::gfx::loadBuiltinArchive(db, fsh.data(), fsh.size(), 0);
}

} // namespace kivo::test
