// A model's override block ("BMD"): model flags, node and material settings, samplers, shader
// records and node-id lists, applied once during set-up. Every offset, index and count is checked
// against the block; what is missing is skipped without a message.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLEF32;

namespace {

constexpr u32 NodeRecordSize = 96;
constexpr u32 MaterialRecordSize = 96;
constexpr u32 SamplerRecordSize = 48;
constexpr u32 ShaderRecordSize = 48;
constexpr u32 ParameterRecordSize = 32;
constexpr u32 ListRecordSize = 8;
constexpr u32 MagicMad = 0x0064616Du; // "mad\0"

// Shared by every model: the first id handed out is 2.
u32 g_shadowCastCounter = 1;

struct Block {
    const u8* p;
    u64 size;

    // The bytes at `offset` when `bytes` of them lie inside; null for offset 0 or outside.
    const u8* at(u32 offset, u64 bytes) const {
        if (offset == 0 || offset > size || bytes > size - offset) return nullptr;
        return p + offset;
    }
    // A zero-terminated name inside the block, or null.
    const char* name(u32 offset) const {
        if (offset == 0 || offset >= size) return nullptr;
        const void* end = std::memchr(p + offset, 0, size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(p + offset) : nullptr;
    }
    // Record i of a table when it lies inside.
    const u8* record(u32 table, u32 i, u32 recordSize) const {
        if (table == 0) return nullptr;
        return at(static_cast<u32>(std::min<u64>(u64{table} + u64{i} * recordSize, 0xFFFFFFFFull)), recordSize);
    }
};

u32 packColour(const f32 c[4]) {
    u32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const f32 v = c[i] > 1.0f ? 1.0f : (c[i] > 0.0f ? c[i] : 0.0f);
        out |= static_cast<u32>(std::lround(v * 255.0f)) << (8 * i);
    }
    return out;
}

void setBit(u32& word, u32 bit, bool on) {
    word = on ? word | bit : word & ~bit;
}

} // namespace

ModelNodeIDContainer* ModelNodeIDContainer::create(ks::memory::MemoryPool* pool, u32 lists, u32 ids) {
    if (pool == nullptr) return nullptr;
    const u64 head = (sizeof(ModelNodeIDContainer) + 15) & ~u64{15};
    const u64 table = sizeof(List) * u64{lists};
    void* m = pool->allocate(head + table + 2 * u64{ids}, 16);
    if (m == nullptr) return nullptr;
    auto* c = ::new (m) ModelNodeIDContainer();
    c->lists = reinterpret_cast<List*>(static_cast<u8*>(m) + head);
    c->ids = reinterpret_cast<u16*>(static_cast<u8*>(m) + head + table);
    c->listCapacity = lists;
    c->idCapacity = ids;
    return c;
}

void ModelNodeIDContainer::operator delete(void* p) {
    ks::memory::free(p);
}

bool ModelNodeIDContainer::append(u16 id, u16 count, const u8* source) {
    if (listCount >= listCapacity || count > idCapacity - idCount) return false;
    u16* store = ids + idCount;
    for (u32 i = 0; i < count; ++i)
        store[i] = loadLE16(source + 2 * i);
    lists[listCount++] = {id, count, store};
    idCount += count;
    return true;
}

const ModelNodeIDContainer::List* ModelNodeIDContainer::find(u16 id) const {
    for (u32 i = 0; i < listCount; ++i)
        if (lists[i].id == id) return &lists[i];
    return nullptr;
}

