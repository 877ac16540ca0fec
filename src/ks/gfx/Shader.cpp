#include "ks/gfx/Shader.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/ShaderBuiltinSymbolTable.h"
#include "ks/gfx/TextureCore.h"
#include "ks/gfx/ShaderProgramFile.h"
#include "ks/gfx/VertexLayout.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/CommandBuffer.h"
#include "nvn/State.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

struct TypeRow {
    u8 elementType;
    u8 bytesPerComponent;
};
// Type numbers in rows of four; the matrices follow from 48.
constexpr TypeRow kTypeRows[12] = {{3, 4}, {4, 4}, {8, 1}, {6, 2}, {4, 8}, {3, 4},
                                   {7, 1}, {5, 2}, {3, 8}, {0, 4}, {1, 2}, {0, 4}};
constexpr u16 kMatrixComponents[9] = {4, 9, 16, 6, 8, 6, 12, 8, 12};

struct SemanticName {
    const char* name;
    u8 semantic;
};
constexpr SemanticName kSemantics[] = {
    {"in_POSITION0", 0},     {"in_a00", 0},        {"in_BLENDWEIGHT0", 1},  {"in_a01", 1},
    {"in_BLENDWEIGHT1", 2},  {"in_a02", 2},        {"in_BLENDINDICES0", 3}, {"in_a03", 3},
    {"in_BLENDINDICES1", 4}, {"in_a04", 4},        {"in_NORMAL0", 5},       {"in_a05", 5},
    {"in_COLOR0", 6},        {"in_a08", 6},        {"in_TEXCOORD0", 7},     {"in_a10", 7},
    {"in_TEXCOORD1", 8},     {"in_a11", 8},        {"in_TEXCOORD2", 9},     {"in_TEXCOORD3", 10},
    {"in_TANGENT0", 11},     {"in_a06", 11},       {"in_BINORMAL0", 12},    {"in_a07", 12},
    {"in_TEXCOORD4", 13},    {"in_TEXCOORD5", 14}, {"in_TEXCOORD6", 15},    {"in_TEXCOORD7", 16},
    {"in_COLOR1", 19},       {"in_a09", 19},
};
static_assert(std::size(kSemantics) == 30);

constexpr const char kMatrixPrefix[] = "hlslcc_mtx4x4";
constexpr u64 kMatrixPrefixLength = sizeof kMatrixPrefix - 1;

constexpr nvn::ShaderStage kNvnStages[3] = {nvn::ShaderStage::Vertex, nvn::ShaderStage::Geometry,
                                            nvn::ShaderStage::Fragment};

u32 roundUp(u32 v, u32 a) {
    return (v + a - 1) / a * a;
}

} // namespace

bool reflectionType(u32 type, u8* elementType, u16* components, u16* bytes) {
    if (type < 48) {
        const TypeRow& r = kTypeRows[type / 4];
        *elementType = r.elementType;
        *components = static_cast<u16>(type % 4 + 1);
        *bytes = static_cast<u16>(*components * r.bytesPerComponent);
        return true;
    }
    if (type <= 65) {
        const u32 i = (type - 48) % 9;
        *elementType = 0;
        *components = kMatrixComponents[i];
        *bytes = static_cast<u16>(*components * (type < 57 ? 4 : 8));
        return true;
    }
    return false;
}

i32 vertexSemanticOf(const char* name) {
    for (const SemanticName& s : kSemantics)
        if (std::strcmp(s.name, name) == 0) return s.semantic;
    return -1;
}

namespace {

// The matrices of the state values by their place there.
enum : u32 {
    kWorld = 0,
    kProjectionInverse = 2,
    kView = 3,
    kViewProjection = 4,
    kViewInverse = 5,
    kWorldInverse = 6,
    kWorldInverseTranspose = 7,
    kViewProjectionInverse = 8,
    kWorldView = 9,
    kWorldViewProjection = 10,
    kLightViewProjection = 11,
    kLightViewProjectionBiased = 12,
    kWorldLightViewProjection = 14,
    kWorldLightViewProjectionBiased = 15,
    kPreviousWorld = 16,
    kPreviousViewProjection = 17,
    kPreviousWorldViewProjection = 18,
};

// The products and inverses the device and the renderers already write whenever their operands
// change (the effect renderer writes its own "mWVP"); evaluating them again per draw would
// overwrite those.
bool derivedByTheDevice(u16 id) {
    return (id >= 15 && id <= 19) || id == 22 || id == 84;
}

// a x b for row vectors (a applies first); the product's operands come in column order.
void rowProduct(f32 (*m)[16], u32 out, u32 a, u32 b) {
    ks::math::mulMatrix44(m[out], m[b], m[a]);
}

} // namespace

