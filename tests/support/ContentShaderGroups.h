#pragma once
// The sample content's shader groups (content/shaders/groups.txt), read once and found by name;
// for test targets that define KIVO_CONTENT_SOURCE_DIR.
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/ShaderTool.h"

namespace kivo::test {

inline const kivo::tools::ShaderArchiveSpec& ContentShaderGroup(const char* name) {
    static const std::vector<kivo::tools::ShaderArchiveSpec> groups =
        kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt");
    for (const kivo::tools::ShaderArchiveSpec& g : groups)
        if (g.groupName == name) return g;
    throw std::runtime_error(std::string("no shader group ") + name);
}

} // namespace kivo::test
