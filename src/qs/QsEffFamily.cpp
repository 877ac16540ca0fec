#include "qs/QsEffFamily.h"

#include <cmath>
#include <new>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/math/Math.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffMath.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;

namespace {

constexpr f32 Zero4[4] = {0, 0, 0, 0};
constexpr i32 ModeTable[4] = {0, 1, 2, 3};
constexpr f32 BigFloat = 3.4028235e38f;

// Element-definition bytes of the element transform.
constexpr u32 RotationOrderAt = 0x88;
constexpr u32 ScaleByElementAt = 0x8b;
constexpr u32 RotationAddAt = 0x8c;
constexpr u32 FacingAt = 0x90;
constexpr u32 ScaleModeAt = 0x94;

// Type 209's tracks.
constexpr u32 OffsetAAt = 0xd0, OffsetBAt = 0x138, ScalarAAt = 0x1a0, ScalarBAt = 0x1c0;

const QsEffVecTrack& VecTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(d + at);
}
const QsEffTrack& Track(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(d + at);
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

QsVec4 Point(const QsVec4& p, const Mat4& m) {
    return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
            p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
            p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2), 1.0f};
}

QsVec4 Cross(const QsVec4& a, const QsVec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

QsVec4 Normalised(const QsVec4& v) {
    const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l <= 1.1920929e-07f) return {0, 0, 0, 0};
    return {v.x / l, v.y / l, v.z / l, 0.0f};
}

} // namespace

u32 QsEffSecondaryRandom() {
    u32& s = g_qsLibrary.secondaryState;
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7fffu;
}

bool QsEffLayersReady(const u8* d, std::span<const u16> layers) {
    for (u16 at : layers) {
        const u8* l = d + at;
        const u8 slot = l[LayerSlotAt];
        if (l[LayerSourceKindAt] == 4 && (slot == 1 || slot == 2) && QsEffScreenCopyState(slot - 1) == 0) return false;
    }
    return true;
}

bool QsEffIsFrameTexture(const u8* layer) {
    return layer[LayerSourceKindAt] == 4 && layer[LayerSlotAt] == 0;
}

bool QsEffResolveLayer(const QsEffElement* e, const u8* layer, QsEffTextureRef& ref, f32 rect[4],
                       const u8** sheetFrame) {
    ref = QsEffTextureRef{};
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    switch (layer[LayerSourceKindAt]) {
    case 2:
    case 3: {
        const void* f = QsEffResolveTextureSource(layer + LayerSourceKindAt, ref, rect, static_cast<i32>(e->loopFrame));
        if (sheetFrame != nullptr) *sheetFrame = layer[LayerSourceKindAt] == 3 ? static_cast<const u8*>(f) : nullptr;
        return f != nullptr;
    }
    case 4: {
        const u8 slot = layer[LayerSlotAt];
        ref = slot == 0 ? g_qsFrameTexture : QsEffScreenCopyRecord(slot - 1);
        return true;
    }
    case 5:
        return true;
    default:
        return false;
    }
}

u32 QsEffFadedTint(const QsEffElement* e) {
    return (e->tint & 0x00ffffffu) | (QsEffFadedAlpha(e) << 24);
}

void QsEffElemTransform(QsEffElement* e, u32 rotAt, u32 scaleAt, u32 posAt, u32 facing, bool perComponent, Mat4& m,
                        QsVec4* unparented, const QsVec4* previousUnparented) {
    const u8* d = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    QsVec4 rot = QsEffEvalVecTrack(VecTrack(d, rotAt), lf);
    if (d[RotationAddAt] != 0) rot = {rot.x + e->rotation.x, rot.y + e->rotation.y, rot.z + e->rotation.z, rot.w};
    QsVec4 scale = QsEffEvalVecTrack(VecTrack(d, scaleAt), lf);
    if (d[ScaleByElementAt] != 0) scale = {scale.x * e->scale.x, scale.y * e->scale.y, scale.z * e->scale.z, scale.w};
    e->startRotation = rot;
    e->startScale = scale;
    m = Mat4::Identity();
    const f32 r[3] = {rot.x, rot.y, rot.z};
    QsEffEulerMatrix(r, m, d[RotationOrderAt]);
    const QsVec4 pos = QsEffEvalVecTrack(VecTrack(d, posAt), lf);
    QsVec4 world{e->localPosition.x + pos.x, e->localPosition.y + pos.y, e->localPosition.z + pos.z, 1.0f};
    if (unparented != nullptr) *unparented = world;
    const u8 mode = d[FacingAt];
    if (e->parent != nullptr) {
        world = Point(world, e->parent[0]);
        if (mode == 0) m = Mul(m, e->parent[1]);
    }
    e->previousWorld = e->worldPosition;
    e->worldPosition = world;
    if (mode < 32 && (facing >> mode & 1) != 0) {
        if (mode == 3) m = Mul(m, QsEffFaceMotion(e));
        if (mode == 6 && unparented != nullptr && previousUnparented != nullptr)
            m = Mul(m, QsEffFacePoints(e, *previousUnparented, *unparented));
    }
    const f32 k[3] = {scale.x, scale.y, scale.z};
    if (d[ScaleModeAt] == 0) {
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                m.at(row, c) *= k[row];
    } else if (perComponent) {
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 3; ++c)
                m.at(row, c) *= k[c];
    }
    m.at(3, 0) = world.x, m.at(3, 1) = world.y, m.at(3, 2) = world.z, m.at(3, 3) = 1.0f;
}

