// Mesh drawing: the mesh element (type 5) picks one of its definition's meshes (or morphs
// between two) and the mesh recording draws it layer by layer, flat or textured with
// generated texture coordinates, into one shared order-table entry per layer when every
// polygon sorts alike.
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/application/draw/DrawNode.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/math/Math.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;
using Ov::Graphics::CommandContext;

namespace {

constexpr f32 Zero4[4] = {0, 0, 0, 0};
constexpr i32 ModeTable[4] = {0, 1, 2, 3};
constexpr f32 Tiny = 1.1920929e-07f;
constexpr f32 BigFloat = 3.4028235e38f;

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

const QsEffTrack& Track(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(d + at);
}
const QsEffColorTrack& ColorTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffColorTrack*>(d + at);
}

void Vec(const u8* array, u32 index, f32 out[4]) {
    std::memcpy(out, array + 16u * index, 16);
}

u32 Saturate(u32 v) {
    return v > 255 ? 255u : v;
}

// The mesh's vertex data in the work area, in the order the draw state lays it out.
struct Work {
    f32 (*normals)[4];
    f32 (*positions)[4];
    u32* colours;
    f32 (*uvs)[2];
};

Work LayOut(const QsEffMesh& m) {
    u8* w = g_qsDrawState.meshWork;
    Work k;
    k.normals = reinterpret_cast<f32(*)[4]>(w);
    w += 32u * m.counts[3];
    k.positions = reinterpret_cast<f32(*)[4]>(w);
    w += 16u * m.counts[2];
    k.colours = reinterpret_cast<u32*>(w);
    w += 8u * m.counts[4];
    k.uvs = reinterpret_cast<f32(*)[2]>(w);
    return k;
}

void FillWork(const QsEffMesh& m, const QsEffMeshRequest& q, int layer, const Work& w) {
    const u32 c2 = m.counts[2], c3 = m.counts[3], c4 = m.counts[4];
    const QsEffMesh* t = q.morphMode != 0 ? q.morphTarget : nullptr;
    const f32 tw = q.morphWeight, sw = 1.0f - tw;
    u32 factor[4];
    for (int k = 0; k < 4; ++k)
        factor[k] = Saturate(static_cast<u32>(q.layerColour[layer][k]) * q.colourScale[k] / 128u);
    for (u32 i = 0; i < c3; ++i) {
        Vec(m.arrays[1], i, w.normals[i]);
        if (t != nullptr && (q.flags & 0x40) == 0) {
            f32 b[4];
            Vec(t->arrays[1], i, b);
            f32 n[3], l = 0;
            for (int k = 0; k < 3; ++k)
                n[k] = sw * w.normals[i][k] + tw * b[k], l += n[k] * n[k];
            l = std::sqrt(l);
            for (int k = 0; k < 3; ++k)
                w.normals[i][k] = l > Tiny ? n[k] / l : 0.0f;
        }
    }
    for (u32 i = 0; i < c2; ++i) {
        Vec(m.arrays[0], i, w.positions[i]);
        if (t != nullptr) {
            f32 b[4];
            Vec(t->arrays[0], i, b);
            for (int k = 0; k < 4; ++k)
                w.positions[i][k] = sw * w.positions[i][k] + tw * b[k];
        }
    }
    for (u32 i = 0; i < c4; ++i) {
        u32 c = ks::util::loadLE32(m.arrays[2] + 4u * i);
        if (t != nullptr && (q.flags & 0x10) == 0) {
            const u32 b = ks::util::loadLE32(t->arrays[2] + 4u * i);
            u32 out = 0;
            for (int k = 0; k < 4; ++k) {
                const u32 v = static_cast<u32>(tw * static_cast<f32>((b >> (8 * k)) & 0xff)) +
                              static_cast<u32>(sw * static_cast<f32>((c >> (8 * k)) & 0xff));
                out |= Saturate(v) << (8 * k);
            }
            c = out;
        }
        u32 tinted = 0;
        for (int k = 0; k < 4; ++k)
            tinted |= Saturate(factor[k] * ((c >> (8 * k)) & 0xff) / 128u) << (8 * k);
        w.colours[i] = tinted;
        std::memcpy(w.uvs[i], m.arrays[3] + 8u * i, 8);
        if (t != nullptr && (q.flags & 0x20) == 0) {
            f32 b[2];
            std::memcpy(b, t->arrays[3] + 8u * i, 8);
            w.uvs[i][0] = sw * w.uvs[i][0] + tw * b[0];
            w.uvs[i][1] = sw * w.uvs[i][1] + tw * b[1];
        }
    }
}

