#include "ks/gfx/Primitive.h"

#include <cmath>
#include <cstring>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemorySys.h"
#include "nvn/Types.h"

namespace ks::gfx {

namespace {

void normalize(f32 v[3]) {
    const f32 len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0.0f || !std::isfinite(len)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void faceNormalOf(const StandardVertex& a, const StandardVertex& b, const StandardVertex& c, f32 out[3]) {
    f32 t[9];
    std::memcpy(t, a.position, 12);
    std::memcpy(t + 3, b.position, 12);
    std::memcpy(t + 6, c.position, 12);
    faceNormal(t, out);
}

void setNormal(StandardVertex& v, const f32 n[3]) {
    std::memcpy(v.normal, n, 12);
}

} // namespace

bool toNvnPrimitive(u32 type, u32* out) {
    static constexpr nvn::DrawPrimitive kTable[] = {
        nvn::DrawPrimitive::Points,    nvn::DrawPrimitive::Lines,         nvn::DrawPrimitive::LineStrip,
        nvn::DrawPrimitive::Triangles, nvn::DrawPrimitive::TriangleStrip, nvn::DrawPrimitive::TriangleFan,
    };
    if (type >= std::size(kTable)) return false;
    *out = static_cast<u32>(kTable[type]);
    return true;
}

// The two small vertex types are built attribute by attribute, the standard one from its flag
// word; all three come out as the flag word would give them.
const VertexLayout& VertexTraits<PositionVertex>::layout() {
    static const VertexLayout l = [] {
        VertexLayout r;
        r.append(0, 3, 12, 0);
        r.flags = 0x1;
        return r;
    }();
    return l;
}

const VertexLayout& VertexTraits<PositionNormalVertex>::layout() {
    static const VertexLayout l = [] {
        VertexLayout r;
        r.append(0, 3, 12, 0);
        r.append(0, 3, 12, 5);
        r.flags = 0x5;
        return r;
    }();
    return l;
}

const VertexLayout& VertexTraits<StandardVertex>::layout() {
    static const VertexLayout l = [] {
        VertexLayout r;
        initVertexLayout(r, 0x125);
        return r;
    }();
    return l;
}

void PrimitiveDesc::initialize() {
    *this = PrimitiveDesc{};
}

void faceNormal(const f32 t[9], f32 out[3]) {
    const f32 a[3] = {t[6] - t[3], t[7] - t[4], t[8] - t[5]}; // p2 - p1
    const f32 b[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}; // p1 - p0
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    normalize(out);
}

bool generateNormals(VertexStreamImpl<StandardVertex>& stream, const IndexStreamImpl<1>& indices, u32 type) {
    StandardVertex* v = stream.begin();
    const u32 n = stream.size();
    const bool indexed = indices.data != nullptr && indices.count > indices.first;
    if (v == nullptr) return true;

    if (type == PrimitiveTriangles && !indexed) {
        for (u32 t = 0; t + 3 <= n; t += 3) {
            f32 normal[3];
            faceNormalOf(v[t], v[t + 1], v[t + 2], normal);
            for (u32 k = 0; k < 3; ++k)
                setNormal(v[t + k], normal);
        }
        return true;
    }

    if (type == PrimitiveTriangles) {
        const u16* idx = indices.data + indices.first;
        const u32 triangles = (indices.count - indices.first) / 3;
        if (triangles == 0) return true;
        ks::memory::MemoryPool* temp = ks::memory::MemorySys::getInstance().getTempPool();
        auto* normals = static_cast<f32*>(ks::memory::allocateFromPool(temp, u64{triangles} * 12, 16));
        if (normals == nullptr) return false;
        for (u32 t = 0; t < triangles; ++t) {
            const u16 a = idx[t * 3], b = idx[t * 3 + 1], c = idx[t * 3 + 2];
            // A triangle naming a vertex the stream does not have contributes nothing.
            if (a >= n || b >= n || c >= n) {
                normals[t * 3] = normals[t * 3 + 1] = normals[t * 3 + 2] = 0.0f;
                continue;
            }
            faceNormalOf(v[a], v[b], v[c], normals + t * 3);
        }
        // Quadratic on purpose: meant for small generated shapes.
        for (u32 i = 0; i < n; ++i) {
            f32 sum[3] = {0, 0, 0};
            for (u32 t = 0; t < triangles; ++t)
                if (idx[t * 3] == i || idx[t * 3 + 1] == i || idx[t * 3 + 2] == i)
                    for (u32 k = 0; k < 3; ++k)
                        sum[k] += normals[t * 3 + k];
            normalize(sum);
            setNormal(v[i], sum);
        }
        ks::memory::free(normals);
        return true;
    }

    if (type == PrimitiveTriangleFan && !indexed) {
        const f32 zero[3] = {0, 0, 0};
        if (n < 3) {
            for (u32 i = 0; i < n; ++i)
                setNormal(v[i], zero);
            return true;
        }
        // Triangle j is (0, j + 2, j + 1); vertex j + 1 shares triangles j - 1 and j.
        f32 total[3] = {0, 0, 0};
        f32 previous[3] = {0, 0, 0};
        for (u32 j = 0; j + 3 <= n; ++j) {
            f32 normal[3];
            faceNormalOf(v[0], v[j + 2], v[j + 1], normal);
            f32 sum[3] = {normal[0] + previous[0], normal[1] + previous[1], normal[2] + previous[2]};
            normalize(sum);
            setNormal(v[j + 1], sum);
            for (u32 k = 0; k < 3; ++k) {
                total[k] += normal[k];
                previous[k] = normal[k];
            }
        }
        setNormal(v[n - 1], previous);
        normalize(total);
        setNormal(v[0], total);
        return true;
    }
    return true;
}

} // namespace ks::gfx
