// The per-frame side of a model: update, visibility, draw preparation and the drawing of its
// draw lists unit by unit on the device.
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/model/Model.h"

#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/ModelCustomRenderer.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/gfx/model/ModelRenderer.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr u32 kSlotBlendWeights = 1;
constexpr u32 kSlotBlendIndices = 3;
constexpr u32 kSlotNormal = 5;
constexpr u32 kSlotColour = 6;
constexpr u32 kDrawStateVertexColours = 0x800;
constexpr u32 kDrawStateNormals = 0x400000;
constexpr u32 kNodeShown = 0x2 | mdl::NodeVisible; // both visibility bits

bool hasSlot(const VertexLayout& layout, u32 slot) {
    for (u32 i = 0; i < layout.count && i < 16; ++i)
        if (layout.attributes[i].slot == slot) return true;
    return false;
}

// A render-flag bit as the node, else the material, else the model gives it.
bool renderFlag(const mdl::DrawUnit& u, u32 modelFlags, u32 bit) {
    if (u.node != nullptr && (u.node->renderFlagMask & bit) != 0) return (u.node->renderFlagValue & bit) != 0;
    if (u.material != nullptr && (u.material->renderFlagMask & bit) != 0)
        return (u.material->renderFlagValue & bit) != 0;
    return (modelFlags & bit) != 0;
}

// The unit's render state: its material's texture and colours under the model's and node's
// alpha, its lighting and depth bits, no face culling (the sample meshes are open).
void unitRenderState(const Model& m, const mdl::DrawUnit& u, RenderState& rs) {
    const mdl::Material& mat = *u.material;
    rs.flags = (renderFlag(u, m.renderFlags, 1) ? 1u : 0u) | (renderFlag(u, m.renderFlags, 2) ? 2u : 0u) |
               (renderFlag(u, m.renderFlags, 4) ? 4u : 0u) | (renderFlag(u, m.renderFlags, 8) ? 8u : 0u);
    rs.depthTest = (rs.flags & 4u) != 0 ? 1 : 0;
    rs.depthWrite = (rs.flags & 8u) != 0 ? 1 : 0;
    const u32 packed = mat.packedColour;
    const f32 alpha = static_cast<f32>(m.colour >> 24) / 255.0f *
                      (u.node != nullptr ? static_cast<f32>(u.node->colour >> 24) / 255.0f : 1.0f);
    // The material's own colour under its packed colour (the one its animation and overrides
    // change).
    for (u32 c = 0; c < 3; ++c)
        rs.modifierColor[c] = mat.colour[c] * static_cast<f32>((packed >> (8 * c)) & 0xFF) / 255.0f;
    rs.modifierColor[3] = mat.colour[3] * static_cast<f32>(packed >> 24) / 255.0f * alpha;
    if (mat.textures[0].textureId >= 0) {
        rs.textures[0] = static_cast<u32>(mat.textures[0].textureId);
        rs.textureCount = 1;
    }
    rs.cullMode = 0;
    rs.alphaFunc = mat.alpha.function;
    rs.alphaRef = mat.alpha.reference;
    rs.alphaTest = mat.alpha.test;
    if (rs.modifierColor[3] < 1.0f || mat.drawingKind == 2 || mat.drawingKind == 4) rs.blendMode = 2;
}

// The unit's node is shown, and the visibility update did not cull the unit.
bool unitVisible(const mdl::DrawUnit& u, const DrawContext& ctx) {
    if (u.node == nullptr || (u.node->flags & kNodeShown) != kNodeShown) return false;
    return (ctx.passKind & 0x10) != 0 || u.state[0] == 0;
}

} // namespace

