#include "kivo/application/battle/ValueMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"

namespace Kivo::Application {

namespace {
constexpr int BuildPasses = 30;

bool Inside(i32 x, i32 y) {
    return x >= 0 && y >= 0 && x < 32 && y < 32;
}
bool Bit(const CellBitMap& map, u32 i) {
    return ((map.bytes[i >> 3] >> (i & 7)) & 1) != 0;
}
} // namespace

void ValueMap::SetNext(i32 x, i32 y, f32 value) {
    if (Inside(x, y)) layers[(current & 1) ^ 1][y * 32 + x] = value;
}

void ValueMap::SetNext(PackedCell cell, f32 value) {
    SetNext(cell.SignedX(), cell.SignedY(), value);
}

f32 ValueMap::Get(i32 x, i32 y) const {
    return Inside(x, y) ? layers[current & 1][y * 32 + x] : 0.0f;
}

void ValueMap::Propagate(const CellBitMap& passable) {
    const f32* old = layers[current & 1];
    current = (current & 1) ^ 1;
    f32* next = layers[current];
    const f32 k = std::exp(-propagation.decay);
    for (i32 y = 0; y < 32; ++y)
        for (i32 x = 0; x < 32; ++x) {
            const u32 i = static_cast<u32>(y * 32 + x);
            if (!Bit(passable, i)) {
                next[i] = 0.0f;
                continue;
            }
            f32 best = 0.0f;
            const i32 nx[4] = {x - 1, x, x + 1, x};
            const i32 ny[4] = {y, y - 1, y, y + 1};
            for (int n = 0; n < 4; ++n) {
                if (!Inside(nx[n], ny[n]) || !Bit(passable, static_cast<u32>(ny[n] * 32 + nx[n]))) continue;
                const f32 v = old[ny[n] * 32 + nx[n]] * k;
                if ((best == 0.0f && v != 0.0f) || std::fabs(v) > std::fabs(best)) best = v;
            }
            const f32 spread = old[i] + (best - old[i]) * propagation.rate;
            // A source written into this layer holds its value.
            if (std::fabs(next[i]) < std::fabs(spread) || next[i] == 0.0f) next[i] = spread;
        }
}

void ValueMap::Build(u16 mapSize, const CellBitMap* blocked, const ValueSource* sources, u32 count) {
    std::memset(layers, 0, sizeof layers);
    CellBitMap passable;
    const i32 w = mapSize & 0xFF, d = mapSize >> 8;
    for (i32 y = 0; y < d && y < 32; ++y)
        for (i32 x = 0; x < w && x < 32; ++x) {
            const PackedCell c{static_cast<u16>(x), static_cast<u16>(y)};
            if (blocked == nullptr || !TestCellBit(*blocked, c)) SetCellBit(passable, c, true);
        }
    for (int pass = 0; pass < BuildPasses; ++pass) {
        // The next layer starts each pass from the sources alone; the pass spreads the current
        // layer over them.
        std::memset(layers[(current & 1) ^ 1], 0, sizeof layers[0]);
        for (u32 s = 0; sources != nullptr && s < count; ++s)
            SetNext(sources[s].cell, sources[s].value);
        Propagate(passable);
    }
}

void ValueMap::Build(const Battle& battle, const ValueSource* sources, u32 count) {
    CellBitMap blocked;
    for (const MAP_OBJECT& m : battle.mapObjects)
        if (m.inUse != 0) SetCellBit(blocked, m.cell, true);
    Build(battle.mapSize, &blocked, sources, count);
}

void ValueMap::MarkAtLeast(CellBitMap& out, i32 x, i32 y) const {
    out = CellBitMap{};
    const f32 reference = Get(x, y);
    const f32* v = Current();
    for (u32 i = 0; i < 1024; ++i)
        if (v[i] >= reference) SetBit(out.bytes, i, true);
}

void ValueMap::CopyMasked(f32 out[1024], const CellBitMap& mask) const {
    const f32* v = Current();
    for (u32 i = 0; i < 1024; ++i)
        out[i] = Bit(mask, i) ? v[i] : 0.0f;
}

void ValueMap::BuildBoundary(BoundaryMap& out, ValueBand band, f32 level, u16 mapSize) const {
    out = BoundaryMap{};
    const i32 w = std::min<i32>(mapSize & 0xFF, 32), d = std::min<i32>(mapSize >> 8, 32);
    if (w * d == 0) return;
    f32 lowest = FLT_MAX, highest = -FLT_MAX;
    for (i32 y = 0; y < d; ++y)
        for (i32 x = 0; x < w; ++x) {
            const f32 v = Get(x, y) - level;
            f32 result = 0.0f;
            if (v >= 0.0f) {
                f32 above = 0.0f, below = 0.0f;
                int k = 0, j = 0;
                const i32 nx[4] = {x - 1, x, x + 1, x};
                const i32 ny[4] = {y, y - 1, y, y + 1};
                for (int n = 0; n < 4; ++n) {
                    if (nx[n] < 0 || ny[n] < 0 || nx[n] >= w || ny[n] >= d) continue;
                    const f32 u = Get(nx[n], ny[n]) - level;
                    if (u > 0.0f) {
                        above += u;
                        ++k;
                    } else if (u < 0.0f) {
                        below += u;
                        ++j;
                    }
                }
                if ((v > 0.0f && below < 0.0f) || (v == 0.0f && j != 0 && k != 0))
                    result = (above - below) / static_cast<f32>(j + k);
            }
            out.values[y * 32 + x] = result;
            lowest = std::min(lowest, result);
            highest = std::max(highest, result);
        }
    const f32 span = highest - lowest;
    for (i32 y = 0; y < d; ++y)
        for (i32 x = 0; x < w; ++x) {
            f32& r = out.values[y * 32 + x];
            r = span > 0.0f ? (r - lowest) / span : 0.0f;
        }
    for (u32 i = 0; i < 1024; ++i)
        if (out.values[i] >= band.lower && out.values[i] <= band.upper) SetBit(out.bits.bytes, i, true);
}

void BoundaryMap::MarkAround(CellBitMap& out, i32 size, u16 mapSize) const {
    out = CellBitMap{};
    for (u32 i = 0; i < 1024; ++i)
        if (Bit(bits, i)) (void)MarkAreaCells(out, CellIndexToPos(i), size, mapSize);
}

void MarkBand01(const f32 in[1024], f32 out[1024]) {
    for (u32 i = 0; i < 1024; ++i)
        out[i] = in[i] >= 0.01f && in[i] <= 0.1f ? 1.0f : 0.0f;
}

u32 CollectCellsAtLeastOne(const f32 values[1024], PackedCell out[1024]) {
    u32 n = 0;
    for (u32 i = 0; i < 1024; ++i)
        if (values[i] >= 1.0f) out[n++] = PackedCell{static_cast<u16>(i % 32), static_cast<u16>(i / 32)};
    return n;
}

} // namespace Kivo::Application
