// The ribbon families: the trail swarm (103), sub-particles on a ring leaving resampled trails;
// the arc (102), flickering strands from the element to a target rebuilt from stored seeds; and
// the stroke (107), a band swept along a curve from a start point to an end point.
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/draw/DrawMatrixState.h"
#include "ks/util/LittleEndian.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;
using ks::util::loadLE16;

namespace {

constexpr f32 TwoPi = 6.2831855f;
constexpr f32 Tiny = 1.1920929e-07f;
constexpr u32 NeutralTint = 0x80808080u;
constexpr int MaxPoints = 128 + 255;

const QsEffTrack& Track(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(d + at);
}
const QsEffVecTrack& VecTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(d + at);
}
const QsEffColorTrack& ColorTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffColorTrack*>(d + at);
}
f32 F32(const u8* d, u32 at) {
    return ks::util::loadLEF32(d + at);
}

QsVec4 Sub(const QsVec4& a, const QsVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
QsVec4 Add(const QsVec4& a, const QsVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}
QsVec4 Scale(const QsVec4& a, f32 k) {
    return {a.x * k, a.y * k, a.z * k, a.w};
}
f32 Length(const QsVec4& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
QsVec4 Unit(const QsVec4& v) {
    const f32 l = Length(v);
    return l <= Tiny ? QsVec4{0, 0, 0, 0} : QsVec4{v.x / l, v.y / l, v.z / l, 0.0f};
}
QsVec4 Cross(const QsVec4& a, const QsVec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
QsVec4 Row(const Mat4& m, const QsVec4& v, f32 w) {
    return {v.x * m.at(0, 0) + v.y * m.at(1, 0) + v.z * m.at(2, 0) + w * m.at(3, 0),
            v.x * m.at(0, 1) + v.y * m.at(1, 1) + v.z * m.at(2, 1) + w * m.at(3, 1),
            v.x * m.at(0, 2) + v.y * m.at(1, 2) + v.z * m.at(2, 2) + w * m.at(3, 2), w};
}
QsVec4 Bezier(const QsVec4& p0, const QsVec4& c1, const QsVec4& c2, const QsVec4& p3, f32 t) {
    const f32 u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y,
            a * p0.z + b * c1.z + c * c2.z + d * p3.z, 1.0f};
}

i32 Clamp128(i32 v) {
    return v > 127 ? 128 : v;
}

f32 Rand() {
    return QsEffRandomFloat();
}

// The layer's UV scroll and colour, and which texture it draws.
struct Layer {
    const u8* at;
    u8 kind;
    QsEffTextureRef ref;
    f32 frame[4];
};

bool Resolve(const QsEffElement* e, const u8* at, Layer& l) {
    l.at = at;
    l.kind = at[LayerSourceKindAt];
    if (l.kind != 2 && l.kind != 4 && l.kind != 5) return false;
    return QsEffResolveLayer(e, at, l.ref, l.frame);
}

// The two strips of a ribbon of m points: positive edge, centre, negative edge.
struct Strips {
    QsEffRibbonVertex* a;
    QsEffRibbonVertex* b;
};
bool TakeStrips(int m, Strips& s) {
    const u64 bytes = sizeof(QsEffRibbonVertex) * 2u * static_cast<u64>(m);
    s.a = static_cast<QsEffRibbonVertex*>(QsEffFrameAlloc(bytes));
    s.b = s.a != nullptr ? static_cast<QsEffRibbonVertex*>(QsEffFrameAlloc(bytes)) : nullptr;
    return s.a != nullptr && s.b != nullptr;
}

// Applies a textured layer's UVs (offset and scale) to both strips, then records the entry.
void Submit(const Layer& l, Strips& s, int m, const f32 off[2], const f32 scale[2], const QsVec4& at, f32 w, i32 bias,
            i8 layer, bool untexturedParams, const f32* pushView = nullptr) {
    f32 rect[8];
    QsEffEmptyRect(rect);
    const bool textured = l.kind != 5;
    if (textured) {
        const bool collect = QsEffIsFrameTexture(l.at);
        QsEffApplyUv(s.a, 2 * m, off, scale, collect, rect);
        QsEffApplyUv(s.b, 2 * m, off, scale, collect, rect);
    }
    QsEffRibbon r{};
    r.layer = l.at;
    r.ref = textured ? &l.ref : nullptr;
    r.rect = rect;
    r.at[0] = at.x, r.at[1] = at.y, r.at[2] = at.z, r.at[3] = w;
    r.bias = bias;
    r.drawLayer = layer;
    r.a = s.a;
    r.b = s.b;
    r.points = m;
    if (!textured && untexturedParams) r.uvOffset = off, r.uvScale = scale;
    r.pushView = pushView;
    QsEffSubmitRibbon(r);
}

// Pixel-scaled world length of one repeat of a texture along the ribbon.
f32 WorldUScale(f32 length, const QsEffTextureRef& ref) {
    const f32 w = ref.width > 0 ? static_cast<f32>(ref.width) : 1.0f;
    return length * ref.scale / (QsEffPixelScale * w);
}

// Trail swarm (103) ------------------------------------------------------------------------------

constexpr u32 TsLayerAt = Swarm::LayersAt;
constexpr u32 TsHistory = QsEffTrailHistory;

using TrailParticle = QsEffTrailParticle;
using TrailState = QsEffTrailState;
static_assert(sizeof(TrailParticle) == 3168);
static_assert(sizeof(TrailState) <= sizeof(QsEffElement::typeArea));

TrailState& TrailOf(QsEffElement* e) {
    return QsEffTrailSwarmOf(e);
}

void TrailStep(QsEffElement* e) {
    TrailState& t = TrailOf(e);
    const u8* d = e->elementDef;
    const Mat4& M = t.world;
    const QsVec4& disp = t.displacement;
    const bool drifting = d[Swarm::DriftAt] != 0;
    const f32 vd = F32(d, Swarm::DriftVelocityAt), ad = F32(d, Swarm::DriftAccelerationAt);
    for (u32 i = 0; i < t.count; ++i) {
        TrailParticle& p = t.particles[i];
        const QsVec4 n = Unit({p.ring.x, 0, p.ring.z, 0});
        if (drifting) {
            for (u32 k = 0; k + 1 < TsHistory; ++k) {
                QsVec4& dv = p.driftVelocity[k];
                QsVec4& da = p.driftAcceleration[k];
                if (Length(dv) < 1000.0f) dv = Scale(dv, vd);
                if (Length(da) < 1000.0f) da = Scale(da, ad);
                dv = Add(dv, da);
                p.velocity[k] = Add(p.velocity[k], dv);
            }
            std::memmove(&p.driftVelocity[1], &p.driftVelocity[0], sizeof(QsVec4) * (TsHistory - 1));
            std::memmove(&p.driftAcceleration[1], &p.driftAcceleration[0], sizeof(QsVec4) * (TsHistory - 1));
            p.driftVelocity[0] = Row(M, {n.x * p.outward, 0, n.z * p.outward, 0}, 0.0f);
            p.driftAcceleration[0] = Row(M, {0, std::cos(p.phase) * p.amplitude, 0, 0}, 0.0f);
        }
        for (i32 k = 0; k < p.count; ++k)
            p.position[k] = Sub(Add(p.position[k], p.velocity[k]), disp), p.position[k].w = 1.0f;
        std::memmove(&p.position[1], &p.position[0], sizeof(QsVec4) * (TsHistory - 1));
        std::memmove(&p.velocity[1], &p.velocity[0], sizeof(QsVec4) * (TsHistory - 1));
        p.velocity[0] = Row(M, {n.x * p.outward, std::cos(p.phase) * p.amplitude, n.z * p.outward, 0}, 0.0f);
        p.position[0] = Row(M, p.ring, 1.0f);
        p.phase += p.phaseSpeed;
        if (p.phase > TwoPi) p.phase -= TwoPi;
        if (p.count < 47) ++p.count;
    }
}

u32 TrailUpdate(QsEffElement* e, QsEffSpawner*, f32) {
    TrailState& t = TrailOf(e);
    const u8* d = e->elementDef;
    QsEffElemTransform(e, Swarm::RotationAt, Swarm::ScaleAt, Swarm::PositionAt, 0, false, t.world, nullptr, nullptr);
    t.displacement = d[Swarm::CarryAt] != 0 ? Sub(e->previousWorld, e->worldPosition) : QsVec4{0, 0, 0, 0};
    if (e->stepCount == 0)
        for (u32 k = loadLE16(d + Swarm::PrewarmAt); k > 0; --k)
            TrailStep(e);
    TrailStep(e);
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

void TrailRelease(QsEffElement* e) {
    TrailState& t = TrailOf(e);
    QsFree(t.particles);
    t.particles = nullptr;
    t.count = 0;
}

bool TrailInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    const u8* d = e->elementDef;
    TrailState& t = TrailOf(e);
    t = TrailState{};
    t.count = loadLE16(d + Swarm::TrailsAt);
    t.points = loadLE16(d + Swarm::PointsAt);
    f32 midBase = (F32(d, Swarm::StartWidthAt) + F32(d, Swarm::EndWidthAt)) / 2,
        midRange = (F32(d, Swarm::StartWidthAt + 4) + F32(d, Swarm::EndWidthAt + 4)) / 2;
    if (d[Swarm::OwnMiddleAt] != 0) midBase = F32(d, Swarm::MiddleWidthAt), midRange = F32(d, Swarm::MiddleWidthAt + 4);
    if (t.count != 0) {
        t.particles = static_cast<TrailParticle*>(QsMalloc(sizeof(TrailParticle) * t.count, QsAreaEffRam));
        // The caller gives the element back to its pool.
        if (t.particles == nullptr) return false;
    }
    f32 angle = F32(d, Swarm::StartAngleAt);
    for (u32 i = 0; i < t.count; ++i) {
        TrailParticle& p = t.particles[i];
        std::memset(&p, 0, sizeof p);
        p.lengthFactor = F32(d, Swarm::LengthFactorAt) + Rand() * F32(d, Swarm::LengthFactorAt + 4);
        p.startWidth = F32(d, Swarm::StartWidthAt) + Rand() * F32(d, Swarm::StartWidthAt + 4);
        p.middleWidth = midBase + Rand() * midRange;
        p.endWidth = F32(d, Swarm::EndWidthAt) + Rand() * F32(d, Swarm::EndWidthAt + 4);
        const f32 h = F32(d, Swarm::HeightAt) + Rand() * F32(d, Swarm::HeightAt + 4);
        const f32 R = F32(d, Swarm::RadiusAt) + Rand() * F32(d, Swarm::RadiusAt + 4);
        f32 a;
        if (d[Swarm::EvenAt] == 0) {
            a = Rand() * 6.284f;
        } else {
            a = angle;
            angle += F32(d, Swarm::AngleStepAt);
        }
        p.ring = {R * std::sin(a), h, R * std::cos(a), 1.0f};
        p.amplitude = F32(d, Swarm::AmplitudeAt) + Rand() * F32(d, Swarm::AmplitudeAt + 4);
        p.outward = F32(d, Swarm::OutwardAt) + Rand() * F32(d, Swarm::OutwardAt + 4);
        p.phaseSpeed = F32(d, Swarm::PhaseSpeedAt) + Rand() * F32(d, Swarm::PhaseSpeedAt + 4);
        if (d[Swarm::SharedUAt] == 0) {
            for (int k = 0; k < 3; ++k) {
                const u8* l = d + TsLayerAt + LayerSize * k;
                p.uv[k][0] = Rand() * F32(l, LayerRandomUAt);
                p.uv[k][1] = Rand() * F32(l, LayerRandomVAt);
            }
        } else {
            const f32 q = Rand() * F32(d, Swarm::UStartRandomAt);
            for (auto& uv : p.uv)
                uv[0] = q, uv[1] = 0.0f;
        }
        if (d[Swarm::SkipRandomAt] != 0) (void)Rand();
        if (d[Swarm::FlipAt] != 0) p.flip = static_cast<u8>((static_cast<i32>(2 * Rand()) & 1) << 1);
    }
    (void)TrailUpdate(e, s, 0.0f);
    for (int k = 0; k < 3; ++k) {
        const u8 slot = d[TsLayerAt + LayerSize * k + LayerSlotAt];
        if (slot == 1 || slot == 2) QsEffScreenCopyAcquire(slot - 1);
    }
    return true;
}

constexpr u16 TsLayers[3] = {TsLayerAt, TsLayerAt + LayerSize, TsLayerAt + 2 * LayerSize};

void TrailDraw(QsEffElement* e, QsEffSpawner*) {
    TrailState& t = TrailOf(e);
    const u8* d = e->elementDef;
    const int N = t.points;
    if (N <= 2 || t.particles == nullptr || !QsEffLayersReady(d, TsLayers)) return;
    const int n = N > MaxPoints ? MaxPoints : N;
    const i32 lf = static_cast<i32>(e->loopFrame);
    const f32 lengthScale = QsEffEvalTrack(Track(d, Swarm::LengthAt), lf),
              widthScale = QsEffEvalTrack(Track(d, Swarm::WidthAt), lf);
    const f32 widthMiddle = QsEffEvalTrack(Track(d, Swarm::WidthMiddleAt), lf);
    const QsVec4 twist = QsEffEvalVecTrack(VecTrack(d, Swarm::TwistAt), lf);
    const i32 bias = QsEffEvalIntTrack(Track(d, Swarm::BiasAt), lf);
    const u32 tint = QsEffFadedTint(e);
    u32 colours[9];
    for (int k = 0; k < 9; ++k)
        colours[k] = QsEffModulate(QsEffEvalColorTrack(ColorTrack(d, Swarm::ColoursAt + 0x90 * k), lf), tint);
    const bool twisted = d[Swarm::TwistedAt] != 0;
    f32 view[16];
    const QsEffInstance* inst = g_qsCurrentInstance;
    const bool special = inst != nullptr && (inst->special & 0xff) != 0;
    if (special) {
        const auto& dm = Kivo::Application::g_drawMatrixState;
        std::memcpy(view, dm.view, sizeof view);
        for (int r = 0; r < 4; ++r)
            view[4 * r] /= dm.viewScale, view[4 * r + 1] /= dm.viewScale;
    }

    QsVec4 pts[MaxPoints], dir[MaxPoints], side[MaxPoints];
    f32 dist[MaxPoints];
    for (u32 i = 0; i < t.count; ++i) {
        const TrailParticle& p = t.particles[i];
        const i32 c = p.count;
        if (c <= 1) continue;
        QsVec4 segDir[TsHistory];
        f32 segLen[TsHistory];
        f32 L = 0.0f;
        for (i32 k = 0; k + 1 < c; ++k) {
            const QsVec4 dv = Sub(p.position[k + 1], p.position[k]);
            segLen[k] = Length(dv);
            segDir[k] = Unit(dv);
            L += segLen[k];
        }
        const f32 cut = lengthScale * p.lengthFactor;
        if (L > cut) L = cut;
        if (L < 0.0001f) continue;
        // Resampled along a Hermite curve through the recorded positions.
        pts[0] = p.position[0], pts[0].w = 1.0f;
        dist[0] = 0.0f;
        for (int j = 1; j < n; ++j) {
            const f32 sj = static_cast<f32>(j) * L / static_cast<f32>(n - 1);
            i32 k = 0;
            f32 acc = 0.0f;
            while (k < c - 2 && acc + segLen[k] < sj)
                acc += segLen[k++];
            const f32 tt = segLen[k] > 0.0f ? std::fmin(std::fmax((sj - acc) / segLen[k], 0.0f), 1.0f) : 0.0f;
            const QsVec4 t0 = k > 0 ? segDir[k - 1] : QsVec4{0, 0, 0, 0}, t1 = segDir[k];
            const f32 t2 = tt * tt, t3 = t2 * tt;
            const f32 h0 = 2 * t3 - 3 * t2 + 1, h1 = 3 * t2 - 2 * t3, h2 = t3 - 2 * t2 + tt, h3 = t3 - t2;
            const QsVec4& a = p.position[k];
            const QsVec4& b = p.position[k + 1];
            pts[j] = {h0 * a.x + h1 * b.x + h2 * t0.x + h3 * t1.x, h0 * a.y + h1 * b.y + h2 * t0.y + h3 * t1.y,
                      h0 * a.z + h1 * b.z + h2 * t0.z + h3 * t1.z, 1.0f};
            dist[j] = sj;
        }
        if (twisted) {
            for (int j = 0; j < n; ++j) {
                const QsVec4& a = pts[j == 0 ? 0 : j - 1];
                const QsVec4& b = pts[j == 0 ? 1 : j];
                dir[j] = Unit(Sub(b, a));
                const f32 bb = std::atan2(dir[j].y, 1.0f);
                const QsVec4 s0 = Unit(Cross({-std::sin(bb), std::cos(bb), 0, 0}, dir[j]));
                side[j] = QsEffRotateAbout(s0, dir[j], twist.x + static_cast<f32>(j + 1) * twist.y);
            }
        } else {
            QsEffSideVectors(n, pts, dir, side);
        }
        f32 ws = p.startWidth * widthScale, wm = p.middleWidth * widthScale, we = p.endWidth * widthScale;
        f32 wmid = L * widthMiddle;
        if (wmid >= L) wmid = L + 0.0001f;
        if (wmid <= 0.0f) ws = wm, wm = we;
        for (int k = 0; k < 3; ++k) {
            Layer ly;
            if (!Resolve(e, d + TsLayers[k], ly)) continue;
            Strips s;
            if (!TakeStrips(n, s)) return;
            const u32 lc = QsEffEvalColorTrack(ColorTrack(ly.at, LayerColourAt), lf);
            u32 c9[9];
            for (int q = 0; q < 9; ++q)
                c9[q] = QsEffModulate(colours[q], lc);
            f32 m = L * QsEffEvalTrack(Track(d, Swarm::MiddleAt + 0x20 * k), lf);
            if (m >= L) m = L + 0.0001f;
            if (m <= 0.0f) {
                for (int row = 0; row < 3; ++row)
                    c9[row] = c9[3 + row], c9[3 + row] = c9[6 + row];
                m = L + 0.0001f;
            }
            const f32 ku = d[Swarm::WorldUAt] != 0 && ly.kind != 5 ? WorldUScale(L, ly.ref) : 1.0f;
            const f32 vA = (p.flip & 2) != 0 ? 0.0f : 1.0f;
            const bool mirrored = d[Swarm::MirroredAt] != 0;
            for (int j = 0; j < n; ++j) {
                const f32 sd = dist[j];
                f32 width;
                if (sd <= wmid && wmid > 0.0f)
                    width = ws + (wm - ws) * sd / wmid;
                else
                    width = wm + (we - wm) * (sd - wmid) / (L - wmid);
                const f32 hw = width * 0.5f;
                u32 row[3];
                const f32 tc = sd <= m ? sd / m : (sd - m) / (L - m);
                const f32 tcl = std::fmin(std::fmax(tc, 0.0f), 1.0f);
                for (int r = 0; r < 3; ++r)
                    row[r] =
                        sd <= m ? QsEffLerpColour(c9[r], c9[3 + r], tcl) : QsEffLerpColour(c9[3 + r], c9[6 + r], tcl);
                const f32 u = ku * sd / L;
                const QsVec4 pe = Add(pts[j], Scale(side[j], hw)), ne = Sub(pts[j], Scale(side[j], hw));
                const f32 vn = mirrored ? vA : 1 - vA, vc = mirrored ? 1 - vA : 0.5f;
                s.a[2 * j] = {u, vA, row[0], pe.x, pe.y, pe.z};
                s.a[2 * j + 1] = {u, vc, row[1], pts[j].x, pts[j].y, pts[j].z};
                s.b[2 * j] = {u, vn, row[2], ne.x, ne.y, ne.z};
                s.b[2 * j + 1] = s.a[2 * j + 1];
            }
            f32 off[2], scl[2];
            if (ly.kind == 4) {
                off[0] = off[1] = 0.0f, scl[0] = ly.ref.uvScale[0], scl[1] = ly.ref.uvScale[1];
            } else {
                const QsVec4 scroll = QsEffEvalVecTrack(VecTrack(ly.at, 0), lf);
                off[0] = -(scroll.x + p.uv[k][0]), off[1] = scroll.y + p.uv[k][1];
                scl[0] = QsEffEvalTrack(Track(d, Swarm::UScaleAt + 0x20 * k), lf), scl[1] = 1.0f;
            }
            Submit(ly, s, n, off, scl, pts[0], 0.0f, bias, static_cast<i8>(d[ElementDepthBiasAt]), true,
                   special ? view : nullptr);
        }
    }
}

// Arc (102) --------------------------------------------------------------------------------------

constexpr u32 ArcLayerAt = Arc::LayersAt;
constexpr u16 ArcLayers[2] = {ArcLayerAt, ArcLayerAt + LayerSize};

struct ArcState {
    Mat4 world;
    QsVec4 target;
    QsEffAnchorStore anchor;
    u32 colour;
    u16 seedA, seedB, seedC;
    u16 timerA, timerB;
    u16 strandSeeds[128];
};
static_assert(sizeof(ArcState) <= sizeof(QsEffElement::typeArea));

ArcState& ArcOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<ArcState*>(e->typeArea));
}