namespace mdl {

void MeshRuntime::release() {
    if (groups != nullptr) {
        for (u32 g = 0; g < groupCount; ++g) {
            GeometryGroup& group = groups[g];
            for (u32 k = 0; k < group.count; ++k)
                group.geometries[k].~SubmeshGeometry();
            if (group.geometries != nullptr) ks::memory::free(group.geometries);
        }
        ks::memory::free(groups);
    }
    if (morphs != nullptr) ks::memory::free(morphs);
    if (morphOrder != nullptr) ks::memory::free(morphOrder);
    groups = nullptr;
    morphs = nullptr;
    morphOrder = nullptr;
    groupCount = morphCount = currentGroup = 0;
}

bool Mesh::setupMesh(ks::memory::MemoryPool* p) {
    runtime.release();
    runtime.pool = p;
    if (p == nullptr) return false;
    // The mesh data lists one group: its submesh records.
    runtime.groups = static_cast<GeometryGroup*>(p->allocate(sizeof(GeometryGroup), 16));
    if (runtime.groups == nullptr) return false;
    ::new (runtime.groups) GeometryGroup{0, submeshes, submeshCount, nullptr, 0};
    runtime.groupCount = 1;
    if (morphTargetCount != 0) {
        runtime.morphs = static_cast<MorphRecord*>(p->allocate(sizeof(MorphRecord) * u64{morphTargetCount}, 16));
        runtime.morphOrder = static_cast<u16*>(p->allocate(sizeof(u16) * u64{morphTargetCount}, 16));
        if (runtime.morphs == nullptr || runtime.morphOrder == nullptr) {
            runtime.release();
            return false;
        }
        for (u32 k = 0; k < morphTargetCount; ++k) {
            ::new (&runtime.morphs[k]) MorphRecord{};
            runtime.morphOrder[k] = static_cast<u16>(k);
        }
        runtime.morphCount = morphTargetCount;
    }
    return true;
}

bool Mesh::buildSubmeshGeometries(ks::memory::MemoryPool* p, const VertexStreamInterface& source, u32 buildFlags,
                                  const char* owner) {
    GeometryGroup* group = runtime.current();
    if (group == nullptr || p == nullptr || group->geometries != nullptr) return group != nullptr && group->geometries != nullptr;
    const u32 n = submeshCount != 0 ? submeshCount : 1u;
    auto* out = static_cast<SubmeshGeometry*>(p->allocate(sizeof(SubmeshGeometry) * u64{n}, 16));
    if (out == nullptr) return false;
    const auto* base = static_cast<const u8*>(source.getData());
    const u32 total = source.getCount();
    const u16 step = source.getLayout().stride;
    for (u32 k = 0; k < n; ++k) {
        SubmeshGeometry& g = *::new (&out[k]) SubmeshGeometry();
        const Submesh sm = submeshCount != 0 ? getSubmesh(k) : Submesh{3, 0, indexCount, 0, 0};
        g.vertexData = base + sm.vertexOffset;
        g.indexData = indices + sm.indexOffset;
        g.blockKey = sm.value;
        const u32 first = step != 0 ? sm.vertexOffset / step : 0;
        const u32 count = total > first ? total - first : 0;
        // Chunk data is 4-aligned in the resource, yet a mesh read from elsewhere may not be:
        // such indices are copied before they are read.
        if ((reinterpret_cast<uintptr_t>(g.indexData) & 1u) != 0) {
            GeometryDesc d;
            d.vertices = g.vertexData;
            d.vertexCount = count;
            d.stride = step;
            d.vertexBytes = u64{count} * step;
            d.layout = &source.getLayout();
            d.indices = reinterpret_cast<const u16*>(g.indexData);
            d.indexCount = sm.indexCount;
            d.indexBytes = u64{sm.indexCount} * 2;
            d.flags = GeometryDesc::FlagCopy | ((buildFlags & 0x200u) != 0 ? GeometryDesc::FlagDynamic : 0u);
            g.own.build(d, p, owner);
            continue;
        }
        const VertexStreamFlexible vertices(source.getLayout(), count, g.vertexData);
        const IndexStreamFlexible indexStream(1, sm.indexCount, g.indexData);
        GeometryStreamsDesc d;
        d.primitiveType = 3;
        d.vertices = &vertices;
        d.indices = sm.indexCount != 0 ? &indexStream : nullptr;
        d.dynamic = (buildFlags & 0x200u) != 0 ? 1 : 0;
        g.own.build(d, owner);
    }
    group->geometries = out;
    group->count = static_cast<u16>(n);
    return true;
}

bool Mesh::shareSubmeshGeometries(const Mesh& from) {
    GeometryGroup* group = runtime.current();
    const GeometryGroup* src = from.runtime.current();
    if (group == nullptr || src == nullptr || src->geometries == nullptr || runtime.pool == nullptr) return false;
    if (group->geometries != nullptr) return true;
    auto* out = static_cast<SubmeshGeometry*>(runtime.pool->allocate(sizeof(SubmeshGeometry) * u64{src->count}, 16));
    if (out == nullptr) return false;
    for (u32 k = 0; k < src->count; ++k) {
        SubmeshGeometry& g = *::new (&out[k]) SubmeshGeometry();
        const SubmeshGeometry& s = src->geometries[k];
        g.vertexData = s.vertexData;
        g.indexData = s.indexData;
        g.blockKey = s.blockKey;
        g.source = s.source != nullptr ? s.source : &s;
    }
    group->geometries = out;
    group->count = src->count;
    return true;
}

} // namespace mdl

