#include "ks/gfx/model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameHash.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/ModelData.h"
#include "ks/gfx/model/ModelCustomRenderer.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelFormat.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLEF32;

namespace {

constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

u32 swap32(u32 v) {
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

// A name inside a chunk's data; empty when the reference leaves the data or has no zero.
mdl::NameRef readName(const u8* data, u32 size, u32 at) {
    mdl::NameRef r;
    if (at + 8 > size) return r;
    const u32 offset = loadLE32(data + at), length = loadLE32(data + at + 4);
    if (offset >= size || length >= size - offset || data[offset + length] != 0) return r;
    r.text = reinterpret_cast<const char*>(data + offset);
    r.length = length;
    return r;
}

} // namespace

namespace mdl {
// An ARC inside a "BMAR" resource: the entry of a type, or null.
const u8* findTypedEntry(const u8* archive, u64 size, u32 type, u64* entrySize) {
    ks::archive::FoundEntry found{};
    // Any id and group: only the type decides.
    struct ByType : ks::archive::ArchiveAccessor::Traverser {
        u32 type;
        explicit ByType(u32 t) : type(t) {}
        bool match(const ks::archive::ArchiveRecord& r, const ks::archive::ArchiveEntryHeader&) override {
            return r.type == type;
        }
    } byType(type);
    const void* a = archive;
    const void* p = ks::archive::ArchiveAccessor::find(a, found, byType, size);
    if (p == nullptr) return nullptr;
    *entrySize = found.size;
    return static_cast<const u8*>(p);
}
} // namespace mdl

namespace {
using mdl::findTypedEntry;
} // namespace

namespace mdl {

void mulRows(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void composeMatrix(f32 out[16], const f32 s[3], const f32 q[4], const f32 t[3]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    const f32 rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = rows[r][c] * s[r];
        out[4 * r + 3] = 0;
    }
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
    out[15] = 1;
}

ChunkReader::Result ChunkReader::next(Chunk& out) {
    if (at > size || size - at < kChunkHeaderSize) {
        reason = "a chunk header runs past the block";
        return Bad;
    }
    const u8* h = block + at;
    const u32 tag = loadLE32(h);
    u32 chunkSize = loadLE32(h + 4);
    u16 alignment = loadLE16(h + 10);
    if ((h[9] & 1) != 0) {
        chunkSize = swap32(chunkSize);
        alignment = static_cast<u16>(alignment << 8 | alignment >> 8);
    }
    if (tag == 0 && chunkSize == 0) return End;
    if (alignment == 0) alignment = 1;
    if ((alignment & (alignment - 1)) != 0) {
        reason = "a chunk's alignment is not a power of two";
        return Bad;
    }
    const u64 data = (at + kChunkHeaderSize + alignment - 1) & ~u64{alignment - 1u};
    if (data > size || chunkSize > size - data) {
        reason = "a chunk's data runs past the block";
        return Bad;
    }
    out = {tag, chunkSize, block + data};
    at = (data + chunkSize + 3) & ~u64{3};
    return Found;
}

template <class T> bool ModelSet<T>::allocate(ks::memory::MemoryPool* pool, u16 n) {
    release();
    if (n == 0) return true;
    void* m = pool->allocate(sizeof(T) * u64{n}, 16);
    if (m == nullptr) return false;
    if (!constructed.initialize(n, pool)) {
        pool->free(m);
        return false;
    }
    entries = static_cast<T*>(m);
    capacity = n;
    return true;
}

template <class T> T* ModelSet<T>::add() {
    if (count >= capacity) return nullptr;
    T* e = ::new (&entries[count]) T();
    constructed.set(count++);
    return e;
}

template <class T> void ModelSet<T>::release() {
    for (u32 i = 0; i < count; ++i)
        if (constructed.test(i)) entries[i].~T();
    if (entries != nullptr) ks::memory::free(entries);
    entries = nullptr;
    capacity = count = 0;
    constructed.finalize();
}

Submesh Mesh::getSubmesh(u32 i) const {
    const u8* s = submeshes + u64{kSubmeshSize} * i;
    return {loadLE32(s), loadLE32(s + 4), loadLE32(s + 8), loadLE32(s + 12), loadLE16(s + 16)};
}

u16 Mesh::getBoneNode(u32 i) const {
    return loadLE16(bones + u64{kBoneSize} * i);
}

void Material::read(const u8* d, u32 size, u8 i) {
    index = i;
    source = d;
    sourceSize = size;
    name = readName(d, size, 0);
    textureRefs[0] = loadLE16(d + 8);
    textureRefs[1] = loadLE16(d + 0xA);
    nameHash = loadLE32(d + 0x20);
    restoreFromSource();
}

void Material::restoreFromSource() {
    if (source == nullptr) return;
    const u8* d = source;
    for (int c = 0; c < 4; ++c)
        colour[c] = static_cast<f32>(d[0x10 + c]) / 255.0f;
    secondColour = loadLE32(d + 0x14);
    packedColour = loadLE32(d + 0x18);
    paramWords[0] = loadLE32(d + 0x28);
    paramWords[1] = loadLE32(d + 0x2C);
    textures[0].sampler.scale[0] = loadLEF32(d + 0x30);
    textures[0].sampler.scale[1] = loadLEF32(d + 0x34);
    const u16 wrap = loadLE16(d + 0x40);
    textures[0].sampler.wrapS = static_cast<u8>(wrap);
    textures[0].sampler.wrapT = static_cast<u8>(wrap >> 8);
    textureOffset[0] = textureOffset[1] = 0.0f;
}

i32 ModelTextureEntry::instantiate(u32 flags, Model& model) {
    if (instanceId != -1) return instanceId;
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || gfx->getTextureDb() == nullptr || model.getTextureGroup() < 0) return -1;
    const i32 group = model.getTextureGroup();
    const TextureGroupList groups{1, &group};
    TextureRequest request{};
    request.pool = model.getPool();
    request.name = name.text;
    request.flags = flags;
    request.groups = &groups;
    const u32 found = gfx->getTextureDb()->findOrCreate(request);
    instanceId = found == kInvalidTextureId ? -1 : static_cast<i32>(found);
    return instanceId;
}

void Material::bindTexture(Model& model) {
    i32 id = -1;
    TextureReference* ref = textureRefs[0] != 0xFFFF ? model.getTextureReference(textureRefs[0]) : nullptr;
    Gfx* gfx = Gfx::getInstance();
    if (ref != nullptr && gfx != nullptr && gfx->getTextureDb() != nullptr) {
        id = ref->instantiate(((model.getDesc().flags >> 8) & 1u) | 8u, model);
        // The material keeps a use of its own; the entry keeps the one it made.
        if (id >= 0 && !gfx->getTextureDb()->addInstanceReference(static_cast<u32>(id))) id = -1;
        if (id >= 0) {
            textures[0].sampler.minFilter = ref->sampler.minFilter;
            textures[0].sampler.magFilter = ref->sampler.magFilter;
            textures[0].sampler.lodBias = ref->sampler.lodBias;
        }
    }
    if (id == -1) id = getBuiltinTextureId(0);
    textures[0].textureId = id;
    textureState = id != -1 ? 1 : 0;
    if (overrideTextureId != -1) textureState = id != -1 ? 2 : 1;
    creationBit8 = static_cast<u8>((model.getDesc().flags >> 8) & 1u);
    std::memcpy(params, model.getDesc().params, sizeof params);
}

void DrawUnit::setup(Model& m, const u8* r) {
    record = r;
    model = &m;
    const u32 n = loadLE32(r), me = loadLE32(r + 4), ma = loadLE32(r + 8);
    node = m.getNode(n);
    mesh = m.getMesh(me);
    material = m.getMaterial(ma);
    nodeIndex = static_cast<u16>(n);
    meshIndex = static_cast<u16>(me);
    materialIndex = static_cast<u16>(ma);
    bounds.unit = this;
    bounds.node = node;
    queryId = -1;
    if ((m.getDesc().flags & ModelCreateNoOcclusion) == 0)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getOcclusionQueryPool() != nullptr)
            queryId = gfx->getOcclusionQueryPool()->acquire();
}

} // namespace mdl