void ShaderSymbol::evaluate(RenderStateBlock& state) {
    if (kind == Texture) {
        // Material and morph textures follow the binding; the others keep the slot they read.
        if (builtinType == 52 || builtinType == 66)
            textureBinding = binding < kMaterialTextureCount ? &state.materialTextures[binding] : nullptr;
        else if (builtinType >= 60 && builtinType <= 65)
            textureBinding = binding < kMorphTextureCount ? &state.morphTextures[binding] : nullptr;
        return;
    }
    f32(*m)[16] = state.v.matrices;
    switch (builtinType) {
    case 15:
        rowProduct(m, kWorldView, kWorld, kView);
        break;
    case 16:
        rowProduct(m, kWorldViewProjection, kWorld, kViewProjection);
        break;
    case 17:
        rowProduct(m, kWorldLightViewProjection, kWorld, kLightViewProjection);
        break;
    case 18:
        rowProduct(m, kWorldLightViewProjectionBiased, kWorld, kLightViewProjectionBiased);
        break;
    case 19:
        ks::math::Matrix44::Inverse(m[kWorldInverse], m[kWorld]);
        break;
    case 22:
        ks::math::Matrix44::Inverse(m[kWorldInverse], m[kWorld]);
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                m[kWorldInverseTranspose][i * 4 + j] = m[kWorldInverse][j * 4 + i];
        break;
    case 84:
        rowProduct(m, kViewProjectionInverse, kProjectionInverse, kViewInverse);
        break;
    case 86:
        rowProduct(m, kPreviousWorldViewProjection, kPreviousWorld, kPreviousViewProjection);
        break;
    default:
        // A palette that moved is found again.
        if (sourceMode == BuiltinSymbol::Indirect && indirectSource != nullptr) source = *indirectSource;
        break;
    }
}

void ShaderSymbol::apply() {
    if ((builtinFlags & BuiltinFlag) != 0 && !derivedByTheDevice(builtinType))
        evaluate(RenderDev::getInstance().getStateBlock());
    if (!active) return;
    if (kind == Texture || kind == StorageBuffer) {
        RenderDev& device = RenderDev::getInstance();
        if (!device.isReady() || stage > 2) return;
        nvn::CommandBuffer& cb = device.getCommandBuffer();
        if (kind == Texture) {
            const TextureCoreBase* t =
                texture != nullptr ? texture : (textureBinding != nullptr ? *textureBinding : nullptr);
            u64 handle = t != nullptr && t->isValid() ? t->getTextureHandle() : 0;
            if (handle != 0 && samplerOverride != 0)
                if (const auto* sampled = dynamic_cast<const ks::gfx::Texture*>(t))
                    handle = sampled->getTextureHandleWith(samplerWords[0], samplerWords[1]);
            // A texture drawn into since it was last sampled is fenced (and resolved) first.
            if (handle != 0) t->noteSampled();
            cb.bindTexture(kNvnStages[stage], binding, handle);
        } else if (storageAddress != 0 && storageSize != 0) {
            cb.bindStorageBuffer(kNvnStages[stage], binding, storageAddress, storageSize);
        }
        return;
    }
    if (block == nullptr) return;
    const u32 capacity = roundUp(block->fullSize, 16);
    if (builtinType == kBuiltinTypePalette) {
        // The bone palette: as many matrices as the device holds, never past the block.
        const RenderStateBlock& state = RenderDev::getInstance().getStateBlock();
        if (source == nullptr || offset >= capacity) return;
        u64 bytes = u64{state.v.boneMatrixCount} * 64;
        if (bytes > capacity - offset) bytes = (capacity - offset) / 64 * 64;
        std::memcpy(block->data + offset, source, static_cast<size_t>(bytes));
        block->usedSize = static_cast<u32>(offset + bytes);
        block->dirty = 1;
        return;
    }
    if (source == nullptr || size == 0 || u32{offset} + size > capacity) return;
    std::memcpy(block->data + offset, source, size);
    block->dirty = 1;
}

