#include "qs/QsEffSprite.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kivo/graphics/OrderTable.h"
#include "ks/math/Math.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffMath.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;
using ks::util::loadLE16;

static_assert(sizeof(QsEffPointState) <= sizeof(QsEffElement::typeArea));
static_assert(sizeof(QsEffSpriteState) <= sizeof(QsEffElement::typeArea));
static_assert(sizeof(QsEffLineState) <= sizeof(QsEffElement::typeArea));

namespace {

constexpr u32 NeutralTint = 0x80808080u;

// Element definition bytes of the three types.
constexpr u32 RotationOrderAt = 0x88;
constexpr u32 ScaleByElementAt = 0x8b;
constexpr u32 RotationAddAt = 0x8c;
constexpr u32 SpriteFlagsAt = 0x8e;
constexpr u32 BillboardAt = 0x90;
constexpr u32 ScaleModeAt = 0x94;
constexpr u32 PointColourAt = 0xd0, PointPriorityAt = 0x160;
constexpr u32 SpriteColourAt = 0xd0, SpriteRotationAt = 0x160, SpriteScaleAt = 0x1c8, SpritePriorityAt = 0x230;
constexpr u32 SpriteReleaseAt = 0x28a, SpriteLoopModeAt = 0x28b, SpriteFaceMotionAt = 0x28d;
constexpr u32 SpriteFlipUAt = 0x28e, SpriteFlipVAt = 0x28f, SpriteRandomStartAt = 0x290;
constexpr u32 SpriteTimedAt = 0x291, SpriteSequentialAt = 0x292, SpriteRandomDelayAt = 0x294;
constexpr u32 SpriteParentScaleAt = 0x295, SpriteAnimatedAt = 0x29d, SpriteDelayMaxAt = 0x29e;
constexpr u32 SpriteSheetPtrAt = 0x2a0, SpriteAnimationPtrAt = 0x2a8, SpritePositionAt = 0x2b0;
constexpr u32 LineRotationAt = 0xd0, LineScaleAt = 0x138, LineStartAt = 0x1a0, LineEndAt = 0x208;
constexpr u32 LinePriorityAt = 0x270, LineStartColourAt = 0x290, LineEndColourAt = 0x320;
constexpr u32 LineSameColourAt = 0x3b0, LineEndModeAt = 0x3b1;

const QsEffTrack& Track(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(d + at);
}
const QsEffVecTrack& VecTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(d + at);
}
const QsEffColorTrack& ColorTrack(const u8* d, u32 at) {
    return *reinterpret_cast<const QsEffColorTrack*>(d + at);
}
template <class T> const T* PointerAt(const u8* d, u32 at) {
    const T* p;
    std::memcpy(&p, d + at, sizeof p);
    return p;
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

QsVec4 Point4(const QsVec4& p, const Mat4& m) {
    return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + p.w * m.at(3, 0),
            p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + p.w * m.at(3, 1),
            p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + p.w * m.at(3, 2),
            p.x * m.at(0, 3) + p.y * m.at(1, 3) + p.z * m.at(2, 3) + p.w * m.at(3, 3)};
}

QsVec4 Add3(const QsVec4& a, const QsVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}

Mat4 Euler(const QsVec4& r, u8 order) {
    Mat4 m = Mat4::Identity();
    const f32 v[3] = {r.x, r.y, r.z};
    QsEffEulerMatrix(v, m, order);
    return m;
}

u32 TintedColour(u32 colour, u32 tint) {
    return tint != NeutralTint ? QsEffModulate(colour, tint) : colour;
}

u32 ScaleAlpha(u32 colour, i32 percent) {
    if (percent == 100) return colour;
    const u32 a = static_cast<u32>(static_cast<i32>(colour >> 24) * percent / 100) & 0xff;
    return (colour & 0x00ffffffu) | (a << 24);
}

// The draw colour: the tint's red, green and blue and the faded alpha over the colour.
u32 DrawColour(const QsEffElement* e, u32 colour) {
    const u32 m = (e->tint & 0x00ffffffu) | (QsEffFadedAlpha(e) << 24);
    return QsEffModulate(colour, m);
}