// u = (m0 x + m4 y + m8 z + m12) / w, v likewise; w at or below epsilon multiplies instead.
void Project(const Mat4& M, const f32 p[3], f32 out[2]) {
    const f32* k = M.m;
    const f32 w = k[3] * p[0] + k[7] * p[1] + k[11] * p[2] + k[15];
    const f32 u = k[0] * p[0] + k[4] * p[1] + k[8] * p[2] + k[12];
    const f32 v = k[1] * p[0] + k[5] * p[1] + k[9] * p[2] + k[13];
    if (std::fabs(w) > Tiny)
        out[0] = u / w, out[1] = v / w;
    else
        out[0] = u * w, out[1] = v * w;
}

void SwapColumns01(Mat4& M) {
    for (int k = 0; k < 4; ++k)
        std::swap(M.m[k], M.m[4 + k]);
    std::swap(M.m[12], M.m[13]);
}

Mat4 FromArray(const f32 a[16]) {
    Mat4 m;
    std::memcpy(m.m, a, sizeof m.m);
    return m;
}

Mat4 TextureMatrix(const QsEffMeshRequest& q, int i, const Mat4& Z) {
    const auto& dm = Kivo::Application::g_drawMatrixState;
    const u8 mode = q.coordinateMode[i], axis = q.axisMode[i];
    const Mat4 A = FromArray(dm.matrixA);
    Mat4 M = mode == 0 ? A : FromArray(dm.matrixB);
    if (mode == 0 && (axis == 2 || axis == 3)) {
        M.m[0] *= q.layerScaleOffset[i][2];
        M.m[5] *= q.layerScaleOffset[i][3];
        M.m[12] += q.layerScaleOffset[i][0];
        M.m[13] += q.layerScaleOffset[i][1];
    }
    if (axis == 1 || axis == 3) SwapColumns01(M);
    M.m[12] += q.layerOffset[i][0];
    M.m[13] += q.layerOffset[i][1];
    // The column-major products of the texture space: Z x M applies Z after M.
    auto Pre = [](const Mat4& L, const Mat4& R) {
        Mat4 out;
        ks::math::mulMatrix44(out.m, L.m, R.m);
        return out;
    };
    if (q.zoom[i] != 0) M = Pre(Z, M);
    if (q.layerKind[i] == 4) {
        Mat4 K{};
        const f32 a = q.layerTexture[i].uvScale[0], b = q.layerTexture[i].uvScale[1];
        for (int r = 0; r < 4; ++r) {
            K.m[r] = a * A.m[r];
            K.m[4 + r] = b * A.m[4 + r];
            K.m[8 + r] = 0.0f;
            K.m[12 + r] = A.m[12 + r];
        }
        M = Pre(K, M);
    }
    if (mode == 2 || mode == 3) {
        const QsEffDrawState& d = g_qsDrawState;
        M = Pre(Pre(M, d.viewProjection), d.modelMatrix);
    }
    return M;
}

