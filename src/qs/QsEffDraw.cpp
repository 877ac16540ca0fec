#include "qs/QsEffDraw.h"

#include <cstring>

#include "ks/util/LittleEndian.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;

QsEffDrawParamBlock g_qsDrawParams;

namespace {

constexpr f32 Zero4[4] = {0, 0, 0, 0};
constexpr i32 ModeTable[4] = {0, 1, 2, 3};
constexpr i32 PlainCombineMode = 4;

QsEffElementDrawFn g_draws[256];

} // namespace

QsEffElementDrawFn& QsEffElementDrawOf(u8 type) {
    return g_draws[type];
}

u32 QsEffModulate(u32 a, u32 b) {
    u32 out = 0;
    for (int k = 0; k < 4; ++k) {
        const u32 p = ((a >> (8 * k)) & 0xff) * ((b >> (8 * k)) & 0xff);
        out |= ((p >> 15) != 0 ? 255u : (p >> 7)) << (8 * k);
    }
    return out;
}

u32 QsEffFadedAlpha(const QsEffElement* e) {
    const u32 alpha = e->tint >> 24;
    const QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return alpha;
    const bool same = static_cast<i32>(e->ownerId) == i->markedRun;
    if (((i->flags & QsInstFadeOthers) != 0 && !same) || ((i->flags & QsInstFadeMarked) != 0 && same)) {
        const i32 v = static_cast<i32>(i->fadeFactor * static_cast<f32>(alpha));
        return v < 0 ? 0u : v > 254 ? 255u : static_cast<u32>(v);
    }
    return alpha;
}

void QsEffLoadDrawParams(const QsEffInstance* i) {
    if (i == nullptr) return;
    QsEffDrawParamBlock& b = g_qsDrawParams;
    const QsEffDrawParams& p = i->drawParams;
    b.drawOrder = i->drawOrder;
    b.scaleA = p.scale[0];
    b.scaleB = p.scale[1];
    b.scaleC = p.scale[2];
    b.one = 1.0f;
    const bool still = (i->stateFlags & 0x400) != 0;
    for (int k = 0; k < 4; ++k) {
        b.rotation[k] = still ? 0.0f : p.rotation[k];
        b.scale[k] = p.scalePairs[k];
        b.tint[k] = p.tint[k];
    }
}

bool QsEffDrawGroup(u32 layer, u32 group) {
    if (group < 1 || group > 6) return false;
    QsEffInstance* first = g_qsLibrary.groupLists[group];
    if (first == nullptr) return false;
    if (((g_qsLibrary.drawMask & g_qsLibrary.drawMaskOverride) >> (group - 1) & 1) == 0) return false;
    const void* filter = g_qsLibrary.userDataFilter;
    for (QsEffInstance* i = first; i != nullptr; i = i->next) {
        const u32 l = (i->stateFlags & QsStateLayerMask) >> QsStateLayerShift;
        if (l != layer || (i->stateFlags & QsStateDisabled) != 0 || i->phase == QsPhaseDead) continue;
        if (filter != nullptr && i->userData != nullptr && i->userData != filter) continue;
        QsEffMakeCurrent(i);
        QsEffLoadDrawParams(i);
        QsEffPrepareView();
        for (QsEffSpawner* s = i->spawnerList.first; s != nullptr; s = s->next) {
            g_qsCurrentSpawner = s;
            QsEffDrawSpawner(s);
        }
    }
    g_qsCurrentSpawner = nullptr;
    g_qsCurrentInstance = nullptr;
    return true;
}

void QsEffDrawSpawner(QsEffSpawner* s) {
    if (s == nullptr || s->liveHead == nullptr || s->elementDef == nullptr) return;
    const u8* ed = s->elementDef;
    g_qsDrawState.orderLayer = ed[ElementLayerOverrideAt] != 0 ? static_cast<i8>(ed[ElementLayerAt]) : 0;
    QsEffBuildRenderStateLists(ed);
    const bool fromHead = s->spawnerDef == nullptr || s->spawnerDef[SpawnerPlacementAt] == 0;
    for (QsEffElement* e = fromHead ? s->liveHead : s->liveTail; e != nullptr;) {
        QsEffElement* next = fromHead ? e->next : e->prev;
        QsEffDrawElement(e, s);
        e = next;
    }
}

void QsEffBuildRenderStateLists(const u8* ed) {
    QsEffDrawState& d = g_qsDrawState;
    Ov::Graphics::CommandContext& r = d.renderStateList;
    r.SetAllocator(g_qsDrawTarget.memory);
    r.SetStateFlag(4, true);
    bool t = false, dOff = false;
    if (ed[ElementAlphaTestAt] != 0) {
        r.PushColor(static_cast<f32>(ed[ElementAlphaRefAt]) / 255.0f);
        t = ed[ElementAlphaRefAt] != 0;
    } else {
        r.PushColor(0.0f);
    }
    const QsEffInstance* i = g_qsCurrentInstance;
    if (ed[ElementState2OffAt] == 1 || (i != nullptr && (i->flags & 0x40) != 0)) {
        r.SetStateFlag(2, false);
        dOff = true;
    }
    r.SetStateFlag(0x100, false);
    r.SetState1F(ed[ElementState1FAt] == 0 ? 2 : 1);
    if (ed[ElementTypeAt] == 2) {
        const u8 mode = ed[ElementColorCombineAt];
        r.SetStateFlag(0x88, true);
        r.SetTexture(mode < 4 ? ModeTable[mode] : 0, Zero4, Zero4);
        r.SetState2A(0x26);
    }

    Ov::Graphics::CommandContext& x = d.restoreList;
    x.SetAllocator(g_qsDrawTarget.memory);
    if (dOff) x.SetStateFlag(2, true);
    if (t) x.PushColor(0.0f);
    if (ed[ElementState1FAt] == 0) x.SetState1F(1);
    // This back-end blends by the last combine mode whether or not state flag 0x80 is on, so a
    // spawner that sets one puts the game's plain mode back for what the order table draws next.
    if (ed[ElementTypeAt] == 2 || ed[ElementColorCombineAt] != 0) x.SetTexture(PlainCombineMode, Zero4, Zero4);
}

void QsEffDrawElement(QsEffElement* e, QsEffSpawner* s) {
    const u8* ed = e->elementDef;
    if (ed == nullptr) return;
    const u8 period = ed[ElementBlinkPeriodAt];
    bool skip = false;
    if (period != 0) {
        ++e->spare;
        if (e->spare >= period) {
            e->spare = static_cast<u16>(e->spare - period);
            const bool wasOff = (e->flags & 1) == 0;
            e->flags ^= 1;
            skip = wasOff;
        }
    }
    if (skip) return;
    const u8 combine = ed[ElementColorCombineAt];
    e->alphaPercent = combine != 0 ? QsEffEvalIntTrack(*reinterpret_cast<const QsEffTrack*>(ed + ElementOpacityTrackAt),
                                                       static_cast<i32>(e->loopFrame))
                                   : 100;
    g_qsDrawState.colourCombineMode = combine;
    if (QsEffElementDrawFn f = g_draws[e->type]; f != nullptr) f(e, s);
}

void QsEffDrawListsInit() {
    g_qsDrawState.renderStateList.Init();
    g_qsDrawState.restoreList.Init();
}

void QsEffDrawListsRelease() {
    g_qsDrawState.renderStateList.SetAllocator({});
    g_qsDrawState.restoreList.SetAllocator({});
}
