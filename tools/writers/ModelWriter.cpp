#include "writers/ModelWriter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "ks/gfx/model/ModelFormat.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"

namespace kivo::tools {

namespace mdl = ks::gfx::mdl;

namespace {

constexpr u16 None = 0xFFFF;

void putName(Bytes& data, u64 refAt, const std::string& name) {
    putU32(data, refAt, static_cast<u32>(data.size()));
    putU32(data, refAt + 4, static_cast<u32>(name.size()));
    data.insert(data.end(), name.begin(), name.end());
    data.push_back(0);
}

void appendF32(Bytes& out, f32 v) {
    out.resize(out.size() + 4);
    putF32(out, out.size() - 4, v);
}

// A StandardVertex: position, normal, colour, coordinates.
void appendVertex(ModelMeshSpec& m, const f32 p[3], const f32 n[3], f32 u, f32 v) {
    for (int c = 0; c < 3; ++c)
        appendF32(m.vertices, p[c]);
    for (int c = 0; c < 3; ++c)
        appendF32(m.vertices, n[c]);
    appendU32(m.vertices, 0xFFFFFFFFu);
    appendF32(m.vertices, u);
    appendF32(m.vertices, v);
    ++m.vertexCount;
}

// Four corners a, b, c, d (a-b the top edge, c-d the bottom) as two triangles.
void appendQuad(ModelMeshSpec& m, const f32 a[3], const f32 b[3], const f32 c[3], const f32 d[3], const f32 n[3],
                f32 v1 = 1.0f) {
    const u16 base = static_cast<u16>(m.vertexCount);
    appendVertex(m, a, n, 0, 0);
    appendVertex(m, b, n, 1, 0);
    appendVertex(m, c, n, 0, v1);
    appendVertex(m, d, n, 1, v1);
    for (u16 k : {0, 1, 2, 1, 3, 2})
        m.indices.push_back(static_cast<u16>(base + k));
}

void finishMesh(ModelMeshSpec& m) {
    if (m.vertexCount > 0xFFFF) throw std::invalid_argument("mesh '" + m.name + "' has more than 65535 vertices");
    m.submeshes = {{3, 0, static_cast<u32>(m.indices.size()), 0, 0}};
}

Bytes headerChunk(const ModelSpec& s) {
    Bytes d(mdl::kHeaderSize, 0);
    u16 matrices = s.matrixCount;
    if (matrices == 0)
        for (const ModelMeshSpec& m : s.meshes)
            matrices = static_cast<u16>(matrices + m.bones.size());
    const u16 counts[6] = {static_cast<u16>(s.meshes.size()),    static_cast<u16>(s.nodes.size()),
                           static_cast<u16>(s.materials.size()), matrices,
                           static_cast<u16>(s.draws.size()),     static_cast<u16>(s.textures.size())};
    for (int i = 0; i < 6; ++i)
        putU16(d, 2 * i, counts[i]);
    putU16(d, 0xE, s.flags);
    for (int i = 0; i < 4; ++i)
        putF32(d, 0x18 + 4 * i, s.bounds[i]);
    return d;
}

Bytes nodeChunk(const ModelNodeSpec& n, u16 index) {
    Bytes d(mdl::kNodeSize, 0);
    putU32(d, 8, arcNameHash(n.name));
    putU16(d, 0xC, index);
    putU16(d, 0xE, n.parent < 0 ? None : static_cast<u16>(n.parent));
    d[0x10] = n.visible;
    d[0x11] = n.drawingKind;
    for (int c = 0; c < 3; ++c) {
        putF32(d, 0x14 + 4 * c, n.scale[c]);
        putF32(d, 0x30 + 4 * c, n.translation[c]);
    }
    for (int c = 0; c < 4; ++c)
        putF32(d, 0x20 + 4 * c, n.rotation[c]);
    putName(d, 0, n.name);
    return d;
}

Bytes materialChunk(const ModelMaterialSpec& m) {
    Bytes d(mdl::kMaterialSize, 0);
    putU16(d, 8, m.textures[0] < 0 ? None : static_cast<u16>(m.textures[0]));
    putU16(d, 0xA, m.textures[1] < 0 ? None : static_cast<u16>(m.textures[1]));
    for (int c = 0; c < 4; ++c)
        d[0x10 + c] = m.colour[c];
    putU32(d, 0x14, m.secondColour);
    putU32(d, 0x18, m.packedColour);
    putU32(d, 0x20, arcNameHash(m.name));
    putU32(d, 0x28, m.params[0]);
    putU32(d, 0x2C, m.params[1]);
    putF32(d, 0x30, m.uvScale[0]);
    putF32(d, 0x34, m.uvScale[1]);
    putU16(d, 0x40, static_cast<u16>(m.wrapS | m.wrapT << 8));
    putName(d, 0, m.name);
    return d;
}

Bytes meshChunk(const ModelMeshSpec& m) {
    if (m.vertices.size() != u64{m.vertexCount} * m.stride)
        throw std::invalid_argument("mesh '" + m.name + "': vertex bytes do not match count x stride");
    Bytes d(mdl::kMeshSize, 0);
    putU64(d, 0, m.format);
    putU32(d, 8, m.vertexCount);
    putU16(d, 0xC, m.stride);
    putU16(d, 0xE, static_cast<u16>(m.submeshes.size()));
    putU32(d, 0x10, static_cast<u32>(m.indices.size()));
    putU16(d, 0x14, static_cast<u16>(m.bones.size()));
    putU16(d, 0x16, static_cast<u16>(m.morphTargets.size()));
    putName(d, 0x2C, m.name);
    d.resize(alignUp(d.size(), 16), 0);
    putU32(d, 0x18, static_cast<u32>(d.size()));
    appendBytes(d, m.vertices);
    d.resize(alignUp(d.size(), 4), 0);
    putU32(d, 0x1C, static_cast<u32>(d.size()));
    for (u16 i : m.indices)
        appendU16(d, i);
    d.resize(alignUp(d.size(), 4), 0);
    putU32(d, 0x20, static_cast<u32>(d.size()));
    for (const ModelSubmeshSpec& s : m.submeshes) {
        appendU32(d, s.primitive);
        appendU32(d, s.vertexOffset);
        appendU32(d, s.indexCount);
        appendU32(d, s.indexOffset);
        appendU16(d, s.value);
        appendU16(d, 0);
    }
    putU32(d, 0x24, static_cast<u32>(d.size()));
    for (const ModelBoneSpec& b : m.bones) {
        appendU16(d, b.node);
        appendU16(d, 0);
        for (f32 v : b.inverseBind)
            appendF32(d, v);
    }
    putU32(d, 0x28, static_cast<u32>(d.size()));
    for (const std::vector<f32>& t : m.morphTargets) {
        if (t.size() != u64{m.vertexCount} * 3)
            throw std::invalid_argument("mesh '" + m.name + "': a morph target needs a delta per vertex");
        appendU32(d, 0);
        for (f32 v : t)
            appendF32(d, v);
    }
    return d;
}

Bytes textureRefChunk(const ModelTextureSpec& t) {
    Bytes d(mdl::kTextureRefSize, 0);
    d[8] = t.minFilter;
    d[9] = t.magFilter;
    d[0xA] = t.wrapS;
    d[0xB] = t.wrapT;
    putF32(d, 0xC, t.lodBias);
    putName(d, 0, t.name);
    return d;
}

} // namespace

Bytes modelOverrideBlock(const ModelOverrideSpec& spec) {
    Bytes out(0x40, 0);
    putU32(out, 0, fourCC(std::string_view("mad\0", 4)));
    putU16(out, 8, static_cast<u16>(spec.nodes.size()));
    putU16(out, 0xA, static_cast<u16>(spec.materials.size()));
    putU16(out, 0xC, static_cast<u16>(spec.lists.size()));
    // Names and values go after the records; their offsets are patched in at the end.
    struct Patch {
        u64 at;
        std::string text;
    };
    std::vector<Patch> names;
    struct Value {
        u64 at;
        Bytes bytes;
    };
    std::vector<Value> values;
    auto section = [&](u64 bytes) {
        out.resize(alignUp(out.size(), 16), 0);
        const u64 at = out.size();
        out.resize(at + bytes, 0);
        return at;
    };
    if (spec.hasFlags) {
        const u64 f = section(12);
        putU32(out, 0x10, static_cast<u32>(f));
        putU32(out, f + 4, spec.flagMask);
        putU32(out, f + 8, spec.flagValue);
    }
    if (!spec.nodes.empty()) {
        const u64 t = section(96 * spec.nodes.size());
        putU32(out, 0x14, static_cast<u32>(t));
        for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
            const ModelOverrideNodeSpec& n = spec.nodes[i];
            const u64 r = t + 96 * i;
            names.push_back({r + 4, n.name});
            putU32(out, r + 8, n.maskA);
            putU32(out, r + 0xC, n.maskB);
            putU32(out, r + 0x10, n.value);
            putF32(out, r + 0x14, n.farFade);
            putF32(out, r + 0x18, n.nearFade);
            putF32(out, r + 0x1C, n.polygonOffset);
            out[r + 0x20] = n.priority;
            out[r + 0x21] = n.user;
            for (int k = 0; k < 5; ++k)
                out[r + 0x28 + k] = n.stencil[k];
        }
    }
    // Sampler, shader and parameter records of every material, in material order.
    std::vector<const ModelOverrideSamplerSpec*> samplers;
    std::vector<const ModelOverrideShaderSpec*> shaders;
    std::vector<const ModelOverrideParameterSpec*> parameters;
    if (!spec.materials.empty()) {
        const u64 t = section(96 * spec.materials.size());
        putU32(out, 0x18, static_cast<u32>(t));
        for (std::size_t i = 0; i < spec.materials.size(); ++i) {
            const ModelOverrideMaterialSpec& m = spec.materials[i];
            const u64 r = t + 96 * i;
            names.push_back({r + 4, m.name});
            out[r + 8] = m.flagsA;
            out[r + 9] = m.flagsB;
            putU32(out, r + 0xC, m.mask);
            putU32(out, r + 0x10, m.value);
            out[r + 0x1C] = m.priority;
            out[r + 0x1D] = m.shadowCaster;
            out[r + 0x1E] = m.alphaReference;
            out[r + 0x1F] = m.alphaFunction;
            putU16(out, r + 0x20, static_cast<u16>(samplers.size()));
            putU16(out, r + 0x22, static_cast<u16>(m.samplers.size()));
            for (const ModelOverrideSamplerSpec& sm : m.samplers)
                samplers.push_back(&sm);
            putU16(out, r + 0x24, static_cast<u16>(shaders.size()));
            putU16(out, r + 0x26, static_cast<u16>(m.shaders.size()));
            for (const ModelOverrideShaderSpec& sh : m.shaders)
                shaders.push_back(&sh);
            out[r + 0x28] = m.drawingKind;
            out[r + 0x29] = m.shaderKind;
            putF32(out, r + 0x30, m.pbr[0]);
            putF32(out, r + 0x38, m.pbr[1]);
            for (int k = 0; k < 4; ++k)
                putF32(out, r + 0x3C + 4 * k, m.colour[k]);
        }
    }
    // A shader record's samplers and parameters follow the material ones.
    std::vector<std::pair<u64, const ModelOverrideShaderSpec*>> shaderRecords;
    if (!shaders.empty()) {
        const u64 t = section(48 * shaders.size());
        putU32(out, 0x34, static_cast<u32>(t));
        for (std::size_t i = 0; i < shaders.size(); ++i)
            shaderRecords.push_back({t + 48 * i, shaders[i]});
        for (auto& [r, sh] : shaderRecords) {
            names.push_back({r + 4, sh->program});
            if (!sh->secondName.empty()) names.push_back({r + 0x1C, sh->secondName});
            putU16(out, r + 0x10, static_cast<u16>(parameters.size()));
            putU16(out, r + 0x12, static_cast<u16>(samplers.size()));
            out[r + 0x14] = sh->stage;
            out[r + 0x15] = static_cast<u8>(sh->parameters.size());
            out[r + 0x16] = static_cast<u8>(sh->samplers.size());
            for (const ModelOverrideParameterSpec& p : sh->parameters)
                parameters.push_back(&p);
            for (const ModelOverrideSamplerSpec& sm : sh->samplers)
                samplers.push_back(&sm);
        }
    }
    if (!samplers.empty()) {
        const u64 t = section(48 * samplers.size());
        putU32(out, 0x30, static_cast<u32>(t));
        for (std::size_t i = 0; i < samplers.size(); ++i) {
            const ModelOverrideSamplerSpec& sm = *samplers[i];
            const u64 r = t + 48 * i;
            if (!sm.texture.empty()) names.push_back({r + 4, sm.texture});
            if (!sm.sampler.empty()) names.push_back({r + 0xC, sm.sampler});
            putU32(out, r + 0x10, sm.flags);
            putF32(out, r + 0x14, sm.lodBias);
            putU16(out, r + 0x18, sm.unit);
            putU16(out, r + 0x1A, sm.filters);
            putU16(out, r + 0x1C, sm.wrap);
            out[r + 0x1E] = sm.kind;
        }
    }
    if (!parameters.empty()) {
        const u64 t = section(32 * parameters.size());
        putU32(out, 0x38, static_cast<u32>(t));
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const ModelOverrideParameterSpec& p = *parameters[i];
            const u64 r = t + 32 * i;
            names.push_back({r, p.uniform});
            if (p.value.size() <= 16)
                std::memcpy(out.data() + r + 0x10, p.value.data(), p.value.size());
            else
                values.push_back({r + 4, p.value});
        }
    }
    if (!spec.lists.empty()) {
        const u64 t = section(8 * spec.lists.size());
        putU32(out, 0x20, static_cast<u32>(t));
        for (std::size_t i = 0; i < spec.lists.size(); ++i) {
            const u64 r = t + 8 * i;
            putU16(out, r, spec.lists[i].id);
            putU16(out, r + 2, static_cast<u16>(spec.lists[i].nodes.size()));
            Bytes ids;
            for (u16 n : spec.lists[i].nodes)
                appendU16(ids, n);
            values.push_back({r + 4, ids});
        }
    }
    for (const Value& v : values) {
        out.resize(alignUp(out.size(), 4), 0);
        putU32(out, v.at, static_cast<u32>(out.size()));
        appendBytes(out, v.bytes);
    }
    for (const Patch& n : names) {
        putU32(out, n.at, static_cast<u32>(out.size()));
        out.insert(out.end(), n.text.begin(), n.text.end());
        out.push_back(0);
    }
    return out;
}