QsVec4 QsEffRotateAbout(const QsVec4& v, const QsVec4& k, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    const QsVec4 kv = Cross(k, v);
    const f32 d = k.x * v.x + k.y * v.y + k.z * v.z;
    return {v.x * c + kv.x * s + k.x * d * (1 - c), v.y * c + kv.y * s + k.y * d * (1 - c),
            v.z * c + kv.z * s + k.z * d * (1 - c), 0.0f};
}

void QsEffSideVectors(int n, const QsVec4* p, QsVec4* dir, QsVec4* side) {
    const QsVec4& cam = g_qsDrawState.cameraDelta;
    for (int j = 0; j < n; ++j) {
        const QsVec4& a = p[j == 0 ? 0 : j - 1];
        const QsVec4& b = p[j == 0 ? (n > 1 ? 1 : 0) : j];
        dir[j] = Normalised({b.x - a.x, b.y - a.y, b.z - a.z, 0.0f});
        const QsVec4 c = Normalised(Cross(cam, dir[j]));
        side[j] = j == 0 ? c : Normalised({c.x + side[j - 1].x, c.y + side[j - 1].y, c.z + side[j - 1].z, 0.0f});
    }
}

void QsEffEmptyRect(f32 rect[8]) {
    rect[0] = rect[1] = BigFloat;
    rect[4] = rect[5] = -BigFloat;
    rect[2] = rect[3] = rect[6] = rect[7] = 0.0f;
}

void QsEffApplyUv(QsEffRibbonVertex* v, int n, const f32 off[2], const f32 scale[2], bool collect, f32 rect[8]) {
    for (int i = 0; i < n; ++i) {
        v[i].u = off[0] + scale[0] * v[i].u;
        v[i].v = off[1] + scale[1] * v[i].v;
        if (!collect) continue;
        rect[0] = std::fmin(rect[0], v[i].u), rect[1] = std::fmin(rect[1], v[i].v);
        rect[4] = std::fmax(rect[4], v[i].u), rect[5] = std::fmax(rect[5], v[i].v);
    }
}

u32 QsEffLerpColour(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (int k = 0; k < 4; ++k) {
        const f32 x = static_cast<f32>((a >> (8 * k)) & 0xff) / 255.0f,
                  y = static_cast<f32>((b >> (8 * k)) & 0xff) / 255.0f;
        const i32 c = static_cast<i32>((x + (y - x) * t) * 255.0f);
        out |= static_cast<u32>(c < 0 ? 0 : c > 255 ? 255 : c) << (8 * k);
    }
    return out;
}

