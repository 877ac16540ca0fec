#include "kivo/application/effect/ScreenEffectSlots.h"

#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffLoad.h"

namespace Kivo::Application {

namespace {

bool Valid(int slot) {
    return slot >= 0 && slot < ScreenEffectSlots::Count;
}

} // namespace

void ReleaseScreenEffect(int slot) {
    if (!Valid(slot)) return;
    QsEffHandle& h = g_screenEffectSlots.handles[slot];
    if (h != 0) QsEffRelease(h);
    h = 0;
}

bool CreateScreenEffect(int slot, u32 id, QsEffCallback onEnd) {
    if (!Valid(slot)) return false;
    ReleaseScreenEffect(slot);
    const QsEffHandle h = EffectCreate(id, 0);
    if (h == 0) return false;
    if (onEnd != nullptr) SetEffectCallback(h, onEnd);
    g_screenEffectSlots.handles[slot] = h;
    return true;
}

void StartScreenEffect(int slot, bool check) {
    if (!Valid(slot) || g_screenEffectSlots.handles[slot] == 0) return;
    if (check && g_screenEffectSlots.hold[slot] != 0) return;
    QsEffStartParams params{};
    InitEffectStartParams(params, g_screenEffectSlots.handles[slot], 0);
    EffectStart(&params);
}

void PlayScreenEffectEntry(int slot, i32 entry, bool check) {
    if (!Valid(slot) || g_screenEffectSlots.handles[slot] == 0 || entry < 1 || entry > 15) return;
    if (check && g_screenEffectSlots.hold[slot] != 0) return;
    (void)EffectPlayEntry(g_screenEffectSlots.handles[slot], entry);
}

int ScreenEffectState(int slot) {
    if (!Valid(slot) || g_screenEffectSlots.handles[slot] == 0) return 0;
    const QsEffHandle h = g_screenEffectSlots.handles[slot];
    // A magic file that failed to load gives its slot back: it counts as loaded and idle.
    if (QsEffHandleKind(h) == QsEffHandleKindMagic && QsEffFindSlot(h) == nullptr) return 2;
    const int s = EffectLoadedState(h);
    return s >= 1 && s <= 5 ? s : 0;
}

} // namespace Kivo::Application