void appendModelChunk(Bytes& out, u32 tag, const Bytes& data, u16 alignment, bool swapped) {
    out.resize(alignUp(out.size(), 4), 0);
    const u64 at = out.size();
    out.resize(at + mdl::kChunkHeaderSize, 0);
    putU32(out, at, tag);
    const u32 size = static_cast<u32>(data.size());
    putU32(out, at + 4, swapped ? __builtin_bswap32(size) : size);
    out[at + 9] = swapped ? 1 : 0;
    putU16(out, at + 10, swapped ? static_cast<u16>(alignment << 8 | alignment >> 8) : alignment);
    // The data starts at the alignment counted from the block's start.
    out.resize(alignUp(out.size(), alignment == 0 ? 1 : alignment), 0);
    appendBytes(out, data);
}

Bytes modelBlock(const ModelSpec& spec) {
    Bytes out(mdl::kResourceHeaderSize, 0);
    putU32(out, 0, mdl::kTagBML);
    putU32(out, 4, mdl::kVersion104);
    appendModelChunk(out, mdl::kChunkMDL, headerChunk(spec));
    for (std::size_t i = 0; i < spec.nodes.size(); ++i)
        appendModelChunk(out, mdl::kChunkNODE, nodeChunk(spec.nodes[i], static_cast<u16>(i)));
    for (const ModelMaterialSpec& m : spec.materials)
        appendModelChunk(out, mdl::kChunkMATE, materialChunk(m));
    for (const ModelMeshSpec& m : spec.meshes)
        appendModelChunk(out, mdl::kChunkMESH, meshChunk(m));
    for (const ModelTextureSpec& t : spec.textures)
        appendModelChunk(out, mdl::kChunkTXTR, textureRefChunk(t));
    if (!spec.palette.empty()) {
        Bytes d(mdl::kMatrixPaletteHeaderSize, 0);
        putU16(d, 0, static_cast<u16>(spec.palette.size()));
        for (u16 n : spec.palette)
            appendU16(d, n);
        appendModelChunk(out, mdl::kChunkMTXP, d);
    }
    {
        Bytes d(mdl::kInformationSize, 0);
        u32 vertices = 0, triangles = 0;
        for (const ModelMeshSpec& m : spec.meshes) {
            vertices += m.vertexCount;
            triangles += static_cast<u32>(m.indices.size() / 3);
        }
        putU32(d, 0, vertices);
        putU32(d, 4, triangles);
        putName(d, 8, spec.name);
        appendModelChunk(out, mdl::kChunkINFO, d);
    }
    for (const ModelDrawSpec& u : spec.draws) {
        Bytes d(mdl::kDrawUnitSize, 0);
        putU32(d, 0, u.node);
        putU32(d, 4, u.mesh);
        putU32(d, 8, u.material);
        appendModelChunk(out, mdl::kChunkDRAW, d, 4);
    }
    out.resize(alignUp(out.size(), 4), 0);
    out.resize(out.size() + mdl::kChunkHeaderSize, 0);
    return out;
}

