#pragma once
// Writes this host's shader program entries ("SHP": one stage's GLSL source and its reflection
// records, the layout of ks/gfx/ShaderProgramFile.h) and shader archives: an ARC v0x0100 with a
// "SARC" group descriptor, an optional "SAEX" and one "SHP" entry per program ({u32 variant key,
// u32 size, program}).
#include <optional>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct ShpBlock {
    std::string name;
    i32 size = 0;
    i32 bindings[3] = {-1, -1, -1}; // vertex, fragment, geometry
    u32 stageWords[3] = {0, 0, 0};  // bit 7: the stage uses the block
};

struct ShpUniform {
    std::string name;
    i32 blockIndex = -1;
    i32 offset = -1;
    u32 type = 0;
    i32 arraySize = 1;
    i32 arrayStride = 0;
    i32 bindings[3] = {-1, -1, -1};
    u8 kind = 0;  // 0 block member, 1 texture
    u8 flags = 0; // bit 0: no offset; bit 1 is set for an initial value
    std::vector<u8> initial; // the member's value before anything sets it (at most 64 bytes)
};

struct ShpInput {
    std::string name;
    i32 location = -1;
    u32 type = 0;
};

struct ShpProgram {
    u8 stage = 0; // 0 vertex, 1 geometry, 2 fragment
    u8 flag = 0;
    std::string source;
    std::vector<ShpBlock> blocks;
    std::vector<ShpUniform> uniforms;
    std::vector<ShpBlock> storage;
    std::vector<ShpInput> inputs;
};

Bytes shpProgram(const ShpProgram& program);

struct ShaderArchiveSpec {
    std::string groupName; // the text the "SARC" descriptor starts with (at most 255 bytes)
    u32 value = 0;         // descriptor word 0x104: the variant mask
    // One variant key per program (each within `value`); without them the programs take keys
    // 0, 1, 2... and the mask gains the low bits that covers them.
    std::vector<u32> keys;
    u8 flag = 0;               // descriptor byte 0x108, which also picks one of the kind's maps
    std::optional<Bytes> saex; // the optional "SAEX" entry
    std::vector<std::pair<std::string, ShpProgram>> programs; // {program name, program}
};

// The "SARC" descriptor: 256 bytes with the group name, then program count, value and flag.
Bytes shaderGroupDescriptor(const ShaderArchiveSpec& spec);
Bytes shaderArchive(const ShaderArchiveSpec& spec);
u32 shaderProgramKey(const ShaderArchiveSpec& spec, std::size_t i);
u32 shaderGroupVariantMask(const ShaderArchiveSpec& spec);
// The "SHP" payload: the key and byte size before the program.
Bytes shpEntry(u32 variantKey, const Bytes& program);

// A group archive under another archive name ("KsShaderGroup" inside a library).
Bytes shaderArchive(const ShaderArchiveSpec& spec, const std::string& archiveName);

// A group of several stages as one group per stage, in stage order: each holds that stage's
// programs (with their keys, or 0, 1, ... in list order) and the stage as its flag byte. A
// group of one stage comes back as it is, its flag set to the stage.
std::vector<ShaderArchiveSpec> shaderGroupsByStage(const ShaderArchiveSpec& spec);

// One named shader of a custom-shader library: its halves (ids 0, 1, ...), each a list of
// group archives.
struct CustomShaderSpec {
    std::string name;
    std::vector<std::vector<Bytes>> halves;
};

// The custom-shader library: an ARC with one "bin" entry per shader, each an ARC "<name>.pac"
// whose "bin" entries are the halves, each an ARC "KsShaderArchive" with one "SHG" entry per
// group archive.
Bytes customShaderLibrary(const std::string& libraryName, const std::vector<CustomShaderSpec>& shaders);

} // namespace kivo::tools
