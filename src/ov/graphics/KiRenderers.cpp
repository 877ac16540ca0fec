#include "ov/graphics/KiRenderers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ks/gfx/ColorMatrix.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/StateBatches.h"
#include "ks/math/Math.h"
#include "ks/memory/Allocation.h"
#include "nn/diag/Log.h"
#include "nvn/CommandBuffer.h"
#include "ov/graphics/KestoGraphicsManager.h"

namespace Ov::Graphics::ksGraphics {

namespace {

using ks::gfx::StandardVertex;

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

ks::gfx::Texture* TextureOf(i32 id) {
    return id < 0 ? nullptr : ks::gfx::resolveTextureInstance(static_cast<u32>(id));
}

template <class T> T* CopyToFrame(const T* data, u64 count) {
    if (count == 0) return nullptr;
    auto* out = static_cast<T*>(AllocateFrameMemory(count * sizeof(T)));
    if (out != nullptr && data != nullptr) std::memcpy(out, data, count * sizeof(T));
    return out;
}

// A frame-only geometry over the description's streams; null without room or data.
ks::gfx::Geometry* MakeGeometry(const ks::gfx::PrimitiveDesc& desc) {
    if (desc.vertices.size() == 0) return nullptr;
    void* m = AllocateFrameMemory(sizeof(ks::gfx::Geometry));
    if (m == nullptr) return nullptr;
    auto* geometry = ::new (m) ks::gfx::Geometry(
        ks::gfx::GeometryStreamsDesc{desc.primitiveType, &desc.vertices, &desc.indices, 0, 1}, "KiPrimitive");
    return geometry->getCore().isValid() ? geometry : nullptr;
}

// Frees a staging block of the device's large-buffer pool once the frame that copies through it
// has run.
class StagingDisposer : public ks::gfx::DelayDisposableVsync {
public:
    explicit StagingDisposer(u32 block) : block(block) {}
    ~StagingDisposer() override { drop(); }
    void dispose() override { drop(); }
    static void operator delete(void* p) { ks::memory::free(p); }

private:
    void drop() {
        if (block != 0) ks::gfx::RenderDev::getInstance().freePoolMemory(ks::gfx::RenderDev::PoolLargeBuffer, block);
        block = 0;
    }
    u32 block;
};

} // namespace

const char* const ShaderKesto::CommonNames[CommonCount] = {
    "TextureMatrix", "Color",         "BlendColor", "TextureMapMode", "DepthParam",
    "RenderState",   "TextureFilter", "Debug",      "TextureSize",
};

ShaderKesto::~ShaderKesto() = default;

bool ShaderKesto::fillLocations() {
    using ks::gfx::ShaderInstance;
    if (!stages.isBound(ShaderInstance::StageVertex) && !stages.isBound(ShaderInstance::StageFragment)) {
        for (u32 stage : {ShaderInstance::StageVertex, ShaderInstance::StageFragment})
            stages.setupFromDb(stage, group, true, ks::gfx::GeometryRenderer::ShaderKind);
        auto rowOf = [this](u32 stage, const char* program) {
            const ks::gfx::ShaderGroup* g = stages.getGroup(stage);
            const ks::gfx::ShaderGroup::Program* p = g != nullptr ? g->findProgram(program) : nullptr;
            return p != nullptr ? static_cast<i32>(p - g->getProgram(0)) : -1;
        };
        vertexRow = rowOf(ShaderInstance::StageVertex, vertexProgram);
        fragmentRow = rowOf(ShaderInstance::StageFragment, fragmentProgram);
        if (!stages.isBound(ShaderInstance::StageVertex) && !stages.isBound(ShaderInstance::StageFragment))
            return false;
    }
    // A stage whose group has no values has no manager, and keeps its locations.
    auto read = [&](u32 stage, u32 first, u32 name, u32 count) {
        const ks::gfx::ShaderSymbolManager* manager = stages.getSymbolManager(stage);
        if (manager == nullptr || manager->getUniformCount() == 0) return;
        for (u32 i = 0; i < count; ++i) {
            const u32 index = ks::gfx::FindNameInHashTable(manager, CommonNames[name + i]);
            locations[first + i] = {index == 0xFFFFFFFFu ? -1 : static_cast<i32>(index), 1};
        }
    };
    if (vertexRow >= 0) read(ShaderInstance::StageVertex, 0, 0, CommonCount);
    if (fragmentRow >= 0)
        read(ShaderInstance::StageFragment, CommonCount, SecondStageFirst, CommonCount - SecondStageFirst);
    return true;
}

bool ShaderKesto::resolve() {
    using ks::gfx::ShaderInstance;
    if (resolved) return true;
    if (!fillLocations()) return false;
    if (vertexRow < 0 || fragmentRow < 0) return false;
    ks::gfx::Shader* vs = stages.getProgram(ShaderInstance::StageVertex, static_cast<u32>(vertexRow));
    ks::gfx::Shader* fs = stages.getProgram(ShaderInstance::StageFragment, static_cast<u32>(fragmentRow));
    if (vs == nullptr || fs == nullptr || !vs->getProgram().isReady() || !fs->getProgram().isReady()) return false;
    vertex = vs;
    fragment = fs;
    constexpr u32 table = ks::gfx::ShaderGroup::ValueTable;
    auto symbolAt = [&](const ShaderLocation& l, u32 stage, i32 row) {
        const ks::gfx::ShaderGroup* g = stages.getGroup(stage);
        return g != nullptr && l.valid != 0 && l.location >= 0
                   ? g->getRowSymbol(table, static_cast<u32>(row), static_cast<u32>(l.location))
                   : nullptr;
    };
    for (u32 i = 0; i < CommonCount; ++i)
        vertexCommon[i] = symbolAt(locations[i], ShaderInstance::StageVertex, vertexRow);
    for (u32 i = SecondStageFirst; i < CommonCount; ++i)
        fragmentCommon[i] =
            symbolAt(locations[CommonCount + i - SecondStageFirst], ShaderInstance::StageFragment, fragmentRow);
    resolved = 1;
    return true;
}

bool ShaderKesto::resolveOrLog() {
    if (resolve()) return true;
    if (missingLogged == 0) {
        missingLogged = 1;
        nn::diag::LogVerbose(0, "graphics: no programs for shader \"%s\" (%s: %s, %s); its draws are not drawn", name,
                             group, vertexProgram, fragmentProgram);
    }
    return false;
}

// --- KiGeometryRenderer ---

KiGeometryRenderer* KiGeometryRenderer::Create() {
    return NewFrameObject<KiGeometryRenderer>();
}

void KiGeometryRenderer::drawBatch(ks::gfx::DrawContext& ctx) {
    if (ctx.device != nullptr) {
        ks::gfx::RenderDev& dev = *ctx.device;
        dev.setMatrix(ks::gfx::MatrixProjection, projection);
        dev.setMatrix(ks::gfx::MatrixView, view);
        f32 vp[16];
        // Row vectors: view first.
        ks::math::mulMatrix44(vp, projection, view);
        dev.setMatrix(ks::gfx::MatrixViewProjection, vp);
    }
    if (ks::gfx::Screen* screen = ks::gfx::getCurrentScreen(ctx))
        if (ks::gfx::Camera* camera = screen->getCurrentCamera()) ctx.lastAppliedCamera = camera;
    if (shader != nullptr && shader->resolve()) {
        shaderGroup = shader->group;
        vertexProgramName = shader->vertexProgram;
        fragmentProgramName = shader->fragmentProgram;
    }
    render(ctx);
}

void KiGeometryRenderer::bindUniform(ks::gfx::ShaderSymbol* symbol, const void* value, u32 size) {
    if (symbol == nullptr || value == nullptr || symbol->kind != ks::gfx::ShaderSymbol::Uniform) return;
    if (symbol->size > size || boundCount >= MaxBoundSymbols) return;
    symbol->source = value;
    bound[boundCount++] = symbol;
}

void KiGeometryRenderer::bindUniform(ks::gfx::Shader* stage, const char* name, const void* value, u32 size) {
    if (stage != nullptr) bindUniform(stage->findSymbol(name), value, size);
}

void KiGeometryRenderer::bindTexture(ks::gfx::Shader* stage, const char* name, i32 slot, u32 filterWord, u32 wrapWord,
                                     bool sampler) {
    if (stage == nullptr || slot < 0 || slot >= 16) return;
    const u32 id = renderState.textures[slot];
    ks::gfx::ShaderSymbol* symbol = stage->findSymbol(name);
    if (id == 0xFFFFFFFFu || symbol == nullptr || symbol->kind != ks::gfx::ShaderSymbol::Texture) return;
    if (boundCount >= MaxBoundSymbols) return;
    symbol->texture = ks::gfx::resolveTextureInstance(id);
    symbol->samplerOverride = sampler ? 1 : 0;
    symbol->samplerWords[0] = filterWord;
    symbol->samplerWords[1] = wrapWord;
    bound[boundCount++] = symbol;
}

void KiGeometryRenderer::unbindAll() {
    for (u32 i = 0; i < boundCount; ++i) {
        if (bound[i]->kind == ks::gfx::ShaderSymbol::Texture) {
            bound[i]->texture = nullptr;
            bound[i]->samplerOverride = 0;
        } else
            bound[i]->source = nullptr;
    }
    boundCount = 0;
}

void KiGeometryRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    const bool ours =
        shader != nullptr && shader->resolved && vertexShader == shader->vertex && fragmentShader == shader->fragment;
    if (ours) {
        const ks::gfx::Texture* sized = TextureOf(static_cast<i32>(renderState.textures[0]));
        if (sized == nullptr) sized = TextureOf(static_cast<i32>(renderState.textures[1]));
        values.textureSize[0] = sized != nullptr ? static_cast<f32>(sized->getWidth()) : 0.0f;
        values.textureSize[1] = sized != nullptr ? static_cast<f32>(sized->getHeight()) : 0.0f;
        if (drawState != nullptr) {
            const DrawStateBlock& b = *drawState;
            values.textureMapMode[0] = b.textureMapMode[0];
            values.textureMapMode[1] = b.textureMapMode[1];
            values.depthParam[0] = b.depthParam[2];
            values.depthParam[1] = b.depthParam[3];
            values.depthParam[2] = b.depthParam[0];
            values.depthParam[3] = b.depthParam[1];
            values.renderState[0] = b.renderState;
            // The alpha test of the back-end's programs: y the compare function + 1 (0: no test),
            // z the reference, both read by the fragment programs.
            values.renderState[1] = renderState.alphaTest != 0 ? renderState.alphaFunc + 1u : 0u;
            values.renderState[2] = renderState.alphaRef;
            values.textureFilter[0] = b.textureFilter[0];
            values.textureFilter[1] = b.textureFilter[1];
            ks::gfx::ShaderSymbol* const* c = shader->vertexCommon;
            bindUniform(c[ShaderKesto::TextureMatrix], b.textureMatrix, sizeof b.textureMatrix);
            bindUniform(c[ShaderKesto::Color], b.color, sizeof b.color);
            bindUniform(c[ShaderKesto::BlendColor], b.blendColor, sizeof b.blendColor);
            bindUniform(c[ShaderKesto::TextureMapMode], values.textureMapMode, sizeof values.textureMapMode);
            bindUniform(c[ShaderKesto::DepthParam], values.depthParam, sizeof values.depthParam);
            bindUniform(c[ShaderKesto::RenderState], values.renderState, sizeof values.renderState);
            bindUniform(c[ShaderKesto::TextureFilter], values.textureFilter, sizeof values.textureFilter);
            bindUniform(c[ShaderKesto::Debug], b.debug, sizeof b.debug);
            bindUniform(c[ShaderKesto::TextureSize], values.textureSize, sizeof values.textureSize);
            if (material == nullptr)
                bindUniform(shader->fragmentCommon[ShaderKesto::RenderState], values.renderState,
                            sizeof values.renderState);
            if (ctx.device != nullptr) {
                ctx.device->setTexCoordOffset(b.texCoordOffset[0], b.texCoordOffset[1], 0);
                ctx.device->setTexCoordScale(b.texCoordScale[0], b.texCoordScale[1], 0);
            }
        }
        if (material != nullptr) {
            ks::gfx::Shader* fs = fragmentShader;
            bindUniform(fs, "vPalletColor", material->palletColor, 256 * 16);
            bindTexture(fs, fs->findSymbol("tIndexTexture_obj") != nullptr ? "tIndexTexture_obj" : "tIndexTexture", 0,
                        samplerFilter, samplerWrap, true);
            bindTexture(fs, "tColorTexture", 1, samplerFilter, samplerWrap, true);
            values.materialRenderState[0] = drawState != nullptr ? drawState->renderState : 0;
            values.materialRenderState[1] = renderState.alphaTest != 0 ? renderState.alphaFunc + 1u : 0u;
            values.materialRenderState[2] = renderState.alphaRef;
            values.materialTextureFilter[0] = drawState != nullptr ? drawState->textureFilter[0] : 0;
            values.materialTextureFilter[1] = drawState != nullptr ? drawState->textureFilter[1] : 0;
            ks::gfx::ShaderSymbol* const* c = shader->fragmentCommon;
            bindUniform(c[ShaderKesto::RenderState], values.materialRenderState, sizeof values.materialRenderState);
            bindUniform(c[ShaderKesto::TextureFilter], values.materialTextureFilter,
                        sizeof values.materialTextureFilter);
            bindUniform(c[ShaderKesto::Debug], material->debug, sizeof material->debug);
            bindUniform(c[ShaderKesto::TextureSize], values.textureSize, sizeof values.textureSize);
            setModeUniforms();
            if (shader->readsShadowTerm != 0) bindTexture(fs, "tShadowTerm", 13, 0x105, 0, true);
        }
    }
    GeometryRenderer::applyShader(ctx);
    // The symbols belong to the shared programs: the next draw must not see this one's values.
    unbindAll();
}

