#include "ks/lyt/GroupPane.h"

#include <cmath>
#include <cstring>

#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/Sys.h"

namespace ks::lyt {

bool TargetRectRenderer::buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32 matrix[16]) {
    const u32 saved = textureId;
    textureId = 0xFFFFFFFFu;
    const bool built = RectRenderer::buildPrimitive(desc, matrix);
    textureId = saved;
    if (!built) return false;
    desc.addTexture(textureId != 0xFFFFFFFFu ? textureId : 0u);
    return true;
}

namespace {

constexpr i32 kSeparateCamera = 2;
constexpr i32 kScreenCamera = 1;

f32 originShift(u32 origin, f32 extent) {
    return origin == 1 ? extent * 0.5f : origin == 2 ? extent : 0.0f;
}

u8 toByte(f32 c) {
    const f32 v = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    return static_cast<u8>(std::lround(v * 255.0f));
}

// Whole target sizes the device can make; anything else makes no target.
bool targetSize(const f32 size[2], u16 out[2]) {
    for (u32 i = 0; i < 2; ++i) {
        if (!(size[i] >= 1.0f && size[i] < 16384.0f)) return false;
        out[i] = static_cast<u16>(size[i]);
    }
    return true;
}

} // namespace

GroupParam::GroupParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {}

void TextureInstanceRef::assign(Made made) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (id != -1 && db != nullptr) ks::gfx::releaseTextureInstanceIn(*db, id, 1);
    id = -1;
    texture = nullptr;
    if (made.id == -1 || db == nullptr) return;
    id = made.id;
    texture = db->getTextureInstance(made.id).texture;
}

TextureInstanceRef::Made createLayoutRenderTarget(const RenderTargetDesc& desc) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || gfx->getTextureDb() == nullptr || desc.width == 0 || desc.height == 0) return {-1, false};
    ks::gfx::RenderTextureDesc d;
    d.width = desc.width;
    d.height = desc.height;
    d.colorFormat = desc.format;
    d.samplerWords[0] = desc.samplerWords[0];
    d.samplerWords[1] = desc.samplerWords[1];
    d.flags = desc.flags;
    d.depthStencilFormat = desc.depthStencilFormat;
    d.name = desc.name;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (!made.ok) return {-1, false};
    return {static_cast<i32>(made.id), true};
}

GroupPane::~GroupPane() {
    dropCompositeShader();
    separateTarget.release();
}

void GroupPane::dropCompositeShader() {
    if (compositeShader != nullptr) compositeShader->releaseReference();
    compositeShader = nullptr;
}

void GroupPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    if (block->getFirstChild() != nullptr && block->getData().excluded == 0) createChildren(block);
}

void GroupPane::finalize() {
    dropCompositeShader();
    PaneBase::finalize();
}

void GroupPane::calcSelf(UpdateContext&) {
    if (!param->usesSeparateTarget()) return;
    u16 size[2];
    const bool sized = targetSize(param->currentSize, size);
    const ks::gfx::Texture* held = separateTarget.texture;
    if (held != nullptr && sized && held->getWidth() == size[0] && held->getHeight() == size[1]) return;
    if (compositeShader == nullptr) {
        compositeShader = new (allocator, 16u) ks::gfx::ShaderInstance();
        if (compositeShader == nullptr) return;
        compositeShader->addReference();
    }
    for (u32 stage : {ks::gfx::ShaderInstance::StageVertex, ks::gfx::ShaderInstance::StageFragment})
        compositeShader->setupFromDb(stage, kSeparateCompositeGroup, true, Sys::ShaderPack);
    if (!sized) return;
    RenderTargetDesc d;
    d.width = size[0];
    d.height = size[1];
    d.name = kSeparateTargetName;
    const TextureInstanceRef::Made made = createLayoutRenderTarget(d);
    if (!made.ok) return;
    separateTarget.assign(made);
    if (separateTarget.texture != nullptr) {
        std::memset(separateTarget.texture->clearColor, 0, sizeof separateTarget.texture->clearColor);
        separateTarget.texture->clearMask = 1;
    }
}

DrawContext GroupPane::childContext(const DrawContext& context) const {
    DrawContext inner = context;
    // The children's draw transforms start at the group's origin point, not at its parent's.
    const PaneParamData& d = param->getData();
    inner.offset[0] = originShift(d.originX, param->currentSize[0]);
    inner.offset[1] = originShift(d.originY, param->currentSize[1]);
    inner.viewScale[0] = inner.viewScale[1] = 1.0f;
    inner.viewOffset[0] = inner.viewOffset[1] = 0.0f;
    inner.scissor[0] = inner.scissor[1] = inner.scissor[2] = inner.scissor[3] = 0;
    return inner;
}

