#pragma once
// The window block: the common record, the nine-slice frame and four texture layers that the
// window shader lays over it (base pattern, mask, two blend layers). The record is read and
// written whole.
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

// Offsets of the window's unit blocks in the record.
constexpr u32 kWindowFrameAt = 576;
constexpr u32 kWindowLayerAt[4] = {1280, 1824, 2368, 2912};
constexpr u32 kWindowLayerCount = 4;
enum WindowLayer : u32 {
    WindowBaseLayer = 0,
    WindowMaskLayer = 1,
    WindowBlendLayer1 = 2,
    WindowBlendLayer2 = 3,
};

class WindowParam final : public PaneParamKind<PaneType::Window, 3520> {
public:
    using PaneParamKind::PaneParamKind;

    // The base's lists, then the frame and layer blocks and the common record (the serial kept
    // unless `flags` is -1).
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    bool differs(const PaneParamBase& other) const override;
    // The frame's or a layer's texture (kinds 0-2, index >= 0).
    bool usesTexture(const TextureRef& ref) const override;

    const u8* getFrameBlock() const { return recordBody + (kWindowFrameAt - kCommonRecordSize); }
    u8* getFrameBlock() { return recordBody + (kWindowFrameAt - kCommonRecordSize); }
    const u8* getLayerBlock(u32 layer) const {
        return recordBody + (kWindowLayerAt[layer % kWindowLayerCount] - kCommonRecordSize);
    }
    u8* getLayerBlock(u32 layer) {
        return recordBody + (kWindowLayerAt[layer % kWindowLayerCount] - kCommonRecordSize);
    }
    // A layer is there when its block names a texture index of 0 or more.
    bool hasLayer(u32 layer) const;

protected:
    // The frame and the four layers; the reserved tail is carried, not compared.
    bool bodyDiffers(const u8* otherBody) const override;
};

} // namespace ks::lyt