// Links the spawner to a transform node of the instance when its definition asks for one.
void LinkNode(QsEffElement* e, QsEffSpawner* s, u32 modeAt, u32 indexAt) {
    const u8* d = e->elementDef;
    const QsEffInstance* inst = g_qsCurrentInstance;
    if (s->attachFlag == 0 || d[modeAt] != 2 || inst == nullptr) return;
    const u16 owner = static_cast<u16>(s->id);
    for (const QsEffNode* n = inst->nodeList.first; n != nullptr; n = n->next)
        if (n->ownerId == owner && QsEffNodeDefIndex(n) == d[indexAt]) return;
    (void)QsEffNodeCreate(d[indexAt], owner, static_cast<i8>(s->runTag));
}

u32 ArcUpdate(QsEffElement* e, QsEffSpawner*, f32) {
    ArcState& a = ArcOf(e);
    const u8* d = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    QsEffElemTransform(e, Arc::RotationAt, Arc::ScaleAt, Arc::PositionAt, 1u << 3, false, a.world, nullptr, nullptr);
    u32 c = QsEffEvalColorTrack(ColorTrack(d, Arc::ColoursAt + 0x90), lf);
    if (e->tint != NeutralTint) c = QsEffModulate(c, e->tint);
    if (d[Arc::AlphaByTrackAt] != 0) {
        const i32 pct = QsEffEvalIntTrack(Track(d, ElementAlphaTrackAt), lf);
        if (pct != 100)
            c = (c & 0x00ffffffu) | ((static_cast<u32>(static_cast<i32>(c >> 24) * pct / 100) & 0xff) << 24);
    }
    a.colour = c;
    e->outputColour = c;
    if (a.timerA != 0 && --a.timerA == 0)
        a.seedA = static_cast<u16>(QsEffSecondaryRandom()), a.timerA = loadLE16(d + Arc::SeedIntervalAAt);
    if (a.timerB != 0 && --a.timerB == 0)
        a.seedB = static_cast<u16>(QsEffSecondaryRandom()), a.timerB = loadLE16(d + Arc::SeedIntervalBAt);
    a.target = QsEffEvalVecTrack(VecTrack(d, Arc::AimAt), lf);
    QsEffTargetPoint(d + Arc::TargetAt, a.anchor, e, e->worldPosition, a.target);
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

bool ArcInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    ArcState& a = ArcOf(e);
    a = ArcState{};
    a.anchor.ownerId = 0;
    a.anchor.marker = -1;
    QsEffReseed(QsEffSecondaryRandom());
    a.timerA = a.timerB = 1;
    a.seedA = static_cast<u16>(QsEffSecondaryRandom());
    a.seedB = static_cast<u16>(QsEffSecondaryRandom());
    a.seedC = static_cast<u16>(QsEffSecondaryRandom());
    for (u16& seed : a.strandSeeds)
        seed = static_cast<u16>(QsEffSecondaryRandom());
    const u8* d = e->elementDef;
    for (u16 at : ArcLayers) {
        const u8 slot = d[at + LayerSlotAt];
        if (slot == 1 || slot == 2) QsEffScreenCopyAcquire(slot - 1);
    }
    LinkNode(e, s, Arc::TargetAt + TargetModeAt, Arc::TargetAt + TargetNodeAt);
    (void)ArcUpdate(e, s, 0.0f);
    return true;
}