void KiGeometryRenderer::setModeUniforms() {
    ks::gfx::Shader* fs = fragmentShader;
    ks::gfx::Shader* vs = vertexShader;
    const MaterialParamBlock& m = *material;
    const BgRecord* bg = m.bg;
    auto bgUniforms = [&](bool blendTextures) {
        if (bg == nullptr) return;
        bindUniform(fs, "vBgEnvColor", bg->envColor, 16);
        bindUniform(fs, "vBgEffectAddColor", bg->effectAddColor, 16);
        bindUniform(fs, "vBgEffectBlendColor", bg->effectBlendColor, 16);
        bindUniform(fs, "vBgParam", bg->param, 16);
        bindUniform(fs, "vAttrMaterialColor", bg->attrMaterialColor, sizeof bg->attrMaterialColor);
        if (blendTextures) {
            bindUniform(fs, "vBlendTexUv0", bg->blendTexUv0, 16);
            bindUniform(fs, "vBlendTexFlowParam0", bg->blendTexFlowParam0, 16);
            bindUniform(fs, "vBlendTexUv1", bg->blendTexUv1, 16);
            bindUniform(fs, "vBlendTexFlowParam1", bg->blendTexFlowParam1, 16);
        }
        ks::gfx::makeColorTransform(values.colorTransform, bg->colorAdjust[0] + 1.0f, bg->colorAdjust[1] + 1.0f, 0.0f,
                                    bg->colorAdjust[2] + 1.0f);
        bindUniform(vs, "colorTransform", values.colorTransform, sizeof values.colorTransform);
    };
    switch (shaderMode) {
    case 1:
        bindTexture(fs, "tMaskTexture", 2, 0x105, samplerWrap, true);
        // A palette bind's palette texture: its texels are whole colours, never filtered between.
        bindTexture(fs, "tPaletteTexture", 2, ks::gfx::presetSamplerFilterWord(2), 0, true);
        bindUniform(fs, "vUnionColor0", m.unionColor0, 16);
        bindUniform(fs, "vUnionColor1", m.unionColor1, 16);
        bindUniform(fs, "vUnionColorParam", m.unionColorParam, 16);
        break;
    case 2:
    case 9:
        bindTexture(fs, "tMaskTexture", 2, 0x105, samplerWrap, true);
        break;
    case 3:
        bindUniform(fs, "vAuraColorStart", m.auraColorStart, 16);
        bindUniform(fs, "vAuraColorEnd", m.auraColorEnd, 16);
        break;
    case 4:
    case 5: {
        bindTexture(fs, "tFlowTexture", 2, 0x105, samplerWrap, true);
        bindTexture(fs, "tMaskTexture", 3, 0, samplerWrap, true);
        static const char* const blend[8] = {"tBlendTexture0", "tBlendTexture1", "tBlendTexture2", "tBlendTexture3",
                                             "tBlendTexture4", "tBlendTexture5", "tBlendTexture6", "tBlendTexture7"};
        for (i32 i = 0; i < 8; ++i)
            bindTexture(fs, blend[i], 4 + i, 0x105, samplerWrap, true);
        if (shaderMode == 5) {
            bindTexture(fs, "tAlphaMask", 12, 0x105, 0x100, true);
            bindTexture(fs, "tNoise", 13, 0x105, 0, true);
            bindTexture(fs, "tOffscreen", 14);
            if (drawState != nullptr) bindUniform(vs, "vBgSize", drawState->bgSize, 16);
            if (m.bgNoise != nullptr) {
                bindUniform(fs, "vBgSize", m.bgNoise->bgSize, 16);
                bindUniform(fs, "vNoiseY", m.bgNoise->noiseY, 16);
                bindUniform(fs, "vNoiseXZ", m.bgNoise->noiseXZ, 16);
                bindUniform(fs, "panelState", m.bgNoise->panelState, sizeof m.bgNoise->panelState);
            }
        }
        bgUniforms(true);
        break;
    }
    case 6:
        bgUniforms(false);
        break;
    case 7:
    case 8:
        // The copy's source is on unit 0, the ripple's second texture on unit 1.
        bindTexture(fs, "tSrc", 0, samplerFilter, samplerWrap, true);
        if (shaderMode == 7) break;
        bindUniform(fs, "RippleColor", m.rippleColor, 16);
        bindUniform(fs, "RippleBlendRatio", m.rippleBlendRatio, 16);
        break;
    case 10:
        bindTexture(fs, "tEffTexture1", 2);
        bindTexture(fs, "tEffTexture2", 3);
        bindTexture(fs, "tEffTexture3", 4);
        bindUniform(fs, "vEffectParameter", m.effectParameter, 160);
        break;
    default: // 0: the common uniforms only
        break;
    }
}