bool isModelResource(const ModelCreateDesc& desc) {
    if (desc.resource == nullptr || desc.resourceSize < mdl::kResourceHeaderSize) return false;
    const u8* p = static_cast<const u8*>(desc.resource);
    const u32 kind = loadLE32(p), version = loadLE32(p + 4);
    if (version != mdl::kVersion104) return false;
    if (kind == mdl::kTagBML) return true;
    if (kind != mdl::kTagBMAR) return false;
    return ks::archive::isValidArchive(p + 8, desc.resourceSize - 8);
}

Model* Model::create(const ModelCreateDesc& desc) {
    if (desc.pool == nullptr) return nullptr;
    void* m = desc.pool->allocate(sizeof(Model), 16);
    return m != nullptr ? ::new (m) Model(desc) : nullptr;
}

void Model::operator delete(void* p) {
    ks::memory::free(p);
}

Model::Model(const ModelCreateDesc& d) : desc(d) {
    MakeVertexLayout(layout, 0x125);
}

Model::~Model() {
    // The use of the mesh source's entry ends with the model.
    if (ModelDb* db = ModelDb::getInstance(); db != nullptr && id != -1) db->release(id);
    for (u32 i = 0; i < attachedCount; ++i)
        if (attached[i] != nullptr && attached[i]->attachment != nullptr) attached[i]->attachment->parentGone = 1;
    attachedCount = 0;
    detach();
    animators.detachAll(*this);
    if (shadowRenderer != nullptr) shadowRenderer->releaseReference();
    shadowRenderer = nullptr;
    if (occlusionRenderer != nullptr) occlusionRenderer->releaseReference();
    occlusionRenderer = nullptr;
    for (u16*& list : drawLists)
        if (list != nullptr) ks::memory::free(list), list = nullptr;
    if (unitPalettes != nullptr) {
        for (u32 i = 0; i < drawUnits.count; ++i)
            unitPalettes[i].~ModelMatrixPalette();
        ks::memory::free(unitPalettes);
    }
    if (information != nullptr) ks::memory::free(information);
    if (nodeIds != nullptr) nodeIds->releaseReference();
    if (constraints != nullptr) constraints->releaseReference();
    if (nodeBuffer != nullptr) ks::memory::free(nodeBuffer);
    if (textureGroup >= 0)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getTextureDb() != nullptr) {
            for (u32 i = 0; i < materials.count; ++i) {
                mdl::Material& m = materials.entries[i];
                if (m.textures[0].textureId >= 0 && m.textures[0].textureId != getBuiltinTextureId(0))
                    releaseTextureInstance(m.textures[0].textureId, 1);
            }
            for (u32 i = 0; i < textures.count; ++i)
                if (textures.entries[i].instanceId >= 0) releaseTextureInstance(textures.entries[i].instanceId, 1);
            gfx->getTextureDb()->releaseResource(textureGroup);
        }
    if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getOcclusionQueryPool() != nullptr)
        for (u32 i = 0; i < drawUnits.count; ++i)
            gfx->getOcclusionQueryPool()->release(drawUnits.entries[i].queryId);
    drawUnits.release();
    meshes.release();
    materials.release();
    if (ModelDataBase* db = ModelDataBase::getInstance()) db->release(dataId);
    textures.release();
    nodes.release();
    if (localMatrices != nullptr) ks::memory::free(localMatrices);
    if (previousWorldMatrices != nullptr) ks::memory::free(previousWorldMatrices);
    if (palette != nullptr) ks::memory::free(palette);
    if (animation != nullptr) animation->releaseReference();
    if (boneMatrices != nullptr) ks::memory::free(boneMatrices);
    if (meshSource != nullptr) meshSource->releaseReference();
}