mdl::GeometryGroup* Model::getMeshGroup(u32 i) {
    if (i >= meshes.count) return nullptr;
    mdl::Mesh& mesh = meshes.entries[i];
    mdl::GeometryGroup* group = mesh.runtime.current();
    if (group == nullptr) return nullptr;
    if (group->geometries != nullptr) return group;
    if (meshSource != nullptr && mesh.sharedFrom != nullptr) {
        if (meshSource->getMeshGroup(i) == nullptr || !mesh.shareSubmeshGeometries(meshSource->meshes.entries[i]))
            return nullptr;
        return group;
    }
    const VertexStreamFlexible vertices(mesh.layout, mesh.vertexCount, mesh.vertices);
    return mesh.buildSubmeshGeometries(desc.pool, vertices, 0, getName()) ? group : nullptr;
}

void Model::update(DrawContext& ctx) {
    // The units look for their local lights again once a frame: the model or the lights may
    // have moved.
    for (u32 i = 0; i < drawUnits.count; ++i)
        drawUnits.entries[i].lightRefresh = 1;
    updateSkinning();
    if (attachment != nullptr && attachment->isActive()) {
        const Model& parent = *attachment->parent;
        secondColour = parent.secondColour;
        if ((attachment->flags & 2u) != 0) {
            const mdl::Node* node = parent.getNode(attachment->parentNode);
            const u32 nodeColour = node != nullptr ? node->colour : 0xFFFFFFFFu;
            u32 c = 0;
            for (u32 k = 0; k < 4; ++k) {
                const u32 a = (parent.colour >> (8 * k)) & 0xFF, b = (nodeColour >> (8 * k)) & 0xFF;
                c |= ((a * b + 127) / 255) << (8 * k);
            }
            colour = c;
        }
        if ((attachment->flags & 4u) != 0) {
            std::memcpy(fadeDistances, parent.fadeDistances, sizeof fadeDistances);
            flags |= ModelFadeEnabled;
        }
    }
    const bool sorting = (flags & (ModelSortByDistance | ModelListSorting)) != 0;
    const bool distances = (flags & (ModelSortByDistance | ModelUnitBounds)) != 0;
    const Camera* camera = ctx.camera;
    if (!sorting || !distances || camera == nullptr) return;
    for (u32 i = 0; i < drawUnits.count; ++i) {
        mdl::DrawUnit& u = drawUnits.entries[i];
        if (u.node == nullptr || (u.node->flags & 0x2) == 0) continue;
        const f32* s = u.bounds.worldSphere;
        const f32 d[3] = {camera->eye[0] - s[0], camera->eye[1] - s[1], camera->eye[2] - s[2]};
        u.cameraDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
}

u32 Model::updateVisibility(DrawContext& ctx) {
    if (ctx.is2D != 0) return 0;
    u32 state = 0;
    ModelViewContext view;
    view.camera = ctx.camera;
    if ((flags & ModelCullByBounds) != 0 && ctx.camera != nullptr && bounds.worldSphere[3] > 0.0f &&
        !sphereInFrustum(view, bounds.worldSphere))
        state |= 1;
    if ((flags & ModelFadeEnabled) != 0 && ctx.camera != nullptr) {
        ModelFade fade(this);
        fade.farDistance = fadeDistances[0];
        fade.nearDistance = fadeDistances[1];
        std::memcpy(view.eye, ctx.camera->eye, sizeof view.eye);
        state |= fade.update(view);
    }
    if ((flags & ModelUnitBounds) != 0)
        for (u32 i = 0; i < drawUnits.count; ++i) {
            mdl::DrawUnit& u = drawUnits.entries[i];
            const bool nodeCull = u.node != nullptr && (u.node->flags & 0x200) != 0;
            u.state[0] = nodeCull && ctx.camera != nullptr && u.bounds.worldSphere[3] > 0.0f &&
                                 !sphereInFrustum(view, u.bounds.worldSphere)
                             ? 1
                             : 0;
        }
    return state;
}

void Model::prepareDraw(DrawContext&) {
    if ((flags & ModelRebuildLists) != 0) {
        flags &= ~ModelRebuildLists;
        sortDrawLists();
    }
    if ((flags & (ModelSortByDistance | ModelListSorting)) == 0) return;
    if ((flags & ModelSortByDistance) != 0) {
        sortDrawListsBy(DrawListOrder::Depth);
    } else if ((flags & ModelResortMaterial) != 0) {
        flags &= ~ModelResortMaterial;
        sortDrawLists();
    }
}

bool Model::bindBonePalette(u32 index, RenderDev& device, u32 firstBone) {
    const ModelMatrixPalette* full = getUnitPalette(index);
    if (full == nullptr || full->matrixCount <= firstBone || full->current == nullptr) return false;
    struct {
        u32 matrixCount;
        const f32* current;
    } view{full->matrixCount - firstBone, full->current + 16 * u64{firstBone}};
    const auto* p = &view;
    // The programs read three column rows per bone; the device copies 64 bytes a bone, so the
    // block keeps that size.
    Gfx* gfx = Gfx::getInstance();
    auto* rows = gfx != nullptr ? static_cast<f32*>(gfx->allocateFrameMemory(u64{p->matrixCount} * 64, 16)) : nullptr;
    if (rows == nullptr) return false;
    std::memset(rows, 0, u64{p->matrixCount} * 64);
    for (u32 b = 0; b < p->matrixCount; ++b) {
        const f32* m = p->current + 16 * b;
        for (u32 c = 0; c < 3; ++c)
            for (u32 r = 0; r < 4; ++r)
                rows[12 * b + 4 * c + r] = m[4 * r + c];
    }
    device.setBonePalette(p->matrixCount, rows, 0);
    return true;
}

void Model::draw(DrawContext& ctx, u32 listMask) {
    unitsDrawn = 0;
    if ((flags & ModelHidden) != 0 || ctx.device == nullptr || attachmentHides()) return;
    flags &= ~ModelWorldUpdated;
    // A model its last query found hidden is not drawn; a query without a result yet draws.
    if (ctx.occlusionCulling != 0 && (flags & (ModelOcclusionCulling | ModelOcclusionNoCull)) == ModelOcclusionCulling &&
        occlusionRenderer != nullptr)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getOcclusionQueryPool() != nullptr) {
            OcclusionQueryPool& pool = *gfx->getOcclusionQueryPool();
            const i32 id = occlusionRenderer->query.queryId;
            pool.readReport(id, *ctx.device);
            const OcclusionQuery* q = pool.find(id);
            occlusionRenderer->lastResult = q != nullptr ? q->result : ~0ull;
            if (occlusionRenderer->lastResult == 0) return;
        }
    RenderDev& dev = *ctx.device;
    RenderStateCache own;
    RenderStateCache* cache = ctx.renderStateCache;
    if (cache == nullptr) {
        RenderDev::applyDefaultRenderState(own, dev);
        cache = &own;
    }
    unitLightsSetUp = unitLocalLights = geometriesDrawn = 0;
    const bool lit = (renderFlags & 1u) != 0;
    for (u32 l = 0; l < 3; ++l) {
        if ((listMask & (1u << l)) == 0 || drawListCounts[l] == 0) continue;
        dev.setViewOffset(drawColour[0], drawColour[1], drawColour[2]);
        dev.setModelParameter(parameter, (flags & ModelParameterEnabled) != 0);
        dev.setPerModelFlag((flags & ModelNoPerModelFlag) == 0);
        dev.setModifierColor(1, 1, 1, 1);
        for (u32 k = 0; k < drawListCounts[l]; ++k) {
            const u16 index = drawLists[l][k];
            mdl::DrawUnit* u = unitDrawable(index, ctx);
            if (u == nullptr) continue;
            ++unitsDrawn;
            RenderState rs;
            unitRenderState(*this, *u, rs);
            applyRenderState(*cache, dev, nullptr, rs);
            setUnitTransform(index, dev);
            // The transform bound the unit's whole palette.
            ctx.blockKey = 0xFFFF;
            if (lit) {
                unitLocalLights += setupUnitLights(*this, *u, ctx);
                ++unitLightsSetUp;
            }
            dev.setTexCoordOffset(u->material->textureOffset[0], u->material->textureOffset[1], 0);
            u->material->bindTextures(dev);
            if (!bindMaterialPrograms(*u->material, dev)) continue;
            Shader* fs = dev.getBoundShader(1);
            if (rs.textureCount != 0)
                if (Texture* t = resolveTextureInstance(rs.textures[0]); t != nullptr && t->isValid())
                    if (ShaderSymbol* s = fs->findSymbol("tex0")) s->texture = t;
            geometriesDrawn += drawUnitGroups(*this, index, ctx);
        }
        // The next list binds its programs afresh.
        dev.setShaders(nullptr, nullptr, nullptr);
    }
    resetUnitDrawState(dev);
    // The batches after the model draw without its parameter.
    dev.setModelParameter(parameter, false);
}

