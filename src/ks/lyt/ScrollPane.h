#pragma once
// The scroll pane: a scroll bar (a track and a thumb drawn as nine-slice sprites, two optional
// arrow buttons) with one animated scroll axis. A list drives the panes of its scroll groups.
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class SliceUnit;
class ButtonPane;

// The scroll record's fields after the common record, as offsets into the kind's bytes.
namespace ScrollRecord {
inline constexpr u32 ScrollDuration = 0;
inline constexpr u32 Step = 4;
inline constexpr u32 ViewExtent = 8;
inline constexpr u32 ContentExtent = 12;
inline constexpr u32 Curve = 16; // a byte, three more copied with it
inline constexpr u32 BarExtentBase = 20;
inline constexpr u32 ThumbUnit = 24;
inline constexpr u32 TrackUnit = 728;
inline constexpr u32 BarSize = 1432;
inline constexpr u32 BarPosition = 1440;
inline constexpr u32 BarOriginX = 1448;
inline constexpr u32 BarOriginY = 1452;
inline constexpr u32 ReserveAnimEnabled = 1456;
inline constexpr u32 Horizontal = 1458;
inline constexpr u32 HoverMargin = 1460;
inline constexpr u32 Pivot = 1480;
inline constexpr u32 DecrementButtonSerial = 1488;
inline constexpr u32 IncrementButtonSerial = 1492;
} // namespace ScrollRecord

// One scroll axis. Positions are negative content offsets; a "distance" is a negated position.
struct ScrollAxis {
    f32 scrollDuration = 0.0f;
    f32 step = 0.0f;
    f32 viewExtent = 300.0f;
    f32 contentExtent = 600.0f;
    u32 curve = 0;
    f32 windowStart = 0.0f;
    f32 windowEnd = 0.0f;
    f32 origin = 0.0f;
    f32 endMargin = 0.0f;
    f32 targetOffset = 0.0f;
    f32 startPosition = 0.0f;
    f32 currentPosition = 0.0f;
    f32 targetPosition = 0.0f;
    f32 animTime = 0.0f;
    f32 animDuration = 0.0f;
    u32 animCurve = 0;
    u8 positionChanged = 0;
    u8 forceEvaluate = 0;
    u8 animState = 0; // 0 idle, 1 running, 2 finished (for one frame)

    bool canScroll() const { return contentExtent > viewExtent; }
    void update(f32 frames);
    u32 indexOf(f32 distance) const;
    bool canStep(bool backward) const;
    u32 lastIndex() const;
    f32 snapDistance(f32 distance) const;
    bool startTo(f32 position, f32 duration, u32 animationCurve);
    bool stepBy(bool backward, bool immediate, bool allowPartial);
    // At `position` at once, no animation pending.
    void jumpTo(f32 position);
    // The window of distances back to the view, the curve's upper bytes dropped and 4 frames.
    void resetWindow();
};

class ScrollParam final : public PaneParamKind<PaneType::Scroll, 2096> {
public:
    ScrollParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
        : PaneParamKind(pool, rootBlock, parentBlock) {}

    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    bool differsFromDefault() const override;
    bool usesTexture(const TextureRef& ref) const override;
    // The first two descendant buttons marked as the bar's own (record flag 0x100) become the
    // decrement and increment buttons.
    void reregistScrollChild();

    f32 getF32(u32 at) const;
    void setF32(u32 at, f32 v);
    u32 getU32(u32 at) const;
    void setU32(u32 at, u32 v);
    u8 getByte(u32 at) const { return recordBody[at]; }
    void setByte(u32 at, u8 v) { recordBody[at] = v; }
    bool isHorizontal() const { return recordBody[ScrollRecord::Horizontal] != 0; }

protected:
    // The thumb and track blocks, the pivot and the button serials; nothing else is compared.
    bool bodyDiffers(const u8* otherBody) const override;
};

