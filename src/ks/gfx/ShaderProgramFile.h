#pragma once
// The program format of this host's shader archives ("SHP" entries): one stage's GLSL 4.50
// source with the reflection records the shader code reads. Little-endian, all offsets from the
// start of the entry:
//   header (64 bytes): "SHP\0", u16 version 1, u8 stage (0 vertex, 1 geometry, 2 fragment),
//     u8 flag, then u32 pairs {source offset, source size (with its terminating zero)},
//     {block count, offset}, {uniform count, offset}, {storage count, offset},
//     {input count, offset}, {string pool offset, size}, 8 zero bytes;
//   uniform block (108 bytes): u32 name, i32 size, i32 bindings[3], u32 stage words[3];
//   uniform (164 bytes): u32 name, i32 block index (-1 none), i32 offset, u32 type number,
//     i32 array size, i32 array stride, i32 bindings[3], u8 kind (0 block member, 1 texture),
//     u8 flags (bit 0: no offset; bit 1: an initial value), 58 zero bytes, then at 96 the
//     initial value (at most 64 bytes of the member, the rest zero);
//   storage block (108 bytes): as the uniform block;
//   input (92 bytes): u32 name, i32 location, u32 type number.
// Names are offsets into the string pool. Per-stage arrays are indexed 0 vertex, 1 fragment,
// 2 geometry; bit 7 of a stage word marks a block the stage uses. Reserved bytes are zero.
#include <string>

#include "common/Types.h"

namespace nvn {
class Program;
}

namespace ks::gfx {

class ShaderProgramFile {
public:
    static constexpr u32 Version = 1;
    static constexpr u32 HeaderSize = 64;
    static constexpr u32 BlockRecordSize = 108;
    static constexpr u32 UniformRecordSize = 164;
    static constexpr u32 StorageRecordSize = 108;
    static constexpr u32 InputRecordSize = 92;
    static constexpr u32 StageUsedBit = 0x80;
    static constexpr u8 InitialValueFlag = 0x2;
    static constexpr u32 InitialValueOffset = 96;
    static constexpr u32 InitialValueSize = 64;
    // Type numbers of texture uniforms.
    static constexpr u32 TextureType = 0xFFFF;

    enum Stage : u8 { Vertex = 0, Geometry = 1, Fragment = 2 };

    struct Block {
        const char* name;
        i32 size;
        i32 bindings[3];
        u32 stageWords[3];
    };
    struct Uniform {
        const char* name;
        i32 blockIndex;
        i32 offset;
        u32 type;
        i32 arraySize;
        i32 arrayStride;
        i32 bindings[3];
        u8 kind;
        u8 flags;
        const u8* initial; // InitialValueSize bytes when flags has InitialValueFlag, else null
    };
    struct Input {
        const char* name;
        i32 location;
        u32 type;
    };

    // Checks every table, name and the source against the bytes; false with `error` set. The
    // bytes must outlive the object.
    bool parse(const void* data, u64 size, std::string* error);

    u8 getStage() const { return stage; }
    u8 getFlag() const { return flag; }
    const char* getSource() const { return source; }
    u32 getBlockCount() const { return counts[0]; }
    u32 getUniformCount() const { return counts[1]; }
    u32 getStorageCount() const { return counts[2]; }
    u32 getInputCount() const { return counts[3]; }
    Block getBlock(u32 i) const;
    Uniform getUniform(u32 i) const;
    Block getStorage(u32 i) const;
    Input getInput(u32 i) const;
    // The index of this stage in the per-stage arrays (0 vertex, 1 fragment, 2 geometry).
    const void* getData() const { return bytes; }
    u32 stageIndex() const { return stage == Vertex ? 0 : stage == Fragment ? 1 : 2; }

    // Compiles and links the source into `program` and checks what the records declare against
    // the linked program: block bindings and sizes, member offsets, texture units and input
    // locations. False, with `error` naming the group, the program and the first difference.
    bool build(nvn::Program& program, const char* groupName, const char* programName, std::string* error) const;

private:
    const char* name(u32 offset) const { return strings + offset; }
    Block readBlock(const u8* r) const;

    const u8* bytes = nullptr;
    u64 size = 0;
    u8 stage = 0;
    u8 flag = 0;
    const char* source = nullptr;
    u32 counts[4] = {};
    u32 offsets[4] = {};
    const char* strings = nullptr;
    u32 stringsSize = 0;
};

} // namespace ks::gfx