bool Model::bindMaterialPrograms(mdl::Material& material, RenderDev& dev) {
    const u32 key = computeShaderVariantKey(dev);
    // The material's own shader when both its variants have a group; else the device's
    // material programs for the key.
    if (mdl::MaterialShader* shader = material.getShader(); shader != nullptr && shader->hasVariant(0) && shader->hasVariant(2)) {
        const mdl::MaterialShader::ProgramPair p = shader->selectPrograms(key);
        dev.setShaders(p.vertex, p.fragment, nullptr);
        if (p.vertex == nullptr || p.fragment == nullptr || !p.vertex->getProgram().isReady() ||
            !p.fragment->getProgram().isReady())
            return false;
        shader->uploadUniforms(dev);
        return true;
    }
    const u32 none[3] = {kNoShaderId, kNoShaderId, kNoShaderId};
    return bindShaderPrograms(dev, none, 0xFFFFFFFFu, key);
}

bool Model::attachmentHides() const {
    if (attachment == nullptr || !attachment->isActive() || (attachment->flags & 1u) == 0) return false;
    const mdl::Node* node = attachment->parent->getNode(attachment->parentNode);
    return node != nullptr && (node->flags & mdl::NodeVisible) == 0;
}

mdl::DrawUnit* Model::unitDrawable(u32 index, DrawContext& ctx) {
    mdl::DrawUnit* u = drawUnits.get(index);
    if (u == nullptr || u->material == nullptr || u->mesh == nullptr || ctx.device == nullptr || !unitVisible(*u, ctx))
        return nullptr;
    const mdl::GeometryGroup* group = getMeshGroup(u->meshIndex);
    if (group == nullptr || group->count == 0) return nullptr;
    for (u32 k = 0; k < group->count; ++k) {
        GeometryCoreBase& core = group->geometries[k].core();
        if (!core.isValid() || !core.upload(*ctx.device)) return nullptr;
    }
    return u;
}