// A point off `base` by `radius` along p turned about d (or a random direction).
QsVec4 EndPoint(const QsVec4& base, const QsVec4& p, const QsVec4& d, f32 turn, f32 radius, bool random) {
    QsVec4 e0;
    if (random) {
        const f32 aa = Rand() * 360.0f, bb = Rand() * 360.0f;
        e0 = {std::sin(bb) * std::cos(aa), -std::sin(aa), std::cos(bb) * std::cos(aa), 0.0f};
    } else {
        e0 = QsEffRotateAbout(p, d, turn * TwoPi);
    }
    return {base.x + radius * e0.x, base.y + radius * e0.y, base.z + radius * e0.z, 1.0f};
}

void ArcDraw(QsEffElement* e, QsEffSpawner*) {
    ArcState& a = ArcOf(e);
    const u8* d = e->elementDef;
    if (e->type == 0 || !QsEffLayersReady(d, ArcLayers)) return;
    const i32 lf = static_cast<i32>(e->loopFrame);
    const QsVec4 A = e->worldPosition, B = a.target;
    auto T = [&](u32 at) { return QsEffEvalTrack(Track(d, at), lf); };
    const f32 jitterBase = T(Arc::JitterAt), widthA = T(Arc::WidthAAt), widthB = T(Arc::WidthBAt),
              taperA = T(Arc::TaperAAt), taperB = T(Arc::TaperBAt);
    const f32 startR = T(Arc::StartRadiusAt), endR = T(Arc::EndRadiusAt), pos1 = T(Arc::Control1At),
              pos2 = T(Arc::Control2At), dist1 = T(Arc::Distance1At), dist2 = T(Arc::Distance2At);
    const f32 ang1 = T(Arc::Angle1At), ang2 = T(Arc::Angle2At);
    const f32 middle[2] = {T(Arc::MiddleAt), T(Arc::MiddleAt + TrackSize)};
    const f32 uScale[2] = {T(Arc::UScaleAt), T(Arc::UScaleAt + Arc::SecondScaleAt)},
              vScale[2] = {T(Arc::VScaleAt), T(Arc::VScaleAt + Arc::SecondScaleAt)};
    i32 base = QsEffEvalIntTrack(Track(d, Arc::StrandsAt), lf);
    if (base < 0) return;
    base = Clamp128(base);
    const QsEffRandomState keep = QsEffRandomGetState();
    QsEffReseed(a.seedC);
    i32 strands = static_cast<i32>(Rand() * static_cast<f32>(d[Arc::ExtraStrandsAt]) + static_cast<f32>(base));
    QsEffRandomSetState(keep);
    // Only 128 strands have seeds of their own.
    if (strands > 128) strands = 128;

    QsVec4 pts[MaxPoints], dir[MaxPoints], side[MaxPoints];
    f32 width[MaxPoints], dist[MaxPoints];
    for (i32 sIdx = 0; sIdx < strands; ++sIdx) {
        QsEffReseed(a.strandSeeds[sIdx]);
        i32 segs = QsEffEvalIntTrack(Track(d, Arc::SegmentsAt), lf);
        if (segs < 0) return;
        segs = Clamp128(segs);
        const u32 shapeSeed = static_cast<u32>(Rand() * static_cast<f32>(a.seedA));
        const u32 jitterSeed = static_cast<u32>(Rand() * static_cast<f32>(a.seedB));
        (void)Rand();
        (void)QsEffEvalColorTrack(ColorTrack(d, Arc::ColoursAt + 0x90 * 9), lf);
        (void)QsEffEvalColorTrack(ColorTrack(d, Arc::ColoursAt + 0x90 * 10), lf);
        u32 c9[9];
        for (int k = 0; k < 9; ++k)
            c9[k] = QsEffEvalColorTrack(ColorTrack(d, Arc::ColoursAt + 0x90 * k), lf);
        const i32 bias = QsEffEvalIntTrack(Track(d, Arc::BiasAt), lf);
        const i32 m = static_cast<i32>(Rand() * static_cast<f32>(d[Arc::ExtraSegmentsAt]) + static_cast<f32>(segs));
        if (m < 2) return;
        const QsVec4 dn = Unit(Sub(B, A));
        const f32 k = std::fabs(dn.y) > 0.9f ? 0.01f : 0.0f;
        const QsVec4 p = Unit(Cross({0, 1, k, 0}, dn));
        QsEffReseed(shapeSeed);
        f32 r[10];
        for (f32& v : r)
            v = Rand();
        const f32 sr = startR + F32(d, Arc::StartRadiusRandomAt) * r[2],
                  er = endR + F32(d, Arc::EndRadiusRandomAt) * r[3];
        const f32 ca1 = ang1 + F32(d, Arc::Angle1RandomAt) * r[4], ca2 = ang2 + F32(d, Arc::Angle2RandomAt) * r[5];
        const f32 cd1 = dist1 + F32(d, Arc::Distance1RandomAt) * r[6],
                  cd2 = dist2 + F32(d, Arc::Distance2RandomAt) * r[7];
        const f32 cp1 = pos1 + F32(d, Arc::Control1RandomAt) * r[8], cp2 = pos2 + F32(d, Arc::Control2RandomAt) * r[9];
        const QsVec4 P0 = EndPoint(A, p, dn, r[0], sr, d[Arc::RandomStartAt] != 0);
        const QsVec4 P3 = EndPoint(B, p, dn, r[1], er, d[Arc::RandomEndAt] != 0);
        const QsVec4 D = Sub(P3, P0);
        const QsVec4 C1 = Add(Add(P0, Scale(D, cp1)), Scale(QsEffRotateAbout(p, dn, ca1), cd1));
        const QsVec4 C2 = Add(Add(P0, Scale(D, cp2)), Scale(QsEffRotateAbout(p, dn, ca2), cd2));
        bool flipU = false, flipV = false;
        if (d[Arc::FlipAt] != 0) {
            flipU = static_cast<i32>(2 * Rand()) != 0;
            flipV = static_cast<i32>(2 * Rand()) != 0;
        }
        const f32 wa = widthA + F32(d, Arc::WidthARandomAt) * Rand();
        const f32 w = wa * (widthB + F32(d, Arc::WidthBRandomAt) * Rand());
        const f32 W[4] = {w * taperA, w, w, w * taperB};
        const int n = m > MaxPoints ? MaxPoints : m;
        for (int ly = 0; ly < 2; ++ly) {
            for (int j = 0; j < n; ++j) {
                const f32 t = static_cast<f32>(j) / static_cast<f32>(n - 1);
                pts[j] = Bezier(P0, C1, C2, P3, t);
                if (t <= 0.0f) {
                    width[j] = W[0];
                } else if (t >= 1.0f) {
                    width[j] = W[3];
                } else {
                    const int q = static_cast<int>(3 * t);
                    const f32 f = (t - static_cast<f32>(q) / 3.0f) * 3.0f;
                    width[j] = W[q] + (W[q + 1] - W[q]) * f;
                }
            }
            QsEffSideVectors(n, pts, dir, side);
            QsEffReseed(jitterSeed);
            for (int j = 1; j + 1 < n; ++j) {
                const f32 ang = Rand() * TwoPi, q = jitterBase + F32(d, Arc::JitterRandomAt) * Rand();
                pts[j] = Add(pts[j], Scale(QsEffRotateAbout(side[j], dir[j], ang), q));
            }
            QsEffSideVectors(n, pts, dir, side);
            f32 L = 0.0f;
            dist[0] = 0.0f;
            for (int j = 1; j < n; ++j)
                L += Length(Sub(pts[j], pts[j - 1])), dist[j] = L;
            Layer layer;
            if (!Resolve(e, d + ArcLayers[ly], layer)) continue;
            Strips s;
            if (!TakeStrips(n, s)) return;
            QsEffReseed(a.strandSeeds[sIdx]);
            const f32 r1 = Rand(), r2 = Rand();
            const u32 lc = QsEffEvalColorTrack(ColorTrack(layer.at, LayerColourAt), lf);
            const f32 g = middle[ly];
            const f32 ku = d[Arc::WorldUAt] != 0 && layer.kind != 5 ? WorldUScale(L, layer.ref) : 1.0f;
            for (int j = 0; j < n; ++j) {
                const f32 t = static_cast<f32>(j) / static_cast<f32>(n - 1);
                u32 row[3];
                for (int rr = 0; rr < 3; ++rr) {
                    const u32 s0 = c9[rr], s1 = c9[3 + rr], s2 = c9[6 + rr];
                    u32 c;
                    if (g <= 0.0001f)
                        c = QsEffLerpColour(s1, s2, std::fmin(std::fmax(t, 0.0f), 1.0f));
                    else if (g > 0.9999f)
                        c = QsEffLerpColour(s0, s1, std::fmin(std::fmax(t, 0.0f), 1.0f));
                    else if (t < g)
                        c = QsEffLerpColour(s0, s1, std::fmin(std::fmax(t / g, 0.0f), 1.0f));
                    else
                        c = QsEffLerpColour(s1, s2, std::fmin(std::fmax((t - g) / (1 - g), 0.0f), 1.0f));
                    row[rr] = QsEffModulate(c, lc);
                }
                f32 u = L <= Tiny ? 0.0f : ku * dist[j] / L;
                if (flipU) u = -u;
                f32 h = 0.5f;
                if (layer.kind != 4) {
                    h = vScale[ly] * 0.5f;
                    if (d[Arc::WorldVAt] != 0 && layer.kind != 5) {
                        const f32 th = layer.ref.height > 0 ? static_cast<f32>(layer.ref.height) : 1.0f;
                        h = vScale[ly] * width[j] * layer.ref.scale / (QsEffPixelScale * th);
                    }
                }
                const f32 vp = flipV ? 0.5f + h : 0.5f - h, vn = flipV ? 0.5f - h : 0.5f + h;
                const QsVec4 pe = Add(pts[j], Scale(side[j], width[j])), ne = Sub(pts[j], Scale(side[j], width[j]));
                s.a[2 * j] = {u, vp, row[0], pe.x, pe.y, pe.z};
                s.a[2 * j + 1] = {u, 0.5f, row[1], pts[j].x, pts[j].y, pts[j].z};
                s.b[2 * j] = {u, vn, row[2], ne.x, ne.y, ne.z};
                s.b[2 * j + 1] = s.a[2 * j + 1];
            }
            f32 off[2] = {0, 0}, scl[2];
            if (layer.kind == 4) {
                scl[0] = layer.ref.uvScale[0], scl[1] = layer.ref.uvScale[1];
            } else {
                const QsVec4 scroll = QsEffEvalVecTrack(VecTrack(layer.at, 0), lf);
                off[0] = F32(layer.at, LayerRandomUAt) * r1 - scroll.x,
                off[1] = scroll.y + F32(layer.at, LayerRandomVAt) * r2;
                scl[0] = uScale[ly], scl[1] = 1.0f;
            }
            Submit(layer, s, n, off, scl, pts[0], 0.0f, bias, static_cast<i8>(d[ElementDepthBiasAt]), false);
        }
    }
    QsEffReseed(QsEffSecondaryRandom());
}

