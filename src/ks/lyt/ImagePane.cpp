#include "ks/lyt/ImagePane.h"

#include <atomic>
#include <cstring>

#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {

// Body offsets of the effect switches.
constexpr u32 kOutlineEnabled = 1696 - kCommonRecordSize;
constexpr u32 kBlurEnabled = 1737 - kCommonRecordSize;

std::atomic<bool> gEffectsNoted{false};

} // namespace

ImagePane::~ImagePane() {
    releaseUnits();
}

void ImagePane::releaseUnits() {
    TextureUnit::release(unit);
    TextureUnit::release(alternateUnit);
    unit = alternateUnit = nullptr;
}

void ImagePane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseUnits();
    u8* body = block->getBody();
    RootParam* root = block->getRoot();
    unit = TextureUnit::create();
    if (unit != nullptr) unit->setup(body + kImageBlockOffset, block, root);
    // The alternate texture is set at run time; a unit only when its block names one.
    if (readTextureUnitBlock(body + kImageAlternateOffset).texture.index >= 0) {
        alternateUnit = TextureUnit::create();
        if (alternateUnit != nullptr) alternateUnit->setup(body + kImageAlternateOffset, block, root);
    }
    if ((body[kOutlineEnabled] != 0 || body[kBlurEnabled] != 0) && !gEffectsNoted.exchange(true))
        nn::diag::LogVerbose(1, "lyt: image pane \"%s\" asks for an outline or blur; images draw without them",
                             block->getData().name);
    createChildren(block);
}

void ImagePane::finalize() {
    textureOverride = 0;
    secondOverride = -1;
    releaseUnits();
    PaneBase::finalize();
}

void ImagePane::refreshSprite() {
    if (unit == nullptr) return;
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    unit->update(param->currentSize, origin);
    if (LytSprite* s = unit->getSprite())
        s->secondTextureId = (textureOverride & 2) != 0  ? secondOverride
                             : alternateUnit != nullptr ? alternateUnit->getTextureId()
                                                        : -1;
}

void ImagePane::calcSelf(UpdateContext&) {
    if (unit != nullptr && unit->getSprite() != nullptr) refreshSprite();
}

void ImagePane::drawSelf(const DrawContext& context) {
    if (unit == nullptr || unit->getSprite() == nullptr || unit->getTextureId() == -1) return;
    refreshSprite();
    submitLytDrawable(*unit->getSprite(), false, *this, context);
}

void ImagePane::setUvRect(const f32 leftTop[2], const f32 rightBottom[2]) {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->uvRect[0] = leftTop[0];
    unit->uvRect[1] = leftTop[1];
    unit->uvRect[2] = rightBottom[0];
    unit->uvRect[3] = rightBottom[1];
}

void ImagePane::setTextureOverride(i32 instance) {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->setTexture(instance, 0);
    textureOverride |= 1;
}

void ImagePane::resetTextureOverride() {
    if (unit == nullptr || unit->getSprite() == nullptr) return;
    unit->applyTexture(0);
    textureOverride = 0;
    secondOverride = -1;
}

bool ImagePane::setTextureSlot(i32 instance, u32 slot) {
    if (unit == nullptr || unit->getSprite() == nullptr || slot > 1) return false;
    if (slot == 0) {
        unit->setTexture(instance, 0);
        textureOverride |= 1;
    } else {
        unit->setTexture(instance, 1);
        secondOverride = instance;
        textureOverride |= 2;
    }
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    unit->fitSprite(param->currentSize, origin);
    return true;
}

void ImagePane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Image) && &source != this) {
        const auto& src = static_cast<const ImagePane&>(source);
        copyTextureUnitBlock(param->getBody() + kImageBlockOffset, src.param->getBody() + kImageBlockOffset);
        // The effect values and switches after the two blocks.
        std::memcpy(param->getBody() + 1668 - kCommonRecordSize, src.param->getBody() + 1668 - kCommonRecordSize,
                    1739 - 1668);
        if (unit != nullptr && src.unit != nullptr) {
            unit->unitFlags[0] = src.unit->unitFlags[0];
            unit->unitFlags[1] = src.unit->unitFlags[1];
            if ((copyFlags & 0x40) != 0) {
                resetTextureOverride();
                if (src.unit->getTextureId() != unit->getTextureId()) {
                    unit->texture = src.unit->texture;
                    unit->setTexture(src.unit->getTextureId(), 0);
                }
            }
            if ((copyFlags & 0x80) != 0) {
                std::memcpy(unit->colors, src.unit->colors, sizeof unit->colors);
                std::memcpy(unit->uvRect, src.unit->uvRect, sizeof unit->uvRect);
                std::memcpy(unit->subRect, src.unit->subRect, sizeof unit->subRect);
            }
        }
    }
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