bool Model::setUnitTransform(u32 index, RenderDev& dev) {
    mdl::DrawUnit& u = drawUnits.entries[index];
    const VertexLayout& layout = u.mesh->layout;
    dev.setDrawStateFlags(kDrawStateNormals, hasSlot(layout, kSlotNormal));
    dev.setDrawStateFlags(kDrawStateVertexColours, hasSlot(layout, kSlotColour));
    const bool skinned = u.mesh->boneCount != 0 && hasSlot(layout, kSlotBlendIndices) && bindBonePalette(index, dev);
    u.skinnedNow = skinned ? 1 : 0;
    dev.setSkinningMode(skinned ? (hasSlot(layout, kSlotBlendWeights) ? 5 : 1) : 0);
    if (!skinned) dev.setBonePalette(0, nullptr, 0);
    // A skinned unit's palette already holds its bones' world matrices.
    const f32* world = skinned ? kIdentity : getNodeWorldMatrix(u.nodeIndex);
    const RenderStateBlock& block = dev.getStateBlock();
    f32 m[16];
    dev.setMatrix(MatrixWorld, world);
    ks::math::mulMatrix44(m, block.v.matrices[MatrixView], world);
    dev.setMatrix(9, m);
    ks::math::mulMatrix44(m, block.v.matrices[MatrixViewProjection], world);
    dev.setMatrix(10, m);
    return skinned;
}

