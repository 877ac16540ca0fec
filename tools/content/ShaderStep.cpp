// Shaders: shaders/shaders.json names the group list; every group's GLSL stages are validated
// by the offline shader tool, and the groups go into the custom-shader library
// shaders/sh_misc.pac, one named shader each. A source that does not validate fails the build.
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "shaders/ShaderTool.h"

namespace kivo::content {

void BuildShaders(ContentBuilder& builder) {
    const Node root = builder.Source("shaders/shaders.json").Root();
    root.AllowOnly({"list"});
    const Node list = root.At("list");
    std::vector<tools::ShaderArchiveSpec> groups;
    try {
        groups = tools::readShaderGroups(builder.SourcePath("shaders/" + list.Name()));
    } catch (const tools::ShaderToolError& e) {
        list.Fail(e.what());
    }
    std::vector<tools::CustomShaderSpec> library;
    for (const tools::ShaderArchiveSpec& g : groups)
        library.push_back({g.groupName, {{tools::shaderArchive(g, "KsShaderGroup")}}});
    builder.AddNamedFile("shaders/sh_misc.pac", tools::customShaderLibrary("sh_misc.pac", library), Packing::Raw, list);
}

} // namespace kivo::content