Model* Model::createAndSetup(const ModelCreateDesc& d, i32 sourceId) {
    ModelDb* db = ModelDb::getInstance();
    Model* source = nullptr;
    if (sourceId != -1 && db != nullptr) source = db->useForSharing(sourceId);
    Model* model = db != nullptr ? db->createThroughFormats(d) : (isModelResource(d) ? create(d) : nullptr);
    if (model == nullptr) {
        if (source != nullptr) source->releaseReference();
        return nullptr;
    }
    model->addReference();
    model->meshSource = source;
    model->id = sourceId;
    if (!model->setupFromResource()) {
        model->release(0);
        return nullptr;
    }
    if (d.templateModel != nullptr && d.templateModel->nodeIds != nullptr) {
        // The template's node-id lists; constraint clones come with the instance records.
        d.templateModel->nodeIds->addReference();
        if (model->nodeIds != nullptr) model->nodeIds->releaseReference();
        model->nodeIds = d.templateModel->nodeIds;
    }
    if (d.templateModel != nullptr && d.templateModel->constraints != nullptr)
        if (ModelInternalConstraintManager* c = d.templateModel->constraints->clone()) {
            c->addReference();
            if (model->constraints != nullptr) model->constraints->releaseReference();
            model->constraints = c;
        }
    if ((d.flags & ModelCreateNoRenderers) == 0) {
        model->setupMaterialShaders();
        model->buildDrawLists();
        if ((d.flags & ModelCreateShadow) != 0) model->flags |= ModelCastsShadow;
        model->setupShadowRenderer();
        if ((d.flags & ModelCreateNoOcclusion) == 0) model->setupOcclusionRenderer();
        if ((d.flags & ModelCreateAnimation) != 0 && model->animationBlock != nullptr)
            if (ModelAnim* a = loadModelAnim(*model, model->animationBlock, model->animationBlockSize, d.pool)) {
                model->setAnimation(a);
                model->animators.attach(*model, a, 0);
            }
    }
    return model;
}