// --- KiPrimitiveRenderer ---

bool KiPrimitiveRenderer::SetData(i32 kind, const StandardVertex* v, u64 vc, const u16* idx, u64 ic) {
    primitiveKind = kind;
    vertices = CopyToFrame(v, vc);
    indices = idx != nullptr ? CopyToFrame(idx, ic) : nullptr;
    if ((vc != 0 && vertices == nullptr) || (idx != nullptr && ic != 0 && indices == nullptr)) return false;
    vertexCount = vertexCapacity = vc;
    indexCount = indexCapacity = indices != nullptr ? ic : 0;
    return true;
}

bool KiPrimitiveRenderer::Append(i32 kind, const StandardVertex* v, u64 vc, const u16* idx, u64 ic) {
    if (vc == 0) return true;
    if (kind != 1 && kind != 3 && kind != 4) return false;
    const bool indexed = idx != nullptr && ic != 0;
    // Indices of one side would not reach the other's vertices, and a joined strip's indices
    // would miss its two repeated vertices.
    if (indexed != (indexCount != 0)) return false;
    if (kind == 4 && indexed) return false;
    const u64 extra = kind == 4 && vertexCount != 0 ? 2 : 0;
    const u64 total = vertexCount + vc + extra;
    const u64 totalIndices = indexed ? indexCount + ic : 0;
    if (total > MaxVertices || total > KestoGraphicsManager::StagingCapacity ||
        totalIndices > KestoGraphicsManager::StagingCapacity)
        return false;
    // Arrays grow by doubling in frame memory, so a long run of merged draws copies each
    // vertex a bounded number of times.
    StandardVertex* nv = vertices;
    if (total > vertexCapacity) {
        const u64 capacity = std::min<u64>(std::max<u64>(total, 2 * vertexCapacity), MaxVertices);
        nv = static_cast<StandardVertex*>(AllocateFrameMemory(capacity * sizeof(StandardVertex)));
        if (nv == nullptr) return false;
        if (vertexCount != 0) std::memcpy(nv, vertices, vertexCount * sizeof(StandardVertex));
        vertexCapacity = capacity;
    }
    u16* ni = indices;
    if (indexed && totalIndices > indexCapacity) {
        const u64 capacity =
            std::min<u64>(std::max<u64>(totalIndices, 2 * indexCapacity), KestoGraphicsManager::StagingCapacity);
        ni = static_cast<u16*>(AllocateFrameMemory(capacity * 2));
        if (ni == nullptr) return false;
        std::memcpy(ni, indices, indexCount * 2);
        indexCapacity = capacity;
    }
    u64 at = vertexCount;
    if (extra != 0) {
        nv[at] = nv[vertexCount - 1];
        nv[at + 1] = v[0];
        at += 2;
    }
    std::memcpy(nv + at, v, vc * sizeof(StandardVertex));
    if (indexed) {
        for (u64 i = 0; i < ic; ++i)
            ni[indexCount + i] = static_cast<u16>(idx[i] + vertexCount);
        indices = ni;
        indexCount = totalIndices;
    }
    vertices = nv;
    vertexCount = total;
    if (kind != 1) primitiveKind = kind;
    return true;
}

