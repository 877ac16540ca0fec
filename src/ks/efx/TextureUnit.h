#pragma once
// The UV animation of a node's texture slots: scrolling, scaling and rotation about a pivot,
// random flips and a flipbook over a grid of cells, turned into up to eight UV rectangles.
#include <cstddef>

#include "common/Types.h"
#include "ks/efx/AssetUnit.h"
#include "ks/efx/Random.h"
#include "ks/fnd/IntrusiveList.h"

namespace ks::efx {

struct Curve;

constexpr u32 TextureSlotCount = 16;
constexpr u32 UvSetCount = 8;

struct TextureSlotInfo {
    const char* name;
    const char* sampler;
    i32 featureBit; // -1: none
    i32 uvSet;      // -1: none
    i32 defaultTexture;
};
extern const TextureSlotInfo TextureSlotTable[TextureSlotCount];

// What a slot gives its shader blocks: its binding number, eight default parameters, a flag, a
// colour multiplier and two small values.
struct TextureSlotShaderRow {
    i32 binding; // -1: none
    f32 parameters[8];
    u8 flag;
    f32 color[4];
    u8 values[2];
};
extern const TextureSlotShaderRow TextureSlotShaderRows[TextureSlotCount];

struct TexturePattern {
    u32 divisionsU;
    u32 divisionsV;
    i32 mode; // 0 random once, 1 by life, 2 loop, 3 once, 4 random per cycle
    i32 blend;
    i32 frameRate;      // cells a second
    i32 sequenceLength; // 0: every cell in order
    u8 sequence[32];
};

struct TextureSlotRecord {
    static constexpr u32 FlagOneScale = 1u << 5, FlagScroll = 1u << 12, FlagScale = 1u << 13, FlagRotate = 1u << 14;
    u32 flags;
    u32 sameAsSet0;
    u32 applyToVertices;
    TexturePattern pattern;
    f32 scrollU, scrollV;  // a second
    i32 flipU, flipV;      // 0 none, 1 flip, 2 random
    i32 rotationDirection; // 2 random
    f32 rotationSpeed;     // degrees a second
    f32 value;
    RandomRange extra, rotationStart, offsetU, offsetV;
    f32 scaleU, scaleV;
    f32 pivotU, pivotV;
    i32 sizeLink;
    i32 axisU, axisV;
};
// Records carry slot records in this layout.
constexpr u32 TextureSlotRecordSize = 220;
static_assert(sizeof(TextureSlotRecord) == TextureSlotRecordSize && alignof(TextureSlotRecord) == 4,
              "slot records are 220 bytes");
static_assert(offsetof(TextureSlotRecord, pattern) == 12 && offsetof(TextureSlotRecord, scrollU) == 68 &&
                  offsetof(TextureSlotRecord, extra) == 96 && offsetof(TextureSlotRecord, scaleU) == 192 &&
                  offsetof(TextureSlotRecord, axisV) == 216,
              "slot record fields lie where records put them");

// A record's texture-layer block: the slots that have a record (bit s for slot s), the flip
// modes of the whole set, and where in the node record the slot records lie, one for each bit
// in slot order.
struct TextureLayerBlock {
    u32 slotMask;
    i32 flipU, flipV;
    u32 slotsOffset;
};
static_assert(sizeof(TextureLayerBlock) == 16, "texture-layer blocks are 16 bytes");

// nullptr when the block at `blockOffset` of a record of `recordSize` bytes is sound.
const char* checkTextureLayerBlock(const u8* record, u32 recordSize, u32 blockOffset);

// The node's texture parameters: its slot records and random flips of the whole set.
struct TextureSource {
    const TextureSlotRecord* slots[TextureSlotCount] = {};
    i32 flipU = 0, flipV = 0;
};

// The texture parameters of a record checked by the loader, and its slot list.
struct TextureLayers {
    TextureSource source;
    u8 slots[TextureSlotCount] = {};
    u32 count = 0;

    void read(const u8* record, u32 blockOffset);
    void clear() { *this = TextureLayers{}; }
};

struct TextureTime {
    f32 stepFrames = 1.0f;
    f32 elapsedFrames = 0.0f;
    f32 lifeRatio = 0.0f;
    bool hasLife = true;
};

class TextureUnit : public AssetUnit, public ks::fnd::IntrusiveList<TextureUnit>::Node {
public:
    ~TextureUnit() override = default;
    void init(const TextureSlotRecord* record, const u8 setFlips[2], u32& seed);
    void update(const TextureTime& time, u32& seed);
    void setParameter(u32 id, f32 value);
    // The rectangle of cell c: (ua, va, ub, vb).
    void cellRect(u32 cell, f32 out[4]) const;
    void reset();
    // Takes the record's values again; flips, direction, accumulators and the cell stay.
    void reread();

    const TextureSlotRecord* record = nullptr;
    u32 flags = 0;
    f32 scrollSpeed[2] = {0, 0};
    f32 scale[2] = {1, 1};
    u8 flip[2] = {0, 0};
    RandomValue offsetU, offsetV;
    f32 scrollAccumulator[2] = {0, 0};
    f32 offset[2] = {0, 0};
    f32 rect[4] = {0, 0, 1, 1};
    // Pattern.
    i32 position = -1;
    i32 cell = -1;
    i32 lastCycle = -1;
    f32 cellRectangle[4] = {0, 0, 1, 1};
    f32 nextOffset[2] = {0, 0};
    f32 blendFactor = 0.0f;
    u32 totalCells = 1;
    RandomValue rotationStart;
    f32 rotationSpeed = 0.0f;
    f32 rotationAccumulator = 0.0f;
    f32 rotation = 0.0f; // degrees
    f32 direction = 1.0f;
    f32 extra = 0.0f;
    RandomValue extraRandom;
    i32 uvSet = -1;

private:
    void patternStep(const TextureTime& time, u32& seed);
};

struct UvRect {
    f32 corner[4][2];
};

// What the vertex streams take of one UV set: offset and scale, then rotation (radians) and
// pivot.
struct TextureLayerParams {
    f32 offsetScale[4] = {0, 0, 1, 1};
    f32 rotation[4] = {0, 0.5f, 0.5f, 0};
};

class TextureUnitSet {
public:
    TextureUnitSet();
    // Units from the pool for every listed slot that has a record; an empty pool skips a slot.
    void build(const TextureSource* source, const u8* slots, u32 count, u32& seed);
    void clear();
    void refresh(const TextureSource* source, const u8* slots, u32 count, u32& seed);
    void update(const TextureTime& time, u32& seed);
    // Curves of ids 512-521 whose slot has a unit.
    void applyCurves(const Curve* const* curves, u32 count, f32 elapsed, f32 life);
    // size: the node's size, for the size link.
    void computeRects(const f32 size[3] = nullptr);
    // Bits 2-4 of the texture mode let rotation, pivot and cells reach the vertices.
    void writeVertexParameters(TextureLayerParams out[UvSetCount], const f32 size[3], u8 textureMode) const;
    u32 unitCount() const { return static_cast<u32>(units.size()); }
    TextureUnit* unitOf(u32 slot) const { return slot < TextureSlotCount ? slotUnits[slot] : nullptr; }

    UvRect rects[UvSetCount];
    const TextureSource* source = nullptr;
    TextureUnit* slotUnits[TextureSlotCount] = {};
    ks::fnd::IntrusiveList<TextureUnit> units;
    u8 flips[2] = {0, 0};
};

// Wraps into [-512, 512] and [0, 360] as repeated steps of 1024 and 360 would, without the loop.
f32 wrapScroll(f32 v);
f32 wrapDegrees(f32 v);

} // namespace ks::efx