void Model::setupMaterialShaders() {
    for (u32 i = 0; i < materials.count; ++i) {
        mdl::Material& m = materials.entries[i];
        m.pool = desc.pool;
        m.setShaderType(m.shaderKind == mdl::Material::ShaderTypeNone ? mdl::Material::ShaderTypeNone
                        : m.pbr != 0                                  ? mdl::Material::ShaderTypePbr
                                                                      : 0);
        if (m.shader != nullptr && m.shadowCastId != 0) m.shader->setShadowCastId(static_cast<i32>(m.shadowCastId));
    }
}

void Model::setupShadowRenderer() {
    // Only a model that casts gets one.
    if ((flags & ModelCastsShadow) == 0 && (desc.flags & ModelCreateShadow) == 0) return;
    if (shadowRenderer != nullptr || desc.pool == nullptr) return;
    void* m = desc.pool->allocate(sizeof(ModelShadowRenderer), alignof(ModelShadowRenderer));
    if (m == nullptr) return;
    auto* r = ::new (m) ModelShadowRenderer(desc.pool, this);
    r->addReference();
    // A model casts with the groups of the default shadow configuration; without them the
    // renderer stays disabled and the shadow pass skips the model.
    if (setShadowCastGroups(0, r->binding) != nullptr) {
        r->enabled = 1;
        if (r->binding.groups[1] != nullptr) {
            const u32 i = r->binding.groups[1]->findSymbolIndex(ShaderGroup::ValueTable, "sShadowCastId");
            r->shadowCastIdIndex = i != 0xFFFFFFFFu ? static_cast<i32>(i) : -1;
        }
    }
    shadowRenderer = r;
}

void Model::setupOcclusionRenderer() {
    if (occlusionRenderer != nullptr || desc.pool == nullptr) return;
    void* m = desc.pool->allocate(sizeof(ModelOcclusionRenderer), alignof(ModelOcclusionRenderer));
    if (m == nullptr) return;
    auto* r = ::new (m) ModelOcclusionRenderer(desc.pool, this);
    r->addReference();
    r->setup(*this, (desc.flags & ModelCreateBuiltinOcclusionGeometry) != 0);
    occlusionRenderer = r;
}

bool Model::findBlocks() {
    if (!isModelResource(desc)) return false;
    // The resource's blocks are read once, by the reader registry, and shared through the
    // model-data database by every model made from it.
    mdl::ModelData data;
    if (ModelDataBase* db = ModelDataBase::getInstance()) {
        if (dataId < 0) dataId = db->acquire(desc.resource, desc.resourceSize, getName());
        const ModelDataBase::Entry* e = db->get(dataId);
        if (e == nullptr) return false;
        data = e->data;
    } else if (!findModelDataReader(desc.resource, desc.resourceSize, getName(), data)) {
        return false;
    }
    block = data.block;
    blockSize = data.blockSize;
    textureBlock = data.textures;
    textureBlockSize = data.texturesSize;
    overrideBlock = data.overrides;
    overrideSize = data.overridesSize;
    animationBlock = data.animation;
    animationBlockSize = data.animationSize;
    return true;
}

bool Model::allocateSets(const u8* h) {
    ks::memory::MemoryPool* pool = desc.pool;
    const u16 meshCount = loadLE16(h), nodeCount = loadLE16(h + 2), materialCount = loadLE16(h + 4);
    matrixCount = loadLE16(h + 6);
    const u16 drawCount = loadLE16(h + 8), textureCount = loadLE16(h + 0xA);
    headerFlags = loadLE16(h + 0xE);
    for (int c = 0; c < 3; ++c)
        bounds.localCentre[c] = loadLEF32(h + 0x18 + 4 * c);
    bounds.localRadius = loadLEF32(h + 0x24);
    if (!meshes.allocate(pool, meshCount)) return false;
    if ((desc.flags & ModelCreateNoMaterials) == 0 && !materials.allocate(pool, materialCount)) return false;
    if (!nodes.allocate(pool, nodeCount)) return false;
    if (nodeCount != 0) {
        localMatrices = static_cast<f32*>(pool->allocate(u64{nodeCount} * 2 * 64, 16));
        if (localMatrices == nullptr) return false;
        worldMatrices = localMatrices + 16u * nodeCount;
        for (u32 i = 0; i < 2u * nodeCount; ++i)
            std::memcpy(localMatrices + 16 * i, Identity, sizeof Identity);
    }
    boneMatrixCount = u32{matrixCount} * ((desc.flags & ModelCreateTwoBoneMatrices) != 0 ? 2 : 1);
    if (boneMatrixCount != 0) {
        boneMatrices = static_cast<f32*>(pool->allocate(u64{boneMatrixCount} * 64, 16));
        if (boneMatrices == nullptr) return false;
        for (u32 i = 0; i < boneMatrixCount; ++i)
            std::memcpy(boneMatrices + 16 * i, Identity, sizeof Identity);
    }
    if ((desc.flags & ModelCreateNodeBuffer) != 0 && nodeCount != 0) {
        if (nodeBuffer != nullptr) ks::memory::free(nodeBuffer);
        nodeBuffer = static_cast<u16*>(pool->allocateZeroed(u64{nodeCount} * 4, 16));
        if (nodeBuffer == nullptr) return false;
    }
    if ((desc.flags & ModelCreateNoDrawUnits) == 0 && !drawUnits.allocate(pool, drawCount)) return false;
    if ((desc.flags & ModelCreateNoTextures) == 0 && !textures.allocate(pool, textureCount)) return false;
    return true;
}