bool KiPrimitiveRenderer::buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32[16]) {
    desc.primitiveType = static_cast<u32>(primitiveKind);
    if (vertexCount != 0) desc.vertices = {vertices, static_cast<u32>(vertexCount), 0, 0};
    if (indexCount != 0) desc.indices = {indices, static_cast<u32>(indexCount), 0, 0};
    for (i32 id : textures)
        if (id != -1) desc.addTexture(static_cast<u32>(id));
    return vertexCount != 0;
}

void KiPrimitiveRenderer::Make(const ks::gfx::LayerPosition& position) {
    // A shader the content has no programs for draws nothing rather than something else.
    if (shader != nullptr && !shader->resolveOrLog()) return;
    KiGeometryRenderer* r = KiGeometryRenderer::Create();
    if (r == nullptr) return;
    ks::gfx::RenderState& state = r->renderState;
    ks::gfx::getDefaultRenderState(&state);
    state.flags &= ~2u;
    state.cullMode = twoSided == 0 ? 2 : 0;
    state.colorMasks[0] = colorMask;
    applyDepthState(state);
    state.blendMode = blendOperation;
    std::memcpy(state.blendColor, blendConstant, sizeof state.blendColor);
    if (alphaCompareSelect != 0) {
        state.alphaFunc = static_cast<u8>(alphaCompare[0]);
        state.alphaRef = static_cast<u8>(alphaCompare[1]);
        state.alphaToCoverage = static_cast<u8>(alphaCompare[2]);
        state.alphaTest = static_cast<u8>(alphaCompare[3]);
    }
    std::memcpy(state.modifierColor, modifierColor, sizeof modifierColor);
    std::memcpy(state.emissionColor, emissionColor, sizeof emissionColor);
    if (stencilEnabled != 0) {
        state.stencilTest = 1;
        state.stencilFunc = stencil[0];
        state.stencilOpFail = stencil[1];
        state.stencilOpDepthFail = stencil[2];
        state.stencilOpPass = stencil[3];
        state.stencilRef = stencil[4];
        state.stencilMask = stencil[5];
    }

    ks::gfx::PrimitiveDesc desc;
    desc.initialize();
    if (!buildPrimitive(desc, model)) return;
    ks::gfx::Geometry* geometry = MakeGeometry(desc);
    if (geometry == nullptr) return;
    r->setGeometry(geometry);

    // Each texture stays on its unit: the programs sample the colour texture on unit 1 and
    // the index texture on unit 0.
    for (u32 unit = 0; unit < TextureCount; ++unit)
        if (textures[unit] != -1) r->setTexture(unit, static_cast<u32>(textures[unit]));
    r->samplerFilter = samplerFilter;
    r->samplerWrap = samplerWrap;
    if (noDepth) r->flags |= ks::gfx::GeometryRenderer::FlagNoDepth;
    r->depth = sortDepth;
    r->setWorldMatrix(model);
    std::memcpy(r->projection, projection, sizeof projection);
    std::memcpy(r->view, view, sizeof view);
    r->shader = shader;
    r->shaderMode = shaderMode;
    r->drawState = &drawState;
    r->material = &material;
    r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    if (routed == 0) {
        ks::gfx::submitDrawingBatch(r, position, ks::gfx::makeScreenId(0));
        return;
    }
    ks::gfx::submitDrawingBatch(r, routePosition, routeScreen);
    if (receiverShader == nullptr || receiverShadowMap < 0 || !receiverShader->resolveOrLog()) return;
    KiGeometryRenderer* receiver = KiGeometryRenderer::Create();
    if (receiver == nullptr) return;
    receiver->renderState = state;
    receiver->setGeometry(geometry);
    receiver->setTexture(0, static_cast<u32>(receiverShadowMap));
    receiver->samplerFilter = 0x105;
    receiver->samplerWrap = samplerWrap;
    receiver->setWorldMatrix(model);
    std::memcpy(receiver->projection, projection, sizeof projection);
    std::memcpy(receiver->view, view, sizeof view);
    receiver->shader = receiverShader;
    receiver->shaderMode = 0;
    receiver->drawState = &drawState;
    receiver->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    ks::gfx::submitDrawingBatch(receiver, ks::gfx::LayerPosition{3, 1}, routeScreen);
}

