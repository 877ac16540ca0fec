#include "kivo/application/effect/EffectHooks.h"

#include <cmath>
#include <cstring>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/effect/EffectCallbacks.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/ScreenColourPair.h"
#include "qs/UnitPalette.h"
#include "nn/diag/Log.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffView.h"

namespace Kivo::Application::Effect {

namespace {

// Event 36 without a mask hides passes 7, 14, 15, 18 and 19.
constexpr u32 DefaultHiddenPasses = 0x000CC080;
constexpr u32 TargetFlagsAt = 29;

const u8* TargetRecord(const QsEffInstance& i, i32 index) {
    if (index < 0 || index >= i.targetCount || i.targetSize < sizeof(EffectTargetRecord)) return nullptr;
    const u64 at = static_cast<u64>(index) * i.targetSize;
    return at + sizeof(EffectTargetRecord) <= sizeof i.targets ? i.targets + at : nullptr;
}

UNIT* UnitInSlot(u32 slot) {
    UNIT* units = g_battleManager.GetCurrentUnits();
    if (units == nullptr || slot >= BattleUnitCount || units[slot].inUse == 0) return nullptr;
    return &units[slot];
}

UNIT* UnitOnCell(PackedCell cell) {
    UNIT* units = g_battleManager.GetCurrentUnits();
    for (u32 k = 0; units != nullptr && k < BattleUnitCount; ++k)
        if (units[k].IsDrawable() && units[k].cell.x == cell.x && units[k].cell.y == cell.y) return &units[k];
    return nullptr;
}

// The target's unit: its slot unless bit 15 says none, else the unit standing on its cell.
UNIT* TargetUnit(const u8* record) {
    EffectTargetRecord t;
    std::memcpy(&t, record, sizeof t);
    if ((t.unitSlot & 0x8000) == 0)
        if (UNIT* u = UnitInSlot(t.unitSlot); u != nullptr) return u;
    return UnitOnCell(t.Cell());
}

QsVec4 Q(const Vec4& v) {
    return {v.x, v.y, v.z, 1.0f};
}

// A present unit's position by mode; kinds 0-4 and 6 of the render positions.
QsVec4 UnitPositionByMode(const UNIT& u, i32 mode) {
    static constexpr i32 Kinds[6] = {0, 1, 2, 3, 4, 6};
    if (mode >= 0 && mode <= 5) return Q(GetObjectRenderPosition(u, Kinds[mode]));
    return Q(u.world);
}

bool IsBattleEffect(const QsEffInstance* i) {
    return i != nullptr && i->updateClass == BattleUpdateClass;
}

// The facing table, row by row.
constexpr f32 FacingMatrices[7][16] = {
    {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},   {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1},
    {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1},
    {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},
};

void FacingMatrix(f32 out[16], const UNIT* u, u32 flags) {
    if (out == nullptr) return;
    if (u == nullptr) {
        std::memcpy(out, Mat4::Identity().m, sizeof(Mat4));
        return;
    }
    const i32 k = EffectFacingIndex(u->facing, flags);
    std::memcpy(out, FacingMatrices[k >= 0 && k < 7 ? k : 2], sizeof FacingMatrices[0]);
}

bool TargetMatrix(f32 out[16], i32 index, u32 flags) {
    const QsEffInstance* i = g_qsCurrentInstance;
    const u8* r = IsBattleEffect(i) ? TargetRecord(*i, index) : nullptr;
    FacingMatrix(out, r != nullptr ? TargetUnit(r) : nullptr, flags);
    return true;
}

bool UnitMatrix(f32 out[16], i32 slot, u32 flags) {
    const QsEffInstance* i = g_qsCurrentInstance;
    const UNIT* u = IsBattleEffect(i) && slot >= 0 ? UnitInSlot(static_cast<u32>(slot)) : nullptr;
    FacingMatrix(out, u, flags);
    return !IsBattleEffect(i) || u != nullptr;
}

i32 UnitPresent(i32 number) {
    return number < 0 ? 0 : static_cast<i32>(UnitOfColumn(g_effectManager, static_cast<u32>(number)));
}


} // namespace

i32 EffectFacingIndex(i32 facing, u32 flags) {
    if ((flags & 4) != 0) {
        if (facing == 0 || facing == 3) return 6;
        if (facing == 2) return 1;
    } else if ((flags & 2) != 0) {
        if (facing == 0 || facing == 2) return 6;
        if (facing == 3) return 1;
    } else if ((flags & 1) != 0) {
        if (facing == 3) return 5;
        if (facing == 0) return 4;
    }
    return facing;
}

bool EffectHookTargetPosition(QsVec4* out, i32 index, i32 mode) {
    const QsEffInstance* i = g_qsCurrentInstance;
    if (out == nullptr || i == nullptr) return false;
    if (!IsBattleEffect(i)) {
        *out = i->aimPoint;
        return true;
    }
    const u8* r = TargetRecord(*i, index);
    if (r == nullptr) {
        *out = i->aimPoint;
        return false;
    }
    EffectTargetRecord t;
    std::memcpy(&t, r, sizeof t);
    const PackedCell cell = t.Cell();
    const UNIT* u = TargetUnit(r);
    if (u == nullptr || !u->IsDrawable()) {
        *out = u != nullptr ? Q(u->world) : Q(GridToWorld(cell.x, cell.y));
        return true;
    }
    *out = UnitPositionByMode(*u, mode);
    return true;
}

bool EffectHookUnitPosition(QsVec4* out, i32 slot, i32 mode) {
    const QsEffInstance* i = g_qsCurrentInstance;
    if (out == nullptr || i == nullptr) return false;
    if (!IsBattleEffect(i)) {
        *out = i->origin;
        return true;
    }
    const UNIT* u = slot >= 0 ? UnitInSlot(static_cast<u32>(slot)) : nullptr;
    if (u == nullptr) {
        *out = {0, 0, 0, 1};
        return false;
    }
    // Mode 0 and modes past 5 take the stored position here.
    *out = u->IsDrawable() ? (mode == 0 ? Q(u->world) : UnitPositionByMode(*u, mode)) : Q(u->world);
    return true;
}

namespace {
// Appends {kind, the record's value} to the target's hit queue when its flags allow it.
void AppendHit(i32 index, u8 flag, u8 kind) {
    const QsEffInstance* i = g_qsCurrentInstance;
    const u8* r = IsBattleEffect(i) ? TargetRecord(*i, index) : nullptr;
    if (r == nullptr) return;
    EffectTargetRecord t;
    std::memcpy(&t, r, sizeof t);
    EffectHitQueue* q = t.hitQueue;
    // A full queue drops the hit: the battle reads at most 30.
    if ((t.markFlags & flag) == 0 || q == nullptr || q->count < 0 || q->count >= EffectHitQueue::Capacity) return;
    q->entries[q->count].kind = kind;
    q->entries[q->count].value = t.hitValue;
    ++q->count;
}
} // namespace

void EffectHookCameraOffset(void* element) {
    if (element == nullptr) return;
    const QsEffOffsetState& o = QsEffOffsetOf(static_cast<QsEffElement*>(element));
    QsEffCameraRecord& r = g_effectCamera;
    r.offsetA[0] += o.offsetA.x, r.offsetA[1] += o.offsetA.y, r.offsetA[2] += o.offsetA.z;
    r.offsetB[0] += o.offsetB.x, r.offsetB[1] += o.offsetB.y, r.offsetB[2] += o.offsetB.z;
    r.distanceSum += o.scalarA;
    r.valueSum += o.scalarB;
}

void EffectHookCameraHold(void*) {
    QsEffCameraRecord& r = g_effectCamera;
    if (r.holdCount == 0) {
        QsEffCameraClearSums(r);
        EffectCameraTakeOver();
        EffectCameraSaveOffsets(r);
    }
    if (r.holdCount < 255) ++r.holdCount;
}

void EffectHookCameraRelease(void*) {
    QsEffCameraRecord& r = g_effectCamera;
    if (r.holdCount > 0) --r.holdCount;
    EffectCameraRelease(r);
}

void EffectHookPositionNotice(QsEffHandle, QsVec4*, u32) {}

bool EffectHookCameraFocus(QsEffHandle handle) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr) return false;
    const u32 state = b->controlMode.w0;
    if (state != EffectFocusBattleState) {
        nn::diag::LogVerbose(0, "kivo: effect camera: effect %08x asks for the focus in battle state %u: not taken",
                             handle, state);
        return false;
    }
    QsEffCameraRecord& r = g_effectCamera;
    const f32* f = g_battleFocusPairs;
    const f32 point[4] = {f[0] + 4.5f, f[1], f[2] + 4.5f, f[3]};
    for (int k = 0; k < 4; ++k)
        r.focusPoint[k] = point[k];
    r.approachHandle = handle;
    f32 distance = 0.0f;
    if (const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr) {
        const f32 d[3] = {point[0] - c->lookAt[0], point[1] - c->lookAt[1], point[2] - c->lookAt[2]};
        distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    if (std::isnan(distance)) distance = 0.0f;
    r.focusStep = distance / 15.0f;
    nn::diag::LogVerbose(0,
                         "kivo: effect camera: effect %08x takes the focus: the camera approaches (%.2f, %.2f, "
                         "%.2f) by %.3f a step",
                         handle, point[0], point[1], point[2], r.focusStep);
    return true;
}