bool Model::walkChunks() {
    mdl::ChunkReader reader(block, blockSize, mdl::kResourceHeaderSize);
    mdl::Chunk c;
    bool first = true;
    u32 skipped[5] = {}; // nodes, materials, meshes, textures, draw units past the counts
    for (;;) {
        const mdl::ChunkReader::Result r = reader.next(c);
        if (r == mdl::ChunkReader::End) break;
        if (r == mdl::ChunkReader::Bad) {
            nn::diag::LogVerbose(1, "gfx: model %s refused: %s", getName(), reader.reason);
            return false;
        }
        if (first) {
            first = false;
            if (c.tag != mdl::kChunkMDL || c.size < mdl::kHeaderSize) {
                nn::diag::LogVerbose(1, "gfx: model %s refused: the first chunk is no model header", getName());
                return false;
            }
            if (!allocateSets(c.data)) {
                nn::diag::LogVerbose(1, "gfx: model %s: out of memory for its sets", getName());
                return false;
            }
            continue;
        }
        switch (c.tag) {
        case mdl::kChunkNODE: {
            if (c.size < mdl::kNodeSize) return false;
            mdl::Node* n = nodes.add();
            if (n == nullptr) {
                ++skipped[0];
                break;
            }
            n->model = this;
            n->chunk = c.data;
            n->name = readName(c.data, c.size, 0);
            n->nameHash = loadLE32(c.data + 8);
            n->index = static_cast<u16>(nodes.count - 1);
            n->parent = loadLE16(c.data + 0xE);
            // Parents come first: a parent at or after the node would break the node pass.
            if (n->parent != 0xFFFF && n->parent >= n->index) n->parent = 0xFFFF;
            n->drawingKind = c.data[0x11];
            n->flags = 0x2 | 0x200 | 0x10000 | 0x20000;
            if (c.data[0x10] != 0) n->flags |= mdl::NodeVisible;
            if (n->drawingKind != 0 && n->drawingKind != 1 && n->drawingKind != 2 && n->drawingKind != 7)
                n->flags |= 0x100;
            f32 rs[3], re[3], rt[3];
            for (int k = 0; k < 3; ++k) {
                rs[k] = loadLEF32(c.data + 0x14 + 4 * k);
                re[k] = loadLEF32(c.data + 0x20 + 4 * k);
                rt[k] = loadLEF32(c.data + 0x30 + 4 * k);
            }
            n->transform.setRest(rs, re, rt);
            n->transform.noBlend = static_cast<u8>((c.data[0x12] >> 4) & 1u);
            break;
        }
        case mdl::kChunkMATE: {
            if ((desc.flags & ModelCreateNoMaterials) != 0) break;
            if (c.size < mdl::kMaterialSize) return false;
            mdl::Material* m = materials.add();
            if (m == nullptr) {
                ++skipped[1];
                break;
            }
            m->read(c.data, c.size, static_cast<u8>(materials.count - 1));
            break;
        }
        case mdl::kChunkMESH: {
            if (c.size < mdl::kMeshSize) return false;
            mdl::Mesh* m = meshes.add();
            if (m == nullptr) {
                ++skipped[2];
                break;
            }
            const u32 index = meshes.count - 1u;
            if ((desc.flags & ModelCreateShareMeshes) != 0 && meshSource != nullptr &&
                index < meshSource->meshes.count) {
                *m = meshSource->meshes.entries[index];
                m->sharedFrom = &meshSource->meshes.entries[index];
                break;
            }
            const u8* d = c.data;
            m->name = readName(d, c.size, 0x2C);
            m->format = ks::util::loadLE64(d);
            m->vertexCount = loadLE32(d + 8);
            m->stride = loadLE16(d + 0xC);
            m->submeshCount = loadLE16(d + 0xE);
            m->indexCount = loadLE32(d + 0x10);
            m->boneCount = loadLE16(d + 0x14);
            m->morphTargetCount = loadLE16(d + 0x16);
            initVertexLayout(m->layout, m->format);
            const u64 size = c.size;
            auto inside = [&](u32 offset, u64 bytes) { return offset <= size && bytes <= size - offset; };
            const u32 vo = loadLE32(d + 0x18), io = loadLE32(d + 0x1C), so = loadLE32(d + 0x20),
                      bo = loadLE32(d + 0x24), mo = loadLE32(d + 0x28);
            if (m->stride != m->layout.stride || !inside(vo, u64{m->vertexCount} * m->stride) ||
                !inside(io, u64{m->indexCount} * 2) || !inside(so, u64{m->submeshCount} * mdl::kSubmeshSize) ||
                !inside(bo, u64{m->boneCount} * mdl::kBoneSize) ||
                !inside(mo, u64{m->morphTargetCount} * (4 + 12ull * m->vertexCount))) {
                nn::diag::LogVerbose(1, "gfx: model %s refused: mesh %u's data runs past its chunk", getName(), index);
                return false;
            }
            m->vertices = d + vo;
            m->indices = d + io;
            m->submeshes = d + so;
            m->bones = d + bo;
            m->morphTargets = d + mo;
            for (u32 s = 0; s < m->submeshCount; ++s) {
                const mdl::Submesh sm = m->getSubmesh(s);
                if (sm.indexOffset > u64{m->indexCount} * 2 || sm.indexCount > m->indexCount - sm.indexOffset / 2 ||
                    sm.vertexOffset > u64{m->vertexCount} * m->stride) {
                    nn::diag::LogVerbose(1, "gfx: model %s refused: a submesh of mesh %u leaves it", getName(), index);
                    return false;
                }
            }
            break;
        }
        case mdl::kChunkTXTR: {
            if ((desc.flags & ModelCreateNoTextures) != 0) break;
            if (c.size < mdl::kTextureRefSize) return false;
            mdl::TextureReference* t = textures.add();
            if (t == nullptr) {
                ++skipped[3];
                break;
            }
            t->name = readName(c.data, c.size, 0);
            t->sampler.minFilter = c.data[8];
            t->sampler.magFilter = c.data[9];
            t->sampler.wrapS = c.data[0xA];
            t->sampler.wrapT = c.data[0xB];
            t->sampler.lodBias = loadLEF32(c.data + 0xC);
            break;
        }
        case mdl::kChunkDRAW: {
            if ((desc.flags & ModelCreateNoDrawUnits) != 0) break;
            if (c.size < mdl::kDrawUnitSize) return false;
            mdl::DrawUnit* u = drawUnits.add();
            if (u == nullptr) {
                ++skipped[4];
                break;
            }
            u->setup(*this, c.data);
            break;
        }
        case mdl::kChunkMTXP: {
            if (c.size < mdl::kMatrixPaletteHeaderSize) return false;
            const u16 n = loadLE16(c.data);
            if (u64{n} * 2 > c.size - mdl::kMatrixPaletteHeaderSize) return false;
            if (palette != nullptr || n == 0) break;
            palette = static_cast<u16*>(desc.pool->allocate(u64{n} * 2, 4));
            if (palette == nullptr) return false;
            for (u32 i = 0; i < n; ++i)
                palette[i] = loadLE16(c.data + 4 + 2 * i);
            paletteCount = n;
            break;
        }
        case mdl::kChunkINFO: {
            if (c.size < mdl::kInformationSize || information != nullptr) break;
            void* m = desc.pool->allocate(sizeof(mdl::Information), 8);
            if (m == nullptr) return false;
            information = ::new (m) mdl::Information();
            information->vertexTotal = loadLE32(c.data);
            information->triangleTotal = loadLE32(c.data + 4);
            information->name = readName(c.data, c.size, 8);
            break;
        }
        default: // "LODM" and the unknown are passed over
            break;
        }
    }
    if (first) {
        nn::diag::LogVerbose(1, "gfx: model %s refused: no model header", getName());
        return false;
    }
    static const char* const Kinds[5] = {"NODE", "MATE", "MESH", "TXTR", "DRAW"};
    for (int k = 0; k < 5; ++k)
        if (skipped[k] != 0)
            nn::diag::LogVerbose(1, "gfx: model %s: %u \"%s\" chunks past the header's count not read", getName(),
                                 skipped[k], Kinds[k]);
    return true;
}

