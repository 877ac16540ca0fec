#include "kivo/application/event/EventSoundSlots.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/effect/EffectTargets.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "koru/driver/SoundDriver.h"
#include "nn/diag/Log.h"
#include "ov/threading/ThreadManager.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Application {

EventSoundTable g_eventSoundTable;
EventEffectSlot g_eventEffectSlots[EventEffectSlotCount];

namespace {

EventSlotServices g_services;
const u16* g_soundList = nullptr;
u32 g_soundListWords = 0;

constexpr i32 EventEffectAtKind = 30;
// Event effects step with the battle's.
constexpr u32 EventEffectUpdateClass = 1;

i32 DefaultPlaySe(i32 soundId, i32 milliseconds) {
    return Framework::PlaySe(soundId, milliseconds, true, 1.0f);
}

bool DefaultIsHandlePlaying(i32 handle) {
    return handle >= 0 && Framework::FindPlayingSound(handle) != nullptr;
}

void DefaultReleaseEffect(u32 handle) {
    if (Effect::g_effectManager.library != nullptr) Effect::g_effectManager.library->ReleaseHandle(handle);
}

// A slot's targets are event actor handles: the cell of the actor's object.
bool DefaultObjectCell(i32 handle, i16 cell[2]) {
    EventActorSlot* actor = g_eventActorTable.FindByHandle(handle);
    if (actor == nullptr) return false;
    g_eventActorTable.GetObjectCell(handle, cell);
    return true;
}

// Until the battle's animation player takes event effects, they play through the effect
// library, placed at the origin when there is one. An effect not yet started (a list effect
// just created, a loaded magic effect) starts with the targets instead of restarting.
void DefaultPlayAnimation(u32 handle, const f32* origin, const EffectTargetRecord* targets, u32 count, f32) {
    if (PlayEffectOnTargets(handle, -1, targets, EffectTargetRecordSize, count, -1)) {
        if (origin != nullptr) EffectSetPosition(handle, origin[0], origin[1], origin[2]);
        return;
    }
    QsEffStartParams p;
    InitEffectStartParams(p, handle, EventEffectUpdateClass);
    if (origin != nullptr) p.origin = p.aimPoint = {origin[0], origin[1], origin[2], 1.0f};
    p.targets = count > 0 ? targets : nullptr;
    p.targetSize = EffectTargetRecordSize;
    p.targetCount = std::min(count, EffectTargetLimit);
    (void)EffectStart(&p);
}

// Stage banks load under the event's category.
constexpr u32 StageBankCategory = 32;

i32 DefaultLoadBank(const void* image) {
    return Framework::LoadSoundBank(image, StageBankCategory, -1);
}

bool DefaultIsBankUnloaded(i32 handle) {
    return Framework::IsSoundBankUnloaded(handle);
}

bool DefaultUnloadBank(i32 handle) {
    return Framework::UnloadSoundBank(handle, false);
}

void DefaultStopBankSounds(i32 handle, f32 seconds) {
    namespace Sd = KORU::Quil::Engine::Sd;
    const i32 slot = Framework::SoundBankSlotOf(handle);
    if (slot <= 0 || slot >= Sd::BankControllerSlotCount) return;
    Sd::Driver::BankController* bank = Sd::BankControllerTable[slot].controller;
    for (i32 i = 0; bank != nullptr && i < bank->SoundCount(); ++i) {
        Sd::Driver::SoundController* c = bank->Sound(i).controller;
        if (c != nullptr && c->soundHandle != nullptr) sonk::Stop(c->soundHandle, seconds, -1);
    }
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

// The bank's sound on the first channel whose sound no longer plays; -1 when all 16 still play.
int StartOnFreeChannel(const EventSoundEntry& entry, int frames) {
    EventSoundTable& t = g_eventSoundTable;
    for (u32 c = 0; c < EventSoundChannels; ++c) {
        if (g_services.isHandlePlaying(t.channels[c])) continue;
        const i32 ms = static_cast<i32>(static_cast<i64>(frames) * 1000 / 60);
        t.channels[c] = g_services.playSe(entry.soundId, ms);
        // The scene's voice is the sound it started last.
        g_eventSceneWork.stream.currentId = t.channels[c];
        nn::diag::LogVerbose(1, "event: stage sound bank %d plays on channel %u", entry.number, c);
        return static_cast<int>(c);
    }
    return -1;
}

constexpr int UnloadPolls = 500;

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
    g_services.loadBank = Or(services.loadBank, &DefaultLoadBank);
    g_services.isBankUnloaded = Or(services.isBankUnloaded, &DefaultIsBankUnloaded);
    g_services.unloadBank = Or(services.unloadBank, &DefaultUnloadBank);
    g_services.stopBankSounds = Or(services.stopBankSounds, &DefaultStopBankSounds);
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
    return StartOnFreeChannel(*entry, frames);
}

void LoadStageBanks() {
    EventSoundTable& t = g_eventSoundTable;
    if (g_soundList == nullptr || g_soundListWords == 0) return;
    const u32 count = std::min<u32>({g_soundList[0], g_soundListWords - 1, EventSoundEntries});
    for (u32 i = 0; i < count; ++i) {
        const i16 id = static_cast<i16>(g_soundList[1 + i]);
        if (id <= 0) continue;
        bool held = false;
        for (const EventSoundEntry& e : t.entries)
            held = held || (e.number == id && e.soundId >= 0);
        if (held) continue;
        i32 size = 0;
        const auto* block = static_cast<const u8*>(g_eventDataManager.GetStageBlock(8, id, &size));
        if (block == nullptr) continue;
        // The sound layer reads the bank to the size its header gives: that must lie in the block.
        const u32 total =
            size >= 16 ? u32(block[12]) | u32(block[13]) << 8 | u32(block[14]) << 16 | u32(block[15]) << 24 : 0;
        if (size < 16 || std::memcmp(block, "sabf", 4) != 0 || total < 16 || total > static_cast<u32>(size)) {
            nn::diag::LogVerbose(0, "event: stage sound bank %d is damaged; not loaded", id);
            continue;
        }
        EventSoundEntry* slot = nullptr;
        for (EventSoundEntry& e : t.entries)
            if (e.soundId < 0) {
                slot = &e;
                break;
            }
        if (slot == nullptr) continue;
        slot->number = id;
        slot->marked = 0;
        slot->soundId = g_services.loadBank(block);
        nn::diag::LogVerbose(1, "event: stage sound bank %d loaded into slot %d (handle %d)", id,
                             static_cast<int>(slot - t.entries), slot->soundId);
    }
}

void UnloadStageBanks() {
    EventSoundTable& t = g_eventSoundTable;
    t.music.currentMusic = t.music.requestedMusic = -1;
    for (EventSoundEntry& e : t.entries) {
        if (e.soundId >= 0) {
            if (!g_services.isBankUnloaded(e.soundId)) g_services.stopBankSounds(e.soundId, 0.0f);
            // The sound layer lets a bank go within a few of its passes.
            for (int polls = 0; !g_services.unloadBank(e.soundId) && polls < UnloadPolls; ++polls)
                Ov::Threading::Sleep(1);
            nn::diag::LogVerbose(1, "event: stage sound bank %d unloaded", e.number);
        }
        e = EventSoundEntry{};
    }
}

void StopBank(int bankId, int frames) {
    for (EventSoundEntry& e : g_eventSoundTable.entries) {
        if (e.number != bankId || e.soundId < 0) continue;
        e.marked = 2;
        g_services.stopBankSounds(e.soundId, frames > 0 ? static_cast<f32>(frames) / 60.0f : 0.0f);
        nn::diag::LogVerbose(1, "event: stage sound bank %d stops over %d frames", bankId, frames > 0 ? frames : 0);
        return;
    }
}

void RestartKeptSlots() {
    for (EventSoundEntry& e : g_eventSoundTable.entries)
        if (e.soundId >= 0 && e.marked == 1) StartOnFreeChannel(e, 0);
}

void StopEventMusicRequest() {
    g_eventSoundTable.music.fadeFrames = 60;
    g_eventSoundTable.music.currentMusic = -1;
}

void ResetEventEffectSlots() {
    for (EventEffectSlot& s : g_eventEffectSlots)
        s = EventEffectSlot{};
}

void ResetEventMarkers() {
    for (u32 i = 0; i < EventEffectSlotCount; ++i)
        ReleaseEventEffectSlot(static_cast<int>(i));
}

void ResetSceneEffects() {
    int held = 0;
    for (const EventEffectSlot& e : g_eventEffectSlots)
        held += e.handle != 0 ? 1 : 0;
    ResetEventMarkers();
    if (held != 0) nn::diag::LogVerbose(1, "event: the scene change lets %d scene effect(s) go", held);
}

void ReleaseEventEffectSlot(int slot) {
    EventEffectSlot* s = SlotOf(slot);
    if (s == nullptr) return;
    if (s->handle != 0) g_services.releaseEffect(s->handle);
    s->handle = 0;
    s->locked = 0;
    s->targetCount = 0;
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