namespace {
void StartScreenFade(bool darken, i32 frames) {
    const u32 n = frames > 0 ? static_cast<u32>(frames) : 0u;
    if (darken)
        BgManager::StartAlphaFadeOut(n);
    else
        BgManager::StartAlphaFadeIn(n);
    nn::diag::LogVerbose(0, "kivo: effect: the screen %s over %u frames (fade state %u)",
                         darken ? "darkens" : "brightens", n, g_bgLoadState.alphaFade.mode);
}
} // namespace

void EffectHookDarken(i32 frames) {
    StartScreenFade(true, frames);
}

void EffectHookBrighten(i32 frames) {
    StartScreenFade(false, frames);
}

void EffectHookTargetHit(u32, i32 index) {
    const QsEffInstance* i = g_qsCurrentInstance;
    const u8* r = IsBattleEffect(i) ? TargetRecord(*i, index) : nullptr;
    if (r == nullptr) return;
    EffectTargetRecord t;
    std::memcpy(&t, r, sizeof t);
    if ((t.markFlags & 1) == 0) return;
    // A camera following the effect glides towards a target hit outside the screen's middle.
    QsVec4 at;
    if (EffectHookTargetPosition(&at, index, 2)) {
        const f32 p[4] = {at.x, at.y, at.z, 1.0f};
        EffectCameraLookAt(g_effectCamera, p);
    }
    AppendHit(index, 1, 0);
}

