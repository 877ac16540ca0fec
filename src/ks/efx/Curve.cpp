#include "ks/efx/Curve.h"

#include <cmath>

#include "ks/math/Ease.h"

namespace ks::efx {

const GpuCurveEntry GpuCurveOrder[GpuCurveCount] = {
    {257, 0}, {258, 0}, {256, 0}, {288, 0}, {280, 0}, {281, 0}, {282, 0}, {283, 0},
    {284, 0}, {285, 0}, {286, 0}, {287, 0}, {289, 0}, {769, 0}, {775, 0}, {768, 0},
    {773, 0}, {520, 13}, {520, 1}, {520, 2}, {520, 3}, {520, 4},
};

void CurveTable::add(Curve& curve) {
    const u32 g = curveGroup(curve.id);
    curve.next = nullptr;
    const Curve** link = &buckets[g];
    while (*link != nullptr)
        link = const_cast<const Curve**>(&(*link)->next);
    *link = &curve;
    groupMasks[g] |= u64{1} << (curve.id & 63u);
    singleMask |= u64{1} << (curve.id & 63u);
}

bool hasCurve(const u64 (&groupMasks)[CurveGroupCount], u32 id) {
    return ((groupMasks[curveGroup(id)] >> (id & 63u)) & 1u) != 0;
}

bool hasCurve(u64 singleMask, u32 id) {
    return ((singleMask >> (id & 63u)) & 1u) != 0;
}

const Curve* findCurve(const CurveTable& table, u32 id, u32 slot) {
    for (const Curve* c = table.buckets[curveGroup(id)]; c != nullptr; c = c->next)
        if (c->id == id && c->slot == slot) return c;
    return nullptr;
}

f32 curveTime(const Curve& curve, f32 elapsed, f32 life) {
    switch (curve.timeMode) {
    case CurveLifeRatio: return life > 0.0f ? elapsed / life : 0.0f;
    case CurvePeriodRatio: return curve.period > 0.0f ? elapsed / curve.period : 0.0f;
    case CurveLoopedPeriod: return curve.period > 0.0f ? std::fmod(elapsed, curve.period) / curve.period : 0.0f;
    default: return 0.0f;
    }
}

f32 evaluate(const Curve& curve, f32 x) {
    const u32 count = curve.keyCount();
    if (count == 0) return 0.0f;
    const CurveKey* keys = curve.keysBegin;
    if (x <= 0.0f) return keys[0].value;
    if (x >= 1.0f) return keys[count - 1].value;
    if (curve.bakedCount > 0 && curve.baked != nullptr) {
        const i32 n = curve.bakedCount;
        const f32 s = static_cast<f32>(n) * x;
        const i32 i = static_cast<i32>(s);
        const i32 j = i + 1 < n ? i + 1 : n;
        return curve.baked[i] + (curve.baked[j] - curve.baked[i]) * (s - static_cast<f32>(i));
    }
    // With one key there is no segment to ease along.
    if (count == 1) return keys[0].value;
    u32 lo = 1, hi = count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (keys[mid].time > x)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo >= count) lo = count - 1;
    const CurveKey& k0 = keys[lo - 1];
    const CurveKey& k1 = keys[lo];
    f32 e;
    if (k0.time < k1.time) {
        if (x <= k0.time)
            e = 0.0f;
        else if (x >= k1.time)
            e = 1.0f;
        else
            e = ks::math::ease(static_cast<int>(k1.easing), (x - k0.time) / (k1.time - k0.time));
    } else if (k0.time > k1.time) {
        if (k0.time <= x)
            e = 0.0f;
        else if (k1.time >= x)
            e = 1.0f;
        else
            e = ks::math::ease(static_cast<int>(k1.easing), 1.0f - (x - k0.time) / (k1.time - k0.time));
    } else {
        e = 1.0f;
    }
    return k0.value + (k1.value - k0.value) * e;
}

bool isCurveParameterActive(const CurveActivity& record, u32 id, u32 slot) {
    if (id >= 256 && id <= 258) return record.animated[id - 256];
    if (id >= 280 && id <= 288) {
        // 282/283 and 285/286 share their test.
        static constexpr u8 flagOf[9] = {3, 4, 5, 5, 6, 7, 7, 8, 9};
        return record.animated[flagOf[id - 280]];
    }
    if (id == 289) return record.velocityInheritMode != 0;
    if (id == 520) return slot < 32 && ((record.enabledTextureSlots >> slot) & 1u) != 0;
    if (id == 768 || id == 773) return true;
    if (id == 769) return record.particleModeA == 1;
    if (id == 775) return record.particleModeB == 1;
    return false;
}

} // namespace ks::efx
