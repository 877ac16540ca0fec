#include "ks/lyt/MaskPane.h"

#include <cmath>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"

namespace ks::lyt {

namespace {

constexpr const char* kMaskTargetName = "lyt_offscreen_copy";
constexpr const char* kMaskCompositeVertex = "lyt_mask_composit_vs";
constexpr const char* kMaskCompositeFragment = "lyt_mask_composit_fs";

} // namespace

bool MaskRectRenderer::buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32 matrix[16]) {
    if (!RectRenderer::buildPrimitive(desc, matrix)) return false;
    if (heldTextureId != 0xFFFFFFFFu) desc.addTexture(heldTextureId);
    return true;
}

MaskPane::~MaskPane() {
    TextureUnit::release(unit);
    unit = nullptr;
    releaseTarget();
    if (copyFilter != nullptr) {
        copyFilter->~FilterDrawable();
        getPool()->free(copyFilter);
        copyFilter = nullptr;
    }
}

void MaskPane::releaseTarget() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (targetTextureId != -1 && gfx != nullptr && gfx->getTextureDb() != nullptr)
        // The GPU may still sample it this frame.
        ks::gfx::releaseTextureInstanceIn(*gfx->getTextureDb(), targetTextureId, 1);
    targetTextureId = -1;
    target = nullptr;
    targetSize[0] = targetSize[1] = 0;
    if (copyFilter != nullptr) copyFilter->setOutput(nullptr);
}

void MaskPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    TextureUnit::release(unit);
    unit = TextureUnit::create();
    if (unit != nullptr) unit->setup(block->getBody() + kMaskBlockOffset, block, block->getRoot());
    createChildren(block);
    releaseTarget();
    if (copyFilter != nullptr) {
        copyFilter->~FilterDrawable();
        getPool()->free(copyFilter);
        copyFilter = nullptr;
    }
    // Without the graphics system there is no filter group to build it from.
    if (ks::gfx::Gfx::getInstance() != nullptr) {
        if (void* memory = getPool()->allocate(sizeof(ks::gfx::FilterDrawable), alignof(ks::gfx::FilterDrawable)))
            copyFilter = ::new (memory) ks::gfx::FilterDrawable("copy", getPool());
    }
}

void MaskPane::finalize() {
    TextureUnit::release(unit);
    unit = nullptr;
    PaneBase::finalize();
}

void MaskPane::refreshSprite() {
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    unit->update(param->currentSize, origin);
}

void MaskPane::calcSelf(UpdateContext&) {
    if (unit != nullptr && unit->getSprite() != nullptr) refreshSprite();
}

void MaskPane::maskTargetSize(const f32 size[2], const f32 scale[2], u32 flags, u32 out[2]) {
    const bool unscaled = std::fabs(scale[0] - 1.0f) < 1e-5f && std::fabs(scale[1] - 1.0f) < 1e-5f;
    for (u32 i = 0; i < 2; ++i) {
        f32 v = size[i];
        if ((flags & kMaskScaledTargetFlag) != 0 && !unscaled) v *= scale[i];
        // Negative, NaN and oversized sizes give no target rather than a wrapped one.
        out[i] = (v >= 1.0f && v < 16384.0f) ? static_cast<u32>(v) : 0;
    }
}

bool MaskPane::hasMask() const {
    return unit != nullptr && unit->getSprite() != nullptr && unit->getTextureId() != -1;
}

void MaskPane::prepareMaskTarget() {
    if (!hasMask()) return;
    u32 size[2];
    maskTargetSize(param->currentSize, param->globalScale, param->getData().flags, size);
    if (target != nullptr && size[0] == targetSize[0] && size[1] == targetSize[1]) return;
    releaseTarget();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (size[0] == 0 || size[1] == 0 || gfx == nullptr || gfx->getTextureDb() == nullptr) return;
    ks::gfx::RenderTextureDesc d;
    d.width = static_cast<u16>(size[0]);
    d.height = static_cast<u16>(size[1]);
    d.name = kMaskTargetName;
    d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (!made.ok) return;
    const u32 id = made.id;
    auto* texture =
        static_cast<ks::gfx::RenderTexture*>(gfx->getTextureDb()->getTextureInstance(static_cast<i32>(id)).texture);
    target = texture;
    targetTextureId = static_cast<i32>(id);
    targetSize[0] = size[0];
    targetSize[1] = size[1];
    if (copyFilter != nullptr) {
        copyFilter->setOutput(target);
        const f32 rcpFrame[4] = {1.0f / f32(size[0]), 1.0f / f32(size[1]), 0.0f, 0.0f};
        copyFilter->setFirstParameter("rcpFrame", rcpFrame);
        copyFilter->setSecondParameter("rcpFrame", rcpFrame);
    }
}

void MaskPane::pixelRect(const DrawContext& context, f32 out[4]) const {
    const f32* r = getLayoutRect();
    for (u32 i = 0; i < 2; ++i) {
        out[i] = (r[i] + context.offset[i]) * context.viewScale[i] + context.viewOffset[i];
        out[2 + i] = (r[2 + i] - r[i]) * context.viewScale[i];
    }
}

void MaskPane::prepareMask(const DrawContext& context) {
    prepareMaskTarget();
    if (target == nullptr || copyFilter == nullptr || !copyFilter->isReady()) return;
    if (context.screen == -1 || context.layer >= ks::gfx::Layer::Count) return;
    LytFilterRenderer* r = LytFilterRenderer::create();
    if (r == nullptr) return;
    LytFilterRenderer::PassRecord pass{copyFilter, target, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    pixelRect(context, pass.sourceRect);
    if (!(pass.sourceRect[2] > 0.0f && pass.sourceRect[3] > 0.0f)) return;
    r->addTexture({copyFilter, 0, nullptr});
    r->addPass(pass);
    ks::gfx::submitDrawingBatch(r, {static_cast<u8>(context.layer), context.subLayer},
                                ks::gfx::makeScreenId(context.screen));
    ++context.batchCount;
}

void MaskPane::drawSelf(const DrawContext& context) {
    if (!hasMask()) return;
    prepareMaskTarget();
    // Without the copy there is nothing to cut with.
    if (targetTextureId == -1) return;
    refreshSprite();
    LytRenderer* r = submitLytDrawable(*unit->getSprite(), false, *this, context);
    if (r == nullptr) return;
    r->shaderInstance = nullptr;
    r->shaderGroup = kMaskCompositeGroup;
    r->vertexProgramName = kMaskCompositeVertex;
    r->fragmentProgramName = kMaskCompositeFragment;
    r->setTexture(1, static_cast<u32>(targetTextureId));
    // The mask sits at the pane's global place, unrotated, in its animated colour.
    r->translation[0] = param->globalPosition[0] + context.offset[0];
    r->translation[1] = param->globalPosition[1] + context.offset[1];
    r->scale[0] = param->globalScale[0];
    r->scale[1] = param->globalScale[1];
    r->rotation = 0.0f;
    for (u32 i = 0; i < 4; ++i)
        r->renderState.modifierColor[i] = param->animColor[i];
}

void MaskPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Mask) && &source != this)
        copyTextureUnitBlock(param->getBody() + kMaskBlockOffset,
                             static_cast<const MaskPane&>(source).param->getBody() + kMaskBlockOffset);
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
