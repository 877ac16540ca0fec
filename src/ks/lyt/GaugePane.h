#pragma once
// The gauge pane: a bar whose width is a percentage of the pane's width, between a nine-slice
// frame and a nine-slice overlay. The bar marks the stencil buffer with the gauge's own
// reference and the fill, a scrolling texture over the whole pane, shows only where it is
// marked, so it keeps its shape while it scrolls.
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class SliceUnit;
class TextureUnit;

// Offsets in the gauge record (from the record's start).
namespace GaugeRecord {
constexpr u32 FrameUnit = 576;
constexpr u32 OverlayUnit = 1280;
constexpr u32 BarUnit = 1984;
constexpr u32 FillUnit = 2528;
constexpr u32 ScrollSpeed = 3072;
constexpr u32 BarNeedsTexture = 3080;
} // namespace GaugeRecord

class GaugeParam final : public PaneParamKind<PaneType::Gauge, 3152> {
public:
    GaugeParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
        : PaneParamKind(pool, rootBlock, parentBlock) {}

    // The base's copy steps, then the four unit blocks, the speeds, the flag byte and the
    // common record.
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    bool differs(const PaneParamBase& other) const override;
    // Any of the four units' textures (kinds 0-2, index >= 0).
    bool usesTexture(const TextureRef& ref) const override;

    const u8* at(u32 recordOffset) const { return recordBody + (recordOffset - kCommonRecordSize); }
    u8* at(u32 recordOffset) { return recordBody + (recordOffset - kCommonRecordSize); }
    f32 getScrollSpeed(u32 axis) const;
    void setScrollSpeed(u32 axis, f32 v);
    bool barNeedsTexture() const { return *at(GaugeRecord::BarNeedsTexture) != 0; }
    void setBarNeedsTexture(bool v) { *at(GaugeRecord::BarNeedsTexture) = v ? 1 : 0; }

protected:
    bool bodyDiffers(const u8* otherBody) const override;
};

// The next stencil reference of the program-wide gauge counter: 1-254, then 1 again, so a
// gauge never marks with the cleared value 0 nor the full mask 255.
u8 nextGaugeStencilRef();

class GaugePane final : public PaneBase {
public:
    static constexpr f32 MinimumSpeed = 1e-5f;

    GaugePane() : stencilRef(nextGaugeStencilRef()) {}
    ~GaugePane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void calcSelf(UpdateContext& context) override;
    // Frame, bar (stencil mark), fill (stencil test), overlay.
    void drawSelf(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    // One step of the fill's scroll: the offset moved by speed x step and wrapped into [0, 1]
    // (an exact 1 stays, a value that is not finite becomes 0).
    static f32 wrapOffset(f32 offset);

    GaugeParam* getGaugeParam() const { return gaugeParam; }
    SliceUnit* getFrameUnit() const { return frameUnit; }
    SliceUnit* getOverlayUnit() const { return overlayUnit; }
    TextureUnit* getBarUnit() const { return barUnit; }
    TextureUnit* getFillUnit() const { return fillUnit; }
    u8 getStencilRef() const { return stencilRef; }
    // Whether the bar is drawn this frame (a bar that needs a texture and has none is not).
    bool drawsBar() const;

    f32 percent = 100.0f; // 0-100, written by the owner; nothing clamps it
    f32 scrollSpeed[2] = {0.0f, 0.0f};
    f32 scrollOffset[2] = {0.0f, 0.0f};
    u32 paramWords[2] = {0, 0};

private:
    void releaseUnits();

    GaugeParam* gaugeParam = nullptr;
    SliceUnit* frameUnit = nullptr;
    SliceUnit* overlayUnit = nullptr;
    TextureUnit* barUnit = nullptr;
    TextureUnit* fillUnit = nullptr;
    u8 stencilRef;
};

// Whether an entry of the animation state plays the animation of that key.
bool findAnimationEntryByKey(const PaneAnimState& state, i32 key);

} // namespace ks::lyt
