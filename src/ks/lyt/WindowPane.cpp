#include "ks/lyt/WindowPane.h"

#include <cstring>
#include <new>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/Surface.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::gfx::BuiltinTextureManager;
using ks::util::loadLE32;
using ks::util::loadLEF32;

namespace {

// The layer's blend mode word and the base layer's sub-rectangle inside a texture-unit block.
constexpr u32 kLayerModeAt = 128;
constexpr u32 kSubRectRightAt = 524;
constexpr u32 kSubRectBottomAt = 528;
// The mode a missing layer gets: it multiplies white, which changes nothing.
constexpr f32 kNoLayerMode = 4.0f;

ks::gfx::Shader* stageProgram(ks::gfx::ShaderInstance* shader, u32 stage) {
    return shader != nullptr ? shader->getProgram(stage, ks::gfx::GeometryRenderer::VariantTextured) : nullptr;
}

i32 symbolIndex(const ks::gfx::Shader* program, const char* name) {
    if (program == nullptr) return -1;
    const ks::gfx::ShaderSymbol* s = program->findSymbol(name);
    return s != nullptr ? static_cast<i32>(s - &program->getSymbol(0)) : -1;
}

ks::gfx::ShaderSymbol* symbolAt(ks::gfx::Shader* program, i32 index) {
    if (program == nullptr || index < 0 || static_cast<u32>(index) >= program->getSymbolCount()) return nullptr;
    return &const_cast<ks::gfx::ShaderSymbol&>(program->getSymbol(static_cast<u32>(index)));
}

// Min and mag filter, then the u and v wrap modes of the sampler description.
void samplerWordsOf(const u32 unitFlags[4], u32 out[2]) {
    out[0] = (unitFlags[0] & 0xFFu) | (unitFlags[1] & 0xFFu) << 8;
    out[1] = (unitFlags[2] & 0xFFu) | (unitFlags[3] & 0xFFu) << 8;
}

} // namespace

WindowPane::WindowSpriteRenderer* WindowPane::WindowSpriteRenderer::create(WindowPane* pane) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(WindowSpriteRenderer), 16) : nullptr;
    if (m == nullptr) return nullptr;
    auto* r = ::new (m) WindowSpriteRenderer();
    r->name = "LytWindowSprite";
    r->pane = pane;
    const Sys* sys = Sys::getInstance();
    r->shaderInstance = sys != nullptr ? sys->getWindowShader() : nullptr;
    ks::gfx::Shader* vs = stageProgram(r->shaderInstance, ks::gfx::ShaderInstance::StageVertex);
    ks::gfx::Shader* fs = stageProgram(r->shaderInstance, ks::gfx::ShaderInstance::StageFragment);
    r->uniformIndex[0] = symbolIndex(vs, UniformName);
    r->uniformIndex[1] = symbolIndex(fs, UniformName);
    for (u32 i = 0; i < kWindowLayerCount; ++i)
        r->samplerIndex[i] = symbolIndex(fs, SamplerNames[i]);
    r->uniformValues = static_cast<f32*>(gfx->allocateFrameMemory(sizeof(f32) * UniformFloats, 16));
    return r;
}

bool WindowPane::WindowSpriteRenderer::draw(ks::gfx::DrawContext& ctx) {
    if (pane != nullptr && pane->frameUnit != nullptr) {
        ks::gfx::Shader* vs = stageProgram(shaderInstance, ks::gfx::ShaderInstance::StageVertex);
        ks::gfx::Shader* fs = stageProgram(shaderInstance, ks::gfx::ShaderInstance::StageFragment);
        LayerBinding layers[kWindowLayerCount];
        pane->chooseLayerTextures(layers);
        for (u32 i = 0; i < kWindowLayerCount; ++i) {
            ks::gfx::ShaderSymbol* s = symbolAt(fs, samplerIndex[i]);
            if (s == nullptr) continue;
            // Resolved now: a texture released since the pane drew binds nothing.
            s->texture = layers[i].textureId >= 0
                             ? ks::gfx::resolveTextureInstance(static_cast<u32>(layers[i].textureId))
                             : nullptr;
            s->samplerWords[0] = layers[i].samplerWords[0];
            s->samplerWords[1] = layers[i].samplerWords[1];
            s->samplerOverride = 1;
        }
        if (uniformValues != nullptr) {
            pane->fillWindowUniform(uniformValues);
            for (u32 stage = 0; stage < 2; ++stage)
                if (ks::gfx::ShaderSymbol* s = symbolAt(stage == 0 ? vs : fs, uniformIndex[stage]))
                    s->source = uniformValues;
        }
    }
    if (ctx.device != nullptr) writeColorCorrection(*ctx.device);
    LytDrawable* first = firstDrawable();
    if (first == nullptr) return false;
    const i32 texture = first->textureId != -1 ? first->textureId : ks::gfx::getBuiltinTextureId(BuiltinTextureManager::White);
    if (texture != -1) setTexture(0, static_cast<u32>(texture));
    updateWorldMatrix((first->flags & LytDrawable::FlagMirrorY) != 0);
    applyView();
    return true;
}

