// The layered quad elements: up to four quads in the view plane, one per texture layer, all
// recorded into one order-table entry. The flat quad (162) has one colour, the gradient quad
// (165) one per corner, the grid quad (166) a 3 x 3 grid of colours.
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/math/Math.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;

// Set by the game's deferred calls; the quads keep their extra zoom compensation while it is 1.
i32 g_qsDeferredCallFlag = 1;

namespace {

constexpr u32 NeutralTint = 0x80808080u;
constexpr u32 ScaleOrderAt = ElementScaleOrderAt, ZoomAt = ElementZoomAt, AttachAt = ElementQuadAttachAt;

using QuadLayout = QuadFields;
constexpr const QuadLayout& Flat = FlatQuad;
constexpr const QuadLayout& Gradient = GradientQuad;
constexpr const QuadLayout& Grid = GridQuad;

struct QuadState {
    f32 randomUv[4][2];
};
static_assert(sizeof(QuadState) <= sizeof(QsEffElement::typeArea));

QuadState& StateOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QuadState*>(e->typeArea));
}

const QsEffTrack& Track(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(d + at);
}
const QsEffVecTrack& VecTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(d + at);
}
const QsEffColorTrack& ColorTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffColorTrack*>(d + at);
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

QsVec4 Point(const QsVec4& p, const Mat4& m) {
    return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + p.w * m.at(3, 0),
            p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + p.w * m.at(3, 1),
            p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + p.w * m.at(3, 2),
            p.x * m.at(0, 3) + p.y * m.at(1, 3) + p.z * m.at(2, 3) + p.w * m.at(3, 3)};
}

const QuadLayout& LayoutOf(u8 type) {
    return type == 165 ? Gradient : type == 166 ? Grid : Flat;
}

void PlaceAtParent(QsEffElement* e) {
    e->worldPosition = e->parent != nullptr
                           ? Point({e->localPosition.x, e->localPosition.y, e->localPosition.z, 1.0f}, e->parent[0])
                           : e->localPosition;
}

bool QuadInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    PlaceAtParent(e);
    const QuadLayout& q = LayoutOf(e->elementDef[ElementTypeAt]);
    QuadState& st = StateOf(e);
    for (int i = 0; i < 4; ++i) {
        const u8* l = e->elementDef + q.layers + LayerSize * i;
        f32 ur, vr;
        std::memcpy(&ur, l + LayerRandomUAt, 4);
        std::memcpy(&vr, l + LayerRandomVAt, 4);
        st.randomUv[i][0] = ur != 0.0f ? QsEffRandomFloat() * ur : 0.0f;
        st.randomUv[i][1] = vr != 0.0f ? QsEffRandomFloat() * vr : 0.0f;
        const u8 slot = l[LayerSlotAt];
        if (slot == 1 || slot == 2) QsEffScreenCopyAcquire(slot - 1);
    }
    return true;
}

u32 QuadUpdate(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    const u32 n = QsEffElementUpdateCommon(e, s, dt);
    if (n != 0) PlaceAtParent(e);
    return n;
}

// The camera-to-world matrix: quads are laid out in the view and placed in the world with it.
Mat4 ViewToWorld() {
    const Mat4& v = g_qsDrawState.cameraViewMatrix;
    Mat4 m = g_qsDrawState.billboardMatrix;
    for (int c = 0; c < 3; ++c)
        m.at(3, c) = -(v.at(3, 0) * v.at(c, 0) + v.at(3, 1) * v.at(c, 1) + v.at(3, 2) * v.at(c, 2));
    m.at(3, 3) = 1.0f;
    return m;
}