Shader::~Shader() {
    release();
}

void Shader::release() {
    if (RenderDev* device = RenderDev::peekInstance()) device->forgetProgram(&program);
    program.finalize();
    if (pool != nullptr) {
        for (u32 i = 0; i < blockCount; ++i)
            if (blocks[i].data != nullptr) pool->free(blocks[i].data);
        for (void* p : {static_cast<void*>(blocks), static_cast<void*>(symbols), static_cast<void*>(attributes),
                        static_cast<void*>(strings)})
            if (p != nullptr) pool->free(p);
    }
    blocks = nullptr;
    symbols = nullptr;
    attributes = nullptr;
    strings = nullptr;
    blockCount = symbolCount = attributeCount = 0;
    stringsUsed = stringsCapacity = 0;
    for (UniformBlock*& s : slots)
        s = nullptr;
}

char* Shader::intern(const char* text, u64 length) {
    if (stringsUsed + length + 1 > stringsCapacity) return nullptr;
    char* at = strings + stringsUsed;
    std::memcpy(at, text, length);
    at[length] = 0;
    stringsUsed += length + 1;
    return at;
}

bool Shader::create(const ShaderProgramFile& file, ks::memory::MemoryPool* p) {
    release();
    pool = p;
    stage = file.getStage();
    if (pool == nullptr) return false;
    const u32 si = file.stageIndex();
    const u32 nBlocks = file.getBlockCount();
    const u32 nSymbols = file.getUniformCount() + file.getStorageCount();
    u64 names = 0;
    for (u32 i = 0; i < file.getUniformCount(); ++i)
        names += std::strlen(file.getUniform(i).name) + 1;
    for (u32 i = 0; i < file.getStorageCount(); ++i)
        names += std::strlen(file.getStorage(i).name) + 1;
    auto take = [&](u64 bytes) { return bytes != 0 ? pool->allocateZeroed(bytes, 16) : nullptr; };
    blocks = static_cast<UniformBlock*>(take(sizeof(UniformBlock) * u64{nBlocks}));
    symbols = static_cast<ShaderSymbol*>(take(sizeof(ShaderSymbol) * u64{nSymbols}));
    attributes = static_cast<Attribute*>(take(sizeof(Attribute) * u64{file.getInputCount()}));
    strings = static_cast<char*>(take(names));
    stringsCapacity = names;
    if ((nBlocks != 0 && blocks == nullptr) || (nSymbols != 0 && symbols == nullptr) ||
        (file.getInputCount() != 0 && attributes == nullptr) || (names != 0 && strings == nullptr)) {
        release();
        return false;
    }

    for (u32 i = 0; i < nBlocks; ++i) {
        const ShaderProgramFile::Block b = file.getBlock(i);
        UniformBlock& u = blocks[i];
        ::new (&u) UniformBlock();
        u.name = b.name;
        u.binding = b.bindings[si];
        if ((b.stageWords[si] & ShaderProgramFile::StageUsedBit) == 0 || b.size <= 0) continue;
        u.fullSize = static_cast<u32>(b.size);
        u.data = static_cast<u8*>(pool->allocateZeroed(roundUp(u.fullSize, 16), 16));
        if (u.data == nullptr) {
            blockCount = i;
            release();
            return false;
        }
        if (u.binding >= 0 && u.binding < static_cast<i32>(MaxUniformBlocks) &&
            u.binding != static_cast<i32>(kRenderStateBlockBinding) && slots[u.binding] == nullptr)
            slots[u.binding] = &u;
    }
    blockCount = nBlocks;

    for (u32 i = 0; i < file.getUniformCount(); ++i) {
        const ShaderProgramFile::Uniform r = file.getUniform(i);
        // The member's own name: after the last '.', without an array index.
        const char* full = r.name;
        const char* begin = std::strrchr(full, '.');
        begin = begin != nullptr ? begin + 1 : full;
        u64 length = std::strlen(begin);
        if (length != 0 && begin[length - 1] == ']') length = static_cast<u64>(std::strchr(begin, '[') - begin);
        ShaderSymbol s;
        s.stage = stage;
        if (r.kind == 1) {
            // The device's fixed slots (the shadow map at 55, the geometry buffer at 69 and 70, ...)
            // are bindings too.
            if (r.bindings[si] < 0 || r.bindings[si] >= static_cast<i32>(kTextureSlotCount)) continue;
            if (length >= 4 && std::memcmp(begin + length - 4, "_obj", 4) == 0) length -= 4;
            s.kind = ShaderSymbol::Texture;
            s.binding = static_cast<u16>(r.bindings[si]);
        } else {
            if (((r.flags & 1) != 0 && r.offset < 0) || r.blockIndex < 0 || static_cast<u32>(r.blockIndex) >= nBlocks)
                continue;
            UniformBlock& block = blocks[r.blockIndex];
            if (block.data == nullptr) continue; // not used by this stage
            u16 components = 0, bytes = 0;
            if (!reflectionType(r.type, &s.elementType, &components, &bytes)) continue;
            s.elementCount = components;
            s.size = bytes;
            if (r.arraySize > 1 && r.arrayStride > 0) {
                // A damaged record's array can be larger than any block: leave the member out.
                const i64 arrayBytes = i64(r.arrayStride) * (r.arraySize - 1) + bytes;
                if (arrayBytes > 0xFFFF) continue;
                s.size = static_cast<u16>(arrayBytes);
            }
            if (length > kMatrixPrefixLength && std::memcmp(begin, kMatrixPrefix, kMatrixPrefixLength) == 0) {
                begin += kMatrixPrefixLength;
                length -= kMatrixPrefixLength;
                s.elementType = 0;
                s.elementCount = 16;
                const i64 matrixBytes = i64(r.arraySize) * r.arrayStride;
                if (matrixBytes < 0 || matrixBytes > 0xFFFF) continue;
                s.size = static_cast<u16>(matrixBytes);
            }
            s.kind = ShaderSymbol::Uniform;
            s.block = &block;
            s.offset = static_cast<u16>(r.offset);
            // The block's shadow data starts with the member's initial value; instances copy it.
            const u32 initialSize = s.size < ShaderProgramFile::InitialValueSize ? s.size
                                                                                 : ShaderProgramFile::InitialValueSize;
            if (r.initial != nullptr && u64(r.offset) + initialSize <= block.fullSize) {
                std::memcpy(block.data + r.offset, r.initial, initialSize);
                s.hasInitialValue = 1;
            }
            // Members of an array of structures join the entry of the same name.
            if (std::strchr(full, '[') != std::strrchr(full, '[')) {
                bool merged = false;
                for (u32 k = 0; k < symbolCount && !merged; ++k)
                    if (symbols[k].kind == ShaderSymbol::Uniform && symbols[k].block == s.block &&
                        std::strlen(symbols[k].name) == length && std::memcmp(symbols[k].name, begin, length) == 0) {
                        symbols[k].size = static_cast<u16>(symbols[k].size + s.size);
                        merged = true;
                    }
                if (merged) continue;
            }
        }
        bool known = false;
        for (u32 k = 0; k < symbolCount && !known; ++k)
            known = std::strlen(symbols[k].name) == length && std::memcmp(symbols[k].name, begin, length) == 0;
        if (known) continue; // an existing name keeps its first symbol
        s.name = intern(begin, length);
        s.active = s.name != nullptr && s.name[0] != 0;
        symbols[symbolCount++] = s;
    }
    for (u32 i = 0; i < file.getStorageCount(); ++i) {
        const ShaderProgramFile::Block b = file.getStorage(i);
        ShaderSymbol s;
        s.stage = stage;
        s.kind = ShaderSymbol::StorageBuffer;
        s.binding = static_cast<u16>(b.bindings[si] < 0 ? 0 : b.bindings[si]);
        s.size = static_cast<u16>(b.size < 0 ? 0 : (b.size > 0xFFFF ? 0xFFFF : b.size));
        s.name = intern(b.name, std::strlen(b.name));
        s.active = s.name != nullptr && s.name[0] != 0;
        if (s.name != nullptr && findSymbol(s.name) != nullptr) continue;
        symbols[symbolCount++] = s;
    }

    if (stage == ShaderProgramFile::Vertex)
        for (u32 i = 0; i < file.getInputCount(); ++i) {
            const ShaderProgramFile::Input in = file.getInput(i);
            if (std::strcmp(in.name, "gl_InstanceID") == 0 || std::strcmp(in.name, "gl_VertexID") == 0) continue;
            const i32 semantic = vertexSemanticOf(in.name);
            if (semantic < 0 || in.location < 0 || in.location > 15) continue;
            attributes[attributeCount++] = {static_cast<u8>(semantic), 0, static_cast<u8>(in.location)};
        }
    bindBuiltinSymbols();
    return true;
}

