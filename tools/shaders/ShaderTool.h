#pragma once
// The offline shader tool: validates GLSL 4.50 stages with glslangValidator, takes their
// reflection from it and writes the host's program entries and shader archives.
#include <stdexcept>
#include <string>
#include <vector>

#include "writers/ShpWriter.h"

namespace kivo::tools {

struct ShaderToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 0 vertex, 1 geometry, 2 fragment from "vertex", "geometry", "fragment"; throws otherwise.
u8 shaderStageFromName(const std::string& name);

// Validates one stage's source file and reflects it. Throws ShaderToolError naming the file when
// it does not validate, or when a block has no explicit binding or an input no location.
ShpProgram compileShaderStage(const std::string& path, u8 stage);

// The same over source text; `label` names it in messages. `allBlockMembers` reflects every
// member of a used uniform block, read or not, so its whole layout can be uploaded.
ShpProgram compileShaderSource(const std::string& source, u8 stage, const std::string& label,
                               bool allBlockMembers = false);

// The source with `#define <name> 1` for each name after its #version line; line numbers of
// the rest stay those of the file.
std::string withDefines(const std::string& source, const std::vector<std::string>& defines);

// The reflection part, from glslangValidator's "-q" report and the source.
ShpProgram reflectShaderStage(const std::string& report, const std::string& source, u8 stage, const std::string& label);

// The type number of a GL type code in reflection records (0xFFFF for textures); throws for
// types the records cannot describe.
u32 shaderTypeNumber(u32 glType, bool* texture);

// Every subset of a variant mask, in increasing order (0 first).
std::vector<u32> variantKeysOf(u32 mask);

// Reads a group list and compiles every program it names. The list is text, one item a line,
// '#' starting a comment:
//   group <name> [flag <0-255>] [value <u32>]
//   <vertex|geometry|fragment> <program name> <source file, relative to the list>
//       [define <NAME>]... [all-block-members]
//   variants <vertex|geometry|fragment> <program prefix> <source file> [define <NAME>]...
//       [all-block-members]
// so one source serves several groups. "variants" makes one program per subset of the group's
// value (its variant mask) with that subset as its key, built with KEY_BIT_<n> defined for
// each bit n of the key. A name may have one group per flag (the stage byte).
// Throws ShaderToolError naming the list line or the source that fails. With `onlyGroup` only
// that group is read and validated (the others are passed over unread).
std::vector<ShaderArchiveSpec> readShaderGroups(const std::string& listPath, const std::string& onlyGroup = {});

} // namespace kivo::tools