void Model::bindResources() {
    for (u32 i = 0; i < materials.count; ++i)
        materials.entries[i].bindTexture(*this);
    // Draw units whose material the model does not have stay out of the draw lists.
    for (u32 i = 0; i < drawUnits.count; ++i) {
        mdl::DrawUnit& u = drawUnits.entries[i];
        if (u.node == nullptr) u.bounds.node = nullptr;
    }
}

bool Model::setupFromResource() {
    if (!findBlocks()) {
        if (block == nullptr) nn::diag::LogVerbose(1, "gfx: model %s refused: not a model resource", getName());
        return false;
    }
    if (!walkChunks()) return false;
    for (u32 i = 0; i < meshes.count; ++i)
        if (!meshes.entries[i].setupMesh(desc.pool)) {
            nn::diag::LogVerbose(1, "gfx: model %s refused: no room for mesh %u's run-time records", getName(), i);
            return false;
        }
    if (meshes.count > 0) layout = meshes.entries[0].layout;
    if (textureBlock != nullptr && (desc.flags & ModelCreateNoTextures) == 0)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getTextureDb() != nullptr) {
            if (textureGroup >= 0) gfx->getTextureDb()->releaseResource(textureGroup);
            textureGroup = gfx->getTextureDb()->addResource(textureBlock, textureBlockSize, false).id;
        }
    bindResources();
    if (overrideBlock != nullptr) applyOverrides(overrideBlock, overrideSize);
    const u32 before = flags;
    flags = (flags & ~ModelHeaderFlag) | ((headerFlags & 1u) != 0 ? ModelHeaderFlag : 0u);
    if ((desc.flags & ModelCreateNoRenderers) != 0) return true;
    // The shadow and occlusion renderers are prepared by the model's drawing; what asks for
    // them is recorded here.
    (void)before;
    return true;
}