void Shader::bindBuiltinSymbols() {
    // A built-in name of the stage's table (the vertex table for the vertex and geometry stages)
    // reads the device's state; any other name is the instance's to set.
    for (u32 i = 0; i < symbolCount; ++i) {
        ShaderSymbol& s = symbols[i];
        const BuiltinSymbol* builtin = s.active && (s.kind == ShaderSymbol::Texture || s.kind == ShaderSymbol::Uniform)
                                           ? findBuiltinSymbol(builtinSymbolMapOfStage(stage), s.name)
                                           : nullptr;
        if (builtin != nullptr && (s.kind == ShaderSymbol::Texture) != (builtin->textureSource != 0)) builtin = nullptr;
        if (builtin == nullptr) continue;
        const RenderStateBlock& state = RenderDev::getInstance().getStateBlock();
        s.builtinType = builtin->type;
        s.category = builtin->category;
        s.sourceMode = builtin->mode;
        s.builtinFlags |= ShaderSymbol::BuiltinFlag;
        if (s.kind == ShaderSymbol::Texture) {
            s.textureBinding = resolveBuiltinTexture(*builtin, state, s.binding);
        } else {
            s.source = resolveBuiltinSymbol(*builtin, state.v);
            s.indirectSource = resolveBuiltinIndirect(*builtin, state);
            if (s.indirectSource != nullptr) s.source = *s.indirectSource;
            if (builtin->size != 0 && s.size > builtin->size) s.size = builtin->size;
        }
    }
}