void QuadDraw(QsEffElement* e, QsEffSpawner* s) {
    const u8* d = e->elementDef;
    const u8 type = d[ElementTypeAt];
    if (e->type == 0) return;
    const QuadLayout& q = LayoutOf(type);
    const u16 layerAt[4] = {static_cast<u16>(q.layers), static_cast<u16>(q.layers + LayerSize),
                            static_cast<u16>(q.layers + 2 * LayerSize), static_cast<u16>(q.layers + 3 * LayerSize)};
    if (!QsEffLayersReady(d, layerAt)) return;
    const i32 lf = static_cast<i32>(e->loopFrame);
    const u32 tint = QsEffFadedTint(e);
    u32 elementColour[9];
    for (u32 k = 0; k < q.colourCount; ++k)
        elementColour[k] = QsEffModulate(QsEffEvalColorTrack(ColorTrack(d, q.colours + 0x90 * k), lf), tint);

    const f32 z = 1.0f / Kivo::Application::g_drawMatrixState.viewScale;
    f32 z2 = d[ZoomAt] != 0 ? z : 1.0f;
    const QsEffInstance* owner = s != nullptr ? s->instance : nullptr;
    const u32 layerBits = owner != nullptr ? (owner->stateFlags >> 12) & 7u : 0;
    if (g_qsDeferredCallFlag != 1 && layerBits == 2) z2 = 1.0f;
    const Mat4 toWorld = ViewToWorld();
    QsEffDrawState& ds = g_qsDrawState;
    Kivo::Graphics::OrderTable* table = nullptr;
    QuadState& st = StateOf(e);

    for (int i = 0; i < 4; ++i) {
        const u8* l = d + layerAt[i];
        const u8 kind = l[LayerSourceKindAt];
        if (kind < 2 || kind > 5) continue;
        QsEffTextureRef ref;
        f32 frame[4];
        const u8* fr = nullptr;
        if (!QsEffResolveLayer(e, l, ref, frame, &fr)) continue;
        const bool textured = kind != 5;
        // Half size and UV extents by kind.
        f32 hw = QsEffPixelScale * 480.0f * 0.5f, hh = QsEffPixelScale * 270.0f * 0.5f, ue = 1.0f, ve = 1.0f;
        const f32 tw = static_cast<f32>(ref.width > 0 ? ref.width : 1),
                  th = static_cast<f32>(ref.height > 0 ? ref.height : 1);
        const f32 ss = ref.scale != 0.0f ? ref.scale : 1.0f;
        f32 corners[9][4];
        f32 uv[9][2];
        if (kind == 2) {
            if ((ref.flags & 1) == 0)
                ue = ss * 480.0f / tw;
            else
                hw = QsEffPixelScale * tw * 0.5f / ss;
            if ((ref.flags & 2) == 0)
                ve = ss * 270.0f / th;
            else
                hh = QsEffPixelScale * th * 0.5f / ss;
        } else if (kind == 4) {
            hw = QsEffPixelScale * tw * 0.5f, hh = QsEffPixelScale * th * 0.5f;
        }
        const bool sheet = kind == 3;
        if (type == 166) {
            f32 u0 = 0, v0 = 0, du = ue, dv = ve;
            if (sheet) {
                // The grid's own rule for a frame's extent: u(0x48) - u(0x40), v(0x54) - v(0x44).
                u0 = frame[0], v0 = frame[1];
                du = ks::util::loadLEF32(fr + 0x48) - u0, dv = ks::util::loadLEF32(fr + 0x54) - v0;
                hw = QsEffPixelScale * tw * du / 2.0f / ss;
                hh = QsEffPixelScale * th * dv / 2.0f / ss;
            }
            for (int k = 0; k < 9; ++k) {
                const int row = k / 3, col = k % 3;
                corners[k][0] = (col - 1) * hw, corners[k][1] = (1 - row) * hh, corners[k][2] = -5.0f;
                corners[k][3] = 1.0f;
                uv[k][0] = u0 + col * 0.5f * du, uv[k][1] = v0 + row * 0.5f * dv;
            }
        } else if (sheet) {
            // The sheet frame's corners and UVs as stored; corner order (-w, +h), (-w, -h), (+w, +h), (+w, -h).
            static constexpr int Slot[4] = {0, 2, 1, 3};
            for (int k = 0; k < 4; ++k) {
                std::memcpy(&corners[k][0], fr + 16 * Slot[k], 8);
                corners[k][2] = -5.0f, corners[k][3] = 1.0f;
                std::memcpy(uv[k], fr + 0x40 + 8 * Slot[k], 8);
            }
        } else {
            const f32 x[4] = {-hw, -hw, hw, hw}, y[4] = {hh, -hh, hh, -hh};
            const f32 u[4] = {0, 0, ue, ue}, v[4] = {0, ve, 0, ve};
            for (int k = 0; k < 4; ++k) {
                corners[k][0] = x[k], corners[k][1] = y[k], corners[k][2] = -5.0f, corners[k][3] = 1.0f;
                uv[k][0] = u[k], uv[k][1] = v[k];
            }
        }
        ds.colourCombineMode = l[LayerCombineAt];

        QsVec4 p = QsEffEvalVecTrack(VecTrack(d, q.position + 0x68 * i), lf);
        QsVec4 sc = QsEffEvalVecTrack(VecTrack(d, q.scale + 0x68 * i), lf);
        f32 a = QsEffEvalTrack(Track(d, q.rotation + 0x20 * i), lf);
        f32 sz = 1.0f;
        if (d[ZoomAt] != 0) p.x *= z2, p.y *= z2, sc.x *= z2, sc.y *= z2;
        p.x *= z, p.y *= z, sc.x *= z, sc.y *= z;
        p.w = 1.0f;
        if (d[AttachAt] != 0 && e->parent != nullptr) {
            if (const QsEffNode* n = QsEffFindNode(static_cast<u32>(s->id) & 0xffffu, e->nodeIndex); n != nullptr) {
                sc.x *= n->scale.x, sc.y *= n->scale.y, sz = n->scale.z;
                a += n->rotation.z;
            }
            p.x += e->worldPosition.x, p.y += e->worldPosition.y, p.z += e->worldPosition.z;
        }
        Mat4 S = Mat4::Identity(), R = Mat4::Identity();
        S.at(0, 0) = sc.x, S.at(1, 1) = sc.y, S.at(2, 2) = sz;
        const f32 c = std::cos(a), si = std::sin(a);
        R.at(0, 0) = c, R.at(0, 1) = si, R.at(1, 0) = -si, R.at(1, 1) = c;
        Mat4 rot = toWorld;
        rot.at(3, 0) = rot.at(3, 1) = rot.at(3, 2) = 0.0f;
        Mat4 m = d[ScaleOrderAt] == 0 ? Mul(Mul(S, R), rot) : Mul(Mul(R, S), rot);
        const QsVec4 t = Point(p, toWorld);
        m.at(3, 0) = t.x, m.at(3, 1) = t.y, m.at(3, 2) = t.z, m.at(3, 3) = 1.0f;
        ds.modelMatrix = m;
        ds.sortPosition = t;
        if (table == nullptr) {
            const f32 at[4] = {t.x, t.y, t.z, t.w};
            ds.drawPriority = 0;
            Ov::Graphics::CommandContext* list = QsEffOpenEntry(at);
            if (list == nullptr) return;
            table = g_qsDrawTarget.orderTable;
            QsEffCallRenderState(*list);
        }
        // UVs: scroll plus the element's random offset, scaled.
        const QsVec4 scroll = QsEffEvalVecTrack(VecTrack(l, 0), lf);
        f32 off[2] = {scroll.x + st.randomUv[i][0], scroll.y + st.randomUv[i][1]};
        f32 scl[2];
        if (kind == 4) {
            scl[0] = ref.uvScale[0], scl[1] = ref.uvScale[1];
        } else {
            const QsVec4 us = QsEffEvalVecTrack(VecTrack(d, q.uvScale + 0x68 * i), lf);
            scl[0] = us.x, scl[1] = us.y;
        }
        const int count = type == 166 ? 9 : 4;
        f32 rect[8];
        QsEffEmptyRect(rect);
        const bool collect = QsEffIsFrameTexture(l);
        for (int k = 0; k < count; ++k) {
            uv[k][0] = off[0] + scl[0] * uv[k][0];
            uv[k][1] = off[1] + scl[1] * uv[k][1];
            if (!collect) continue;
            rect[0] = std::fmin(rect[0], uv[k][0]), rect[1] = std::fmin(rect[1], uv[k][1]);
            rect[4] = std::fmax(rect[4], uv[k][0]), rect[5] = std::fmax(rect[5], uv[k][1]);
        }
        const u32 layerColour = QsEffEvalColorTrack(ColorTrack(l, LayerColourAt), lf);
        const f32 pa[2] = {0.0f, 0.0f}, pb[2] = {1.0f, 1.0f};
        const QsEffTextureRef* r = textured ? &ref : nullptr;
        if (type == 162) {
            const u32 colour =
                elementColour[0] != NeutralTint ? QsEffModulate(layerColour, elementColour[0]) : layerColour;
            QsEffDrawQuad(table, corners, uv, &colour, r, pa, pb, rect, l[LayerQuadDistortionAt]);
        } else if (type == 165) {
            u32 colours[4];
            for (int k = 0; k < 4; ++k)
                colours[k] = QsEffModulate(layerColour, elementColour[k]);
            QsEffDrawGradientQuad(table, corners, uv, colours, r, pa, pb, rect);
        } else {
            u32 colours[9];
            for (int k = 0; k < 9; ++k)
                colours[k] = QsEffModulate(layerColour, elementColour[k]);
            QsEffDrawGrid(table, corners, uv, colours, r, pa, pb, rect, l[LayerGridPatternAt],
                          l[LayerGridDistortionAt]);
        }
    }
    if (table == nullptr) return;
    if (Ov::Graphics::CommandContext* list = table->OpenEntry(); list != nullptr) QsEffCallRestore(*list);
    table->CloseEntry();
}

} // namespace

