#pragma once
// Parameter curves: keyed values with a per-key easing, optionally pre-sampled, found by a
// 16-bit parameter id and a slot in the bucket of the id's group.
#include <cstddef>

#include "common/Types.h"

namespace ks::efx {

struct CurveKey {
    u32 reserved;
    f32 time; // 0 to 1
    f32 value;
    u32 easing; // of the segment that ends at this key
};
static_assert(sizeof(CurveKey) == 16, "curve keys are 16 bytes");

enum CurveTimeMode : u32 { CurveLifeRatio = 0, CurvePeriodRatio = 1, CurveLoopedPeriod = 2 };

struct Curve {
    const Curve* next = nullptr;
    u8 enabled = 1;
    u8 slot = 0;
    u16 reserved = 0;
    u32 id = 0; // group = (id >> 8) & 15, index = id & 255
    u32 timeMode = CurveLifeRatio;
    f32 period = 0.0f; // frames
    const CurveKey* keysBegin = nullptr;
    const CurveKey* keysEnd = nullptr;
    i32 bakedCount = 0;         // N; 0 = not baked
    const f32* baked = nullptr; // N + 1 samples at k / N

    u32 keyCount() const { return static_cast<u32>(keysEnd - keysBegin); }
};
// Records carry curves in this layout.
static_assert(sizeof(Curve) == 56 && offsetof(Curve, id) == 12 && offsetof(Curve, keysBegin) == 24 &&
                  offsetof(Curve, bakedCount) == 40 && offsetof(Curve, baked) == 48,
              "curves are 56 bytes");

constexpr u32 CurveGroupCount = 16;

inline u32 curveGroup(u32 id) {
    return (id >> 8) & 15u;
}

struct CurveTable {
    const Curve* buckets[CurveGroupCount] = {};
    u64 groupMasks[CurveGroupCount] = {};
    // For records whose curves all lie in one group.
    u64 singleMask = 0;

    // Appends to its group's bucket and marks the id present.
    void add(Curve& curve);
};

// A record's curves as its payload carries them: the table the loader builds over them, their
// count, then the curves.
struct CurveBlock {
    CurveTable table;
    u32 count;
    u32 reserved;

    Curve* curves() { return reinterpret_cast<Curve*>(reinterpret_cast<u8*>(this) + sizeof(CurveBlock)); }
};
static_assert(sizeof(CurveBlock) == 272, "curve blocks start with 272 bytes");

bool hasCurve(const u64 (&groupMasks)[CurveGroupCount], u32 id);
bool hasCurve(u64 singleMask, u32 id);
const Curve* findCurve(const CurveTable& table, u32 id, u32 slot);
f32 curveTime(const Curve& curve, f32 elapsed, f32 life);
f32 evaluate(const Curve& curve, f32 x);

// Which parameter is animated by a record; the GPU block takes only active parameters.
struct CurveActivity {
    // Enable flags: 0-2 for ids 256-258, then 280, 281, 282/283, 284, 285/286, 287, 288.
    bool animated[10] = {};
    i32 velocityInheritMode = 0;
    // Present (index not negative) and enabled texture slots by slot number.
    u32 enabledTextureSlots = 0;
    i32 particleModeA = 0; // id 769 when 1
    i32 particleModeB = 0; // id 775 when 1
};
bool isCurveParameterActive(const CurveActivity& record, u32 id, u32 slot);

struct GpuCurveEntry {
    u16 id;
    u8 slot;
};
constexpr u32 GpuCurveCount = 22;
// The order the GPU block lists its curves in; entries 13 on form the second group.
extern const GpuCurveEntry GpuCurveOrder[GpuCurveCount];
constexpr u32 GpuCurveSecondGroup = 13;

} // namespace ks::efx