// Stroke (107) -----------------------------------------------------------------------------------

constexpr u32 StLayerAt = Stroke::LayersAt;
constexpr u16 StLayers[3] = {StLayerAt, StLayerAt + LayerSize, StLayerAt + 2 * LayerSize};

struct StrokeState {
    QsEffAnchorStore anchor;
    QsVec4 startOffset, endOffset, S, E, C1, C2, head;
    f32 R[11];
    f32 startSpeed, endSpeed, startAngle, endAngle;
    f32 headT, accel, length, visibleHead, step, uStart, uStep;
    f32 width0, width1;
    f32 uv[3][2];
    u16 redraw;
    u8 K, modes, flipU, visible, valid;
};
static_assert(sizeof(StrokeState) <= sizeof(QsEffElement::typeArea));

StrokeState& StrokeOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<StrokeState*>(e->typeArea));
}

// An offset of the given speed along `base` turned about `axis`, then about `n` by `twist`.
QsVec4 AimedOffset(const QsVec4& axis, const QsVec4& n, bool fromX, f32 angle, f32 speed, f32 twist) {
    QsVec4 v = fromX ? QsEffRotateAbout({1, 0, 0, 0}, {0, 1, 0, 0}, angle) : QsEffRotateAbout(n, axis, angle);
    v = QsEffRotateAbout(v, n, twist);
    return {v.x * speed, v.y * speed, v.z * speed, 0.0f};
}

