#include "ks/gfx/ShaderProgramFile.h"

#include <cstring>

#include "ks/util/LittleEndian.h"
#include "nvn/Program.h"

namespace ks::gfx {

namespace {

constexpr u32 kRecordSizes[4] = {ShaderProgramFile::BlockRecordSize, ShaderProgramFile::UniformRecordSize,
                                 ShaderProgramFile::StorageRecordSize, ShaderProgramFile::InputRecordSize};
constexpr const char* kTableNames[4] = {"uniform block", "uniform", "storage block", "input"};
constexpr const char* kStageNames[3] = {"vertex", "geometry", "fragment"};

u32 le32(const u8* p) {
    return ks::util::loadLE32(p);
}
i32 les32(const u8* p) {
    return static_cast<i32>(ks::util::loadLE32(p));
}

bool fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

} // namespace

bool ShaderProgramFile::parse(const void* data, u64 length, std::string* error) {
    *this = ShaderProgramFile{};
    const u8* b = static_cast<const u8*>(data);
    if (b == nullptr || length < HeaderSize) return fail(error, "shorter than a program header");
    if (std::memcmp(b, "SHP\0", 4) != 0) return fail(error, "not a program (no \"SHP\" tag)");
    if (ks::util::loadLE16(b + 4) != Version) return fail(error, "unknown program version");
    if (b[6] > Fragment) return fail(error, "unknown stage");
    const u32 sourceOffset = le32(b + 8), sourceSize = le32(b + 12);
    if (sourceSize == 0 || sourceOffset > length || sourceSize > length - sourceOffset)
        return fail(error, "source outside the program");
    if (b[sourceOffset + sourceSize - 1] != 0) return fail(error, "source not terminated");
    const u32 poolOffset = le32(b + 48), poolSize = le32(b + 52);
    if (poolOffset > length || poolSize > length - poolOffset) return fail(error, "string pool outside the program");
    if (poolSize != 0 && b[poolOffset + poolSize - 1] != 0) return fail(error, "string pool not terminated");
    for (u32 t = 0; t < 4; ++t) {
        const u32 count = le32(b + 16 + t * 8), offset = le32(b + 20 + t * 8);
        const u64 bytesNeeded = u64{count} * kRecordSizes[t];
        if (offset > length || bytesNeeded > length - offset)
            return fail(error, std::string(kTableNames[t]) + " records outside the program");
        for (u32 i = 0; i < count; ++i)
            if (le32(b + offset + u64{i} * kRecordSizes[t]) >= poolSize)
                return fail(error, std::string(kTableNames[t]) + " " + std::to_string(i) + " names no string");
        counts[t] = count;
        offsets[t] = offset;
    }
    bytes = b;
    size = length;
    stage = b[6];
    flag = b[7];
    source = reinterpret_cast<const char*>(b + sourceOffset);
    strings = reinterpret_cast<const char*>(b + poolOffset);
    stringsSize = poolSize;
    // Texture bindings and block indices are checked where they are used; block indices name
    // blocks of this program.
    for (u32 i = 0; i < counts[1]; ++i) {
        const Uniform u = getUniform(i);
        if (u.kind == 0 && u.blockIndex >= static_cast<i32>(counts[0]))
            return fail(error, std::string("uniform \"") + u.name + "\" names a block the program lacks");
        if (u.kind > 1) return fail(error, std::string("uniform \"") + u.name + "\" is of an unknown kind");
    }
    return true;
}

ShaderProgramFile::Block ShaderProgramFile::readBlock(const u8* r) const {
    Block k;
    k.name = name(le32(r));
    k.size = les32(r + 4);
    for (u32 s = 0; s < 3; ++s) {
        k.bindings[s] = les32(r + 8 + s * 4);
        k.stageWords[s] = le32(r + 20 + s * 4);
    }
    return k;
}

ShaderProgramFile::Block ShaderProgramFile::getBlock(u32 i) const {
    return readBlock(bytes + offsets[0] + u64{i} * BlockRecordSize);
}

ShaderProgramFile::Block ShaderProgramFile::getStorage(u32 i) const {
    return readBlock(bytes + offsets[2] + u64{i} * StorageRecordSize);
}

ShaderProgramFile::Uniform ShaderProgramFile::getUniform(u32 i) const {
    const u8* r = bytes + offsets[1] + u64{i} * UniformRecordSize;
    Uniform u;
    u.name = name(le32(r));
    u.blockIndex = les32(r + 4);
    u.offset = les32(r + 8);
    u.type = le32(r + 12);
    u.arraySize = les32(r + 16);
    u.arrayStride = les32(r + 20);
    for (u32 s = 0; s < 3; ++s)
        u.bindings[s] = les32(r + 24 + s * 4);
    u.kind = r[36];
    u.flags = r[37];
    u.initial = (u.flags & InitialValueFlag) != 0 ? r + InitialValueOffset : nullptr;
    return u;
}

ShaderProgramFile::Input ShaderProgramFile::getInput(u32 i) const {
    const u8* r = bytes + offsets[3] + u64{i} * InputRecordSize;
    return Input{name(le32(r)), les32(r + 4), le32(r + 8)};
}

bool ShaderProgramFile::build(nvn::Program& program, const char* groupName, const char* programName,
                              std::string* error) const {
    const std::string who = std::string("shader group \"") + (groupName != nullptr ? groupName : "") +
                            "\", program \"" + (programName != nullptr ? programName : "") + "\" (" +
                            kStageNames[stage < 3 ? stage : 0] + ")";
    if (source == nullptr) return fail(error, who + ": not parsed");
    static constexpr nvn::ShaderStage kStages[3] = {nvn::ShaderStage::Vertex, nvn::ShaderStage::Geometry,
                                                    nvn::ShaderStage::Fragment};
    const nvn::ShaderData data{kStages[stage], source};
    if (!program.setShaders(1, &data)) return fail(error, who + ": " + program.getInfoLog());
    const u32 si = stageIndex();
    auto mismatch = [&](const char* what, const char* resource, i32 declared, i32 actual) {
        program.finalize();
        return fail(error, who + ": " + what + " \"" + resource + "\" is " + std::to_string(declared) +
                               " in the program file but " + std::to_string(actual) + " in the source");
    };
    for (u32 i = 0; i < counts[0]; ++i) {
        const Block k = getBlock(i);
        if ((k.stageWords[si] & StageUsedBit) == 0) continue;
        using R = nvn::Program::Resource;
        const i32 binding = program.getBlockBinding(R::UniformBlock, k.name);
        if (binding != k.bindings[si]) return mismatch("the binding of uniform block", k.name, k.bindings[si], binding);
        const i32 blockSize = program.getBlockSize(R::UniformBlock, k.name);
        if (blockSize != k.size) return mismatch("the size of uniform block", k.name, k.size, blockSize);
    }
    for (u32 i = 0; i < counts[2]; ++i) {
        const Block k = getStorage(i);
        if ((k.stageWords[si] & StageUsedBit) == 0) continue;
        using R = nvn::Program::Resource;
        const i32 binding = program.getBlockBinding(R::StorageBlock, k.name);
        if (binding != k.bindings[si]) return mismatch("the binding of storage block", k.name, k.bindings[si], binding);
    }
    for (u32 i = 0; i < counts[1]; ++i) {
        const Uniform u = getUniform(i);
        if (u.kind == 1) {
            const i32 unit = program.getSamplerBinding(u.name);
            if (unit != u.bindings[si]) return mismatch("the texture unit of uniform", u.name, u.bindings[si], unit);
        } else if ((u.flags & 1) == 0) {
            const i32 offset = program.getUniformOffset(u.name);
            if (offset != u.offset) return mismatch("the offset of uniform", u.name, u.offset, offset);
        }
    }
    for (u32 i = 0; i < counts[3]; ++i) {
        const Input in = getInput(i);
        const i32 location = program.getInputLocation(in.name);
        if (location != in.location) return mismatch("the location of input", in.name, in.location, location);
    }
    return true;
}

} // namespace ks::gfx