void QsEffSubmitRibbon(const QsEffRibbon& r) {
    QsEffDrawState& d = g_qsDrawState;
    d.colourCombineMode = r.layer[LayerCombineAt];
    d.drawPriority = r.bias;
    d.orderLayer = r.drawLayer;
    Ov::Graphics::CommandContext* l = QsEffOpenEntry(r.at);
    if (l == nullptr) return;
    QsEffCallRenderState(*l);
    l->SetStateFlag(8, r.ref != nullptr);
    l->SetMatrix(Kivo::Application::g_drawMatrixState.matrixA);
    const u8 combine = r.layer[LayerCombineAt];
    if (combine != 0) {
        l->SetStateFlag(0x80, true);
        l->SetTexture(combine < 4 ? ModeTable[combine] : 0, Zero4, Zero4);
    } else {
        l->SetStateFlag(0x80, false);
    }
    if (r.ref != nullptr) {
        l->SetParamA(0.0f, 0.0f);
        l->SetParamB(1.0f, 1.0f);
        if (r.ref->paramData != nullptr) l->SetUniformData(r.ref->paramData, static_cast<i32>(r.ref->paramSize));
        QsEffBindTexture(*l, r.ref, (r.ref->flags & 1) != 0 ? 0 : 1, (r.ref->flags & 2) != 0 ? 0 : 1, r.rect);
    } else if (r.uvOffset != nullptr) {
        l->SetParamA(r.uvOffset[0], r.uvOffset[1]);
        l->SetParamB(r.uvScale[0], r.uvScale[1]);
    }
    if (r.pushView != nullptr) l->PushMatrixB(r.pushView);
    l->SetState2A(QsEffVertexTextured);
    l->SetVertexData(r.a);
    l->Draw(4, 2 * r.points);
    l->SetVertexData(r.b);
    l->Draw(4, 2 * r.points);
    l->SetParamA(0.0f, 0.0f);
    l->SetParamB(1.0f, 1.0f);
    if (r.pushView != nullptr) l->PushMatrixB(Kivo::Application::g_drawMatrixState.view);
    QsEffCallRestore(*l);
    g_qsDrawTarget.orderTable->CloseEntry();
}

// Hook types -------------------------------------------------------------------------------------

QsEffOffsetState& QsEffOffsetOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QsEffOffsetState*>(e->typeArea));
}

u32 QsEffMgrOffset_Apply(QsEffElement* e, QsEffSpawner*, f32) {
    const u8* d = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    QsEffOffsetState& o = QsEffOffsetOf(e);
    o.offsetA = QsEffEvalVecTrack(VecTrack(d, OffsetAAt), lf);
    o.offsetB = QsEffEvalVecTrack(VecTrack(d, OffsetBAt), lf);
    o.scalarA = QsEffEvalTrack(Track(d, ScalarAAt), lf);
    o.scalarB = QsEffEvalTrack(Track(d, ScalarBAt), lf);
    e->outputColour = 0x80808080u;
    QsEffTriggerChildSpawners(2, e);
    g_qsLibrary.offsetElement = e;
    if (e->type != 0 && g_qsLibrary.hooks.cameraOffset != nullptr) g_qsLibrary.hooks.cameraOffset(e);
    return 1;
}

bool QsEffMgrOffset_Init(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    const QsEffHooks& h = g_qsLibrary.hooks;
    if (h.cameraHoldBegin != nullptr) h.cameraHoldBegin(e);
    (void)QsEffMgrOffset_Apply(e, s, 0.0f);
    if (e->elementDef[Element209FocusAt] != 0 && h.cameraFocus != nullptr && g_qsCurrentInstance != nullptr)
        h.cameraFocus(g_qsCurrentInstance->handle);
    return true;
}

void QsEffUnitTint_Draw(QsEffElement* e, QsEffSpawner*) {
    e->keyColours[0] = QsEffModulate(e->keyColours[0], QsEffFadedTint(e));
    if (g_qsLibrary.hooks.colourElement != nullptr) g_qsLibrary.hooks.colourElement(e);
}

void QsEffSceneColor_Draw(QsEffElement* e, QsEffSpawner*) {
    const u32 t = QsEffFadedTint(e);
    for (u32& k : e->keyColours)
        k = QsEffModulate(k, t);
    const QsEffInstance* i = g_qsCurrentInstance;
    f32 weight = 1.0f;
    if (i != nullptr) {
        const bool same = static_cast<i32>(e->ownerId) == i->markedRun;
        if (((i->flags & QsInstFadeOthers) != 0 && !same) || ((i->flags & QsInstFadeMarked) != 0 && same))
            weight = i->fadeFactor;
    }
    if (g_qsLibrary.hooks.battleTintElement != nullptr) g_qsLibrary.hooks.battleTintElement(e, weight);
}

void QsEffRegisterFamilies() {
    QsEffRegisterBasicElements();
    QsEffElementRoutinesOf(209).init = QsEffMgrOffset_Init;
    QsEffElementRoutinesOf(209).update = QsEffMgrOffset_Apply;
    QsEffElementDrawOf(65) = QsEffUnitTint_Draw;
    QsEffElementDrawOf(208) = QsEffSceneColor_Draw;
    QsEffRegisterQuads();
    QsEffRegisterRibbons();
    QsEffRegisterMeshes();
}