void EffectHookTargetFlag(i32 index) {
    AppendHit(index, 2, 1);
}

namespace {
// The element's colour and its depth on screen go into the object's overlay.
void ColourObject(OBJECT& o, u32 colour) {
    QsEffPrepareView();
    const f32* v = g_qsDrawState.viewProjection.m;
    const f32 p[3] = {o.world.x, o.world.y, o.world.z};
    f32 clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = v[r] * p[0] + v[4 + r] * p[1] + v[8 + r] * p[2] + v[12 + r];
    const f32 z = clip[3] != 0.0f ? clip[2] / clip[3] : clip[2];
    o.markFlag = 1;
    o.markValue = colour;
    o.markDepthA = z;
    o.markDepthB = z;
}

bool IsTargetUnit(const QsEffInstance& i, const UNIT* u) {
    for (i32 k = 0; u != nullptr && k < static_cast<i32>(i.targetCount); ++k)
        if (const u8* r = TargetRecord(i, k); r != nullptr && TargetUnit(r) == u) return true;
    return false;
}
} // namespace

u32 EffectHookColourElement(void* element) {
    const QsEffInstance* i = g_qsCurrentInstance;
    UNIT* units = g_battleManager.GetCurrentUnits();
    if (element == nullptr || !IsBattleEffect(i) || units == nullptr) return 0;
    const QsEffElement* e = static_cast<const QsEffElement*>(element);
    const u8 switches = e->elementDef[QsEffLayout::Element65SwitchesAt];
    const u32 colour = e->keyColours[0];
    u32 n = 0;
    UNIT* own = i->id < static_cast<u32>(BattleUnitCount) ? UnitInSlot(i->id) : nullptr;
    auto colourUnit = [&](UNIT* u) {
        if (u == nullptr || u->inUse == 0) return;
        ColourObject(*u, colour);
        ++n;
    };
    if ((switches & 1) != 0) colourUnit(own);
    if ((switches & 2) != 0) {
        const i32 t = e->spawner != nullptr ? e->spawner->targetIndex : -1;
        if (const u8* r = TargetRecord(*i, t); r != nullptr) colourUnit(TargetUnit(r));
    }
    if ((switches & 4) != 0)
        for (i32 k = 0; k < static_cast<i32>(i->targetCount); ++k)
            if (const u8* r = TargetRecord(*i, k); r != nullptr) colourUnit(TargetUnit(r));
    if ((switches & 8) != 0)
        for (int k = 0; k < BattleUnitCount; ++k)
            if (&units[k] != own && !IsTargetUnit(*i, &units[k])) colourUnit(&units[k]);
    if ((switches & 16) != 0) {
        Battle& b = g_battleManager.GetBattles()[g_battleManager.current];
        for (MAP_OBJECT& o : b.mapObjects)
            if (o.inUse != 0) ColourObject(o, colour), ++n;
    }
    if ((switches & 64) != 0) {
        EffectManager& m = g_effectManager;
        m.markFlag = 1;
        m.markCounter = 0;
        m.markValue = colour;
    }
    // Only when something changed: the draw runs every frame.
    static const void* logged = nullptr;
    static u32 loggedColour = 0, loggedCount = 0;
    if (logged != element || loggedColour != colour || loggedCount != n) {
        logged = element, loggedColour = colour, loggedCount = n;
        nn::diag::LogVerbose(0, "kivo: effect: colour element %08x on %u object(s) (switches %02x)", colour, n,
                             switches);
    }
    return n;
}