i32 PriorityBase() {
    const QsEffInstance* i = g_qsCurrentInstance;
    return i != nullptr ? static_cast<i32>(static_cast<u32>(i->externalValue)) : 0;
}

f32 RowLength(const Mat4& m, int r) {
    return std::sqrt(m.at(r, 0) * m.at(r, 0) + m.at(r, 1) * m.at(r, 1) + m.at(r, 2) * m.at(r, 2));
}

// Sum of the durations of the first `n` shown frames (op 0) of an animation.
u32 ShownDuration(const QsEffAnimation* a, u32 n) {
    u32 sum = 0, seen = 0;
    for (u32 i = 0; i < a->frameCount && seen < n; ++i) {
        const u8* f = a->frames + AnimationFrameSize * i;
        if (f[8] != 0) continue;
        sum += f[9];
        ++seen;
    }
    return sum;
}

} // namespace

QsEffPointState& QsEffPointOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QsEffPointState*>(e->typeArea));
}
QsEffSpriteState& QsEffSpriteOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QsEffSpriteState*>(e->typeArea));
}
QsEffLineState& QsEffLineOf(QsEffElement* e) {
    return *std::launder(reinterpret_cast<QsEffLineState*>(e->typeArea));
}

// Sprite frames ----------------------------------------------------------------------------------