// --- KiRectRenderer ---

u32 KiRectRenderer::PackColor(const f32 color[4]) {
    u32 out = 0;
    for (u32 i = 0; i < 4; ++i) {
        const f32 c = color[i];
        // NaN compares false everywhere and packs as 0.
        const u32 b = c > 1.0f ? 255u : static_cast<u32>(std::nearbyint((c > 0.0f ? c : 0.0f) * 255.0f));
        out |= b << (8 * i);
    }
    return out;
}

KiRectRenderer* KiRectRenderer::Create(const f32 rect[4], TextureInstanceId texture, const f32 color[4],
                                       const f32 projectionMatrix[16]) {
    KiRectRenderer* r = NewFrameObject<KiRectRenderer>();
    if (r == nullptr) return nullptr;
    r->setRect(rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]);
    r->cornerOrder = 2;
    r->wireframe = 0;
    r->textureId = texture < 0 ? 0xFFFFFFFFu : static_cast<u32>(texture);
    r->vertexColor = PackColor(color);
    std::memcpy(r->projection, projectionMatrix != nullptr ? projectionMatrix : kIdentity, sizeof r->projection);
    return r;
}

void KiRectRenderer::Make(const ks::gfx::LayerPosition& position) {
    KiGeometryRenderer* r = KiGeometryRenderer::Create();
    if (r == nullptr) return;
    ks::gfx::RenderState& state = r->renderState;
    ks::gfx::getDefaultRenderState(&state);
    state.flags &= ~3u;
    state.depthTest = 0;
    state.depthWrite = 0;
    ks::gfx::PrimitiveDesc desc;
    desc.initialize();
    if (!buildPrimitive(desc, model)) return;
    ks::gfx::Geometry* geometry = MakeGeometry(desc);
    if (geometry == nullptr) return;
    r->setGeometry(geometry);
    if (textureId != 0xFFFFFFFFu) r->setTexture(0, textureId);
    r->setWorldMatrix(model);
    std::memcpy(r->projection, projection, sizeof projection);
    std::memcpy(r->view, view, sizeof view);
    r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    ks::gfx::submitDrawingBatch(r, position, ks::gfx::makeScreenId(0));
}