void CornerUv(const QsEffMeshRequest& q, int i, const Mat4& M, const Work& w, const QsEffMesh& m, u32 corner,
              f32 out[2]) {
    const u16 pi = m.cornerIndices[0][corner], ni = m.cornerIndices[1][corner];
    switch (q.coordinateMode[i]) {
    case 0: {
        const f32 p[3] = {w.uvs[corner][0], w.uvs[corner][1], 0.0f};
        Project(M, p, out);
        return;
    }
    case 1: {
        const QsEffDrawState& d = g_qsDrawState;
        const f32* n = w.normals[ni];
        const f32 v[3] = {n[0] + q.layerOffset[i][0], n[1] + q.layerOffset[i][1], n[2]};
        const Mat4 cm = Mul(d.modelMatrix, d.cameraMatrix);
        f32 r[3];
        for (int c = 0; c < 3; ++c)
            r[c] = v[0] * cm.at(0, c) + v[1] * cm.at(1, c) + v[2] * cm.at(2, c);
        const f32 L = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (L == 0.0f) {
            out[0] = out[1] = 0.5f;
            return;
        }
        out[0] = (r[0] / L + 1.0f) * 0.5f;
        out[1] = (1.0f - r[1] / L) * 0.5f;
        return;
    }
    case 2: {
        const f32* n = w.normals[ni];
        const f32 l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), dd = q.layerShift[i];
        f32 p[3] = {n[0], n[1], n[2]};
        if (l > Tiny)
            for (int k = 0; k < 3; ++k)
                p[k] = n[k] - dd * n[k] / l;
        Project(M, p, out);
        return;
    }
    default: {
        const f32* p = w.positions[pi];
        const f32* n = w.normals[ni];
        const f32 dd = q.layerShift[i];
        const f32 s[3] = {p[0] + dd * n[0], p[1] + dd * n[1], p[2]};
        Project(M, s, out);
        return;
    }
    }
}

// The 160-byte block of the dual-texture pass from the model shader parameters.
void DualTextureBlock(f32 out[40]) {
    auto r = [](u32 at) {
        f32 v;
        std::memcpy(&v, reinterpret_cast<const u8*>(g_qsModelShaderParams) + at, 4);
        return v;
    };
    const f32 rows[10][4] = {{r(0x08), r(0x0c), r(0x10), 0},
                             {r(0x14), r(0x18), r(0x1c), r(0x20)},
                             {r(0x24), r(0x28), r(0x2c), 0},
                             {r(0x30), r(0x34), r(0x38), 0},
                             {r(0x48), r(0x4c), r(0x50), 0},
                             {r(0x58), r(0x5c), r(0x60), 0},
                             {0, 0, 0, r(0x54)},
                             {r(0x64), r(0x68), 0, r(0x6c)},
                             {r(0x3c), r(0x40), r(0x44), 0},
                             {r(0x00), r(0x04), 0, 0}};
    std::memcpy(out, rows, sizeof rows);
}

void Combine(CommandContext& s, u8 combine) {
    s.SetStateFlag(0x80, combine != 0);
    s.SetTexture(combine < 4 ? ModeTable[combine] : 0, Zero4, Zero4);
}

} // namespace

u64 QsEffMeshWorkBytes(const QsEffMesh& m) {
    return 32ull * m.counts[3] + 16ull * m.counts[2] + 16ull * m.counts[4];
}