void Model::buildDrawLists() {
    const u32 n = drawUnits.count;
    if (n == 0) return;
    for (u16*& list : drawLists) {
        if (list == nullptr) list = static_cast<u16*>(desc.pool->allocateZeroed(u64{n} * 2 * 2, 4));
        if (list == nullptr) return;
    }
    sortDrawLists();
    // A palette for each skinned unit: this frame's matrices and last frame's.
    if (unitPalettes == nullptr) {
        void* m = desc.pool->allocate(sizeof(ModelMatrixPalette) * u64{n}, 16);
        if (m == nullptr) return;
        unitPalettes = static_cast<ModelMatrixPalette*>(m);
        for (u32 i = 0; i < n; ++i) {
            ::new (&unitPalettes[i]) ModelMatrixPalette();
            const mdl::Mesh* mesh = drawUnits.entries[i].mesh;
            if (mesh != nullptr && mesh->boneCount != 0) unitPalettes[i].construct(desc.pool, mesh->boneCount, 2);
        }
    }
}

void Model::sortDrawLists() {
    const u32 n = drawUnits.count;
    if (drawLists[0] == nullptr || drawLists[1] == nullptr || drawLists[2] == nullptr) return;
    // Units without a material stay out of every list; the drawing kind picks the list.
    drawListCounts[0] = drawListCounts[1] = drawListCounts[2] = 0;
    for (u32 i = 0; i < n; ++i) {
        const mdl::DrawUnit& u = drawUnits.entries[i];
        if (u.material == nullptr || u.node == nullptr || u.mesh == nullptr) continue;
        const u8 kind = u.material->drawingKind;
        const u32 list = kind == 3 ? 2 : (kind == 2 || kind == 4) ? 1 : 0;
        drawLists[list][drawListCounts[list]++] = static_cast<u16>(i);
    }
    sortDrawListsBy(DrawListOrder::Key);
    flags &= ~0x80u;
}

void Model::sortDrawListsBy(DrawListOrder order) {
    const u32 n = drawUnits.count;
    if (drawLists[0] == nullptr || drawLists[1] == nullptr || drawLists[2] == nullptr) return;
    // Small models sort from the stack; larger ones take a block for the frame.
    DrawListUnit local[256];
    std::vector<DrawListUnit> more;
    DrawListUnit* keys = local;
    if (n > 256) {
        more.resize(n);
        keys = more.data();
    }
    for (u32 i = 0; i < n; ++i) {
        const mdl::DrawUnit& u = drawUnits.entries[i];
        keys[i] = {u.material != nullptr ? u.material->drawPriority : u8{128},
                   u.node != nullptr ? u.node->drawPriority : u8{128}, u.cameraDistance, false, 0};
    }
    for (u32 l = 0; l < 3; ++l)
        sortDrawList(drawLists[l], drawListCounts[l], keys, order, l);
}

