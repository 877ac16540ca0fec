#include "ks/lyt/WindowParam.h"

#include <cstring>

#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;

bool WindowParam::hasLayer(u32 layer) const {
    return static_cast<i32>(loadLE32(getLayerBlock(layer) + 4)) >= 0;
}

void WindowParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    if (&source == this) return;
    // The base copies the body byte for byte; a window takes only the blocks' copied fields, so
    // the bytes the blocks do not copy and the reserved tail stay its own.
    u8 own[BodySize];
    std::memcpy(own, recordBody, BodySize);
    PaneParamBase::copyFrom(source, flags, channelMask);
    if (source.getType() != PaneType::Window) return;
    const auto& s = static_cast<const WindowParam&>(source);
    std::memcpy(recordBody, own, BodySize);
    copySliceUnitBlock(getFrameBlock(), s.getFrameBlock());
    for (u32 l = 0; l < kWindowLayerCount; ++l)
        copyTextureUnitBlock(getLayerBlock(l), s.getLayerBlock(l));
}

bool WindowParam::bodyDiffers(const u8* otherBody) const {
    const u8* frame = otherBody + (kWindowFrameAt - kCommonRecordSize);
    if (!sliceUnitBlocksEqual(getFrameBlock(), frame)) return true;
    for (u32 l = 0; l < kWindowLayerCount; ++l)
        if (!textureUnitBlocksEqual(getLayerBlock(l), otherBody + (kWindowLayerAt[l] - kCommonRecordSize))) return true;
    return false;
}

bool WindowParam::differs(const PaneParamBase& other) const {
    if (other.getType() != PaneType::Window) return true;
    return PaneParamBase::differs(other);
}

bool WindowParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    auto same = [&](const u8* block) {
        return static_cast<i32>(loadLE32(block)) == ref.kind && static_cast<i32>(loadLE32(block + 4)) == ref.index;
    };
    if (same(getFrameBlock())) return true;
    for (u32 l = 0; l < kWindowLayerCount; ++l)
        if (same(getLayerBlock(l))) return true;
    return false;
}

} // namespace ks::lyt
