#pragma once
// The slider pane: an integer value between a minimum and a maximum shown as a knob on a
// horizontal nine-slice track. The knob is dragged, the track paged by clicks and holds, and two
// optional child buttons step the value by one with auto-repeat. The value lives in the record.
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class SliceUnit;
class TextureUnit;
class ButtonPane;

// Offsets in the slider record (from the record's start).
namespace SliderRecord {
constexpr u32 TrackUnit = 576;
constexpr u32 KnobUnit = 1280;
constexpr u32 KnobSize = 1824;
constexpr u32 DecrementButtonSerial = 1832;
constexpr u32 IncrementButtonSerial = 1836;
constexpr u32 MaxValue = 1840;
constexpr u32 MinValue = 1844;
constexpr u32 Option = 1848;
constexpr u32 PageStep = 1852;
constexpr u32 Value = 1856;
} // namespace SliderRecord

class SliderParam final : public PaneParamKind<PaneType::Slider, 1904> {
public:
    SliderParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
        : PaneParamKind(pool, rootBlock, parentBlock) {}

    // The base's copy steps, then the track and knob blocks, the knob size, the button serials,
    // the common record and the five integers; the buttons are bound again.
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    bool differs(const PaneParamBase& other) const override;
    bool differsFromDefault() const override;
    // The track's or the knob's texture (kinds 0-2, index >= 0).
    bool usesTexture(const TextureRef& ref) const override;
    // Binds the two arrow buttons by the names of the blocks their serials name, searching this
    // block's descendants.
    void reregistButtonChild();

    const u8* at(u32 recordOffset) const { return recordBody + (recordOffset - kCommonRecordSize); }
    u8* at(u32 recordOffset) { return recordBody + (recordOffset - kCommonRecordSize); }
    i32 getInt(u32 recordOffset) const;
    void setInt(u32 recordOffset, i32 v);
    f32 getF32(u32 recordOffset) const;
    void setF32(u32 recordOffset, f32 v);

    i32 getValue() const { return getInt(SliderRecord::Value); }
    // Kept between the minimum and the maximum.
    void setValue(i32 v);
    i32 getMinValue() const { return getInt(SliderRecord::MinValue); }
    i32 getMaxValue() const { return getInt(SliderRecord::MaxValue); }
    u32 getButtonSerial(u32 i) const;

    PaneParamBase* decrementButton = nullptr;
    PaneParamBase* incrementButton = nullptr;

protected:
    // The fields compared by `differs`.
    bool bodyDiffers(const u8* otherBody) const override;

private:
    struct LookupCache {
        PaneParamBase* block = nullptr;
        u8 valid = 0;
    };
    LookupCache buttonCaches[2];
};

class SliderPane final : public PaneBase {
public:
    enum DragMode : u8 { Idle = 0, DraggingKnob = 1, RepeatingArrow = 2 };
    static constexpr f32 FirstRepeatDelay = 0.3f;
    static constexpr f32 RepeatDelay = 0.06f;

    ~SliderPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    // The input step, then the knob placement.
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    // Only the arrow buttons and nested sliders, with this slider's context as it stands.
    void updateChildren(UpdateContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    // An arrow button's press or release: one step down (index 0) or up (1), and the repeat.
    void onArrowPush(u32 index);
    bool isDragging() const { return dragMode == DraggingKnob; }
    // Whether the value range and the knob's travel are both there: without them the knob
    // stays at 0 and the track and the knob take no input.
    bool hasTravel() const;
    // Where the knob's left edge sits along the track, 0 .. travel.
    f32 knobPosition() const;

    SliderParam* getSliderParam() const { return sliderParam; }
    SliceUnit* getTrackUnit() const { return trackUnit; }
    TextureUnit* getKnobUnit() const { return knobUnit; }
    ButtonPane* getArrowButton(u32 i) const { return i < 2 ? arrows[i] : nullptr; }

    u8 dragMode = Idle;
    u8 repeatActive = 0;
    f32 repeatTimer = 0.0f;
    f32 dragStartX = 0.0f;
    f32 dragStartY = 0.0f;
    f32 dragOffset = 0.0f;
    f32 dragStartFraction = 0.0f;
    i32 arrowIndex = 0;
    u8 pointerInTrack = 0;
    u8 inputEnabled = 1;

private:
    void releaseUnits();
    void inputStep(const UpdateContext& context);
    void placeKnob();
    void stepValue(u32 index);
    f32 fraction() const;

    SliderParam* sliderParam = nullptr;
    SliceUnit* trackUnit = nullptr;
    TextureUnit* knobUnit = nullptr;
    ButtonPane* arrows[2] = {};
};

} // namespace ks::lyt