void Shader::setDebugName(u32 kind, u32 variantKey) {
    static const char* const kStageNames[3] = {"vertex", "geometry", "fragment"};
    std::snprintf(debugName, sizeof(debugName), "%s-%s-%d", stage < 3 ? kStageNames[stage] : "unknown",
                  shaderKindName(kind), static_cast<i32>(variantKey));
}

u32 Shader::buildVertexAttribState(nvn::VertexAttribState* out, const VertexLayout& layout) const {
    constexpr u32 kMaxPerSemantic = 5;
    nvn::VertexAttribState element[VertexLayout::kMaxAttributes];
    u8 semanticIndex[VertexLayout::kMaxAttributes] = {};
    const u32 n = layout.count < VertexLayout::kMaxAttributes ? layout.count : VertexLayout::kMaxAttributes;
    for (u32 i = 0; i < n; ++i) {
        const VertexLayout::Attribute& a = layout.attributes[i];
        u32 before = 0;
        for (u32 j = 0; j < i; ++j)
            before += layout.attributes[j].slot == a.slot;
        semanticIndex[i] = static_cast<u8>(before < kMaxPerSemantic ? before : kMaxPerSemantic);
        const bool known = a.componentCount >= 1 && a.componentCount <= 4 && a.formatType <= 3;
        element[i].setDefaults();
        element[i].setFormat(known ? static_cast<nvn::Format>(static_cast<u32>(nvn::Format::VertexR32F) +
                                                              a.formatType * 4u + (a.componentCount - 1u))
                                   : nvn::Format::None,
                             a.offset);
        element[i].setStreamIndex(0);
    }
    for (u32 i = 0; i < nvn::kMaxVertexAttribs; ++i)
        out[i].setDefaults();
    u32 count = 0;
    for (u32 k = 0; k < attributeCount; ++k) {
        const Attribute& at = attributes[k];
        if (at.location >= nvn::kMaxVertexAttribs) continue;
        for (u32 i = 0; i < n; ++i)
            if (layout.attributes[i].slot == at.semantic && semanticIndex[i] == at.semanticIndex) {
                out[at.location] = element[i];
                break;
            }
        if (at.location + 1u > count) count = at.location + 1u;
    }
    return count;
}