// --- RegionCopyBatch ---

RegionCopyBatch* RegionCopyBatch::Create() {
    RegionCopyBatch* b = NewFrameObject<RegionCopyBatch>();
    if (b != nullptr) b->flags = FlagNoCulling;
    return b;
}

bool ClipRegionCopy(const i32 sp[2], u32 sw, u32 sh, const i32 dp[2], u32 dw, u32 dh, const i32 size[2], i32 out[6]) {
    i64 sx = sp[0], sy = sp[1], dx = dp[0], dy = dp[1], w = size[0], h = size[1];
    // A negative corner on either side moves both corners in.
    const i64 leftCut = std::max<i64>({0, -sx, -dx});
    const i64 topCut = std::max<i64>({0, -sy, -dy});
    sx += leftCut, dx += leftCut, w -= leftCut;
    sy += topCut, dy += topCut, h -= topCut;
    w = std::min<i64>({w, i64{sw} - sx, i64{dw} - dx});
    h = std::min<i64>({h, i64{sh} - sy, i64{dh} - dy});
    if (w <= 0 || h <= 0) return false;
    const i64 v[6] = {sx, sy, dx, dy, w, h};
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<i32>(v[i]);
    return true;
}

void RegionCopyBatch::execute(ks::gfx::DrawContext&) {
    ks::gfx::Texture* source = TextureOf(sourceId);
    ks::gfx::Texture* destination = TextureOf(destinationId);
    if (source == nullptr || destination == nullptr || !source->isValid() || !destination->isValid()) return;
    const nvn::Format format = source->getNvnTexture()->getFormat();
    const u32 bytesPerTexel = nvn::getFormatBitsPerTexel(format) / 8;
    // Texel bytes go across unchanged: both sides must have the same size of texel.
    if (bytesPerTexel == 0 || nvn::isBlockFormat(format) ||
        nvn::getFormatBitsPerTexel(destination->getNvnTexture()->getFormat()) != bytesPerTexel * 8)
        return;
    i32 r[6];
    if (!ClipRegionCopy(sourcePosition, source->getWidth(), source->getHeight(), destinationPosition,
                        destination->getWidth(), destination->getHeight(), size, r))
        return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::memory::MemoryPool* pool = gfx != nullptr && gfx->isDelayDisposeEnabled() ? gfx->getGenericPool() : nullptr;
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    if (pool == nullptr || !dev.isReady()) return;
    const u64 bytes = u64(r[4]) * u64(r[5]) * bytesPerTexel;
    if (bytes > 0xFFFFFFFFull) return;
    const u32 staging = dev.allocatePoolMemory(ks::gfx::RenderDev::PoolLargeBuffer, static_cast<u32>(bytes), 256);
    if (staging == 0) return;
    auto* disposer = new (pool, 16u) StagingDisposer(staging);
    if (disposer == nullptr) {
        dev.freePoolMemory(ks::gfx::RenderDev::PoolLargeBuffer, staging);
        return;
    }
    // Both copies go in the frame's commands, so they see the draws before them and the draws
    // after them see the copy.
    const u64 address = dev.getPoolGpuAddress(ks::gfx::RenderDev::PoolLargeBuffer, staging);
    nvn::CommandBuffer& cb = dev.getCommandBuffer();
    cb.barrier(nvn::kBarrierOrderFragments | nvn::kBarrierInvalidateTexture);
    cb.copyTextureToBuffer(source->getNvnTexture(), 0, nvn::CopyRegion{r[0], r[1], 0, r[4], r[5], 1}, address);
    cb.copyBufferToTexture(address, destination->getNvnTexture(), 0, nvn::CopyRegion{r[2], r[3], 0, r[4], r[5], 1});
    cb.barrier(nvn::kBarrierInvalidateTexture);
    // The staging block goes once the GPU has run this frame.
    gfx->addDelayDisposable(disposer);
}