class ScrollPane final : public PaneBase {
public:
    static constexpr const char* ReserveAnimNames[4] = {"reserveScrollAnimAreaIn", "reserveScrollAnimAreaOut",
                                                        "reserveScrollBarIn", "reserveScrollBarOut"};
    enum DragState : u8 { Idle = 0, Dragging = 1, JumpBack = 2, JumpForward = 3, PageBack = 4, PageForward = 5,
                          StepBack = 6, StepForward = 7 };

    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    void updateChildren(UpdateContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;
    PaneDrawParams getDrawParams() const override;
    // Outlines of the bar's hover area and of its scaled track.
    virtual void drawHoverArea(const DrawContext& context);

    bool setScrollValue(f32 distance, bool snap, bool immediate);
    bool pageScroll(bool backward, bool immediate);
    bool stepScroll(bool backward, bool immediate);
    bool dragTo(const f32 point[2], bool release);
    // A drag of the content itself, started by a list at a point inside it.
    void beginContentDrag(const f32 point[2]);
    void positionButtons();
    void onArrowPush(u64 index, u64);
    void onArrowSelect(u64 index, u64);

    ScrollParam* getScrollParam() const { return scrollParam; }
    bool isHorizontal() const { return scrollParam != nullptr && scrollParam->isHorizontal(); }
    bool canScroll() const { return axis.canScroll(); }
    // Not dragged, and neither arrow button pressed.
    bool isIdle() const;
    SliceUnit* getThumb() const { return thumb; }
    SliceUnit* getTrack() const { return track; }
    ButtonPane* getButton(u32 i) const { return i < 2 ? buttons[i] : nullptr; }

    // The track rectangle (left, top, width, height) with the context offset (ox, oy).
    void trackRect(f32 ox, f32 oy, f32 out[4]) const;
    // The thumb's top-left corner.
    void thumbPosition(f32 out[2]) const;
    f32 trackLength() const; // along the axis, unscaled by `trackScale`

    ScrollAxis axis;
    u8 dragState = Idle;
    u8 lastPageDirection = 0;
    u8 reserveState = 0;
    u8 contentDrag = 0;
    u8 dragClaimed = 0;
    f32 dragStartOffset = 0.0f;
    f32 grabOffset[2] = {0.0f, 0.0f};
    f32 lastTarget = 0.0f;
    f32 barOffset[2] = {0.0f, 0.0f};
    f32 barExtent = 0.0f;
    // The bar's thumb and track back to white at scale 1.
    void resetBarLook();
    f32 thumbScale[2] = {1.0f, 1.0f};
    f32 thumbColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 trackScale[2] = {1.0f, 1.0f};
    f32 trackColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 repeating = 0;
    f32 repeatTimer = 0.0f;
    PaneBase* wheelFocus = nullptr;
    i32 pressPart = 0; // 0 off the track, 1 before the thumb, 2 on it, 3 after it
    f32 reserveTimer = 0.0f;
    f32 hoverCooldown = 0.0f;
    u8 reserveAvailable[4] = {0, 0, 0, 0};
    u8 wheelEnabled = 1;
    u8 wrapEnabled = 1;
    u8 layoutDirty = 0;
    u8 snapPages = 1;
    u8 boundToList = 0;
    u8 wrapped = 0;

private:
    struct Geometry {
        f32 x0, y0, sx, sy, r, w, h;
        f32 trackW, trackH;
        u32 barOriginX, barOriginY;
    };
    Geometry geometry() const;
    void anchor(const Geometry& g, f32 ox, f32 oy, f32 out[2]) const;
    void spriteOrigin(const Geometry& g, const f32 scale[2], f32 out[2]) const;
    f32 thumbLength() const;
    bool playReserve(u32 k);
    bool reserveBusy();
    void updateReserve(const UpdateContext& context);
    void takeInput(const UpdateContext& context, const PointerInput& in);
    void runAction(const UpdateContext& context, const PointerInput& in);
    bool eligibleForInput() const;
    void dragPoint(const PointerInput& in, f32 out[2]) const;
    void releaseUnits();
    void drawUnit(SliceUnit* unit, const f32 translation[2], const f32 scale[2], const f32 color[4],
                  const DrawContext& context);

    ScrollParam* scrollParam = nullptr;
    SliceUnit* thumb = nullptr;
    SliceUnit* track = nullptr;
    ButtonPane* buttons[2] = {nullptr, nullptr};
};

// Key 0 of the named animation's first live track of `target` takes `value`, limited to the
// track's range.
void setPaneAnimTrackKeyValue(PaneAnimState& state, const char* name, u32 target, f32 value);

// The nearest list pane above `pane` (the search stops at the first one); null when none.
PaneBase* findListAncestor(PaneBase* pane);

} // namespace ks::lyt