u32 StrokeUpdate(QsEffElement* e, QsEffSpawner*, f32) {
    StrokeState& st = StrokeOf(e);
    const u8* d = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    if (loadLE16(d + Stroke::RedrawAt) != 0 && ++st.redraw >= loadLE16(d + Stroke::RedrawAt)) {
        st.redraw = 0;
        for (int k = 5; k <= 10; ++k)
            st.R[k] = Rand() - 0.5f;
    }
    auto T = [&](u32 at) { return QsEffEvalTrack(Track(d, at), lf); };
    const f32 speed = T(Stroke::SpeedAt), accel = T(Stroke::AccelerationAt), length = T(Stroke::LengthAt),
              w0 = T(Stroke::Width0At), w1 = T(Stroke::Width1At);
    const f32 cp1 = T(Stroke::Control1At), cp2 = T(Stroke::Control2At), cd1 = T(Stroke::Distance1At),
              cd2 = T(Stroke::Distance2At), ca1 = T(Stroke::Angle1At), ca2 = T(Stroke::Angle2At);
    const QsVec4 sp = QsEffEvalVecTrack(VecTrack(d, Stroke::StartAt), lf),
                 ep = QsEffEvalVecTrack(VecTrack(d, Stroke::EndAt), lf);
    if ((st.modes & 0x18) != 0) {
        QsVec4 s1 = Add(e->localPosition, sp);
        s1.w = 1.0f;
        if (e->parent != nullptr) s1 = Row(e->parent[0], s1, 1.0f);
        QsVec4 e1 = ep;
        QsEffAnchorStore probe = st.anchor;
        QsEffTargetPoint(d + Stroke::TargetAt, probe, e, s1, e1);
        QsVec4 u = Sub(e1, s1), v = u;
        if (d[Stroke::FlatStartAt] != 0) u.y = 0.0f;
        if (d[Stroke::FlatEndAt] != 0) v.y = 0.0f;
        u = Unit(u), v = Unit(v);
        const QsVec4 n = Unit({u.z, 0, -u.x, 0});
        if ((st.modes & 8) != 0)
            st.startOffset =
                AimedOffset(u, n, (st.modes & 0x20) != 0, st.startAngle, st.startSpeed, F32(d, Stroke::StartTwistAt));
        if ((st.modes & 0x10) != 0)
            st.endOffset =
                AimedOffset(v, n, (st.modes & 0x40) != 0, st.endAngle, st.endSpeed, F32(d, Stroke::EndTwistAt));
    }
    st.E = Add(ep, st.endOffset);
    st.S = {st.startOffset.x + sp.x + e->localPosition.x, st.startOffset.y + sp.y + e->localPosition.y,
            st.startOffset.z + sp.z + e->localPosition.z, e->localPosition.w + 1.0f};
    if (e->parent != nullptr) st.S = Row(e->parent[0], st.S, 1.0f);
    e->outputColour = QsEffEvalColorTrack(ColorTrack(d, Stroke::ColoursAt + 0x90), lf);
    QsEffTargetPoint(d + Stroke::TargetAt, st.anchor, e, st.S, st.E);
    st.length = length + F32(d, Stroke::LengthRandomAt) * st.R[0];
    st.width0 = w0 + F32(d, Stroke::Width0RandomAt) * st.R[3];
    st.width1 = w1 + F32(d, Stroke::Width1RandomAt) * st.R[4];
    const f32 v = speed + F32(d, Stroke::SpeedRandomAt) * st.R[1];
    st.accel += accel + F32(d, Stroke::AccelerationRandomAt) * st.R[2];
    st.headT += v + st.accel;
    const f32 tail = st.headT - st.length;
    st.visible = st.headT > 0.0f && tail < 1.0f ? 1 : 0;
    if (st.visible != 0) {
        const f32 vh = std::fmin(st.headT, 1.0f), vt = std::fmax(tail, 0.0f);
        const f32 K1 = static_cast<f32>(st.K + 1);
        st.visibleHead = vh;
        st.step = (vt - vh) * 0.99f / K1;
        const f32 over = st.headT >= 1.0f ? st.headT - 1.0f : 0.0f, under = tail <= 0.0f ? -tail : 0.0f;
        if (st.length != 0.0f) {
            st.uStart = over / st.length;
            st.uStep = (1.0f - under / st.length - over / st.length) * 0.99f / K1;
            const f32 p1 = cp1 + F32(d, Stroke::Control1RandomAt) * st.R[5],
                      d1 = cd1 + F32(d, Stroke::Distance1RandomAt) * st.R[6];
            const f32 a1 = ca1 + F32(d, Stroke::Angle1RandomAt) * st.R[7],
                      p2 = cp2 + F32(d, Stroke::Control2RandomAt) * st.R[8];
            const f32 d2 = cd2 + F32(d, Stroke::Distance2RandomAt) * st.R[9],
                      a2 = ca2 + F32(d, Stroke::Angle2RandomAt) * st.R[10];
            const QsVec4 D = Sub(st.E, st.S), dn = Unit(D);
            const f32 k = std::fabs(dn.y) > 0.9f ? 1.0f : 0.0f;
            const QsVec4 p = Unit(Cross({0, 1, k, 0}, dn));
            st.C1 = Add(Add(st.S, Scale(D, p1)), Scale(QsEffRotateAbout(p, dn, a1), d1));
            st.C2 = Add(Add(st.S, Scale(D, p2)), Scale(QsEffRotateAbout(p, dn, a2), d2));
            st.C1.w = st.C2.w = 1.0f;
            st.head = Bezier(st.S, st.C1, st.C2, st.E, st.visibleHead);
            st.valid = 1;
        }
    }
    if (st.valid == 0) st.head = st.S;
    e->previousWorld = e->worldPosition;
    e->worldPosition = {st.head.x, st.head.y, st.head.z, 1.0f};
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

bool StrokeInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    if (!QsEffElementInitCommon(e, s, time)) return false;
    const u8* d = e->elementDef;
    StrokeState& st = StrokeOf(e);
    st = StrokeState{};
    st.anchor.marker = -1;
    st.K = d[Stroke::PointsAt];
    st.headT = F32(d, Stroke::HeadAt);
    st.modes = static_cast<u8>((d[Stroke::AimStartAt] != 0 ? 8 : 0) | (d[Stroke::AimEndAt] != 0 ? 0x10 : 0) |
                               (d[Stroke::StartFromXAt] != 0 ? 0x20 : 0) | (d[Stroke::EndFromXAt] != 0 ? 0x40 : 0));
    for (int k = 0; k < 5; ++k)
        st.R[k] = Rand() - 0.5f;
    if (d[Stroke::AimStartAt] == 0) {
        const QsVec4 v = Unit({st.R[0], st.R[1], st.R[2], 0});
        st.startSpeed = F32(d, Stroke::StartSpeedAt) + Rand() * F32(d, Stroke::StartSpeedRandomAt);
        st.startOffset = Scale(v, st.startSpeed);
    } else {
        st.startAngle = F32(d, Stroke::StartAngleAt) + Rand() * F32(d, Stroke::StartAngleRandomAt);
        st.startSpeed = F32(d, Stroke::StartSpeedAt) + Rand() * F32(d, Stroke::StartSpeedRandomAt);
    }
    if (d[Stroke::AimEndAt] == 0) {
        const f32 rz = Rand() - 0.5f;
        const QsVec4 v = Unit({st.R[3], st.R[4], rz, 0});
        st.endSpeed = F32(d, Stroke::EndSpeedAt) + Rand() * F32(d, Stroke::EndSpeedRandomAt);
        st.endOffset = Scale(v, st.endSpeed);
    } else {
        st.endAngle = F32(d, Stroke::EndAngleAt) + Rand() * F32(d, Stroke::EndAngleRandomAt);
        st.endSpeed = F32(d, Stroke::EndSpeedAt) + Rand() * F32(d, Stroke::EndSpeedRandomAt);
    }
    st.startOffset.w = st.endOffset.w = 0.0f;
    for (int k = 5; k <= 10; ++k)
        st.R[k] = Rand() - 0.5f;
    for (int k = 0; k < 3; ++k)
        (void)Rand();
    st.flipU = d[Stroke::FlipUAt] != 0 ? static_cast<u8>(static_cast<i32>(2 * Rand()) & 1) : 0;
    if (d[Stroke::FlipVAt] != 0 && (static_cast<i32>(2 * Rand()) & 1) != 0) st.modes |= 1;
    if (d[Stroke::VisiblePartAt] != 0) st.modes |= 2;
    for (int k = 0; k < 3; ++k) {
        const u8* l = d + StLayers[k];
        st.uv[k][0] = F32(l, LayerRandomUAt) != 0.0f ? Rand() * F32(l, LayerRandomUAt) : 0.0f;
        st.uv[k][1] = F32(l, LayerRandomVAt) != 0.0f ? Rand() * F32(l, LayerRandomVAt) : 0.0f;
        const u8 slot = l[LayerSlotAt];
        if (slot == 1 || slot == 2) QsEffScreenCopyAcquire(slot - 1);
    }
    LinkNode(e, s, Stroke::TargetAt + TargetModeAt, Stroke::TargetAt + TargetNodeAt);
    (void)StrokeUpdate(e, s, 0.0f);
    return true;
}