int QsEffDrawMesh(const u8* ed, const QsEffMesh* mesh, QsEffMeshRequest* q) {
    if (mesh == nullptr || q == nullptr || q->layerCount == 0) return 1;
    QsEffDrawState& d = g_qsDrawState;
    const QsEffDrawTarget& target = g_qsDrawTarget;
    Kivo::Graphics::OrderTable* table = target.orderTable;
    if (table == nullptr || QsEffMeshWorkBytes(*mesh) > sizeof d.meshWork) return 1;
    const int layers = q->layerCount > 4 ? 4 : q->layerCount;
    Mat4 Z = Mat4::Identity();
    for (int i = 0; i < layers; ++i)
        if (q->zoom[i] != 0) {
            const f32 s = d.screenMatrix.m[0];
            Z.m[0] = Z.m[5] = s;
            Z.m[12] = Z.m[13] = 0.5f - 0.5f * s;
        }
    const bool dual = ed[Element5DualTextureAt] != 0 && layers == 2;
    CommandContext D;
    if (dual) {
        D.SetAllocator(target.memory);
        f32 block[40];
        DualTextureBlock(block);
        D.PushParameterBlock(block);
        D.PushTextureSlot(15, q->layerTexture[0].texture);
        D.PushTextureSlot(16, q->layerTexture[1].texture);
        D.PushInt(10);
    }
    const QsEffInstance* inst = g_qsCurrentInstance;
    const i32 external = inst != nullptr ? static_cast<i32>(static_cast<u32>(inst->externalValue)) : 0;
    const u32 polygons = static_cast<u32>(mesh->counts[0]) + mesh->counts[1];
    const Work w = LayOut(*mesh);
    for (int i = 0; i < layers; ++i) {
        d.drawPriority = q->priority + external;
        if ((mesh->flags & 1) == 0 || mesh->cornerIndices[0] == nullptr) return 0;
        FillWork(*mesh, *q, i, w);
        // One shared entry when every polygon gets the same key.
        bool shared = true;
        u32 key = 0;
        for (u32 p = 0, corner = 0; p < polygons; ++p) {
            const u32 n = p < mesh->counts[0] ? 3u : 4u;
            f32 c[3] = {0, 0, 0};
            for (u32 k = 0; k < n; ++k)
                for (int a = 0; a < 3; ++a)
                    c[a] += w.positions[mesh->cornerIndices[0][corner + k]][a];
            corner += n;
            const f32 cx = c[0] / static_cast<f32>(n), cy = c[1] / static_cast<f32>(n), cz = c[2] / static_cast<f32>(n);
            const Mat4& mm = d.modelMatrix;
            const Kivo::Graphics::OrderTablePosition pos{
                cx * mm.at(0, 0) + cy * mm.at(1, 0) + cz * mm.at(2, 0) + mm.at(3, 0),
                cx * mm.at(0, 1) + cy * mm.at(1, 1) + cz * mm.at(2, 1) + mm.at(3, 1),
                cx * mm.at(0, 2) + cy * mm.at(1, 2) + cz * mm.at(2, 2) + mm.at(3, 2)};
            const u32 k = table->ComputeKey(&pos, d.drawPriority, static_cast<u32>(static_cast<u8>(d.orderLayer)));
            if (p == 0) key = k;
            if (k != key) shared = false;
        }
        CommandContext S;
        S.SetAllocator(target.memory);
        if (shared) QsEffCallRenderState(S);
        CommandContext* entry = nullptr;
        if (shared) {
            entry = table->AddEntryKeyed(key, static_cast<f32>(q->priority), 0.0f);
            if (entry == nullptr) continue;
        }
        Kivo::Graphics::OrderTable* sharedTable = shared ? table : nullptr;
        const CommandContext* listA = shared ? nullptr : &S;
        const u8 combine = q->layerCombine[i];
        d.colourCombineMode = combine;
        const bool stateBit = (q->flags & 8) != 0;
        if (q->layerKind[i] == 5) {
            S.SetMatrix(d.modelMatrix.m);
            Combine(S, combine);
            S.SetStateFlag(0x100, stateBit);
            S.SetState2A(QsEffVertexColoured);
            S.SetStateFlag(8, false);
            if (shared) Kivo::Application::AddDrawNode(*entry, S);
            for (u32 p = 0, corner = 0; p < polygons; ++p) {
                const int n = p < mesh->counts[0] ? 3 : 4;
                f32 pos[4][4];
                u32 col[4];
                for (int k = 0; k < n; ++k) {
                    std::memcpy(pos[k], w.positions[mesh->cornerIndices[0][corner + k]], 16);
                    col[k] = w.colours[corner + k];
                }
                QsEffDrawColoredStrip(sharedTable, n, pos, col, listA);
                corner += static_cast<u32>(n);
            }
            if (shared) {
                QsEffCallRestore(*entry);
                table->CloseEntry();
            }
            continue;
        }
        const u8 mode = q->coordinateMode[i];
        if (mode > 3) {
            if (shared) table->CloseEntry();
            continue;
        }
        d.textureMatrix = TextureMatrix(*q, i, Z);
        if (mode != 1) {
            S.SetParamA(0.0f, 0.0f);
            S.SetParamB(1.0f, 1.0f);
        }
        S.SetMatrix(d.modelMatrix.m);
        Combine(S, combine);
        S.SetStateFlag(0x100, stateBit);
        S.SetState1C(0, 1);
        S.SetStateFlag(8, true);
        S.SetState2A(QsEffVertexTextured);
        if (shared) Kivo::Application::AddDrawNode(*entry, S);
        const QsEffTextureRef& ref = q->layerTexture[i];
        const bool colourTarget = ref.texture != nullptr && ref.texture == target.colourTarget;
        f32 whole[8] = {BigFloat, BigFloat, 0, 0, -BigFloat, -BigFloat, 0, 0};
        const bool skipPrimitives = dual && i == 1 && mode == 0;
        for (u32 p = 0, corner = 0; p < polygons; ++p) {
            const int n = p < mesh->counts[0] ? 3 : 4;
            f32 pos[4][4], uv[4][2];
            u32 col[4];
            f32 rect[8] = {BigFloat, BigFloat, 0, 0, -BigFloat, -BigFloat, 0, 0};
            for (int k = 0; k < n; ++k) {
                const u32 c = corner + static_cast<u32>(k);
                std::memcpy(pos[k], w.positions[mesh->cornerIndices[0][c]], 16);
                col[k] = w.colours[c];
                CornerUv(*q, i, d.textureMatrix, w, *mesh, c, uv[k]);
                if (colourTarget) {
                    rect[0] = std::fmin(rect[0], uv[k][0]), rect[1] = std::fmin(rect[1], uv[k][1]);
                    rect[4] = std::fmax(rect[4], uv[k][0]), rect[5] = std::fmax(rect[5], uv[k][1]);
                }
            }
            corner += static_cast<u32>(n);
            whole[0] = std::fmin(whole[0], rect[0]), whole[1] = std::fmin(whole[1], rect[1]);
            whole[4] = std::fmax(whole[4], rect[4]), whole[5] = std::fmax(whole[5], rect[5]);
            if (skipPrimitives) continue;
            const CommandContext* listB = dual && mode == 0 ? &D : nullptr;
            QsEffDrawTexturedStrip(sharedTable, n, pos, uv, col, listA, &ref, colourTarget ? rect : nullptr, listB);
        }
        if (shared) {
            QsEffBindTexture(S, &ref, (ref.flags & 1) != 0 ? 0 : 1, (ref.flags & 2) != 0 ? 0 : 1,
                             colourTarget ? whole : nullptr);
            QsEffCloseEntry(table, mode == 0 && dual);
        }
    }
    return 1;
}