bool QsEffFlatQuad_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return QuadInit(e, s, t);
}
bool QsEffGradQuad_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return QuadInit(e, s, t);
}
bool QsEffGridQuad_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return QuadInit(e, s, t);
}
u32 QsEffFlatQuad_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return QuadUpdate(e, s, dt);
}
u32 QsEffGradQuad_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return QuadUpdate(e, s, dt);
}
u32 QsEffGridQuad_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return QuadUpdate(e, s, dt);
}
void QsEffFlatQuad_Draw(QsEffElement* e, QsEffSpawner* s) {
    QuadDraw(e, s);
}
void QsEffGradQuad_Draw(QsEffElement* e, QsEffSpawner* s) {
    QuadDraw(e, s);
}
void QsEffGridQuad_Draw(QsEffElement* e, QsEffSpawner* s) {
    QuadDraw(e, s);
}

void QsEffRegisterQuads() {
    QsEffElementRoutinesOf(162) = {QsEffFlatQuad_Init, QsEffFlatQuad_Update, nullptr, nullptr};
    QsEffElementRoutinesOf(165) = {QsEffGradQuad_Init, QsEffGradQuad_Update, nullptr, nullptr};
    QsEffElementRoutinesOf(166) = {QsEffGridQuad_Init, QsEffGridQuad_Update, nullptr, nullptr};
    QsEffElementDrawOf(162) = QsEffFlatQuad_Draw;
    QsEffElementDrawOf(165) = QsEffGradQuad_Draw;
    QsEffElementDrawOf(166) = QsEffGridQuad_Draw;
}
