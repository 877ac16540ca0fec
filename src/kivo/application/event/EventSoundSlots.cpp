#include "kivo/application/event/EventSoundSlots.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/effect/EffectTargets.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

EventSoundTable g_eventSoundTable;
EventEffectSlot g_eventEffectSlots[EventEffectSlotCount];

namespace {

EventSlotServices g_services;
const u16* g_soundList = nullptr;
u32 g_soundListWords = 0;

constexpr i32 EventEffectAtKind = 30;

i32 DefaultPlaySe(i32 soundId, i32 milliseconds) {
    return Framework::PlaySe(soundId, milliseconds, true, 1.0f);
}

bool DefaultIsHandlePlaying(i32 handle) {
    return handle >= 0 && Framework::FindPlayingSound(handle) != nullptr;
}

void DefaultReleaseEffect(u32 handle) {
    if (Effect::g_effectManager.library != nullptr) Effect::g_effectManager.library->ReleaseHandle(handle);
}

bool DefaultObjectCell(i32 index, i16 cell[2]) {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr || index < 0 || static_cast<u32>(index) >= battle->objects.count) return false;
    const OBJECT* object = battle->objects.entries[index];
    if (object == nullptr) return false;
    cell[0] = static_cast<i16>(object->cell.SignedX());
    cell[1] = static_cast<i16>(object->cell.SignedY());
    return true;
}

// Until the battle's animation player takes event effects, they play through the effect
// library, placed at the origin when there is one.
void DefaultPlayAnimation(u32 handle, const f32* origin, const EffectTargetRecord* targets, u32 count, f32) {
    if (PlayEffectOnTargets(handle, -1, targets, EffectTargetRecordSize, count, -1) && origin != nullptr)
        EffectSetPosition(handle, origin[0], origin[1], origin[2]);
}

template <class F> F Or(F f, F fallback) {
    return f != nullptr ? f : fallback;
}

EventEffectSlot* SlotOf(int slot) {
    if (slot < 0 || slot >= static_cast<int>(EventEffectSlotCount)) {
        nn::diag::LogVerbose(0, "kivo: event effect slot %d ignored", slot);
        return nullptr;
    }
    return &g_eventEffectSlots[slot];
}

u32 BuildTargets(const EventEffectSlot& s, i32 object, EffectTargetRecord* out) {
    const u32 count = s.targetCount < 0 ? 0u : std::min<u32>(static_cast<u32>(s.targetCount), EventEffectTargets);
    u32 n = 0;
    for (u32 i = 0; i < count && n < EffectTargetLimit; ++i) {
        EffectTargetRecord r;
        i16 cell[2] = {};
        if (!g_services.objectCell(s.targets[i], cell)) continue; // no such object in the battle
        r.x = cell[0];
        r.y = cell[1];
        r.actor = object;
        r.target = s.targets[i];
        r.order = static_cast<i32>(i);
        out[n++] = r;
    }
    return n;
}

// The clean-up both plays end with: the target list goes, and a skipped event lets its
// effect go at once.
void Finish(EventEffectSlot& s, bool skipping) {
    s.targetCount = 0;
    if (skipping) {
        g_services.releaseEffect(s.handle);
        s.handle = 0;
    }
}

} // namespace

void SetEventSlotServices(const EventSlotServices& services) {
    g_services.playSe = Or(services.playSe, &DefaultPlaySe);
    g_services.isHandlePlaying = Or(services.isHandlePlaying, &DefaultIsHandlePlaying);
    g_services.releaseEffect = Or(services.releaseEffect, &DefaultReleaseEffect);
    g_services.objectCell = Or(services.objectCell, &DefaultObjectCell);
    g_services.playAnimation = Or(services.playAnimation, &DefaultPlayAnimation);
}

namespace {
struct InstallDefaults {
    InstallDefaults() { SetEventSlotServices({}); }
} g_installDefaults;
} // namespace

void SetEventSoundList(const u16* list, u32 words) {
    g_soundList = list;
    g_soundListWords = list != nullptr ? words : 0;
}

void ResetEventSoundTable() {
    EventSoundTable& t = g_eventSoundTable;
    for (i32& c : t.channels)
        c = -1;
    for (EventSoundEntry& e : t.entries)
        e = EventSoundEntry{};
    t.music.fadeFrames = 0;
    t.music.currentMusic = -1;
    t.music.requestedMusic = -1;
}

int PlayEventSound(int index, int frames, bool mark, bool skipping) {
    if (g_soundList == nullptr || g_soundListWords == 0 || index < 0) return -1;
    const u32 count = std::min<u32>(g_soundList[0], g_soundListWords - 1);
    if (static_cast<u32>(index) >= count) return -1;
    const i16 number = static_cast<i16>(g_soundList[1 + index]);
    if (number < 0) return -1;

    EventSoundTable& t = g_eventSoundTable;
    EventSoundEntry* entry = nullptr;
    for (EventSoundEntry& e : t.entries)
        if (e.number == number) {
            entry = &e;
            break;
        }
    if (entry == nullptr || entry->soundId < 0) return -1;
    if (mark) entry->marked = 1;
    if (skipping) return -1;

    for (u32 c = 0; c < EventSoundChannels; ++c) {
        if (g_services.isHandlePlaying(t.channels[c])) continue;
        const i32 ms = static_cast<i32>(static_cast<i64>(frames) * 1000 / 60);
        t.channels[c] = g_services.playSe(entry->soundId, ms);
        return static_cast<int>(c);
    }
    return -1;
}

void StopEventMusicRequest() {
    g_eventSoundTable.music.fadeFrames = 60;
    g_eventSoundTable.music.currentMusic = -1;
}

void ResetEventEffectSlots() {
    for (EventEffectSlot& s : g_eventEffectSlots)
        s = EventEffectSlot{};
}

void PlayEventEffectOnTargets(int slot, i32 object, bool skipping, bool direct) {
    EventEffectSlot* s = SlotOf(slot);
    if (s == nullptr || (skipping && s->locked) || s->handle == 0) return;
    EffectTargetRecord targets[EffectTargetLimit];
    const u32 n = BuildTargets(*s, object, targets);
    if (direct) {
        PlayEffectOnTargets(s->handle, object, targets, EffectTargetRecordSize, n, -1);
    } else {
        g_services.playAnimation(s->handle, nullptr, targets, n, 1.0f);
    }
    Finish(*s, skipping);
}

void PlayEventEffectAt(int slot, int x, int y, bool skipping) {
    EventEffectSlot* s = SlotOf(slot);
    if (s == nullptr || (skipping && s->locked) || s->handle == 0) return;
    EffectTargetRecord targets[EffectTargetLimit];
    const u32 n = BuildTargets(*s, -1, targets);
    for (u32 i = 0; i < n; ++i)
        targets[i].kind = EventEffectAtKind;
    const bool onGrid = x >= 0 && y >= 0 && x < 256 && y < 256;
    const Vec4 centre = onGrid ? GridToWorld(static_cast<u32>(x), static_cast<u32>(y)) : Vec4{};
    const f32 origin[3] = {centre.x, centre.y, centre.z};
    g_services.playAnimation(s->handle, origin, targets, n, 1.0f);
    Finish(*s, skipping);
}

} // namespace Kivo::Application