bool Shader::buildProgram(const ShaderProgramFile& file, RenderDev& device, const char* group, const char* name,
                          std::string* error) {
    if (!device.isReady()) {
        if (error != nullptr) *error = "the render device is not ready";
        return false;
    }
    program.initialize(&device.getNvnDevice());
    return file.build(program, group, name, error);
}

void Shader::deferProgram(const ShaderProgramFile* file, RenderDev* device, const char* group, const char* name) {
    deferredFile = file;
    deferredDevice = device;
    deferredGroup = group;
    deferredName = name;
}

void Shader::bind(nvn::CommandBuffer& commands) {
    const nvn::ShaderStage s = stage == ShaderProgramFile::Vertex     ? nvn::ShaderStage::Vertex
                               : stage == ShaderProgramFile::Geometry ? nvn::ShaderStage::Geometry
                                                                      : nvn::ShaderStage::Fragment;
    commands.bindProgram(&getProgram(), nvn::stageBit(s));
}

void Shader::unbind(nvn::CommandBuffer& commands) {
    if (stage == ShaderProgramFile::Geometry)
        commands.bindProgram(nullptr, nvn::stageBit(nvn::ShaderStage::Geometry));
}

nvn::Program& Shader::getProgram() {
    if (const ShaderProgramFile* file = deferredFile) {
        deferredFile = nullptr;
        std::string why;
        if (deferredDevice == nullptr || !buildProgram(*file, *deferredDevice, deferredGroup, deferredName, &why))
            nn::diag::LogVerbose(
                0, "gfx: shader group \"%s\", program \"%s\": %s", deferredGroup != nullptr ? deferredGroup : "?",
                deferredName != nullptr ? deferredName : "?", why.empty() ? "no render device" : why.c_str());
    }
    return program;
}

const ShaderSymbol* Shader::findSymbol(const char* name) const {
    for (u32 i = 0; i < symbolCount; ++i)
        if (std::strcmp(symbols[i].name, name) == 0) return &symbols[i];
    return nullptr;
}

ShaderSymbol* Shader::findSymbol(const char* name) {
    return const_cast<ShaderSymbol*>(static_cast<const Shader*>(this)->findSymbol(name));
}

void Shader::updateSymbols(bool force) {
    for (u32 i = 0; i < symbolCount; ++i) {
        ShaderSymbol& s = symbols[i];
        if (force ? (s.updateMode & 6) == 0 : (s.active && s.updateMode < 2)) s.apply();
    }
}

u32 Shader::uploadUniformBlocks(RenderDev& device) {
    if (!device.isReady()) return 0;
    struct Range {
        u32 binding;
        u64 address;
        u32 size;
    } ranges[MaxUniformBlocks];
    u32 count = 0;
    for (u32 slot = 0; slot < MaxUniformBlocks; ++slot) {
        const UniformBlock* b = slots[slot];
        if (b == nullptr) continue;
        // Never more than the block holds.
        const u32 capacity = roundUp(b->fullSize, 16);
        const u32 wanted = roundUp(b->usedSize != 0 ? b->usedSize : b->fullSize, 16);
        const u32 size = wanted < capacity ? wanted : capacity;
        const u64 address = device.bindProgramConstants(b->data, size);
        if (address == 0) return 0; // no room in this frame's ring: nothing is bound
        ranges[count++] = {slot, address, size};
    }
    for (u32 i = 0; i < count; ++i)
        device.getCommandBuffer().bindUniformBuffer(kNvnStages[stage], ranges[i].binding, ranges[i].address,
                                                    ranges[i].size);
    return count;
}

} // namespace ks::gfx