Bytes modelAnimationBlock(const ModelAnimSpec& spec) {
    Bytes out(mdl::kResourceHeaderSize, 0);
    putU32(out, 0, mdl::kTagBMA);
    putU32(out, 4, mdl::kVersion104);
    Bytes header(mdl::kAnimHeaderSize, 0);
    putF32(header, 8, spec.length);
    appendModelChunk(out, mdl::kChunkANIM, header);
    // The data blob, its offset words relative to the blob until it is placed.
    Bytes blob;
    std::vector<u64> words;  // positions in the blob of offset words
    std::vector<u64> bodies; // positions in `out` of the bodies' entry offsets
    auto word = [&](u64 at, u64 target) {
        putU64(blob, at, target);
        words.push_back(at);
    };
    static constexpr u32 Tags[4] = {mdl::kChunkANSK, mdl::kChunkANMT, mdl::kChunkANVS, mdl::kChunkANMS};
    std::vector<std::pair<u32, u64>> bodyEntries; // kind, entries offset in the blob
    for (u32 k = 0; k < 4; ++k) {
        const std::vector<ModelAnimEntrySpec>& entries = spec.kinds[k];
        if (entries.empty()) continue;
        blob.resize(alignUp(blob.size(), 8), 0);
        const u64 table = blob.size();
        blob.resize(table + mdl::kAnimEntrySize * entries.size(), 0);
        u32 total = 0;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const ModelAnimEntrySpec& entry = entries[e];
            const u64 at = table + mdl::kAnimEntrySize * e;
            const u64 name = blob.size();
            blob.insert(blob.end(), entry.target.begin(), entry.target.end());
            blob.push_back(0);
            word(at, name);
            blob.resize(alignUp(blob.size(), 8), 0);
            const u64 channels = blob.size();
            blob.resize(channels + mdl::kAnimChannelSize * entry.channels.size(), 0);
            word(at + 8, channels);
            putU16(blob, at + 0x14, static_cast<u16>(entry.channels.size()));
            blob[at + 0x16] = entry.morph;
            total += static_cast<u32>(entry.channels.size());
            for (std::size_t c = 0; c < entry.channels.size(); ++c) {
                const ModelAnimChannelSpec& ch = entry.channels[c];
                const u64 cat = channels + mdl::kAnimChannelSize * c;
                blob.resize(alignUp(blob.size(), 4), 0);
                const u64 keys = blob.size();
                blob.resize(keys + mdl::kAnimKeySize * ch.keys.size(), 0);
                const u64 values = blob.size();
                word(cat, keys);
                word(cat + 8, values);
                putU32(blob, cat + 0x10, static_cast<u32>(ch.keys.size()));
                blob[cat + 0x14] = ch.code;
                blob[cat + 0x15] = ch.format;
                for (std::size_t i = 0; i < ch.keys.size(); ++i) {
                    const ModelAnimKeySpec& key = ch.keys[i];
                    const u64 kat = keys + mdl::kAnimKeySize * i;
                    putF32(blob, kat, key.time);
                    putU32(blob, kat + 4, static_cast<u32>(blob.size() - values));
                    blob[kat + 8] = key.interpolation;
                    // Value, incoming and outgoing points, each of four-byte floats.
                    for (const std::vector<f32>* part : {&key.value, key.in.empty() ? &key.value : &key.in,
                                                         key.out.empty() ? &key.value : &key.out})
                        for (f32 v : *part)
                            appendF32(blob, v);
                }
            }
        }
        bodyEntries.push_back({k, table});
        Bytes body(mdl::kAnimBodySize, 0);
        putU16(body, 8, static_cast<u16>(entries.size()));
        putU16(body, 0xA, static_cast<u16>(total));
        appendModelChunk(out, Tags[k], body, 8);
        bodies.push_back(out.size() - mdl::kAnimBodySize);
    }
    appendModelChunk(out, mdl::tag4('A', 'N', 'D', 'T'), blob, 8);
    const u64 base = out.size() - blob.size();
    std::vector<u32> positions;
    for (u64 at : words) {
        putU64(out, base + at, ks::util::loadLE64(out.data() + base + at) + base);
        positions.push_back(static_cast<u32>(base + at));
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        putU64(out, bodies[i], bodyEntries[i].second + base);
        positions.push_back(static_cast<u32>(bodies[i]));
    }
    Bytes pof(4, 0);
    putU32(pof, 0, static_cast<u32>(positions.size()));
    for (u32 at : positions)
        appendU32(pof, at);
    appendModelChunk(out, mdl::kChunkPOF0, pof, 4);
    out.resize(alignUp(out.size(), 4), 0);
    out.resize(out.size() + mdl::kChunkHeaderSize, 0);
    return out;
}

