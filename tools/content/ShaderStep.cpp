// Shaders: shaders/shaders.json names the group list; every group's GLSL stages are validated
// by the offline shader tool and written as one shader archive, shaders/<group>.arc. A source
// that does not validate fails the build.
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
    for (const tools::ShaderArchiveSpec& g : groups)
        builder.AddNamedFile("shaders/" + g.groupName + ".arc", tools::shaderArchive(g), Packing::Raw, list);
}

} // namespace kivo::content