bool Model::updateSkinning() {
    if (unitPalettes == nullptr || (flags & ModelPaletteBuilt) != 0) return false;
    bool any = false;
    for (u32 i = 0; i < drawUnits.count; ++i) {
        ModelMatrixPalette& p = unitPalettes[i];
        const mdl::Mesh* mesh = drawUnits.entries[i].mesh;
        if (p.matrixCount == 0 || mesh == nullptr) continue;
        p.advanceUnit();
        for (u32 b = 0; b < p.matrixCount && b < mesh->boneCount; ++b) {
            const u8* bone = mesh->bones + u64{mdl::kBoneSize} * b;
            const u16 node = loadLE16(bone);
            if (node >= nodes.count) continue;
            f32 inverseBind[16];
            for (int k = 0; k < 16; ++k)
                inverseBind[k] = loadLEF32(bone + 4 + 4 * k);
            mdl::mulRows(p.current + 16 * b, inverseBind, worldMatrices + 16 * node);
        }
        any = true;
    }
    flags |= ModelPaletteBuilt;
    return any;
}

ModelInternalConstraintManager* Model::getConstraints(bool make) {
    if (constraints == nullptr && make) {
        void* m = desc.pool->allocate(sizeof(ModelInternalConstraintManager), 16);
        if (m == nullptr) return nullptr;
        constraints = ::new (m) ModelInternalConstraintManager(desc.pool);
        constraints->addReference();
    }
    return constraints;
}

Model::FoundDrawUnit Model::findDrawUnit(u16 drawId) const {
    for (u32 i = 0; i < drawUnits.count; ++i)
        if (drawUnits.entries[i].record != nullptr && loadLE16(drawUnits.entries[i].record) == drawId)
            return {&drawUnits.entries[i], true};
    return {nullptr, false};
}

const ModelMatrixPalette* Model::getUnitPalette(u32 unit) const {
    return unitPalettes != nullptr && unit < drawUnits.count ? &unitPalettes[unit] : nullptr;
}

void Model::release(u32 releaseFlags) {
    Gfx* gfx = Gfx::getInstance();
    if ((desc.flags & ModelCreateNoRenderers) == 0 && (flags & ModelReleased) == 0) {
        flags |= ModelReleased;
        detach();
        if ((releaseFlags & 1u) != 0 && gfx != nullptr && gfx->isDelayDisposeEnabled()) {
            void* m = gfx->getGenericPool() != nullptr ? gfx->getGenericPool()->allocate(sizeof(ModelDelayDisposer), 16)
                                                       : nullptr;
            if (m != nullptr) {
                gfx->addDelayDisposable(::new (m) ModelDelayDisposer(this));
                releaseReference();
                return;
            }
            // No disposer: the GPU has to be done with the model's buffers before it goes.
            gfx->flushDelayDisposables(true);
        }
    }
    releaseReference();
}

void releaseModel(Model*& model, u32 flags) {
    Model* m = model;
    model = nullptr;
    if (m == nullptr) return;
    if (m->getReferenceCount() > 1)
        m->releaseReference();
    else
        m->release(flags);
}

ModelDelayDisposer::ModelDelayDisposer(Model* m) : model(m) {
    model->addReference();
}

ModelDelayDisposer::~ModelDelayDisposer() {
    if (model != nullptr) releaseModel(model, 0);
}

void ModelDelayDisposer::dispose() {
    releaseModel(model, 0);
}

void ModelDelayDisposer::operator delete(void* p) {
    ks::memory::free(p);
}

u32 Model::lookupNode(const char* name) const {
    if (name == nullptr) return 0;
    const u32 h = ks::archive::calcNameHash(name);
    for (u32 i = 0; i < nodes.count; ++i)
        if (nodes.entries[i].nameHash == h && std::strcmp(nodes.entries[i].name.text, name) == 0) return i | 0x10000u;
    return 0;
}

u32 Model::lookupMaterial(const char* name) const {
    if (name == nullptr) return 0;
    const u32 h = ks::archive::calcNameHash(name);
    for (u32 i = 0; i < materials.count; ++i)
        if (materials.entries[i].nameHash == h && std::strcmp(materials.entries[i].name.text, name) == 0)
            return i | 0x10000u;
    return 0;
}

u16 Model::findNode(const char* name) const {
    const u32 r = lookupNode(name);
    return r != 0 ? static_cast<u16>(r) : 0xFFFF;
}

u16 Model::findMaterial(const char* name) const {
    const u32 r = lookupMaterial(name);
    return r != 0 ? static_cast<u16>(r) : 0xFFFF;
}

bool Model::isNodeInSubtree(u16 root, u16 node, bool recursive) const {
    if (root == 0xFFFF || node >= nodes.count) return false;
    u16 p = nodes.entries[node].parent;
    while (p != 0xFFFF && p < nodes.count) {
        if (p == root) return true;
        if (!recursive) return false;
        p = nodes.entries[p].parent;
    }
    return false;
}

void Model::setAnimation(ModelAnim* a) {
    if (a != nullptr) a->addReference();
    if (animation != nullptr) animation->releaseReference();
    animation = a;
}

} // namespace ks::gfx

