// The per-frame side of a model: update, visibility, draw preparation and the drawing of its
// draw lists unit by unit on the device.
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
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

GeometryCoreBase* Model::getMeshGeometry(u32 i) {
    if (i >= meshes.count) return nullptr;
    if (meshSource != nullptr && meshes.entries[i].sharedFrom != nullptr) return meshSource->getMeshGeometry(i);
    if (meshGeometries == nullptr) {
        void* m = desc.pool != nullptr ? desc.pool->allocate(sizeof(GeometryCoreBase) * u64{meshes.count}, 16) : nullptr;
        if (m == nullptr) return nullptr;
        meshGeometries = static_cast<GeometryCoreBase*>(m);
        for (u32 k = 0; k < meshes.count; ++k) {
            ::new (&meshGeometries[k]) GeometryCoreBase();
            const mdl::Mesh& mesh = meshes.entries[k];
            GeometryDesc g;
            g.vertices = mesh.vertices;
            g.vertexCount = mesh.vertexCount;
            g.stride = mesh.stride;
            g.vertexBytes = u64{mesh.vertexCount} * mesh.stride;
            g.layout = &mesh.layout;
            g.indices = reinterpret_cast<const u16*>(mesh.indices);
            g.indexCount = mesh.indexCount;
            g.indexBytes = u64{mesh.indexCount} * 2;
            // Chunk data is 4-aligned in the resource, yet a mesh read from elsewhere may not be.
            if ((reinterpret_cast<uintptr_t>(mesh.indices) & 1u) != 0) g.flags |= GeometryDesc::FlagCopy;
            meshGeometries[k].build(g, desc.pool, getName());
        }
    }
    return &meshGeometries[i];
}

void Model::update(DrawContext& ctx) {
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

bool Model::bindBonePalette(u32 index, RenderDev& device) {
    const ModelMatrixPalette* p = getUnitPalette(index);
    if (p == nullptr || p->matrixCount == 0 || p->current == nullptr) return false;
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
            dev.setTexCoordOffset(u->material->textureOffset[0], u->material->textureOffset[1], 0);
            u->material->bindTextures(dev);
            if (!bindMaterialPrograms(*u->material, dev)) continue;
            Shader* fs = dev.getBoundShader(1);
            if (rs.textureCount != 0)
                if (Texture* t = resolveTextureInstance(rs.textures[0]); t != nullptr && t->isValid())
                    if (ShaderSymbol* s = fs->findSymbol("tex0")) s->texture = t;
            drawUnitGeometry(index, dev);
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
    GeometryCoreBase* core = getMeshGeometry(u->meshIndex);
    return core != nullptr && core->isValid() && core->upload(*ctx.device) ? u : nullptr;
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
    const mdl::DrawUnit& u = drawUnits.entries[index];
    GeometryCoreBase* core = getMeshGeometry(u.meshIndex);
    if (core == nullptr) return;
    Shader* vs = dev.getBoundShader(0);
    Shader* fs = dev.getBoundShader(1);
    GeometryCore record;
    core->bind(record);
    const u32 parts = u.mesh->submeshCount != 0 ? u.mesh->submeshCount : 1;
    for (u32 s = 0; s < parts; ++s) {
        GeometryCore r = record;
        if (u.mesh->submeshCount != 0) {
            const mdl::Submesh sm = u.mesh->getSubmesh(s);
            r.vertexAddress += sm.vertexOffset;
            r.indexAddress += sm.indexOffset;
            r.indexCount = sm.indexCount;
        }
        dev.setShaders(vs, fs, nullptr);
        dev.drawGeometry(r, 0);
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