void EffectHookSpawnChild(QsEffSeqRun* run, u32 entry, u32 targetMode, u32 play) {
    QsEffInstance* parent = g_qsCurrentInstance;
    if (run == nullptr || parent == nullptr || run->childCount + 1u >= QsEffChildCount) return;
    if (parent->updateClass == BattleUpdateClass && (targetMode == 1 || targetMode == 2)) {
        const u32 index = run->repeatIndex == 255 ? 0 : run->repeatIndex;
        const u64 at = static_cast<u64>(index) * parent->targetSize + TargetFlagsAt;
        const u8 flags = index < parent->targetCount && at < sizeof parent->targets ? parent->targets[at] : 0;
        if ((flags & (targetMode == 1 ? 1 : 2)) == 0) return;
    }
    const QsEffHandle handle = QsEffAllocHandle(entry);
    if (handle == 0) return;
    if (QsEffListNode* node = QsEffFindListNode(handle); node != nullptr) node->userData = parent->userData;
    run->children[run->childCount++] = handle;
    QsEffStartParams p{};
    p.id = parent->id;
    p.targets = parent->targets;
    p.targetSize = parent->targetSize;
    p.targetCount = parent->targetCount;
    p.updateClass = parent->updateClass;
    p.aimPoint = parent->aimPoint;
    // The map cell of a target's detail entry is not in the battle's target record: mode 2
    // starts at the parent's origin as well.
    p.origin = parent->origin;
    p.handle = handle;
    p.repeatInterval = 0;
    if (QsEffStartList(p, 0) == 0) return;
    QsEffInstance* child = QsEffFindInstance(handle);
    if (child == nullptr) return;
    if (play >= 1 && play <= 15) (void)QsEffPlayEntry(child, static_cast<i32>(play));
    child->childMode = 2;
}

