#include "writers/ShpWriter.h"

#include <stdexcept>

#include "ks/gfx/ShaderProgramFile.h"
#include "writers/ArcWriter.h"

namespace kivo::tools {

namespace {

using File = ks::gfx::ShaderProgramFile;

class StringPool {
public:
    u32 add(const std::string& s) {
        const u32 at = static_cast<u32>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    Bytes bytes;
};

void putBlock(Bytes& out, u64 at, const ShpBlock& b, StringPool& pool) {
    putU32(out, at, pool.add(b.name));
    putU32(out, at + 4, static_cast<u32>(b.size));
    for (u32 s = 0; s < 3; ++s) {
        putU32(out, at + 8 + s * 4, static_cast<u32>(b.bindings[s]));
        putU32(out, at + 20 + s * 4, b.stageWords[s]);
    }
}

} // namespace

Bytes shpProgram(const ShpProgram& p) {
    StringPool pool;
    const u64 blocksAt = File::HeaderSize;
    const u64 uniformsAt = blocksAt + p.blocks.size() * File::BlockRecordSize;
    const u64 storageAt = uniformsAt + p.uniforms.size() * File::UniformRecordSize;
    const u64 inputsAt = storageAt + p.storage.size() * File::StorageRecordSize;
    const u64 sourceAt = inputsAt + p.inputs.size() * File::InputRecordSize;
    const u64 poolAt = alignUp(sourceAt + p.source.size() + 1, 4);
    Bytes out(poolAt, 0);
    std::memcpy(out.data(), "SHP\0", 4);
    putU16(out, 4, File::Version);
    out[6] = p.stage;
    out[7] = p.flag;
    putU32(out, 8, static_cast<u32>(sourceAt));
    putU32(out, 12, static_cast<u32>(p.source.size() + 1));
    std::memcpy(out.data() + sourceAt, p.source.data(), p.source.size());
    const u64 tables[4][2] = {{p.blocks.size(), blocksAt},
                              {p.uniforms.size(), uniformsAt},
                              {p.storage.size(), storageAt},
                              {p.inputs.size(), inputsAt}};
    for (u32 t = 0; t < 4; ++t) {
        putU32(out, 16 + t * 8, static_cast<u32>(tables[t][0]));
        putU32(out, 20 + t * 8, static_cast<u32>(tables[t][1]));
    }
    for (std::size_t i = 0; i < p.blocks.size(); ++i)
        putBlock(out, blocksAt + i * File::BlockRecordSize, p.blocks[i], pool);
    for (std::size_t i = 0; i < p.uniforms.size(); ++i) {
        const ShpUniform& u = p.uniforms[i];
        const u64 at = uniformsAt + i * File::UniformRecordSize;
        putU32(out, at, pool.add(u.name));
        putU32(out, at + 4, static_cast<u32>(u.blockIndex));
        putU32(out, at + 8, static_cast<u32>(u.offset));
        putU32(out, at + 12, u.type);
        putU32(out, at + 16, static_cast<u32>(u.arraySize));
        putU32(out, at + 20, static_cast<u32>(u.arrayStride));
        for (u32 s = 0; s < 3; ++s)
            putU32(out, at + 24 + s * 4, static_cast<u32>(u.bindings[s]));
        out[at + 36] = u.kind;
        out[at + 37] = static_cast<u8>(u.flags | (u.initial.empty() ? 0 : File::InitialValueFlag));
        for (std::size_t k = 0; k < u.initial.size() && k < File::InitialValueSize; ++k)
            out[at + File::InitialValueOffset + k] = u.initial[k];
    }
    for (std::size_t i = 0; i < p.storage.size(); ++i)
        putBlock(out, storageAt + i * File::StorageRecordSize, p.storage[i], pool);
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        const u64 at = inputsAt + i * File::InputRecordSize;
        putU32(out, at, pool.add(p.inputs[i].name));
        putU32(out, at + 4, static_cast<u32>(p.inputs[i].location));
        putU32(out, at + 8, p.inputs[i].type);
    }
    putU32(out, 48, static_cast<u32>(poolAt));
    putU32(out, 52, static_cast<u32>(pool.bytes.size()));
    appendBytes(out, pool.bytes);
    return out;
}

Bytes shaderGroupDescriptor(const ShaderArchiveSpec& spec) {
    if (spec.groupName.size() > 255) throw std::invalid_argument("shader group name longer than 255 bytes");
    Bytes out(0x110, 0);
    std::memcpy(out.data(), spec.groupName.data(), spec.groupName.size());
    putU32(out, 0x100, static_cast<u32>(spec.programs.size()));
    putU32(out, 0x104, shaderGroupVariantMask(spec));
    out[0x108] = spec.flag;
    return out;
}

u32 shaderProgramKey(const ShaderArchiveSpec& spec, std::size_t i) {
    if (!spec.keys.empty()) {
        if (spec.keys.size() != spec.programs.size())
            throw std::invalid_argument("shader group \"" + spec.groupName + "\": one variant key per program");
        return spec.keys[i];
    }
    return static_cast<u32>(i);
}

u32 shaderGroupVariantMask(const ShaderArchiveSpec& spec) {
    if (!spec.keys.empty()) return spec.value;
    u32 low = 0;
    while (low + 1 < spec.programs.size())
        low = low * 2 + 1;
    return spec.value | low;
}

Bytes shpEntry(u32 variantKey, const Bytes& program) {
    Bytes out(8, 0);
    putU32(out, 0, variantKey);
    putU32(out, 4, static_cast<u32>(program.size()));
    appendBytes(out, program);
    return out;
}

Bytes shaderArchive(const ShaderArchiveSpec& spec) {
    return shaderArchive(spec, "KsShaderArchive");
}

std::vector<ShaderArchiveSpec> shaderGroupsByStage(const ShaderArchiveSpec& spec) {
    std::vector<ShaderArchiveSpec> out;
    for (u8 stage = 0; stage < 3; ++stage) {
        ShaderArchiveSpec g;
        g.groupName = spec.groupName;
        g.value = spec.value;
        g.flag = stage;
        g.saex = spec.saex;
        for (std::size_t i = 0; i < spec.programs.size(); ++i) {
            if (spec.programs[i].second.stage != stage) continue;
            g.programs.push_back(spec.programs[i]);
            if (!spec.keys.empty()) g.keys.push_back(shaderProgramKey(spec, i));
        }
        if (!g.programs.empty()) out.push_back(std::move(g));
    }
    return out;
}

Bytes customShaderLibrary(const std::string& libraryName, const std::vector<CustomShaderSpec>& shaders) {
    ArcWriter library(libraryName);
    for (std::size_t s = 0; s < shaders.size(); ++s) {
        const CustomShaderSpec& shader = shaders[s];
        ArcWriter pack(shader.name + ".pac");
        for (std::size_t h = 0; h < shader.halves.size(); ++h) {
            ArcWriter half("KsShaderArchive");
            for (std::size_t g = 0; g < shader.halves[h].size(); ++g)
                half.add("SHG", static_cast<u32>(g), shader.name, shader.halves[h][g]);
            pack.addArchive("bin", static_cast<u32>(h), shader.name, half);
        }
        library.addArchive("bin", static_cast<u32>(s), shader.name, pack);
    }
    return library.build();
}

Bytes shaderArchive(const ShaderArchiveSpec& spec, const std::string& archiveName) {
    ArcWriter arc(archiveName);
    arc.add("SARC", 0, spec.groupName, shaderGroupDescriptor(spec));
    if (spec.saex) arc.add("SAEX", 0, spec.groupName, *spec.saex);
    for (std::size_t i = 0; i < spec.programs.size(); ++i)
        arc.add("SHP", static_cast<u32>(i), spec.programs[i].first,
                shpEntry(shaderProgramKey(spec, i), shpProgram(spec.programs[i].second)));
    return arc.build();
}

} // namespace kivo::tools
