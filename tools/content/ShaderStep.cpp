// Shaders: shaders/shaders.json names the group list; every group's GLSL stages are validated
// by the offline shader tool, and the groups go into custom-shader libraries, one named shader
// each with a group of each of its stages: the back-end's groups ("backend") into Data/Shaders/Shader.dat (one deflated
// zip entry, scrambled as the file layer stores packed blocks), the others into shaders/sh_misc.pac. The material list
// ("materials") makes the material archives the program starts with, each group its own shaders/<group>.arc
// (<group>_vsh.arc and _fsh.arc for a name with both stages). A source that does not validate fails the build.
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "shaders/ShaderTool.h"
#include "writers/ZipWriter.h"

#include <optional>
#include <set>
#include <string>

namespace kivo::content {

void BuildShaders(ContentBuilder& builder) {
    const Node root = builder.Source("shaders/shaders.json").Root();
    root.AllowOnly({"list", "materials", "backend"});
    const Node list = root.At("list");
    std::set<std::string> backend;
    const std::optional<Node> backendList = root.Find("backend");
    if (backendList)
        for (const Node& n : backendList->Items())
            backend.insert(n.String());
    std::vector<tools::ShaderArchiveSpec> groups;
    try {
        groups = tools::readShaderGroups(builder.SourcePath("shaders/" + list.Name()));
    } catch (const tools::ShaderToolError& e) {
        list.Fail(e.what());
    }
    std::vector<tools::CustomShaderSpec> library, backendLibrary;
    // A named shader's group of each stage: the vertex and geometry stages in its first half,
    // the fragment stage in its second.
    for (const tools::ShaderArchiveSpec& g : groups) {
        tools::CustomShaderSpec shader{g.groupName, {{}, {}}};
        for (const tools::ShaderArchiveSpec& stage : tools::shaderGroupsByStage(g))
            shader.halves[stage.flag == 2 ? 1 : 0].push_back(tools::shaderArchive(stage, "KsShaderGroup"));
        (backend.erase(g.groupName) != 0 ? backendLibrary : library).push_back(std::move(shader));
    }
    if (!backend.empty()) backendList->Fail("names a group the list lacks: " + *backend.begin());
    builder.AddNamedFile("shaders/sh_misc.pac", tools::customShaderLibrary("sh_misc.pac", library), Packing::Raw, list);
    const tools::Bytes inner = tools::customShaderLibrary("Shader.dat", backendLibrary);
    builder.AddNamedFile("Data/Shaders/Shader.dat", tools::scrambledZipLocalEntry(inner, tools::ZipMethod::Deflate),
                         Packing::Raw, list);

    const std::optional<Node> materials = root.Find("materials");
    if (!materials) return;
    std::vector<tools::ShaderArchiveSpec> materialGroups;
    try {
        materialGroups = tools::readShaderGroups(builder.SourcePath("shaders/" + materials->Name()));
    } catch (const tools::ShaderToolError& e) {
        materials->Fail(e.what());
    }
    for (const tools::ShaderArchiveSpec& g : materialGroups) {
        std::size_t sameName = 0;
        for (const tools::ShaderArchiveSpec& other : materialGroups)
            sameName += other.groupName == g.groupName ? 1 : 0;
        const std::string file =
            sameName > 1 ? g.groupName + (g.flag == 0 ? "_vsh" : "_fsh") + ".arc" : g.groupName + ".arc";
        builder.AddNamedFile("shaders/" + file, tools::shaderArchive(g), Packing::Raw, *materials);
    }
}

} // namespace kivo::content