void ApplyUnitMask(const u8 mask[UnitMaskSize]) {
    UNIT* units = g_battleManager.GetCurrentUnits();
    if (units == nullptr) return;
    for (int k = 0; k < BattleUnitCount && k < UnitMaskSize; ++k) {
        UNIT& u = units[k];
        if (u.inUse == 0) continue;
        if (mask[k] == 255) u.flags &= ~UnitFlagNotDrawn;
        if (mask[k] == 0) u.flags |= UnitFlagNotDrawn;
    }
}

namespace {
void ShowAllUnits(bool shown, i32 type) {
    if (!IsBattleEffect(g_qsCurrentInstance)) return;
    u8 mask[UnitMaskSize];
    std::memset(mask, shown ? 255 : 0, sizeof mask);
    ApplyUnitMask(mask);
    nn::diag::LogVerbose(0, "kivo: effect: every unit %s (command %d)", shown ? "shown" : "hidden", type);
}
} // namespace

void EffectHookShowAllUnits(i32 type) {
    ShowAllUnits(true, type);
}

void EffectHookHideAllUnits(i32 type) {
    ShowAllUnits(false, type);
}

void EffectHookInstanceDestroyed(QsEffInstance* instance, u32) {
    if (instance == nullptr) return;
    if (instance->handle != 0 && instance->handle == g_effectCamera.approachHandle) {
        g_effectCamera.approachHandle = 0;
        EffectCameraRelease(g_effectCamera);
    }
    EffectManager& m = g_effectManager;
    if ((instance->eventFlags & 4) != 0) {
        m.sharedTint = SharedTintRestored;
        instance->eventFlags &= ~4u;
    }
    if (instance->handle != 0 && instance->handle == m.screenFilterHandle) {
        m.screenFilterHandle = 0;
        (void)EffectSetScreenFilter(0, 0);
        nn::diag::LogVerbose(1, "kivo: effect %08x: the screen filter it set is reset", instance->handle);
    }
    if ((instance->flags & QsInstAttached) == 0) return;
    instance->flags = static_cast<u8>(instance->flags & ~QsInstAttached);
    for (EffectAttachment*& head : m.attachmentLists) {
        EffectAttachment** link = &head;
        while (*link != nullptr) {
            EffectAttachment* a = *link;
            if (a->handle != instance->handle) {
                link = &a->next;
                continue;
            }
            *link = a->next;
            if (a->value != 255 && a->unitTint != nullptr) *a->unitTint = 255;
            *a = EffectAttachment{};
            a->next = m.freeAttachments;
            m.freeAttachments = a;
        }
    }
}