// --- FilterRenderer ---

FilterRenderer* FilterRenderer::Create() {
    return NewFrameObject<FilterRenderer>();
}

void FilterRenderer::execute(ks::gfx::DrawContext& ctx) {
    ks::gfx::Texture* in0 = TextureOf(input0);
    ks::gfx::Texture* in1 = TextureOf(input1);
    // Option 1 samples the first input's depth.
    if (input0Option == 1) {
        auto* target = dynamic_cast<ks::gfx::RenderTexture*>(in0);
        in0 = target != nullptr ? target->getDepthStencil() : nullptr;
    }
    for (ks::gfx::Drawable& d : drawables) {
        auto& filter = static_cast<ks::gfx::FilterDrawable&>(d);
        // The engine filter draws into one target: the first output that is set.
        filter.setOutput(output0 != nullptr ? output0 : output1);
        filter.setOutputRect(outputRect);
        if (input0 != -1) filter.setTexture(0, in0);
        if (input1 != -1) filter.setTexture(1, in1);
    }
    ks::gfx::FilterRenderer::execute(ctx);
    // The drawables are shared: the next user of one draws over its whole output again.
    const f32 whole[4] = {0, 0, 0, 0};
    for (ks::gfx::Drawable& d : drawables)
        static_cast<ks::gfx::FilterDrawable&>(d).setOutputRect(whole);
}