Bytes modelAnimationBlock(f32 frames) {
    ModelAnimSpec s;
    s.length = frames;
    return modelAnimationBlock(s);
}

Bytes modelArchive(const ModelSpec& spec) {
    ArcWriter arc;
    arc.add("BML", 0, spec.name + ".bml", modelBlock(spec));
    if (!spec.textures.empty()) {
        ArcWriter pack;
        for (std::size_t i = 0; i < spec.textures.size(); ++i) {
            const ModelTextureSpec& t = spec.textures[i];
            pack.add("tex", static_cast<u32>(i), t.name + ".btx", btxFromRgba(t.name, t.width, t.height, t.rgba, 0, true));
        }
        arc.addPack("BMT", 0, spec.name + ".bmt", pack);
    }
    if (!spec.overrides.empty())
        arc.add("BMD", 0, spec.name + ".bmd", spec.overrides);
    else if (!spec.override.empty())
        arc.add("BMD", 0, spec.name + ".bmd", modelOverrideBlock(spec.override));
    if (!spec.animation.empty())
        arc.add("BMA", 0, spec.name + ".bma", spec.animation);
    else if (!spec.anim.empty())
        arc.add("BMA", 0, spec.name + ".bma", modelAnimationBlock(spec.anim));
    Bytes out(mdl::kResourceHeaderSize, 0);
    putU32(out, 0, mdl::kTagBMAR);
    putU32(out, 4, mdl::kVersion104);
    appendBytes(out, arc.build());
    return out;
}