namespace {
// Palette operation codes by mode (blend, add, subtract): the low byte is the amount, the high
// byte the operation, whose top bit the palette commands leave unused (kind x 4 + variant).
constexpr u16 PaletteOpCodes[3] = {0x9DFF, 0x99FF, 0x95FF};

f32 Channel(u32 rgba, int i) {
    return static_cast<f32>((rgba >> (8 * i)) & 0xFFu) / 255.0f;
}

bool OnMapUnit(const UNIT* u) {
    return u != nullptr && u->inUse != 0 && u->param.withdrawn == 0 && (u->flags & UnitFlagNotDrawn) == 0;
}

i32 UnitPaletteSlot(const UNIT& u) {
    if (u.slot >= static_cast<u32>(UnitPaletteSlotCount)) return -1;
    const i32 n = static_cast<i16>(g_paletteAnimation.cacheSlots[u.slot] & 0xFFFF);
    return n >= 0 && n < Kivo::Platform::ClutSlotCount ? n : -1;
}

// The tint's attachment: the unit's tint byte and a record of it under the instance's handle.
void AttachTint(QsEffInstance& i, UNIT& u, u32 rgba) {
    const u32 alpha = rgba >> 24;
    const u8 value = alpha >= 128 ? 255 : static_cast<u8>(alpha * 2);
    u.alphaB = value;
    i.flags = static_cast<u8>(i.flags | QsInstAttached);
    EffectManager& m = g_effectManager;
    EffectAttachment*& head = m.attachmentLists[u.slot % 16];
    for (EffectAttachment* a = head; a != nullptr; a = a->next)
        if (a->handle == i.handle && a->unitTint == &u.alphaB) {
            a->value = value;
            return;
        }
    EffectAttachment* a = m.freeAttachments;
    if (a == nullptr) return;
    m.freeAttachments = a->next;
    *a = EffectAttachment{head, i.handle, &u.alphaB, value};
    head = a;
}
} // namespace

bool EffectQueuePaletteOp(u32 mode, u32 rgba, i32 slot) {
    if (mode > 2 || slot < 0 || slot >= Kivo::Platform::ClutSlotCount || Kivo::Platform::holdPalettes != 0)
        return false;
    Kivo::Platform::PaletteCommand c;
    c.param = rgba;
    c.amount = static_cast<u8>(PaletteOpCodes[mode] & 0xFF);
    c.op = static_cast<u8>((PaletteOpCodes[mode] >> 8) & 0x7F);
    c.slot = static_cast<u16>(slot);
    return Kivo::Platform::QueuePaletteCommand(c);
}

u32 EffectSetScreenFilter(u32 mode, u32 rgba) {
    if (mode > 2) return 0;
    EffectManager& m = g_effectManager;
    f32 c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = Channel(rgba, k);
    const f32* base = m.screenFilterBase;
    const f32 subtract[4] = {-c[0], -c[0], -c[0], c[3]};
    const f32* first = mode == 0 ? c : base;
    const f32* second = mode == 0 ? base : mode == 1 ? c : subtract;
    for (int k = 0; k < 4; ++k) {
        Kivo::Platform::g_screenColourPair.colours[0][k] = first[k];
        Kivo::Platform::g_screenColourPair.colours[1][k] = second[k] * second[3];
    }
    u32 queued = 0;
    for (int s = 0; s < Kivo::Platform::ClutSlotCount; ++s)
        if ((Kivo::Platform::g_clutSlots[s].flags & Kivo::Platform::CLUT_SLOT::FlagFree) == 0 &&
            EffectQueuePaletteOp(mode, rgba, s))
            ++queued;
    return queued;
}