void QsEffMesh_ReleaseDrawParams(QsEffMeshRequest* q) {
    for (QsEffTextureRef& r : q->layerTexture)
        r = QsEffTextureRef{};
}

// The mesh element ---------------------------------------------------------------------------

namespace {

constexpr u32 MeshLayerAt = Mesh::LayersAt;
constexpr u16 MeshLayers[4] = {MeshLayerAt, MeshLayerAt + LayerSize, MeshLayerAt + 2 * LayerSize,
                               MeshLayerAt + 3 * LayerSize};

struct MeshState {
    Mat4 world;
    QsVec4 unparented, previousUnparented;
    i32 priority;
    u32 colour;
    i32 meshIndex;
    f32 uv[4][2];
};
static_assert(sizeof(MeshState) <= sizeof(QsEffElement::typeArea));

MeshState& MeshOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<MeshState*>(e->typeArea));
}

const QsEffMesh* MeshAt(const u8* d, int k) {
    if (k < 0 || k > 3) return nullptr;
    const QsEffMesh* m;
    std::memcpy(&m, d + Mesh::PointersAt + 8 * k, sizeof m);
    return m;
}

u32 MeshUpdate(QsEffElement* e, QsEffSpawner*, f32) {
    MeshState& m = MeshOf(e);
    const u8* d = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    m.previousUnparented = m.unparented;
    QsEffElemTransform(e, Mesh::RotationAt, Mesh::ScaleAt, Mesh::PositionAt, (1u << 3) | (1u << 6), true, m.world,
                       &m.unparented, &m.previousUnparented);
    m.priority = QsEffEvalIntTrack(Track(d, Mesh::PriorityAt), lf);
    u32 c = QsEffModulate(QsEffEvalColorTrack(ColorTrack(d, Mesh::ColourAt), lf), e->tint);
    c = (c & 0x00ffffffu) | ((static_cast<u32>(static_cast<i32>(c >> 24) * e->alphaPercent / 100) & 0xff) << 24);
    m.colour = c;
    e->outputColour = c;
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

bool MeshInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    MeshState& m = MeshOf(e);
    m = MeshState{};
    m.unparented = e->localPosition;
    (void)MeshUpdate(e, s, 0.0f);
    const u8* d = e->elementDef;
    for (int k = 0; k < 4; ++k) {
        const u8* l = d + MeshLayers[k];
        f32 ur, vr;
        std::memcpy(&ur, l + LayerRandomUAt, 4);
        std::memcpy(&vr, l + LayerRandomVAt, 4);
        m.uv[k][0] = ur != 0.0f ? QsEffRandomFloat() * ur : 0.0f;
        m.uv[k][1] = vr != 0.0f ? QsEffRandomFloat() * vr : 0.0f;
        const u8 slot = l[LayerSlotAt];
        if (slot == 1 || slot == 2) QsEffScreenCopyAcquire(slot - 1);
    }
    m.meshIndex = 0;
    if (d[Mesh::RandomAt] != 0) {
        i32 index = static_cast<i32>(QsEffRandomFloat() * static_cast<f32>(d[Mesh::RandomCountAt]));
        if (MeshAt(d, index) == nullptr) {
            index = 0;
            for (int k = 0; k < 4; ++k)
                if (MeshAt(d, k) != nullptr) {
                    index = k;
                    break;
                }
        }
        m.meshIndex = index;
    }
    return true;
}