// --- KiModelRenderer ---

KiModelRenderer* KiModelRenderer::Create(const f32 p[16], const f32 v[16]) {
    KiModelRenderer* r = NewFrameObject<KiModelRenderer>();
    if (r == nullptr) return nullptr;
    std::memcpy(r->projection, p, sizeof r->projection);
    std::memcpy(r->view, v, sizeof r->view);
    r->flags = FlagNoCulling;
    return r;
}

void KiModelRenderer::execute(ks::gfx::DrawContext& ctx) {
    if (ctx.device == nullptr) return;
    ks::gfx::RenderDev& dev = *ctx.device;
    static constexpr u32 kSaved[5] = {ks::gfx::MatrixProjection, ks::gfx::MatrixView, ks::gfx::MatrixViewProjection,
                                      ks::gfx::MatrixProjectionInverse, ks::gfx::MatrixViewInverse};
    f32 saved[5][16];
    for (u32 i = 0; i < 5; ++i)
        std::memcpy(saved[i], dev.getStateBlock().v.matrices[kSaved[i]], sizeof saved[i]);
    f32 m[16];
    dev.setMatrix(ks::gfx::MatrixProjection, projection);
    dev.setMatrix(ks::gfx::MatrixView, view);
    ks::math::mulMatrix44(m, projection, view);
    dev.setMatrix(ks::gfx::MatrixViewProjection, m);
    ks::math::inverse(m, projection);
    dev.setMatrix(ks::gfx::MatrixProjectionInverse, m);
    ks::math::inverse(m, view);
    dev.setMatrix(ks::gfx::MatrixViewInverse, m);
    if (ks::gfx::Model* m = getModel()) setupRenderState(ctx, *m);
    for (u32 i = 0; i < 5; ++i)
        dev.setMatrix(kSaved[i], saved[i]);
}

} // namespace Ov::Graphics::ksGraphics
