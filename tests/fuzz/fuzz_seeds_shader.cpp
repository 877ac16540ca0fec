// Writes the seed corpora of the shader program, BTX, texture group, shader library and shader
// archive file targets: <dir>/shader_program, <dir>/btx, <dir>/texture_group,
// <dir>/shader_library, <dir>/shader_dat.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "writers/ShpWriter.h"
#include "writers/ZipWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_shader DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "shader_program";
    ShpProgram empty;
    empty.source = "#version 450\nvoid main() {}\n";
    kivo::fuzzseed::put(dir, "empty", shpProgram(empty));
    ShpProgram vs;
    vs.source = "#version 450\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1); }\n";
    ShpBlock block;
    block.name = "cbScene";
    block.size = 80;
    block.bindings[0] = 0;
    block.stageWords[0] = 0x80;
    vs.blocks.push_back(block);
    vs.storage.push_back(block);
    ShpUniform wvp;
    wvp.name = "mWVP";
    wvp.blockIndex = 0;
    wvp.offset = 0;
    wvp.type = 50;
    vs.uniforms.push_back(wvp);
    ShpUniform tex;
    tex.name = "tex0";
    tex.kind = 1;
    tex.type = 0xFFFF;
    tex.bindings[0] = 0;
    tex.flags = 1;
    vs.uniforms.push_back(tex);
    vs.inputs.push_back(ShpInput{"in_POSITION0", 0, 38});
    kivo::fuzzseed::put(dir, "vertex", shpProgram(vs));
    vs.stage = 2;
    kivo::fuzzseed::put(dir, "fragment", shpProgram(vs));

    const std::filesystem::path btx = std::filesystem::path(argv[1]) / "btx";
    kivo::fuzzseed::put(btx, "rgba", btxFromRgba("rgba", 5, 3, Bytes(5 * 3 * 4, 0x7F)));
    BtxSpec bc1;
    bc1.name = "bc1";
    bc1.format = 7;
    bc1.width = 8;
    bc1.height = 4;
    bc1.levels = {Bytes(16, 0x55), Bytes(8, 0xAA), Bytes(8, 0x11), Bytes{}}; // level 3 is 1 x 0: no bytes
    kivo::fuzzseed::put(btx, "bc1-mips", btxImage(bc1));
    BtxSpec cube;
    cube.name = "cube";
    cube.width = cube.height = 2;
    cube.flags = 1;
    for (int face = 0; face < 6; ++face)
        cube.levels.push_back(Bytes(2 * 2 * 4, static_cast<u8>(face)));
    kivo::fuzzseed::put(btx, "cube", btxImage(cube));
    BtxSpec volume;
    volume.name = "volume";
    volume.width = 2;
    volume.height = 2;
    volume.depth = 4;
    volume.flags = 4;
    volume.levels = {Bytes(2 * 2 * 4 * 4, 0x33), Bytes(1 * 1 * 4 * 2, 0x44)};
    kivo::fuzzseed::put(btx, "volume", btxImage(volume));

    // Group archives: direct "tex" entries and packs at alignments 16 and 32, a pack inside a
    // pack, and a pack whose archive has no head.
    const std::filesystem::path groups = std::filesystem::path(argv[1]) / "texture_group";
    ArcWriter packA, packB, deep;
    packA.add("tex", 0, "nested.tex", btxFromRgba("nested", 2, 2, Bytes(16, 0x11)));
    packB.add("tex", 0, "abc.tex", btxFromRgba("abc", 1, 1, Bytes(4, 0x22)));
    deep.add("tex", 0, "deep.tex", btxFromRgba("deep", 1, 1, Bytes(4, 0x33)));
    ArcWriter packOfPacks;
    packOfPacks.addPack("pac", 0, "inner", deep);
    ArcWriter group;
    group.add("tex", 0, "a.tex", btxFromRgba("a", 1, 1, Bytes(4, 0x44)));
    group.addPack("pac", 0, "a.pac", packA, 16);
    group.addPack("BMT", 1, "b.bmt", packB, 32);
    group.addPack("pac", 2, "outer", packOfPacks);
    group.addArchive("pac", 3, "no-head", packA);
    kivo::fuzzseed::put(groups, "packs", group.build());
    kivo::fuzzseed::put(groups, "pack", packA.build());

    // A program as an archive's payload, and libraries of one-stage groups by the writers'
    // nesting, bare and in the scrambled zip entry of the shader archive file.
    kivo::fuzzseed::put(dir, "keyed", shpEntry(5, shpProgram(vs)));
    auto stageGroup = [&](const char* name, u8 stage) {
        ShaderArchiveSpec g;
        g.groupName = name;
        g.flag = stage;
        g.programs.push_back({name, vs});
        return shaderArchive(g, "KsShaderGroup");
    };
    const Bytes library =
        customShaderLibrary("sh_misc.pac", {{"copy", {{stageGroup("copy", 2)}, {stageGroup("copy", 0)}}},
                                            {"blur", {{stageGroup("blur", 2)}}}});
    const std::filesystem::path libraries = std::filesystem::path(argv[1]) / "shader_library";
    kivo::fuzzseed::put(libraries, "two-shaders", library);
    const std::filesystem::path dat = std::filesystem::path(argv[1]) / "shader_dat";
    kivo::fuzzseed::put(dat, "deflated", scrambledZipLocalEntry(library, ZipMethod::Deflate));
    kivo::fuzzseed::put(dat, "stored", scrambledZipLocalEntry(library, ZipMethod::Stored));
    return 0;
}