bool QsEffDrawSpriteFrame(const QsEffSheet* sheet, const QsEffSpriteRequest* q, int loopMode, u32 options) {
    if (sheet == nullptr || q == nullptr) return false;
    i32 n = q->picture;
    const i32 loop = sheet->loopLength;
    switch (loopMode) {
    case 0:
        if (n >= loop) n = loop - 1;
        break;
    case 1:
        if (n >= loop && loop != 0) n %= loop;
        break;
    case 2:
        if (n > sheet->frameCount) return false;
        break;
    default:
        return false;
    }
    if (sheet->frames == nullptr || sheet->frameCount == 0 || n < 0) return false;
    i32 first = -1, present = 0;
    for (u32 i = 0; i < sheet->frameCount; ++i) {
        if ((sheet->frames[SheetFrameSize * i + 0x70] & 1) == 0) continue;
        if (present++ == n) {
            first = static_cast<i32>(i);
            break;
        }
    }
    if (first < 0) return false;

    QsEffDrawState& d = g_qsDrawState;
    if ((q->flags & 1) == 0) {
        d.modelMatrix = q->matrix != nullptr ? *q->matrix : Mat4::Identity();
    } else {
        // The quad's x and y axes are the camera's: scaled and turned in its plane first.
        Mat4 s = Mat4::Identity(), r = Mat4::Identity();
        s.at(0, 0) = q->scale[0], s.at(1, 1) = q->scale[1], s.at(2, 2) = q->scale[2];
        const f32 c = std::cos(q->angle), si = std::sin(q->angle);
        r.at(0, 0) = c, r.at(0, 1) = si, r.at(1, 0) = -si, r.at(1, 1) = c;
        Mat4 m = q->scaleOrder == 0 ? Mul(Mul(s, r), d.billboardMatrix) : Mul(Mul(r, s), d.billboardMatrix);
        QsVec4 t = q->position;
        const QsEffInstance* i = g_qsCurrentInstance;
        if (i != nullptr && (i->flags & QsInstRelative) != 0) {
            const QsVec4 o = i->origin, v{t.x - o.x, t.y - o.y, t.z - o.z, 0.0f};
            const Mat4& l = d.lookMatrix;
            t = {o.x + v.x * l.at(0, 0) + v.y * l.at(1, 0) + v.z * l.at(2, 0),
                 o.y + v.x * l.at(0, 1) + v.y * l.at(1, 1) + v.z * l.at(2, 1),
                 o.z + v.x * l.at(0, 2) + v.y * l.at(1, 2) + v.z * l.at(2, 2), 1.0f};
        }
        m.at(3, 0) = t.x, m.at(3, 1) = t.y, m.at(3, 2) = t.z, m.at(3, 3) = t.w;
        d.modelMatrix = m;
    }
    d.sortPosition = {d.modelMatrix.at(3, 0), d.modelMatrix.at(3, 1), d.modelMatrix.at(3, 2), d.modelMatrix.at(3, 3)};

    const f32 at[4] = {d.sortPosition.x, d.sortPosition.y, d.sortPosition.z, d.sortPosition.w};
    Ov::Graphics::CommandContext* l = QsEffOpenEntry(at);
    if (l == nullptr) return false;
    Kivo::Graphics::OrderTable* table = g_qsDrawTarget.orderTable;
    QsEffCallRenderState(*l);
    l->SetMatrix(d.modelMatrix.m);
    if ((options & 1) != 0) l->PushMatrixB(d.screenMatrix.m);

    static constexpr int Order[4] = {0, 2, 1, 3};
    for (u32 i = static_cast<u32>(first); i < sheet->frameCount; ++i) {
        const u8* f = sheet->frames + SheetFrameSize * i;
        if (i != static_cast<u32>(first) && (f[0x70] & 1) != 0) break;
        f32 corners[4][4], uv[4][2];
        for (int k = 0; k < 4; ++k) {
            const u8* c = f + 16 * Order[k];
            f32 x = ks::util::loadLEF32(c) + q->offset[0], y = ks::util::loadLEF32(c + 4) + q->offset[1];
            if ((q->flags & 0x10) != 0) x = -x;
            if ((q->flags & 0x20) != 0) y = -y;
            corners[k][0] = x, corners[k][1] = y, corners[k][2] = ks::util::loadLEF32(c + 8), corners[k][3] = 1.0f;
            uv[k][0] = ks::util::loadLEF32(f + 0x40 + 8 * Order[k]);
            uv[k][1] = ks::util::loadLEF32(f + 0x44 + 8 * Order[k]);
        }
        u32 colour = 0;
        for (int k = 0; k < 4; ++k) {
            const u32 v = static_cast<u32>(q->colour[k]) * f[0x60 + k] / 128u;
            colour |= (v > 255 ? 255u : v) << (8 * k);
        }
        // The sampler states of every sheet frame are the neutral ones.
        QsEffTextureRef ref;
        const u8 ti = f[0x71];
        if (ti < sheet->textureCount && sheet->textures != nullptr && sheet->textures[ti] != nullptr) {
            const QsEffTexture* t = sheet->textures[ti];
            ref.texture = t->texture;
            ref.width = t->drawWidth;
            ref.height = t->drawHeight;
            ref.scale = t->scale;
        }
        QsEffRecordQuad(table, corners, uv, colour, &ref);
        if ((f[0x70] & 2) != 0) break;
    }
    if ((options & 1) != 0) l->PushMatrixB(d.cameraMatrix.m);
    QsEffCallRestore(*l);
    table->CloseEntry();
    return true;
}

// Points -----------------------------------------------------------------------------------------