u32 EffectHookTintElement(void* element, f32 weight) {
    QsEffInstance* i = g_qsCurrentInstance;
    UNIT* units = g_battleManager.GetCurrentUnits();
    if (element == nullptr || !IsBattleEffect(i) || units == nullptr || g_battleManager.setUp != 1) return 0;
    const QsEffElement* e = static_cast<const QsEffElement*>(element);
    const u8 switches = e->elementDef[QsEffLayout::Element208SwitchesAt];
    const u8 mode = e->elementDef[QsEffLayout::Element208ModeAt];
    // Key colour 0 is the track at 0xD0; the tint is the one at 0x160, the element colour at 0x1F0.
    const u32 tint = e->keyColours[1], colour = e->keyColours[2];
    u32 queued = 0, tinted = 0;
    UNIT* own = i->id < static_cast<u32>(BattleUnitCount) ? UnitInSlot(i->id) : nullptr;
    auto tintUnit = [&](UNIT* u) {
        if (!OnMapUnit(u)) return;
        if (EffectQueuePaletteOp(mode, tint, UnitPaletteSlot(*u))) ++queued;
        if (mode == 0) AttachTint(*i, *u, tint);
        ++tinted;
    };
    if ((switches & 1) != 0) tintUnit(own);
    if ((switches & 2) != 0) {
        const i32 t = e->spawner != nullptr ? e->spawner->targetIndex : -1;
        if (const u8* r = TargetRecord(*i, t); r != nullptr) tintUnit(TargetUnit(r));
    } else if ((switches & 4) != 0) {
        for (i32 k = 0; k < static_cast<i32>(i->targetCount); ++k)
            if (const u8* r = TargetRecord(*i, k); r != nullptr) tintUnit(TargetUnit(r));
    }
    if ((switches & 8) != 0)
        for (int k = 0; k < BattleUnitCount; ++k)
            if (&units[k] != own && !IsTargetUnit(*i, &units[k])) tintUnit(&units[k]);
    EffectManager& m = g_effectManager;
    if ((switches & 16) != 0) {
        queued += EffectSetScreenFilter(mode, colour);
        m.screenFilterHandle = i->handle;
    }
    if ((switches & 32) != 0) {
        m.markFlag = 1;
        m.markCounter = mode;
        m.markValue = colour;
    }
    if ((switches & 64) != 0) {
        i->eventFlags |= 4u;
        const u32 a = static_cast<u32>((1.0f - weight) * 128.0f + static_cast<f32>(colour >> 24) * weight);
        m.sharedTint = weight == 1.0f ? colour : (colour & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
    }
    // Once for each element, count and tint: the draw runs every frame, and two runs of one
    // effect draw their elements in turn.
    struct Logged {
        const void* element;
        u32 queued, tint;
    };
    static Logged logged[4] = {};
    static u32 next = 0;
    bool seen = false;
    for (const Logged& l : logged)
        seen = seen || (l.element == element && l.queued == queued && l.tint == tint);
    if (!seen) {
        logged[next++ % 4] = {element, queued, tint};
        nn::diag::LogVerbose(1,
                             "kivo: effect tint element: switches 0x%02x, mode %u: %u units tinted, %u palette "
                             "operations queued (tint %08x, colour %08x)",
                             switches, mode, tinted, queued, tint, colour);
    }
    return queued;
}

u32 EffectHookEvent(i32 code, u32 value1, u32) {
    using Kivo::Graphics::DrawStageCount;
    using Kivo::Graphics::g_drawStages;
    if (code == 33 || code == 34) EffectGameStepCount = 1;
    if (code == 35) {
        // The passes an effect hid come back.
        for (int k = 0; k < DrawStageCount; ++k)
            if ((value1 >> k) & 1u) g_drawStages[k].enabled = 1;
        EffectEventFlag = 1;
        nn::diag::LogVerbose(1, "kivo: effect event 35: render passes 0x%06x shown again", value1);
    }
    if (code == 36) {
        // Hides the passes asked for (by default those of the map's overlays) and answers the ones
        // that were shown, so that 35 can bring back exactly those.
        const u32 mask = value1 != 0 ? value1 : DefaultHiddenPasses;
        u32 hidden = 0;
        for (int k = 0; k < DrawStageCount; ++k) {
            if (((mask >> k) & 1u) == 0 || g_drawStages[k].enabled == 0) continue;
            g_drawStages[k].enabled = 0;
            hidden |= 1u << k;
        }
        EffectEventFlag = 0;
        nn::diag::LogVerbose(1, "kivo: effect event 36: render passes 0x%06x hidden (asked 0x%06x)", hidden, mask);
        return hidden;
    }
    return 0;
}

void EffectHookUnloadBank(i32 bank) {
    ReleaseEffectSoundBank(g_effectManager, static_cast<u32>(bank));
}

namespace {
struct SceneCamera {
    bool set = false;
    f32 view[16], projection[16], eye[3];
} g_sceneCamera;
} // namespace

void SetEffectSceneCamera(const f32 view[16], const f32 projection[16], const f32 eye[3]) {
    g_sceneCamera.set = view != nullptr && projection != nullptr && eye != nullptr;
    if (!g_sceneCamera.set) return;
    std::memcpy(g_sceneCamera.view, view, sizeof g_sceneCamera.view);
    std::memcpy(g_sceneCamera.projection, projection, sizeof g_sceneCamera.projection);
    std::memcpy(g_sceneCamera.eye, eye, sizeof g_sceneCamera.eye);
}

bool GetEffectSceneCamera(f32 view[16], f32 projection[16]) {
    if (!g_sceneCamera.set) return false;
    std::memcpy(view, g_sceneCamera.view, sizeof g_sceneCamera.view);
    std::memcpy(projection, g_sceneCamera.projection, sizeof g_sceneCamera.projection);
    return true;
}

bool EffectCameraFrame(QsEffCameraFrame* out) {
    const Kivo::Framework::CameraRecord* r = GetActiveCameraRecord();
    if ((r == nullptr || r->active == 0) && g_sceneCamera.set) {
        std::memcpy(out->view.m, g_sceneCamera.view, sizeof g_sceneCamera.view);
        std::memcpy(out->projection.m, g_sceneCamera.projection, sizeof g_sceneCamera.projection);
        out->eye = {g_sceneCamera.eye[0], g_sceneCamera.eye[1], g_sceneCamera.eye[2], 1.0f};
        out->target = {0, 0, 0, 1};
        out->screenScale = 1.0f;
        Kivo::Application::g_drawMatrixState.viewScale = 1.0f;
        return true;
    }
    if (r == nullptr) return false;
    BuildCameraMatrices(*r, out->view.m, out->projection.m);
    out->eye = {r->eye[0], r->eye[1], r->eye[2], r->eye[3]};
    out->target = {r->lookAt[0], r->lookAt[1], r->lookAt[2], r->lookAt[3]};
    out->screenScale = 1.0f;
    // The layered quads divide by the view scale: on this host's orthographic camera that is its
    // zoom, so a quad of 480 x 270 screen pixels covers the screen at any zoom.
    Kivo::Application::g_drawMatrixState.viewScale = r->zoom > 0.0f ? r->zoom : 1.0f;
    return true;
}

QsEffHooks GameEffectHooks() {
    QsEffHooks h;
    h.targetPosition = EffectHookTargetPosition;
    h.targetMatrix = TargetMatrix;
    h.unitPosition = EffectHookUnitPosition;
    h.unitPresent = UnitPresent;
    h.unitMatrix = UnitMatrix;
    h.targetHit = EffectHookTargetHit;
    h.colourElement = [](void* e) { (void)EffectHookColourElement(e); };
    h.battleTintElement = [](void* e, f32 weight) { (void)EffectHookTintElement(e, weight); };
    h.spawnChild = EffectHookSpawnChild;
    h.cameraOffset = EffectHookCameraOffset;
    h.cameraHoldBegin = EffectHookCameraHold;
    h.cameraHoldEnd = EffectHookCameraRelease;
    h.cameraFocus = [](QsEffHandle handle) { (void)EffectHookCameraFocus(handle); };
    h.unitsShown = EffectHookShowAllUnits;
    h.unitsHidden = EffectHookHideAllUnits;
    h.targetFlag = EffectHookTargetFlag;
    h.positionNotice = EffectHookPositionNotice;
    h.darken = EffectHookDarken;
    h.brighten = EffectHookBrighten;
    h.instanceDestroyed = EffectHookInstanceDestroyed;
    h.event = EffectHookEvent;
    h.unloadBank = EffectHookUnloadBank;
    return h;
}

} // namespace Kivo::Application::Effect