void StrokeDraw(QsEffElement* e, QsEffSpawner*) {
    StrokeState& st = StrokeOf(e);
    const u8* d = e->elementDef;
    const int K = st.K;
    if (st.visible == 0 || K <= 1 || e->type == 0 || !QsEffLayersReady(d, StLayers)) return;
    const i32 lf = static_cast<i32>(e->loopFrame);
    const u32 tint = QsEffFadedTint(e);
    u32 colours[9];
    for (int k = 0; k < 9; ++k)
        colours[k] = QsEffModulate(QsEffEvalColorTrack(ColorTrack(d, Stroke::ColoursAt + 0x90 * k), lf), tint);
    const i32 bias = QsEffEvalIntTrack(Track(d, Stroke::BiasAt), lf);
    QsVec4 pts[256], dir[256], side[256];
    for (int j = 0; j < K; ++j) {
        pts[j] = Bezier(st.S, st.C1, st.C2, st.E, st.visibleHead + st.step * static_cast<f32>(j));
    }
    QsEffSideVectors(K, pts, dir, side);
    for (int k = 0; k < 3; ++k) {
        Layer layer;
        if (!Resolve(e, d + StLayers[k], layer)) continue;
        Strips s;
        if (!TakeStrips(K, s)) return;
        const u32 lc = QsEffEvalColorTrack(ColorTrack(layer.at, LayerColourAt), lf);
        u32 c9[9];
        for (int q = 0; q < 9; ++q)
            c9[q] = QsEffModulate(colours[q], lc);
        i32 mi = static_cast<i32>(QsEffEvalTrack(Track(d, Stroke::MiddleAt + 0x20 * k), lf) * static_cast<f32>(K));
        if (mi > K) mi = K;
        if (mi <= 1) mi = 1;
        const bool visiblePart = (st.modes & 2) != 0;
        const f32 u0 = visiblePart ? st.uStart : 0.0f, u1 = visiblePart ? st.uStep : 0.99f / static_cast<f32>(K + 1);
        const f32 sign = st.flipU != 0 ? -1.0f : 1.0f;
        const bool vflip = (st.modes & 1) != 0;
        for (int j = 0; j < K; ++j) {
            const f32 t = static_cast<f32>(j) / static_cast<f32>(K - 1), tc = std::fmin(std::fmax(t, 0.0f), 1.0f);
            const f32 hw = (st.width0 + (st.width1 - st.width0) * t) * 0.5f;
            const f32 u = sign * (u0 + u1 * static_cast<f32>(j));
            u32 row[3];
            for (int r = 0; r < 3; ++r)
                row[r] = j < mi ? QsEffLerpColour(c9[r], c9[3 + r], tc) : QsEffLerpColour(c9[3 + r], c9[6 + r], tc);
            const QsVec4 pe = Add(pts[j], Scale(side[j], hw)), ne = Sub(pts[j], Scale(side[j], hw));
            s.a[2 * j] = {u, vflip ? 0.0f : 1.0f, row[0], pe.x, pe.y, pe.z};
            s.a[2 * j + 1] = {u, 0.5f, row[1], pts[j].x, pts[j].y, pts[j].z};
            s.b[2 * j] = {u, vflip ? 1.0f : 0.0f, row[2], ne.x, ne.y, ne.z};
            s.b[2 * j + 1] = s.a[2 * j + 1];
        }
        f32 off[2] = {0, 0}, scl[2];
        if (layer.kind == 4) {
            scl[0] = layer.ref.uvScale[0], scl[1] = layer.ref.uvScale[1];
        } else {
            const QsVec4 scroll = QsEffEvalVecTrack(VecTrack(layer.at, 0), lf);
            off[0] = st.uv[k][0] - scroll.x, off[1] = scroll.y + st.uv[k][1];
            scl[0] = QsEffEvalTrack(Track(d, Stroke::UScaleAt + 0x20 * k), lf), scl[1] = 1.0f;
        }
        Submit(layer, s, K, off, scl, st.head, 1.0f, bias, static_cast<i8>(d[ElementDepthBiasAt]), false);
    }
}

} // namespace

QsEffTrailState& QsEffTrailSwarmOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QsEffTrailState*>(e->typeArea));
}

bool QsEffTrailSwarm_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return TrailInit(e, s, t);
}
u32 QsEffTrailSwarm_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return TrailUpdate(e, s, dt);
}
void QsEffTrailSwarm_Step(QsEffElement* e) {
    TrailStep(e);
}
void QsEffTrailSwarm_Draw(QsEffElement* e, QsEffSpawner* s) {
    TrailDraw(e, s);
}
bool QsEffArc_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return ArcInit(e, s, t);
}
u32 QsEffArc_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return ArcUpdate(e, s, dt);
}
void QsEffArc_Draw(QsEffElement* e, QsEffSpawner* s) {
    ArcDraw(e, s);
}
bool QsEffStroke_Init(QsEffElement* e, QsEffSpawner* s, f32 t) {
    return StrokeInit(e, s, t);
}
u32 QsEffStroke_Update(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    return StrokeUpdate(e, s, dt);
}
void QsEffStroke_Draw(QsEffElement* e, QsEffSpawner* s) {
    StrokeDraw(e, s);
}

void QsEffRegisterRibbons() {
    QsEffElementRoutinesOf(103) = {QsEffTrailSwarm_Init, QsEffTrailSwarm_Update, nullptr, TrailRelease};
    QsEffElementRoutinesOf(102) = {QsEffArc_Init, QsEffArc_Update, nullptr, nullptr};
    QsEffElementRoutinesOf(107) = {QsEffStroke_Init, QsEffStroke_Update, nullptr, nullptr};
    QsEffElementDrawOf(103) = QsEffTrailSwarm_Draw;
    QsEffElementDrawOf(102) = QsEffArc_Draw;
    QsEffElementDrawOf(107) = QsEffStroke_Draw;
}