ModelMeshSpec boxMesh(const std::string& name, const f32 size[3], const f32 at[3]) {
    ModelMeshSpec m;
    m.name = name;
    const f32 h[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
    // Each face: its normal axis and sign; corners from the two other axes.
    for (int axis = 0; axis < 3; ++axis)
        for (f32 sign : {1.0f, -1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            f32 n[3] = {0, 0, 0};
            n[axis] = sign;
            f32 c[4][3];
            const f32 su[4] = {-1, 1, -1, 1}, sv[4] = {1, 1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                c[k][axis] = at[axis] + sign * h[axis];
                c[k][u] = at[u] + sign * su[k] * h[u];
                c[k][v] = at[v] + sv[k] * h[v];
            }
            appendQuad(m, c[0], c[1], c[2], c[3], n);
        }
    finishMesh(m);
    return m;
}

ModelMeshSpec cylinderMesh(const std::string& name, f32 radius, f32 height, u32 segments, const f32 at[3]) {
    if (segments < 3 || segments > 256) throw std::invalid_argument("a cylinder has 3 to 256 segments");
    ModelMeshSpec m;
    m.name = name;
    const f32 pi2 = 6.28318530718f;
    for (u32 i = 0; i < segments; ++i) {
        const f32 a0 = pi2 * static_cast<f32>(i) / static_cast<f32>(segments);
        const f32 a1 = pi2 * static_cast<f32>(i + 1) / static_cast<f32>(segments);
        const f32 top[2][3] = {{at[0] + radius * std::cos(a0), at[1] + height, at[2] + radius * std::sin(a0)},
                               {at[0] + radius * std::cos(a1), at[1] + height, at[2] + radius * std::sin(a1)}};
        const f32 bottom[2][3] = {{top[0][0], at[1], top[0][2]}, {top[1][0], at[1], top[1][2]}};
        const f32 am = (a0 + a1) / 2;
        const f32 n[3] = {std::cos(am), 0, std::sin(am)};
        appendQuad(m, top[1], top[0], bottom[1], bottom[0], n);
    }
    finishMesh(m);
    return m;
}

ModelMeshSpec terrainMesh(const std::string& name, u32 width, u32 depth, const std::vector<u8>& heights, f32 step,
                          bool tops) {
    if (width == 0 || depth == 0 || heights.size() != u64{width} * depth)
        throw std::invalid_argument("the height table does not match its size");
    ModelMeshSpec m;
    m.name = name;
    auto topOf = [&](u32 x, u32 z) { return static_cast<f32>(heights[x + width * z]) * step; };
    const f32 up[3] = {0, 1, 0};
    for (u32 z = 0; z < depth; ++z)
        for (u32 x = 0; x < width; ++x) {
            const f32 y = topOf(x, z);
            const f32 x0 = static_cast<f32>(x), x1 = x0 + 1, z0 = static_cast<f32>(z), z1 = z0 + 1;
            if (tops) {
                const f32 a[3] = {x0, y, z0}, b[3] = {x1, y, z0}, c[3] = {x0, y, z1}, d[3] = {x1, y, z1};
                appendQuad(m, a, b, c, d, up);
                continue;
            }
            const struct {
                bool inside;
                u32 nx, nz;
                f32 a[2], b[2], n[3];
            } sides[4] = {{x > 0, x - 1, z, {x0, z1}, {x0, z0}, {-1, 0, 0}},
                          {x + 1 < width, x + 1, z, {x1, z0}, {x1, z1}, {1, 0, 0}},
                          {z > 0, x, z - 1, {x0, z0}, {x1, z0}, {0, 0, -1}},
                          {z + 1 < depth, x, z + 1, {x1, z1}, {x0, z1}, {0, 0, 1}}};
            for (const auto& s : sides) {
                const f32 low = s.inside ? topOf(s.nx, s.nz) : 0.0f;
                if (!(low < y)) continue;
                const f32 a[3] = {s.a[0], y, s.a[1]}, b[3] = {s.b[0], y, s.b[1]};
                const f32 c[3] = {s.a[0], low, s.a[1]}, d[3] = {s.b[0], low, s.b[1]};
                appendQuad(m, a, b, c, d, s.n, (y - low) / step);
            }
        }
    finishMesh(m);
    return m;
}

ModelMeshSpec clothMesh(const std::string& name, f32 width, f32 height, const u16 nodes[3], const f32 at[3]) {
    ModelMeshSpec m;
    m.name = name;
    m.format = 0x10125; // StandardVertex with blend weights and indices after the position
    m.stride = 56;
    const f32 n[3] = {0, 0, 1};
    // Four rows of two vertices from the bottom; row r leans on bones r - 1 and r.
    for (int r = 0; r < 4; ++r) {
        const f32 y = at[1] + height * static_cast<f32>(r) / 3.0f;
        for (int c = 0; c < 2; ++c) {
            const f32 p[3] = {at[0] + width * static_cast<f32>(c), y, at[2]};
            for (f32 v : p)
                appendF32(m.vertices, v);
            const int b0 = r == 0 ? 0 : r - 1, b1 = r == 3 ? 2 : r;
            const f32 w0 = b0 == b1 ? 1.0f : 0.5f;
            for (f32 w : {w0, 1.0f - w0, 0.0f, 0.0f})
                appendF32(m.vertices, w);
            for (int k = 0; k < 4; ++k)
                m.vertices.push_back(static_cast<u8>(k == 0 ? b0 : k == 1 ? b1 : 0));
            for (f32 v : n)
                appendF32(m.vertices, v);
            appendU32(m.vertices, 0xFFFFFFFFu);
            appendF32(m.vertices, static_cast<f32>(c));
            appendF32(m.vertices, 1.0f - static_cast<f32>(r) / 3.0f);
            ++m.vertexCount;
        }
    }
    for (u16 r = 0; r < 3; ++r)
        for (u16 k : {0, 1, 2, 1, 3, 2})
            m.indices.push_back(static_cast<u16>(2 * r + k));
    for (int b = 0; b < 3; ++b) {
        ModelBoneSpec bone;
        bone.node = nodes[b];
        m.bones.push_back(bone);
    }
    finishMesh(m);
    // Two submeshes, the lower rows and the top one, each reading the palette from bone 0.
    m.submeshes = {{3, 0, 12, 0, 0}, {3, 0, 6, 24, 0}};
    return m;
}

namespace {

struct Parser {
    Parser(const std::string& f, const ModelTextureLoader& l, ModelSpec& o) : file(f), loader(l), out(o) {}
    const std::string& file;
    const ModelTextureLoader& loader;
    ModelSpec& out;
    int line = 0;
    std::vector<std::string> words;
    std::size_t at = 0;
    std::vector<u8> heights;
    u32 heightWidth = 0, heightDepth = 0;
    f32 heightStep = 1.0f;

    [[noreturn]] void fail(const std::string& reason) const {
        throw std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason);
    }
    bool more() const { return at < words.size(); }
    std::string word(const char* what) {
        if (!more()) fail(std::string("missing ") + what);
        return words[at++];
    }
    f32 number(const char* what) {
        const std::string w = word(what);
        char* end = nullptr;
        const f32 v = std::strtof(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0' || !std::isfinite(v)) fail(std::string("bad ") + what + " '" + w + "'");
        return v;
    }
    i64 integer(const char* what, i64 min, i64 max) {
        const std::string w = word(what);
        char* end = nullptr;
        const long long v = std::strtoll(w.c_str(), &end, 0);
        if (end == w.c_str() || *end != '\0' || v < min || v > max)
            fail(std::string("bad ") + what + " '" + w + "' (" + std::to_string(min) + " to " + std::to_string(max) + ")");
        return v;
    }
    void numbers(f32* v, int n, const char* what) {
        for (int i = 0; i < n; ++i)
            v[i] = number(what);
    }
    template <class T> i32 find(const std::vector<T>& list, const std::string& name, const char* what) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<i32>(i);
        fail(std::string("no ") + what + " '" + name + "'");
    }
    template <class T> void unique(const std::vector<T>& list, const std::string& name, const char* what) {
        for (const T& e : list)
            if (e.name == name) fail(std::string("a second ") + what + " '" + name + "'");
    }
    void done() {
        if (more()) fail("unexpected '" + words[at] + "'");
    }

    void texture() {
        ModelTextureSpec t;
        t.name = word("texture name");
        unique(out.textures, t.name, "texture");
        t.file = word("texture file");
        while (more()) {
            const std::string k = word("option");
            if (k == "min") t.minFilter = static_cast<u8>(integer("filter", 0, 255));
            else if (k == "mag") t.magFilter = static_cast<u8>(integer("filter", 0, 255));
            else if (k == "wrap") {
                t.wrapS = static_cast<u8>(integer("wrap mode", 0, 255));
                t.wrapT = static_cast<u8>(integer("wrap mode", 0, 255));
            } else fail("unknown texture option '" + k + "'");
        }
        std::string error;
        if (!loader || !loader(t, error)) fail(error.empty() ? "cannot load '" + t.file + "'" : error);
        out.textures.push_back(std::move(t));
    }
    void material() {
        ModelMaterialSpec m;
        m.name = word("material name");
        unique(out.materials, m.name, "material");
        int slot = 0;
        while (more()) {
            const std::string k = word("option");
            if (k == "texture") {
                if (slot == 2) fail("a material has two texture slots");
                m.textures[slot++] = find(out.textures, word("texture name"), "texture");
            } else if (k == "colour") {
                for (u8& c : m.colour)
                    c = static_cast<u8>(integer("colour byte", 0, 255));
            } else if (k == "scale") {
                m.uvScale[0] = number("scale");
                m.uvScale[1] = number("scale");
            } else if (k == "wrap") {
                m.wrapS = static_cast<u8>(integer("wrap mode", 0, 255));
                m.wrapT = static_cast<u8>(integer("wrap mode", 0, 255));
            } else fail("unknown material option '" + k + "'");
        }
        out.materials.push_back(std::move(m));
    }
    void node() {
        ModelNodeSpec n;
        n.name = word("node name");
        unique(out.nodes, n.name, "node");
        const std::string parent = word("parent");
        if (parent != "-") n.parent = find(out.nodes, parent, "node");
        while (more()) {
            const std::string k = word("option");
            if (k == "visible") n.visible = static_cast<u8>(integer("visibility", 0, 1));
            else if (k == "kind") n.drawingKind = static_cast<u8>(integer("drawing kind", 0, 255));
            else if (k == "at") numbers(n.translation, 3, "position");
            else if (k == "scale") numbers(n.scale, 3, "scale");
            else if (k == "turn") numbers(n.rotation, 4, "rotation");
            else fail("unknown node option '" + k + "'");
        }
        if (out.nodes.size() >= 0xFFFF) fail("too many nodes");
        out.nodes.push_back(std::move(n));
    }
    void heightTable() {
        heightWidth = static_cast<u32>(integer("width", 1, 64));
        heightDepth = static_cast<u32>(integer("depth", 1, 64));
        const u8 base = static_cast<u8>(integer("base height", 0, 9));
        heightStep = number("height step");
        heights.assign(u64{heightWidth} * heightDepth, base);
        for (u32 z = 0; z < heightDepth && more(); ++z) {
            const std::string row = word("row");
            if (row == "-") continue;
            if (row.size() != heightWidth) fail("row " + std::to_string(z) + " is not " + std::to_string(heightWidth) + " cells");
            for (u32 x = 0; x < heightWidth; ++x) {
                if (row[x] < '0' || row[x] > '9') fail("a height is one digit");
                heights[x + heightWidth * z] = static_cast<u8>(row[x] - '0');
            }
        }
        done();
    }
    void mesh() {
        const std::string name = word("mesh name");
        unique(out.meshes, name, "mesh");
        const std::string kind = word("mesh kind");
        f32 at3[3] = {0, 0, 0};
        ModelMeshSpec m;
        auto position = [&] {
            if (!more()) return;
            if (word("option") != "at") fail("expected 'at'");
            numbers(at3, 3, "position");
        };
        if (kind == "box") {
            f32 size[3];
            numbers(size, 3, "box size");
            position();
            m = boxMesh(name, size, at3);
        } else if (kind == "cylinder") {
            const f32 r = number("radius"), h = number("height");
            const u32 segments = static_cast<u32>(integer("segments", 3, 256));
            position();
            m = cylinderMesh(name, r, h, segments, at3);
        } else if (kind == "terrain") {
            if (heights.empty()) fail("a terrain mesh needs a 'heights' line before it");
            const std::string part = word("tops or walls");
            if (part != "tops" && part != "walls") fail("a terrain mesh is 'tops' or 'walls'");
            m = terrainMesh(name, heightWidth, heightDepth, heights, heightStep, part == "tops");
        } else if (kind == "cloth") {
            const f32 w = number("width"), h = number("height");
            u16 bones[3];
            for (u16& b : bones)
                b = static_cast<u16>(find(out.nodes, word("bone node"), "node"));
            position();
            m = clothMesh(name, w, h, bones, at3);
            for (ModelBoneSpec& b : m.bones) {
                // The inverse of the node's rest placement: its translations from the root.
                f32 t[3] = {0, 0, 0};
                for (i32 n = b.node; n >= 0; n = out.nodes[static_cast<u32>(n)].parent)
                    for (int c = 0; c < 3; ++c)
                        t[c] += out.nodes[static_cast<u32>(n)].translation[c];
                for (int c = 0; c < 3; ++c)
                    b.inverseBind[12 + c] = -t[c];
            }
        } else {
            fail("unknown mesh kind '" + kind + "'");
        }
        done();
        out.meshes.push_back(std::move(m));
    }
    // A morph target of an earlier mesh that moves every vertex by one delta.
    void morph() {
        const u32 m = static_cast<u32>(find(out.meshes, word("mesh"), "mesh"));
        f32 d[3];
        numbers(d, 3, "morph delta");
        done();
        ModelMeshSpec& mesh = out.meshes[m];
        std::vector<f32> target(u64{mesh.vertexCount} * 3);
        for (std::size_t i = 0; i < target.size(); ++i)
            target[i] = d[i % 3];
        mesh.morphTargets.push_back(std::move(target));
    }
    void draw() {
        ModelDrawSpec d;
        d.node = static_cast<u32>(find(out.nodes, word("node"), "node"));
        d.mesh = static_cast<u32>(find(out.meshes, word("mesh"), "mesh"));
        d.material = static_cast<u32>(find(out.materials, word("material"), "material"));
        done();
        out.draws.push_back(d);
    }

    void keyLine() {
        static const char* const Kinds[4] = {"skeleton", "material", "visibility", "mesh"};
        const std::string kind = word("animator kind");
        u32 k = 0;
        while (k < 4 && kind != Kinds[k])
            ++k;
        if (k == 4) fail("unknown animator kind '" + kind + "'");
        std::string target = word("target");
        u8 morph = 0;
        if (k == 3) {
            const std::size_t colon = target.find(':');
            if (colon == std::string::npos) fail("a mesh target is MESH:MORPH");
            morph = static_cast<u8>(std::strtoul(target.c_str() + colon + 1, nullptr, 10));
            target.resize(colon);
            find(out.meshes, target, "mesh");
        } else if (k == 1) {
            find(out.materials, target, "material");
        } else {
            find(out.nodes, target, "node");
        }
        static constexpr u8 Components[15] = {3, 3, 3, 4, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1};
        ModelAnimChannelSpec ch;
        ch.code = static_cast<u8>(integer("target code", 0, 14));
        const u8 interpolation = static_cast<u8>(integer("interpolation", 0, 2));
        while (more()) {
            const std::string w = word("key");
            const std::size_t colon = w.find(':');
            if (colon == std::string::npos) fail("a key is FRAME:VALUE,...");
            ModelAnimKeySpec key;
            key.interpolation = interpolation;
            char* end = nullptr;
            key.time = std::strtof(w.c_str(), &end);
            if (end != w.c_str() + colon) fail("bad key frame in '" + w + "'");
            std::istringstream vs(w.substr(colon + 1));
            for (std::string v; std::getline(vs, v, ',');)
                key.value.push_back(std::strtof(v.c_str(), nullptr));
            if (key.value.size() != Components[ch.code])
                fail("code " + std::to_string(ch.code) + " takes " + std::to_string(Components[ch.code]) + " values a key");
            if (!ch.keys.empty() && !(key.time > ch.keys.back().time)) fail("keys go forward in time");
            ch.keys.push_back(std::move(key));
        }
        if (ch.keys.empty()) fail("a channel needs a key");
        std::vector<ModelAnimEntrySpec>& entries = out.anim.kinds[k];
        ModelAnimEntrySpec* entry = nullptr;
        for (ModelAnimEntrySpec& e : entries)
            if (e.target == target && e.morph == morph) entry = &e;
        if (entry == nullptr) {
            entries.push_back({target, morph, {}});
            entry = &entries.back();
        }
        entry->channels.push_back(std::move(ch));
    }

    // The sampler record options both record forms share; false for another word.
    bool samplerOption(const std::string& k, ModelOverrideSamplerSpec& sm) {
        if (k == "name") {
            sm.sampler = word("sampler name");
        } else if (k == "filters") {
            sm.flags |= 2;
            const u32 min = static_cast<u32>(integer("min filter", 0, 255));
            sm.filters = static_cast<u16>(min | static_cast<u32>(integer("mag filter", 0, 255)) << 8);
        } else if (k == "wrap") {
            sm.flags |= 1;
            const u32 s = static_cast<u32>(integer("wrap mode", 0, 255));
            sm.wrap = static_cast<u16>(s | static_cast<u32>(integer("wrap mode", 0, 255)) << 8);
        } else if (k == "lod") {
            sm.flags |= 4;
            sm.lodBias = number("LOD bias");
        } else {
            return false;
        }
        return true;
    }
    // The latest 'override material' line of that name.
    ModelOverrideMaterialSpec& overrideMaterial(const std::string& name) {
        for (auto m = out.override.materials.rbegin(); m != out.override.materials.rend(); ++m)
            if (m->name == name) return *m;
        fail("no 'override material " + name + "' line before this one");
    }
    ModelOverrideShaderSpec& lastShader(const std::string& material) {
        ModelOverrideMaterialSpec& m = overrideMaterial(material);
        if (m.shaders.empty()) fail("no 'override shader " + material + "' line before this one");
        return m.shaders.back();
    }

    void overrideLine() {
        ModelOverrideSpec& o = out.override;
        const std::string kind = word("override kind");
        if (kind == "flags") {
            o.hasFlags = true;
            o.flagMask = static_cast<u32>(integer("mask", 0, 0xFFFFFFFFll));
            o.flagValue = static_cast<u32>(integer("value", 0, 0xFFFFFFFFll));
            done();
        } else if (kind == "node") {
            ModelOverrideNodeSpec n;
            n.name = word("node name");
            find(out.nodes, n.name, "node");
            while (more()) {
                const std::string k = word("option");
                if (k == "priority") {
                    n.maskA |= 2;
                    n.priority = static_cast<u8>(integer("priority", 0, 255));
                } else if (k == "user") {
                    n.maskA |= 1;
                    n.user = static_cast<u8>(integer("user value", 0, 255));
                } else if (k == "fade") {
                    n.maskA |= 0xC;
                    n.farFade = number("far fade");
                    n.nearFade = number("near fade");
                } else if (k == "cull") {
                    n.maskB |= 1;
                    n.value = (n.value & ~1u) | static_cast<u32>(integer("cull", 0, 1));
                } else if (k == "offset") {
                    n.maskA |= 0x10;
                    n.polygonOffset = number("offset");
                } else if (k == "stencil") {
                    n.maskB |= 4;
                    n.maskA |= 0x60;
                    n.value = (n.value & ~4u) | static_cast<u32>(integer("stencil test", 0, 1)) << 2;
                    for (u8& b : n.stencil)
                        b = static_cast<u8>(integer("stencil byte", 0, 255));
                } else fail("unknown node override '" + k + "'");
            }
            o.nodes.push_back(std::move(n));
        } else if (kind == "material") {
            ModelOverrideMaterialSpec m;
            m.name = word("material name");
            find(out.materials, m.name, "material");
            while (more()) {
                const std::string k = word("option");
                if (k == "priority") {
                    m.flagsA |= 0x20;
                    m.priority = static_cast<u8>(integer("priority", 0, 255));
                } else if (k == "kind") {
                    m.flagsA |= 1;
                    m.drawingKind = static_cast<u8>(integer("drawing kind", 0, 255));
                } else if (k == "shadow") {
                    m.flagsA |= 2;
                    m.shadowCaster = static_cast<u8>(integer("shadow caster", 0, 1));
                } else if (k == "colour") {
                    m.flagsB |= 2;
                    numbers(m.colour, 4, "colour");
                } else if (k == "alpha") {
                    m.flagsA |= 4;
                    m.alphaFunction = static_cast<u8>(integer("alpha function", 0, 7));
                    m.alphaReference = static_cast<u8>(integer("alpha reference", 0, 255));
                } else if (k == "test") {
                    m.mask |= 8;
                    m.value = (m.value & ~8u) | static_cast<u32>(integer("alpha test", 0, 1)) << 3;
                } else if (k == "sampler") {
                    ModelOverrideSamplerSpec sm;
                    sm.unit = static_cast<u16>(integer("texture unit", 0, 0xFFFF));
                    sm.texture = word("texture name");
                    find(out.textures, sm.texture, "texture");
                    m.samplers.push_back(std::move(sm));
                } else if (!m.samplers.empty() && samplerOption(k, m.samplers.back())) {
                    // an option of the sampler before it
                } else if (k == "shaderkind") {
                    m.shaderKind = static_cast<u8>(integer("shader kind", 0, 255));
                } else if (k == "pbr") {
                    numbers(m.pbr, 2, "physically based factor");
                } else if (k == "bits") {
                    const u32 mask = static_cast<u32>(integer("mask", 0, 0xFFFFFFFFll));
                    const u32 value = static_cast<u32>(integer("value", 0, 0xFFFFFFFFll));
                    m.mask |= mask;
                    m.value = (m.value & ~mask) | (value & mask);
                } else if (k == "castid") {
                    m.value |= 0x80;
                } else fail("unknown material override '" + k + "'");
            }
            o.materials.push_back(std::move(m));
        } else if (kind == "shader") {
            ModelOverrideMaterialSpec& m = overrideMaterial(word("material name"));
            ModelOverrideShaderSpec sh;
            const std::string stage = word("stage");
            if (stage == "vertex") sh.stage = 0;
            else if (stage == "fragment") sh.stage = 2;
            else fail("a shader record's stage is 'vertex' or 'fragment'");
            sh.program = word("program name");
            while (more()) {
                const std::string k = word("option");
                if (k == "second") sh.secondName = word("second name");
                else fail("unknown shader record option '" + k + "'");
            }
            m.shaders.push_back(std::move(sh));
        } else if (kind == "parameter") {
            ModelOverrideShaderSpec& sh = lastShader(word("material name"));
            ModelOverrideParameterSpec p;
            p.uniform = word("uniform name");
            const std::string type = word("value type");
            if (type != "float" && type != "int") fail("a parameter's values are 'float' or 'int'");
            while (more()) {
                u8 bytes[4];
                if (type == "float") ks::util::storeLEF32(bytes, number("value"));
                else ks::util::storeLE32(bytes, static_cast<u32>(integer("value", INT32_MIN, UINT32_MAX)));
                p.value.insert(p.value.end(), bytes, bytes + 4);
            }
            if (p.value.empty()) fail("a parameter needs a value");
            if (sh.parameters.size() == 255) fail("a shader record holds at most 255 parameters");
            sh.parameters.push_back(std::move(p));
        } else if (kind == "shadersampler") {
            ModelOverrideShaderSpec& sh = lastShader(word("material name"));
            ModelOverrideSamplerSpec sm;
            sm.kind = static_cast<u8>(integer("texture kind", 0, 8));
            sm.texture = word("texture name");
            if (sm.texture == "-") sm.texture.clear();
            else find(out.textures, sm.texture, "texture");
            while (more()) {
                const std::string k = word("option");
                if (k == "unit") sm.unit = static_cast<u16>(integer("texture unit", 0, 0xFFFF));
                else if (!samplerOption(k, sm)) fail("unknown sampler record option '" + k + "'");
            }
            if (sh.samplers.size() == 255) fail("a shader record holds at most 255 sampler records");
            sh.samplers.push_back(std::move(sm));
        } else if (kind == "list") {
            ModelOverrideListSpec l;
            l.id = static_cast<u16>(integer("list id", 0, 0xFFFF));
            while (more())
                l.nodes.push_back(static_cast<u16>(find(out.nodes, word("node"), "node")));
            o.lists.push_back(std::move(l));
        } else {
            fail("unknown override '" + kind + "'");
        }
    }

    void parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line;
            if (const std::size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
            std::istringstream ws(raw);
            words.clear();
            at = 0;
            for (std::string w; ws >> w;)
                words.push_back(w);
            if (words.empty()) continue;
            const std::string k = word("item");
            if (k == "model") {
                out.name = word("model name");
                done();
            } else if (k == "bounds") {
                numbers(out.bounds, 4, "bounds");
                done();
            } else if (k == "flags") {
                out.flags = static_cast<u16>(integer("flags", 0, 0xFFFF));
                done();
            } else if (k == "animation") {
                const f32 frames = number("frames");
                if (frames < 0.0f) fail("an animation's length is not negative");
                out.anim.length = frames;
                done();
            } else if (k == "key") {
                keyLine();
            } else if (k == "texture") texture();
            else if (k == "material") material();
            else if (k == "node") node();
            else if (k == "heights") heightTable();
            else if (k == "mesh") mesh();
            else if (k == "draw") draw();
            else if (k == "morph") morph();
            else if (k == "override") overrideLine();
            else fail("unknown item '" + k + "'");
        }
        line = 0;
        if (out.name.empty()) fail("no 'model' line");
        if (out.nodes.empty()) fail("a model needs a node");
    }
};

} // namespace

bool parseModelText(const std::string& text, const std::string& file, const ModelTextureLoader& loader,
                    ModelSpec& out, std::string& error) {
    out = ModelSpec{};
    Parser p(file, loader, out);
    try {
        p.parse(text);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

} // namespace kivo::tools