void WindowPane::WindowSpriteRenderer::execute(ks::gfx::DrawContext& ctx) {
    LytNineSliceSpriteRenderer::execute(ctx);
    releaseSymbols();
}

void WindowPane::WindowSpriteRenderer::releaseSymbols() {
    // Other windows share the program: nothing of this frame stays bound to it.
    ks::gfx::Shader* vs = stageProgram(shaderInstance, ks::gfx::ShaderInstance::StageVertex);
    ks::gfx::Shader* fs = stageProgram(shaderInstance, ks::gfx::ShaderInstance::StageFragment);
    for (i32 index : samplerIndex)
        if (ks::gfx::ShaderSymbol* s = symbolAt(fs, index)) {
            s->texture = nullptr;
            s->samplerOverride = 0;
        }
    for (u32 stage = 0; stage < 2; ++stage)
        if (ks::gfx::ShaderSymbol* s = symbolAt(stage == 0 ? vs : fs, uniformIndex[stage])) s->source = nullptr;
}

WindowPane::~WindowPane() {
    releaseUnits();
}

void WindowPane::releaseUnits() {
    SliceUnit::release(frameUnit);
    frameUnit = nullptr;
    for (TextureUnit*& unit : layerUnits) {
        TextureUnit::release(unit);
        unit = nullptr;
    }
}

void WindowPane::setImageName(const char* name) {
    std::memset(imageName, 0, sizeof imageName);
    if (name != nullptr) std::memcpy(imageName, name, strnlen(name, sizeof imageName - 1));
}

void WindowPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseUnits();
    windowParam = block->getType() == PaneType::Window ? static_cast<WindowParam*>(block) : nullptr;
    designSize[0] = block->getData().size[0];
    designSize[1] = block->getData().size[1];
    setImageName(nullptr);
    if (windowParam != nullptr) {
        RootParam* root = block->getRoot();
        frameUnit = SliceUnit::create();
        if (frameUnit != nullptr) {
            frameUnit->setup(windowParam->getFrameBlock(), block, root);
            const TextureRef ref = frameUnit->texture;
            const TextureAsset* asset = root != nullptr && ref.index >= 0 && ref.kind >= 0
                                            ? root->getAsset(static_cast<u32>(ref.kind), static_cast<u32>(ref.index))
                                            : nullptr;
            if (asset != nullptr) setImageName(asset->name);
        }
        for (u32 l = 0; l < kWindowLayerCount; ++l) {
            if (!windowParam->hasLayer(l)) continue;
            layerUnits[l] = TextureUnit::create();
            if (layerUnits[l] != nullptr) layerUnits[l]->setup(windowParam->getLayerBlock(l), block, root);
        }
    }
    if (block->getChildCount() != 0 && block->getData().excluded == 0) createChildren(block);
}

void WindowPane::finalize() {
    releaseUnits();
    PaneBase::finalize();
}

void WindowPane::getSliceSize(u32 index, f32 out[2]) const {
    out[0] = out[1] = 0.0f;
    if (index > 8 || frameUnit == nullptr || frameUnit->getSprite() == nullptr) return;
    f32 size[2];
    textureInstanceSize(frameUnit->textureId, size);
    const f32* r = frameUnit->sliceUvRects[index];
    out[0] = size[0] * (r[2] - r[0]);
    out[1] = size[1] * (r[3] - r[1]);
}

void WindowPane::calcSelf(UpdateContext&) {
    if (Sys* sys = Sys::getInstance()) ++sys->profiler.current.windowsUpdated;
}

void WindowPane::updateColor(const UpdateContext& context) {
    if (frameUnit != nullptr && frameUnit->getSprite() != nullptr) {
        const u32 origin[2] = {param->getData().originX, param->getData().originY};
        frameUnit->syncSprite(param->currentSize, origin);
    }
    PaneBase::updateColor(context);
}

void WindowPane::drawSelf(const DrawContext& context) {
    if (Sys* sys = Sys::getInstance()) ++sys->profiler.current.windowsDrawn;
    if (frameUnit == nullptr || frameUnit->getSprite() == nullptr) return;
    WindowSpriteRenderer* r = WindowSpriteRenderer::create(this);
    if (r == nullptr) return;
    submitLytRenderer(r, *frameUnit->getSprite(), *this, context, false);
}

void WindowPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const PaneParamBase* from = source.getParam();
    if (from != nullptr && from->getType() == PaneType::Window && &source != this && windowParam != nullptr) {
        const auto& s = static_cast<const WindowParam&>(*from);
        copySliceUnitBlock(windowParam->getFrameBlock(), s.getFrameBlock());
        for (u32 l = 0; l < kWindowLayerCount; ++l)
            copyTextureUnitBlock(windowParam->getLayerBlock(l), s.getLayerBlock(l));
        copyCommonRecord(windowParam->getData(), s.getData(), static_cast<i32>(copyFlags));
        designSize[0] = s.getData().size[0];
        designSize[1] = s.getData().size[1];
    }
    PaneBase::copyFrom(source, copyFlags);
}

void WindowPane::fillWindowUniform(f32 v[UniformFloats]) const {
    auto mode = [&](u32 layer) {
        const TextureUnit* u = layerUnits[layer];
        return u != nullptr && u->block != nullptr
                   ? static_cast<f32>(static_cast<i32>(loadLE32(u->block + kLayerModeAt)))
                   : kNoLayerMode;
    };
    std::memset(v, 0, sizeof(f32) * UniformFloats);
    const LytNineSliceSprite* sprite = frameUnit != nullptr ? frameUnit->getSprite() : nullptr;
    if (sprite != nullptr) {
        v[0] = sprite->size[0];
        v[1] = sprite->size[1];
    }
    const TextureUnit* base = layerUnits[WindowBaseLayer];
    const bool hasBase = base != nullptr && base->block != nullptr;
    v[4] = hasBase ? loadLEF32(base->block + kSubRectRightAt) : 1.0f;
    v[5] = hasBase ? loadLEF32(base->block + kSubRectBottomAt) : 1.0f;
    v[6] = 1.0f;
    v[7] = mode(WindowBaseLayer);
    if (frameUnit != nullptr) {
        // The whole frame: from the top-left slice's corner to the bottom-right slice's.
        const f32 l = frameUnit->sliceUvRects[0][0], t = frameUnit->sliceUvRects[0][1];
        const f32 w = frameUnit->sliceUvRects[8][2] - l, h = frameUnit->sliceUvRects[8][3] - t;
        v[8] = -l;
        v[9] = -t;
        v[10] = w != 0.0f ? 1.0f / w : 0.0f;
        v[11] = h != 0.0f ? 1.0f / h : 0.0f;
    }
    v[12] = 1.0f;
    v[13] = mode(WindowBlendLayer1);
    v[14] = 1.0f;
    v[15] = mode(WindowBlendLayer2);
}

void WindowPane::chooseLayerTextures(LayerBinding out[kWindowLayerCount]) const {
    static constexpr u32 kNoFlags[4] = {1, 1, 1, 1};
    u32 frameWords[2];
    samplerWordsOf(frameUnit != nullptr ? frameUnit->unitFlags : kNoFlags, frameWords);
    auto layer = [&](u32 l, const u32 words[2], i32 fallback) {
        const TextureUnit* u = layerUnits[l];
        LayerBinding b{fallback, {words[0], words[1]}};
        if (u != nullptr && u->textureId != -1) b.textureId = u->textureId;
        return b;
    };
    const i32 white = ks::gfx::getBuiltinTextureId(BuiltinTextureManager::White);
    u32 baseWords[2];
    samplerWordsOf(layerUnits[WindowBaseLayer] != nullptr ? layerUnits[WindowBaseLayer]->unitFlags : kNoFlags,
                   baseWords);
    out[WindowBaseLayer] = layer(WindowBaseLayer, baseWords, white);
    // Without a mask layer the frame's second texture masks it, else nothing is masked out.
    i32 mask = frameUnit != nullptr ? frameUnit->heldTextures[1] : -1;
    if (mask == -1) mask = ks::gfx::getBuiltinTextureId(BuiltinTextureManager::TransparencyWhite);
    out[WindowMaskLayer] = layer(WindowMaskLayer, frameWords, mask);
    out[WindowBlendLayer1] = layer(WindowBlendLayer1, frameWords, white);
    out[WindowBlendLayer2] = layer(WindowBlendLayer2, frameWords, white);
}

bool WindowPane::replaceImage(const char* name) {
    if (name == nullptr || frameUnit == nullptr || param == nullptr) return false;
    RootParam* root = param->getRoot();
    if (root == nullptr) return false;
    const u32 list =
        frameUnit->texture.kind >= 0 && frameUnit->texture.kind <= 2 ? static_cast<u32>(frameUnit->texture.kind) : 0;
    for (u32 i = 0; i < root->getAssetCount(list); ++i) {
        const TextureAsset* a = root->getAsset(list, i);
        if (a == nullptr || std::strcmp(a->name, name) != 0) continue;
        const TextureRef ref{static_cast<i32>(list), static_cast<i32>(i)};
        frameUnit->texture = ref;
        frameUnit->setTexture(resolveTextureRef(root, ref));
        setImageName(name);
        return true;
    }
    return false;
}

void WindowPane::setImage(const char* name, i32 textureId) {
    if (frameUnit == nullptr) return;
    frameUnit->setTexture(textureId);
    setImageName(name);
}

} // namespace ks::lyt