u32 QsEffPoint_Update(QsEffElement* e, QsEffSpawner*, f32) {
    QsEffPointState& p = QsEffPointOf(e);
    const u8* ed = e->elementDef;
    QsVec4 pt = e->localPosition;
    if (e->parent != nullptr) pt = Point4(pt, e->parent[1]);
    e->previousWorld = e->worldPosition;
    e->worldPosition = pt;
    p.point = pt;
    const i32 lf = static_cast<i32>(e->loopFrame);
    p.priority = QsEffEvalIntTrack(Track(ed, PointPriorityAt), lf);
    u32 colour = TintedColour(QsEffEvalColorTrack(ColorTrack(ed, PointColourAt), lf), e->tint);
    colour = ScaleAlpha(colour, e->alphaPercent);
    p.colour = colour;
    e->outputColour = colour;
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

void QsEffPoint_Draw(QsEffElement* e, QsEffSpawner*) {
    if (e->type == 0) return;
    QsEffPointState& p = QsEffPointOf(e);
    g_qsDrawState.drawPriority = PriorityBase() + p.priority;
    QsEffDrawPoint(DrawColour(e, p.colour), p.point.x, p.point.y, p.point.z);
}

// Sprites ----------------------------------------------------------------------------------------

u32 QsEffSprite_Update(QsEffElement* e, QsEffSpawner*, f32 dt) {
    QsEffSpriteState& s = QsEffSpriteOf(e);
    const u8* ed = e->elementDef;
    if (ed[SpriteTimedAt] != 0) s.cursor[1] = static_cast<u8>(s.cursor[1] + static_cast<i32>(dt));
    const i32 lf = static_cast<i32>(e->loopFrame);
    QsVec4 pos = Add3(e->localPosition, QsEffEvalVecTrack(VecTrack(ed, SpritePositionAt), lf));
    s.priority = QsEffEvalIntTrack(Track(ed, SpritePriorityAt), lf);
    const i32 cf = lf - static_cast<i32>(s.colourDelay);
    u32 colour = TintedColour(QsEffEvalColorTrack(ColorTrack(ed, SpriteColourAt), cf > 0 ? cf : 0), e->tint);
    colour = ScaleAlpha(colour, e->alphaPercent);
    s.colour = colour;
    e->outputColour = colour;

    QsVec4 rot = QsEffEvalVecTrack(VecTrack(ed, SpriteRotationAt), lf);
    if (ed[RotationAddAt] != 0) rot = {rot.x + e->rotation.x, rot.y + e->rotation.y, rot.z + e->rotation.z, rot.w};
    QsVec4 scale = QsEffEvalVecTrack(VecTrack(ed, SpriteScaleAt), lf);
    if (ed[ScaleByElementAt] != 0) scale = {scale.x * e->scale.x, scale.y * e->scale.y, scale.z * e->scale.z, scale.w};
    if (ed[SpriteParentScaleAt] != 0 && e->parent != nullptr)
        scale = {scale.x * RowLength(e->parent[0], 0), scale.y * RowLength(e->parent[0], 1),
                 scale.z * RowLength(e->parent[0], 2), scale.w};
    e->startRotation = rot;
    e->startScale = scale;

    if (ed[BillboardAt] != 0) {
        if (e->parent != nullptr) pos = Point4(pos, e->parent[0]);
    } else {
        Mat4 m = Euler(rot, ed[RotationOrderAt]);
        if (e->parent != nullptr) {
            pos = Point4(pos, e->parent[0]);
            m = Mul(m, e->parent[1]);
        }
        const f32 k[3] = {scale.x, scale.y, scale.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.at(r, c) *= ed[ScaleModeAt] == 0 ? k[r] : k[c];
        m.at(3, 0) = pos.x, m.at(3, 1) = pos.y, m.at(3, 2) = pos.z, m.at(3, 3) = 1.0f;
        s.matrix = m;
    }
    pos.w = 1.0f;
    s.position = pos;
    e->previousWorld = e->worldPosition;
    e->worldPosition = pos;
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

bool QsEffSprite_Init(QsEffElement* e, QsEffSpawner* sp, f32 time) {
    if (!QsEffElementInitCommon(e, sp, time)) return false;
    QsEffSpriteState& s = QsEffSpriteOf(e);
    s = QsEffSpriteState{};
    s.matrix = Mat4::Identity();
    s.facingAngle = 0.0f;
    (void)QsEffSprite_Update(e, sp, 0.0f);
    const u8* ed = e->elementDef;
    auto flip = [&](u8 mode, u8 bit) -> u8 {
        if (mode == 1) return static_cast<u8>(static_cast<i32>(2.0f * QsEffRandomFloat()) & 1);
        if (mode != 2) return 0;
        sp->flags ^= bit;
        return (sp->flags & bit) != 0 ? 1 : 0;
    };
    s.flipU = flip(ed[SpriteFlipUAt], 1);
    s.flipV = flip(ed[SpriteFlipVAt], 2);
    const auto* sheet = PointerAt<QsEffSheet>(ed, SpriteSheetPtrAt);
    const auto* anim = PointerAt<QsEffAnimation>(ed, SpriteAnimationPtrAt);
    const bool animated = ed[SpriteAnimatedAt] != 0 && anim != nullptr;
    const i32 loop = sheet != nullptr ? sheet->loopLength : 0;
    s.frameOffset = 0xFF;
    if (ed[SpriteRandomStartAt] != 0) {
        const f32 r = QsEffRandomFloat();
        if (animated)
            s.cursor[1] =
                static_cast<u8>(static_cast<i32>(r * static_cast<f32>(ShownDuration(anim, anim->frameCount))));
        else
            s.frameOffset = static_cast<u8>(static_cast<i32>(r * static_cast<f32>(loop)));
    } else if (ed[SpriteSequentialAt] != 0) {
        const i32 count = sp->emitted;
        if (animated)
            s.cursor[1] = static_cast<u8>(
                anim->frameCount != 0 ? ShownDuration(anim, static_cast<u32>(count) % anim->frameCount) : 0);
        else
            s.frameOffset = static_cast<u8>(loop != 0 ? count % loop : count);
    }
    s.colourDelay =
        ed[SpriteRandomDelayAt] != 0
            ? static_cast<u16>(static_cast<i32>(QsEffRandomFloat() * static_cast<f32>(loadLE16(ed + SpriteDelayMaxAt))))
            : 0;
    s.cursor[0] = s.cursor[2] = 0;
    s.cursor[3] = ed[SpriteLoopModeAt] != 0 ? ed[SpriteLoopModeAt] : ed[SpriteReleaseAt] != 0 ? 2 : 0;
    return true;
}

void QsEffSprite_Draw(QsEffElement* e, QsEffSpawner* sp) {
    QsEffSpriteState& s = QsEffSpriteOf(e);
    const u8* ed = e->elementDef;
    QsVec4 rot = e->startRotation;
    if (ed[SpriteFaceMotionAt] != 0) {
        const Mat4& vp = g_qsDrawState.viewProjection;
        QsVec4 a = Point4(s.position, vp);
        QsVec4 b = Point4(
            {s.position.x + e->velocity.x, s.position.y + e->velocity.y, s.position.z + e->velocity.z, 1.0f}, vp);
        const f32 dx = b.x / b.w - a.x / a.w, dy = b.y / b.w - a.y / a.w;
        if (std::fabs(dx) + std::fabs(dy) < 0.0001f) {
            rot.z = s.facingAngle;
        } else {
            rot.z = std::atan2(dy, dx) + 3.1415927f;
            s.facingAngle = rot.z;
        }
    }
    g_qsDrawState.drawPriority = PriorityBase() + s.priority;
    const bool billboard = ed[BillboardAt] != 0;
    QsEffSpriteRequest q{};
    q.position = s.position;
    q.scale[0] = e->startScale.x, q.scale[1] = e->startScale.y, q.scale[2] = e->startScale.z;
    q.angle = rot.z;
    q.matrix = billboard ? nullptr : &s.matrix;
    const u32 colour = DrawColour(e, s.colour);
    for (int k = 0; k < 4; ++k)
        q.colour[k] = static_cast<u8>(colour >> (8 * k));
    q.flags = static_cast<u8>((billboard ? 1 : 0) | ((ed[SpriteFlagsAt] & 7) << 1) | (s.flipU << 4) | (s.flipV << 5));
    q.scaleOrder = ed[ScaleModeAt];
    const auto* sheet = PointerAt<QsEffSheet>(ed, SpriteSheetPtrAt);
    if (sheet == nullptr) return;
    const auto* anim = PointerAt<QsEffAnimation>(ed, SpriteAnimationPtrAt);
    if (ed[SpriteAnimatedAt] != 0) {
        const u8* f = anim != nullptr ? QsEffAdvanceAnimation(*anim, s.cursor) : nullptr;
        if (f == nullptr) {
            QsEffElementRelease(e, sp);
            return;
        }
        q.picture = static_cast<u16>(static_cast<i16>(loadLE16(f + 10)));
        std::memcpy(q.frameBytes, f, 8);
        (void)QsEffDrawSpriteFrame(sheet, &q, 0, 0);
        return;
    }
    i32 picture = ed[SpriteTimedAt] != 0 ? static_cast<i32>(e->loopFrame / 2) : 0;
    if (s.frameOffset != 0xFF) picture += s.frameOffset;
    q.picture = static_cast<u16>(picture);
    const bool drawn = QsEffDrawSpriteFrame(sheet, &q, ed[SpriteLoopModeAt], 0);
    if (ed[SpriteLoopModeAt] == 0 && ed[SpriteReleaseAt] != 0 && !drawn) QsEffElementRelease(e, sp);
}

// Lines ------------------------------------------------------------------------------------------

u32 QsEffLine_Update(QsEffElement* e, QsEffSpawner*, f32) {
    QsEffLineState& l = QsEffLineOf(e);
    const u8* ed = e->elementDef;
    const i32 lf = static_cast<i32>(e->loopFrame);
    QsVec4 rot = QsEffEvalVecTrack(VecTrack(ed, LineRotationAt), lf);
    if (ed[RotationAddAt] != 0) rot = {rot.x + e->rotation.x, rot.y + e->rotation.y, rot.z + e->rotation.z, rot.w};
    rot.w = 1.0f;
    QsVec4 scale = QsEffEvalVecTrack(VecTrack(ed, LineScaleAt), lf);
    if (ed[ScaleByElementAt] != 0) scale = {scale.x * e->scale.x, scale.y * e->scale.y, scale.z * e->scale.z, scale.w};
    e->startRotation = rot;
    e->startScale = scale;
    Mat4 f = Euler(rot, ed[RotationOrderAt]);
    if (ed[ScaleModeAt] == 0) {
        const f32 k[3] = {scale.x, scale.y, scale.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                f.at(r, c) *= k[r];
    }
    if (e->parent != nullptr) f = Mul(f, e->parent[1]);
    l.start = Point4(Add3(e->localPosition, QsEffEvalVecTrack(VecTrack(ed, LineStartAt), lf)), f);
    const QsVec4 v = QsEffEvalVecTrack(VecTrack(ed, LineEndAt), lf);
    switch (ed[LineEndModeAt]) {
    case 0:
        l.end = Point4(Add3(e->localPosition, v), f);
        break;
    case 1:
        l.end = {v.x, v.y, v.z, 1.0f};
        break;
    default: {
        // The previous world position is read before this update moves it: two updates behind.
        const QsVec4 base = e->stepCount != 0 ? e->previousWorld : l.start;
        l.end = {v.x + base.x, v.y + base.y, v.z + base.z, 1.0f};
        break;
    }
    }
    e->previousWorld = e->worldPosition;
    e->worldPosition = l.start;
    l.startColour = TintedColour(QsEffEvalColorTrack(ColorTrack(ed, LineStartColourAt), lf), e->tint);
    l.endColour = ed[LineSameColourAt] != 0
                      ? l.startColour
                      : TintedColour(QsEffEvalColorTrack(ColorTrack(ed, LineEndColourAt), lf), e->tint);
    l.priority = QsEffEvalIntTrack(Track(ed, LinePriorityAt), lf);
    l.startColour = ScaleAlpha(l.startColour, e->alphaPercent);
    l.endColour = ScaleAlpha(l.endColour, e->alphaPercent);
    e->outputColour = l.startColour;
    QsEffTriggerChildSpawners(2, e);
    return 1;
}

void QsEffLine_Draw(QsEffElement* e, QsEffSpawner*) {
    if (e->type == 0) return;
    QsEffLineState& l = QsEffLineOf(e);
    g_qsDrawState.drawPriority = PriorityBase() + l.priority;
    QsEffDrawLine(DrawColour(e, l.startColour), DrawColour(e, l.endColour), l.start.x, l.start.y, l.start.z, 1.0f,
                  l.end.x, l.end.y, l.end.z);
}

// Helpers the families share ---------------------------------------------------------------------

namespace {
Mat4 Face(QsEffElement* e, const QsVec4& d) {
    if (e->frame == 0) {
        e->direction = {0, 0, 0, 0};
        const Mat4& m = e->spawner != nullptr ? e->spawner->emissionFrame : Mat4::Identity();
        e->up = {m.at(1, 0) + m.at(3, 0), m.at(1, 1) + m.at(3, 1), m.at(1, 2) + m.at(3, 2), m.at(1, 3) + m.at(3, 3)};
    } else if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 0.001f) {
        e->direction = d;
    }
    return QsEffBasisY(e->direction, e->up);
}
} // namespace

Mat4 QsEffFaceMotion(QsEffElement* e) {
    const QsVec4 d{e->worldPosition.x - e->previousWorld.x, e->worldPosition.y - e->previousWorld.y,
                   e->worldPosition.z - e->previousWorld.z, e->worldPosition.w - e->previousWorld.w};
    return Face(e, d);
}

Mat4 QsEffFacePoints(QsEffElement* e, const QsVec4& p0, const QsVec4& p1) {
    return Face(e, {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, p1.w - p0.w});
}

void QsEffTargetPoint(const u8* a, QsEffAnchorStore& store, QsEffElement* e, const QsVec4& base, QsVec4& p) {
    const u8 mode = a[0xc0], index = a[0xc2], latch = a[0xc3], lowByte = a[0xc4];
    auto row3 = [&]() {
        return QsVec4{store.matrix.at(3, 0), store.matrix.at(3, 1), store.matrix.at(3, 2), store.matrix.at(3, 3)};
    };
    auto setRow3 = [&](const QsVec4& v) {
        store.matrix.at(3, 0) = v.x, store.matrix.at(3, 1) = v.y, store.matrix.at(3, 2) = v.z,
                           store.matrix.at(3, 3) = v.w;
    };
    switch (mode) {
    case 1:
        if (latch != 0 && e->stepCount != 0) {
            p = row3();
        } else {
            p = {p.x + base.x, p.y + base.y, p.z + base.z, p.w + base.w};
            setRow3(p);
        }
        break;
    case 2: {
        const QsEffInstance* i = g_qsCurrentInstance;
        const u32 id = e->spawner != nullptr ? static_cast<u32>(e->spawner->id) : 0;
        for (QsEffNode* n = i != nullptr ? i->nodeList.first : nullptr; n != nullptr; n = n->next) {
            const bool owner = lowByte != 0 ? (n->ownerId & 0xff) == (id & 0xff) : n->ownerId == id;
            if (owner && QsEffNodeDefIndex(n) == index) {
                p = Point4(p, n->world);
                break;
            }
        }
        break;
    }
    case 3:
        if (latch != 0 && e->stepCount != 0) {
            const QsVec4 r = row3();
            p = {p.x + r.x, p.y + r.y, p.z + r.z, p.w + r.w};
        } else {
            QsVec4 q{0, 0, 0, 0};
            const i8 tag = e->spawner != nullptr ? static_cast<i8>(e->spawner->runTag) : 0;
            (void)QsEffAnchorPosition(a, tag, static_cast<i32>(e->loopFrame), store, q);
            setRow3(q);
            p = {p.x + q.x, p.y + q.y, p.z + q.z, p.w + q.w};
        }
        break;
    default:
        break;
    }
    p.w = 1.0f;
}

void QsEffRegisterBasicElements() {
    QsEffElementRoutinesOf(1).after = QsEffPoint_Update;
    QsEffElementRoutinesOf(1).update = QsEffPoint_Update;
    QsEffElementRoutinesOf(2).init = QsEffSprite_Init;
    QsEffElementRoutinesOf(2).update = QsEffSprite_Update;
    QsEffElementRoutinesOf(3).after = QsEffLine_Update;
    QsEffElementRoutinesOf(3).update = QsEffLine_Update;
    QsEffElementDrawOf(1) = QsEffPoint_Draw;
    QsEffElementDrawOf(2) = QsEffSprite_Draw;
    QsEffElementDrawOf(3) = QsEffLine_Draw;
}
