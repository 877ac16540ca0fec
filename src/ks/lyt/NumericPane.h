#pragma once
// The numeric pane: one integer shown as a row of cells cut from a number texture, kept by the
// pane's number unit and drawn by a number-texture renderer.
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class PaneParamBase;
class RootParam;

constexpr u32 kNumberUnitRecordSize = 984;
// Body offsets of the numeric fields (the unit record opens the body).
constexpr u32 kNumericMinValue = 1560 - kCommonRecordSize;
constexpr u32 kNumericMaxValue = 1564 - kCommonRecordSize;
constexpr u32 kNumericDigitCount = 1568 - kCommonRecordSize;
constexpr u32 kNumericZeroPadding = 1569 - kCommonRecordSize;
constexpr u32 kNumericGroupDigits = 1570 - kCommonRecordSize;

// The defaults of a number-unit record: no texture, white corners, full cells of 64 x 64.
void initNumberUnitRecord(u8* record);

// The fields of a number-unit record (little-endian in the stream).
struct NumberUnitRecord {
    TextureRef texture{0, -1};
    u32 unitWord = 1;
    f32 cornerColors[4][4];
    f32 alternateCornerColors[4][4];
    f32 cellRects[LytNumberTexture::CellCount][4];
    f32 cellSize[2];
    f32 spacing;
    f32 lineSpacing;
    f32 narrowWidth;
    f32 narrowHeight;
    i32 samplerWordA[2];
    i32 samplerWordB[2];
    i32 mirrorU;
    i32 mirrorV;
};
NumberUnitRecord readNumberUnitRecord(const u8* record);

// A number format: decimal mark, group separator, digits a group, digits before grouping.
using NumberFormatLookup = bool (*)(u32 index, u8 out[4]);
// Where numeric panes find the format of their state; without one nothing is grouped.
void setNumberFormatLookup(NumberFormatLookup lookup);

class NumberUnit {
public:
    // From the layout pool; null without room.
    static NumberUnit* create();
    // Releases and frees the unit.
    static void destroy(NumberUnit* unit);

    // False when no texture could be made; the unit then keeps the one it had.
    bool setup(const u8* record, PaneParamBase* owner, RootParam* root);
    // Pushes the unit's state into the texture.
    void update();
    // Drops the texture and the texture instance reference.
    void release();

    LytNumberTexture* getTexture() const { return texture; }
    i32 getTextureId() const { return textureId; }

    NumberUnitRecord unitRecord{};
    f32 cellSize[2] = {0.0f, 0.0f};
    f32 ownerScale[2] = {1.0f, 1.0f};
    bool visible = true;

private:
    const u8* record = nullptr;
    u32 unitWord = 1;
    RootParam* resources = nullptr;
    PaneParamBase* owner = nullptr;
    i32 textureId = -1;                  // one instance reference held
    LytNumberTexture* texture = nullptr; // one reference held
};

// The next tag of the program-wide numeric pane counter: 1-254, then 1 again.
u8 nextNumericPaneTag();

class NumericPane final : public PaneBase {
public:
    NumericPane() : tag(nextNumericPaneTag()) {}
    ~NumericPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    // Clamps to the record's range and digit count, formats and shows the value when it changed.
    void setValue(i32 value);
    // Formats the shown value again (after its digits or zero fill changed).
    void reapplyValue();
    void setZeroPadding(bool on) { zeroPadding = on ? 1 : 0; }
    // Shows an already formatted number (cut to the texture's character room).
    void setText(const char* text);

    i32 getValue() const { return value; }
    const char* getText() const { return text; }
    NumberUnit* getUnit() const { return unit; }
    u8 getTag() const { return tag; }

private:
    void dropText();
    void dropBounds();

    i32 value = -1;
    char* text = nullptr; // from the parameter block's pool
    NumberUnit* unit = nullptr;
    u8 zeroPadding = 0;
    u8 groupDigits = 0;
    LytSprite* bounds = nullptr; // sized like the pane, never drawn
    u8 tag;
};

} // namespace ks::lyt