void Model::applyOverrides(const void* data, u64 size) {
    const Block b{static_cast<const u8*>(data), size};
    if (data == nullptr || size < 0x3C || loadLE32(b.p) != MagicMad) return;
    const u16 nodeRecords = loadLE16(b.p + 8), materialRecords = loadLE16(b.p + 0xA), listRecords = loadLE16(b.p + 0xC);
    const u32 flagSection = loadLE32(b.p + 0x10), nodeTable = loadLE32(b.p + 0x14), materialTable = loadLE32(b.p + 0x18),
              listTable = loadLE32(b.p + 0x20), samplerTable = loadLE32(b.p + 0x30), shaderTable = loadLE32(b.p + 0x34),
              parameterTable = loadLE32(b.p + 0x38);
    ++overridesApplied;

    // 1. Model flags, in the table's order.
    if (const u8* f = b.at(flagSection, 12)) {
        const u32 mask = loadLE32(f + 4), value = loadLE32(f + 8);
        auto take = [&](u32 maskBit, u32 flag) {
            if ((mask >> maskBit & 1u) != 0) setBit(flags, flag, (value >> maskBit & 1u) != 0);
        };
        take(3, ModelListSorting);
        if ((mask & 1u) != 0) {
            setBit(flags, ModelSortByDistance, (value & 1u) != 0);
            if ((value & 1u) != 0) flags |= ModelListSorting;
        }
        take(4, ModelCullByBounds);
        take(5, ModelUnitBounds);
        take(1, ModelCastsShadow);
        take(2, ModelScreenTexture);
        if ((mask >> 6 & 1u) != 0) setBit(renderFlags, 0x2, (value >> 6 & 1u) != 0);
    }

    // 2. Node records.
    for (u32 i = 0; i < nodeRecords; ++i) {
        const u8* r = b.record(nodeTable, i, NodeRecordSize);
        if (r == nullptr) break;
        const u16 index = findNode(b.name(loadLE32(r + 4)));
        if (index == 0xFFFF) continue;
        mdl::Node& n = nodes.entries[index];
        const u32 a = loadLE32(r + 8), m = loadLE32(r + 0xC), v = loadLE32(r + 0x10);
        if ((m & 1u) != 0) setBit(n.flags, 0x200, (v & 1u) != 0);
        if ((a & 0x10u) != 0) n.polygonOffsetUnits = loadLEF32(r + 0x1C);
        if ((a & 1u) != 0) n.userValue = r[0x21];
        if ((a & 0xCu) != 0) {
            mdl::DrawUnit* unit = nullptr;
            for (u32 u = 0; u < drawUnits.count && unit == nullptr; ++u)
                if (drawUnits.entries[u].node == &n) unit = &drawUnits.entries[u];
            if (unit != nullptr) {
                if ((a & 8u) != 0) {
                    unit->farFade = loadLEF32(r + 0x14);
                    n.flags |= 0x400;
                }
                if ((a & 4u) != 0) {
                    unit->nearFade = loadLEF32(r + 0x18);
                    n.flags |= 0x800;
                }
            }
        }
        if ((a & 2u) != 0) n.drawPriority = r[0x20];
        if ((m & 4u) != 0) {
            const bool compare = (a & 0x20u) != 0, ops = (a & 0x40u) != 0;
            n.stencil.test = static_cast<u8>(v >> 2 & 1u);
            n.stencil.function = compare ? r[0x28] : 1;
            n.stencil.reference = compare ? r[0x29] : 0;
            n.stencil.mask = 0xFF;
            n.stencil.fail = ops ? r[0x2A] : 0;
            n.stencil.depthFail = ops ? r[0x2B] : 0;
            n.stencil.pass = ops ? r[0x2C] : 0;
        }
    }

    // 3. Material records.
    TextureDb* textureDb = Gfx::getInstance() != nullptr ? Gfx::getInstance()->getTextureDb() : nullptr;
    auto findTexture = [&](const char* name) -> i32 {
        if (textureDb == nullptr || name == nullptr) return -1;
        const i32 group = textureGroup;
        const TextureGroupList groups{group >= 0 ? 1u : 0u, &group};
        TextureRequest request{};
        request.pool = desc.pool;
        request.name = name;
        request.flags = 8;
        request.groups = &groups;
        const u32 id = textureDb->findOrCreate(request);
        return id == kInvalidTextureId ? -1 : static_cast<i32>(id);
    };
    for (u32 i = 0; i < materialRecords; ++i) {
        const u8* r = b.record(materialTable, i, MaterialRecordSize);
        if (r == nullptr) break;
        const u16 index = findMaterial(b.name(loadLE32(r + 4)));
        if (index == 0xFFFF) continue;
        mdl::Material& mat = materials.entries[index];
        const u8 fa = r[8], fb = r[9];
        const u32 mask = loadLE32(r + 0xC), value = loadLE32(r + 0x10);
        if ((fa & 1u) != 0 && mat.drawingKind != r[0x28]) {
            mat.drawingKind = r[0x28];
            flags |= 0x80; // the draw lists are rebuilt before the next draw
        }
        struct {
            u32 mask, renderBit;
        } const renderBits[4] = {{1, 2}, {2, 3}, {0, 1}, {4, 0}};
        for (const auto& rb : renderBits)
            if ((mask >> rb.mask & 1u) != 0) {
                const u8 bit = static_cast<u8>(1u << rb.renderBit);
                mat.renderFlagValue = static_cast<u8>(((value >> rb.mask & 1u) != 0) ? mat.renderFlagValue | bit
                                                                                     : mat.renderFlagValue & ~bit);
                mat.renderFlagMask |= bit;
            }
        if ((fa & 0x20u) != 0) mat.drawPriority = r[0x1C];
        const bool alphaGiven = (fa & 0xCu) != 0;
        mat.alpha.function = alphaGiven ? r[0x1F] : 6;
        mat.alpha.reference = alphaGiven ? r[0x1E] : 127;
        mat.alpha.alphaToCoverage = 1;
        mat.alpha.test = (mask & 8u) != 0 ? static_cast<u8>(value >> 3 & 1u) : 0;
        if ((fa & 2u) != 0) mat.shadowCaster = r[0x1D];
        if ((mask & 0x20u) != 0) setBit(mat.flags, 0x1, (value & 0x20u) == 0);
        if ((mask & 0x40u) != 0) setBit(mat.flags, 0x2, (value & 0x40u) == 0);
        if ((fb & 2u) != 0) {
            f32 c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = loadLEF32(r + 0x3C + 4 * k);
            mat.packedColour = packColour(c);
        }
        const u16 firstSampler = loadLE16(r + 0x20), samplerCount = loadLE16(r + 0x22);
        const u16 firstShader = loadLE16(r + 0x24), shaderCount = loadLE16(r + 0x26);
        if (shaderCount == 0) {
            mat.shaderKind = r[0x29];
            if (mat.shaderKind == 1) {
                mat.pbr = 1;
                mat.pbrParams[0] = loadLEF32(r + 0x30);
                mat.pbrParams[1] = loadLEF32(r + 0x38);
                mat.pbrParams[2] = mat.pbrParams[3] = 1.0f;
            }
            u32 slot = 0;
            for (u32 s = 0; s < samplerCount; ++s) {
                const u8* sr = b.record(samplerTable, u32{firstSampler} + s, SamplerRecordSize);
                if (sr == nullptr) break;
                mdl::SamplerDesc d;
                const u32 sf = loadLE32(sr + 0x10);
                const u16 unit = loadLE16(sr + 0x18);
                if ((sf & 2u) != 0) {
                    d.minFilter = sr[0x1A];
                    d.magFilter = sr[0x1B];
                }
                if ((sf & 4u) != 0) d.lodBias = loadLEF32(sr + 0x14);
                if ((sf & 1u) != 0 && unit != 52) {
                    d.wrapS = sr[0x1C];
                    d.wrapT = sr[0x1D];
                }
                const char* texture = b.name(loadLE32(sr + 4));
                if (texture == nullptr) continue;
                const bool ordinary = unit != 53 && unit != 54 && unit != 77 && unit != 78 && unit != 79;
                // Only ordinary textures have slots in the material here; the named samplers of
                // the other kinds belong to the material's shader.
                if (ordinary && slot < 2) {
                    const i32 id = findTexture(texture);
                    if (id >= 0) {
                        mat.textures[slot].textureId = id;
                        mat.textures[slot].sampler = d;
                    }
                }
                ++slot;
            }
        } else {
            // A shader of its own: the programs of its vertex and fragment records (a later
            // record of a stage replaces an earlier one), then the shadow-cast id.
            const char* programs[2] = {nullptr, nullptr};
            for (u32 s = 0; s < shaderCount; ++s) {
                const u8* sh = b.record(shaderTable, u32{firstShader} + s, ShaderRecordSize);
                if (sh == nullptr) break;
                if (sh[0x14] == 0 || sh[0x14] == 2) programs[sh[0x14] / 2] = b.name(loadLE32(sh + 4));
            }
            mat.shadowCastId = (value & 0x80u) != 0 ? ++g_shadowCastCounter : 0;
            if (programs[0] != nullptr || programs[1] != nullptr) {
                mat.pool = desc.pool;
                mat.setCustomShader(8, programs[0], programs[1]);
            }
            if (mdl::MaterialShader* shader = mat.getShader())
                shader->setShadowCastId(static_cast<i32>(mat.shadowCastId));
            u32 valuesSet = 0, valuesGiven = 0;
            for (u32 s = 0; s < shaderCount; ++s) {
                const u8* sh = b.record(shaderTable, u32{firstShader} + s, ShaderRecordSize);
                if (sh == nullptr) break;
                const u8 stage = sh[0x14];
                // Ordinary textures take consecutive slots over this record's samplers.
                for (u32 k = 0, slot = 0; k < sh[0x16]; ++k) {
                    const u8* sr = b.record(samplerTable, u32{loadLE16(sh + 0x12)} + k, SamplerRecordSize);
                    if (sr == nullptr) break;
                    const u8 kind = sr[0x1E];
                    const char* texture = b.name(loadLE32(sr + 4));
                    const i32 id = texture != nullptr ? findTexture(texture) : -1;
                    if (id >= 0) {
                        if (kind == mdl::Material::KindSlot && slot < 2) {
                            mdl::SamplerDesc d;
                            d.minFilter = sr[0x1A];
                            d.magFilter = sr[0x1B];
                            d.wrapS = sr[0x1C];
                            d.wrapT = sr[0x1D];
                            d.lodBias = loadLEF32(sr + 0x14);
                            mat.textures[slot].sampler = d;
                        }
                        const bool kept = kind == mdl::Material::KindSlot && slot < 2 &&
                                          mat.setTexture(stage, nullptr, kind, id, slot) == id;
                        if (kind != mdl::Material::KindSlot)
                            mat.setTexture(stage, b.name(loadLE32(sr + 0xC)), kind, id, slot);
                        // The shader's sampler holds a reference of its own; a slot keeps ours.
                        if (!kept) releaseTextureInstance(id, 1);
                    }
                    if (kind == mdl::Material::KindSlot) ++slot;
                }
                // Each value takes the uniform's own size, inline (at most 16 bytes) or at its
                // offset inside the block.
                mdl::MaterialShader* shader = mat.getShader();
                for (u32 k = 0; k < sh[0x15]; ++k) {
                    const u8* pr = b.record(parameterTable, u32{loadLE16(sh + 0x10)} + k, ParameterRecordSize);
                    if (pr == nullptr) break;
                    ++valuesGiven;
                    const char* uniform = b.name(loadLE32(pr));
                    if (shader == nullptr || uniform == nullptr) continue;
                    const u32 size = shader->uniformSize(stage, uniform);
                    if (size == 0) continue;
                    const u32 at = loadLE32(pr + 4);
                    const u8* source = at != 0 ? b.at(at, size) : (size <= 16 ? pr + 0x10 : nullptr);
                    if (source == nullptr) continue;
                    shader->setUniformByName(stage, uniform, source);
                    ++valuesSet;
                }
            }
            if (const mdl::MaterialShader* shader = mat.getShader(); shader != nullptr && shader->getKind() == 8)
                nn::diag::LogVerbose(1,
                                     "gfx: model %s: material %s draws with its own shader (vertex %s, fragment %s), "
                                     "%u of %u values set",
                                     getName(), b.name(loadLE32(r + 4)),
                                     shader->hasVariant(0) ? shader->getGroupName(0) : "none",
                                     shader->hasVariant(2) ? shader->getGroupName(2) : "none", valuesSet, valuesGiven);
        }
    }

    // 4. Node-id lists.
    if (listRecords != 0) {
        u64 total = 0;
        u32 valid = 0;
        for (; valid < listRecords; ++valid) {
            const u8* r = b.record(listTable, valid, ListRecordSize);
            if (r == nullptr || (loadLE16(r + 2) != 0 && b.at(loadLE32(r + 4), 2ull * loadLE16(r + 2)) == nullptr)) break;
            total += loadLE16(r + 2);
        }
        if (valid != 0)
            if (ModelNodeIDContainer* c = ModelNodeIDContainer::create(desc.pool, valid, static_cast<u32>(total))) {
                c->addReference();
                for (u32 i = 0; i < valid; ++i) {
                    const u8* r = b.record(listTable, i, ListRecordSize);
                    c->append(loadLE16(r), loadLE16(r + 2), b.at(loadLE32(r + 4), 2ull * loadLE16(r + 2)));
                }
                if (nodeIds != nullptr) nodeIds->releaseReference();
                nodeIds = c;
            }
    }
}

} // namespace ks::gfx