void MeshDraw(QsEffElement* e, QsEffSpawner*) {
    MeshState& m = MeshOf(e);
    const u8* d = e->elementDef;
    const u8 facing = d[ElementFacingAt];
    if ((facing == 3 && e->frame == 0) || MeshAt(d, 0) == nullptr || !QsEffLayersReady(d, MeshLayers)) return;
    QsEffDrawState& ds = g_qsDrawState;
    const QsEffInstance* inst = g_qsCurrentInstance;
    ds.drawPriority = m.priority + (inst != nullptr ? static_cast<i32>(static_cast<u32>(inst->externalValue)) : 0);
    const u32 tint = QsEffFadedTint(e);
    if (facing == 1 || facing == 2 || facing == 4 || facing == 5) {
        const Mat4& C = facing == 1 || facing == 4 ? ds.cameraViewMatrixFlat : ds.billboardMatrix;
        Mat4 R = Mat4::Identity(), S = Mat4::Identity();
        const f32 a = e->startRotation.z, c = std::cos(a), s = std::sin(a);
        R.at(0, 0) = c, R.at(0, 1) = s, R.at(1, 0) = -s, R.at(1, 1) = c;
        S.at(0, 0) = e->startScale.x, S.at(1, 1) = e->startScale.y, S.at(2, 2) = e->startScale.z;
        Mat4 M = d[ElementScaleOrderAt] == 0 ? Mul(Mul(S, R), C) : Mul(Mul(R, S), C);
        M.at(3, 0) = e->worldPosition.x, M.at(3, 1) = e->worldPosition.y, M.at(3, 2) = e->worldPosition.z;
        M.at(3, 3) = 1.0f;
        ds.modelMatrix = M;
    } else {
        ds.modelMatrix = m.world;
    }
    ds.sortPosition = {ds.modelMatrix.at(3, 0), ds.modelMatrix.at(3, 1), ds.modelMatrix.at(3, 2),
                       ds.modelMatrix.at(3, 3)};

    QsEffMeshRequest q{};
    const u32 scale = QsEffModulate(tint, m.colour);
    for (int k = 0; k < 4; ++k)
        q.colourScale[k] = static_cast<u8>(scale >> (8 * k));
    const i32 lf = static_cast<i32>(e->loopFrame);
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const u8* l = d + MeshLayers[k];
        const u8 kind = l[LayerSourceKindAt];
        if (kind == 0) continue;
        QsEffTextureRef& ref = q.layerTexture[n];
        f32 frame[4] = {0, 0, 1, 1};
        u8 axis = l[LayerAxisAt];
        if (kind == 1) {
            const QsEffMesh* own = nullptr;
            if (d[Mesh::RandomAt] != 0)
                own = MeshAt(d, m.meshIndex);
            else
                std::memcpy(&own, l + LayerMeshPtrAt, sizeof own);
            if (own == nullptr || own->textures == nullptr || own->counts[6] == 0) continue;
            const QsEffTexture* last = nullptr;
            for (u32 t = 0; t < own->counts[6]; ++t)
                if (own->textures[t] != nullptr) last = own->textures[t];
            if (last == nullptr) continue;
            ref = QsEffTextureRef{};
            ref.texture = last->texture;
            ref.width = last->drawWidth;
            ref.height = last->drawHeight;
            ref.scale = last->scale;
        } else if (kind == 2 || kind == 3 || kind == 4) {
            if (!QsEffResolveLayer(e, l, ref, frame)) continue;
            if (kind == 3) {
                std::memcpy(q.layerScaleOffset[n], frame, sizeof frame);
                axis |= 2;
            }
        } else {
            ref = QsEffTextureRef{};
        }
        q.layerKind[n] = kind;
        q.layerCombine[n] = l[LayerCombineAt];
        const u32 lc = QsEffEvalColorTrack(ColorTrack(l, LayerColourAt), lf);
        for (int c = 0; c < 4; ++c)
            q.layerColour[n][c] = static_cast<u8>(lc >> (8 * c));
        q.layerOffset[n][0] = QsEffEvalTrack(Track(l, LayerScrollAt), lf) + m.uv[k][0];
        q.layerOffset[n][1] = QsEffEvalTrack(Track(l, LayerScrollAt + TrackSize), lf) + m.uv[k][1];
        if (kind != 3 && (axis & 2) != 0) {
            q.layerScaleOffset[n][0] = q.layerScaleOffset[n][1] = 0.0f;
            q.layerScaleOffset[n][2] = q.layerScaleOffset[n][3] = 1.0f;
        }
        q.axisMode[n] = axis;
        q.coordinateMode[n] = l[LayerCoordinateModeAt];
        q.layerShift[n] = QsEffEvalTrack(Track(l, LayerShiftAt), lf);
        ++n;
    }
    if (n == 0) return;
    q.layerCount = static_cast<u8>(n);
    q.flags = static_cast<u8>(((d[Mesh::StateFlagAt] & 1) << 3) | ((d[Mesh::KeepColoursAt] & 1) << 4) |
                              ((d[Mesh::KeepUvsAt] & 1) << 5) | ((d[Mesh::KeepNormalsAt] & 1) << 6));
    q.priority = m.priority;
    int index = 0;
    if (d[Mesh::RandomAt] != 0) {
        index = m.meshIndex;
    } else {
        const f32 f = QsEffEvalTrack(Track(d, Mesh::FrameAt), lf);
        index = f > 0.0f ? static_cast<int>(f) : 0;
        if (MeshAt(d, index) == nullptr) {
            index = 0;
        } else {
            q.morphWeight = f - static_cast<f32>(index);
            const QsEffMesh* next = MeshAt(d, index + 1);
            if (next != nullptr && MeshAt(d, index)->counts[2] <= next->counts[2]) {
                q.morphTarget = next;
                q.morphMode = d[Mesh::NumbersAt + index + 1];
            }
        }
        m.meshIndex = index;
    }
    (void)QsEffDrawMesh(d, MeshAt(d, index), &q);
    QsEffMesh_ReleaseDrawParams(&q);
}

} // namespace

bool QsEffMesh_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return MeshInit(e, s, t);
}
u32 QsEffMesh_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return MeshUpdate(e, s, dt);
}
void QsEffMesh_Draw(QsEffElement* e, QsEffSpawner* s) {
    MeshDraw(e, s);
}

void QsEffRegisterMeshes() {
    QsEffElementRoutinesOf(5) = {QsEffMesh_Init, QsEffMesh_Update, nullptr, nullptr};
    QsEffElementDrawOf(5) = QsEffMesh_Draw;
}