void submitReturnToTarget(const PaneBase* from, u32 pass, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen) {
    const GroupPane* outer = nullptr;
    for (const PaneBase* p = from; p != nullptr && outer == nullptr; p = p->getParent())
        if (p->getType() == static_cast<u32>(PaneType::Group) && p->getParam()->usesSeparateTarget() &&
            p->getParam()->getData().drawPass == pass)
            outer = static_cast<const GroupPane*>(p);
    if (ks::gfx::ActivateCameraBatch* camera =
            ks::gfx::ActivateCameraBatch::create(outer != nullptr ? kSeparateCamera : kScreenCamera))
        ks::gfx::submitDrawingBatch(camera, at, screen);
    if (outer != nullptr) {
        if (ks::gfx::ActivateRenderTargetGroupBatch* back = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
            back->groupA.push(outer->getSeparateTarget().texture);
            ks::gfx::submitDrawingBatch(back, at, screen);
        }
    } else if (ks::gfx::ActivateDefaultRenderTargetGroupBatch* back =
                   ks::gfx::ActivateDefaultRenderTargetGroupBatch::create()) {
        ks::gfx::submitDrawingBatch(back, at, screen);
    }
}

void GroupPane::drawSelf(const DrawContext& context) {
    if (!param->usesSeparateTarget()) return;
    if (context.screen == -1 || context.layer >= ks::gfx::Layer::Count) return;
    const ks::gfx::LayerPosition at{static_cast<u8>(context.layer), context.subLayer};
    const ks::gfx::ScreenId screen = ks::gfx::makeScreenId(context.screen);
    if (ks::gfx::ActivateCameraBatch* camera = ks::gfx::ActivateCameraBatch::create(kSeparateCamera))
        ks::gfx::submitDrawingBatch(camera, at, screen);
    if (ks::gfx::ActivateRenderTargetGroupBatch* target = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        // Without a target the group is empty and the screen's targets stay.
        target->groupA.push(separateTarget.texture);
        target->clear = 1;
        ks::gfx::submitDrawingBatch(target, at, screen);
    }
}

void GroupPane::drawChildren(const DrawContext& context) {
    if (!param->usesSeparateTarget() || context.screen == -1 || context.layer >= ks::gfx::Layer::Count) {
        PaneBase::drawChildren(context);
        return;
    }
    // The children of a pass the group itself does not draw in go straight to the screen.
    if (context.pass != param->getData().drawPass) {
        PaneBase::drawChildren(context);
        return;
    }
    DrawContext inner = childContext(context);
    PaneBase::drawChildren(inner);
    context.batchCount = inner.batchCount;
    const ks::gfx::LayerPosition at{static_cast<u8>(context.layer), context.subLayer};
    const ks::gfx::ScreenId screen = ks::gfx::makeScreenId(context.screen);
    // Inside another separate group the drawing goes back to that group's target, not to the
    // screen's: its later children still belong to its picture.
    submitReturnToTarget(parent, context.pass, at, screen);
    if (compositeShader == nullptr || separateTarget.id == -1) return;

    const PaneParamData& d = param->getData();
    const f32 w = param->currentSize[0], h = param->currentSize[1];
    const f32 origin[2] = {originShift(d.originX, w), originShift(d.originY, h)};
    const f32 rotation = lytDrawRotation(param->drawRotation);
    const f32 c = std::cos(rotation), s = std::sin(rotation);
    const f32 sx = param->drawScale[0], sy = param->drawScale[1];
    // Row vectors: back by the origin, scale, turn, move to the draw position, then the view.
    f32 m[16] = {};
    m[0] = sx * c * context.viewScale[0];
    m[1] = sx * s * context.viewScale[1];
    m[4] = -sy * s * context.viewScale[0];
    m[5] = sy * c * context.viewScale[1];
    m[10] = 1.0f;
    m[15] = 1.0f;
    const f32 t[2] = {param->drawPosition[0] + context.offset[0], param->drawPosition[1] + context.offset[1]};
    const f32 back[2] = {-origin[0] * sx, -origin[1] * sy};
    const f32 turned[2] = {back[0] * c - back[1] * s, back[0] * s + back[1] * c};
    m[12] = (turned[0] + t[0]) * context.viewScale[0] + context.viewOffset[0];
    m[13] = (turned[1] + t[1]) * context.viewScale[1] + context.viewOffset[1];

    TargetRectRenderer r;
    r.setRect(0.0f, 0.0f, w, h);
    r.wireframe = 0;
    r.cornerOrder = 2;
    r.noDepth = 1;
    r.twoSided = 1;
    r.textureId = static_cast<u32>(separateTarget.id);
    r.vertexColor = u32{toByte(param->globalColor[0])} | u32{toByte(param->globalColor[1])} << 8 |
                    u32{toByte(param->globalColor[2])} << 16 | u32{toByte(param->globalColor[3])} << 24;
    r.blendMode = d.spriteMode;
    if (ks::gfx::GeometryRenderer* g = r.createDrawingBatch(m, at, screen)) {
        g->shaderInstance = compositeShader;
        g->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    }
    ++context.batchCount;
}

void GroupPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Group) && &source != this) {
        const PaneParamBase* from = source.getParam();
        std::memcpy(param->getBody(), from->getBody(), 2);
    }
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