void Model::drawUnitGeometry(u32 index, RenderDev& dev) {
    const mdl::GeometryGroup* group = getMeshGroup(drawUnits.entries[index].meshIndex);
    if (group == nullptr) return;
    Shader* vs = dev.getBoundShader(0);
    Shader* fs = dev.getBoundShader(1);
    for (u32 k = 0; k < group->count; ++k) {
        GeometryCoreBase& core = group->geometries[k].core();
        if (!core.isValid() || !core.upload(dev)) continue;
        GeometryCore record;
        core.bind(record);
        dev.setShaders(vs, fs, nullptr);
        dev.drawGeometry(record, 0);
    }
}

void Model::resetUnitDrawState(RenderDev& dev) {
    dev.setDrawStateFlags(kDrawStateNormals | kDrawStateVertexColours, false);
    dev.setSkinningMode(0);
    dev.setBonePalette(0, nullptr, 0);
}

void Model::shadowDraw(DrawContext& ctx) {
    if ((flags & ModelHidden) != 0 || shadowRenderer == nullptr || ctx.device == nullptr || attachmentHides()) return;
    shadowRenderer->draw(*this, ctx, 1);
}

void Model::extraPass(DrawContext& ctx) {
    if ((flags & ModelHidden) != 0 || occlusionRenderer == nullptr || attachmentHides()) return;
    if ((flags & (ModelOcclusionCulling | ModelOcclusionNoCull)) == 0) return;
    if ((flags & ModelOcclusionSilhouette) != 0)
        occlusionRenderer->draw(*this, ctx, 7);
    else
        occlusionRenderer->drawQueryGeometry(*this, ctx);
}

} // namespace ks::gfx
