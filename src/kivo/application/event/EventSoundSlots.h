#pragma once
// The event scripts' own sound and effect slots: sixteen sound channels with the event sound
// entries and the event music request, and nine effect slots with their target lists. The
// game-state reset clears both tables.
#include "common/Types.h"

namespace Kivo::Application {

struct EffectTargetRecord;

constexpr u32 EventSoundChannels = 16;
constexpr u32 EventSoundEntries = 16;
constexpr u32 EventEffectSlotCount = 9;
constexpr u32 EventEffectTargets = 8;

struct EventSoundEntry {
    i32 soundId = -1;
    i32 number = 0; // event sound number
    u8 marked = 0;
    u8 spare[3] = {};
};
static_assert(sizeof(EventSoundEntry) == 12);

struct EventMusicRequest {
    i32 fadeFrames = 0;
    i32 currentMusic = -1;
    i32 requestedMusic = -1;
    u8 flags[4] = {};
};

struct EventSoundTable {
    i32 channels[EventSoundChannels];
    EventSoundEntry entries[EventSoundEntries];
    EventMusicRequest music;
};
extern EventSoundTable g_eventSoundTable;

struct EventEffectSlot {
    u32 handle = 0;
    i32 targets[EventEffectTargets] = {};
    i32 targetCount = 0;
    u8 locked = 0;
};
extern EventEffectSlot g_eventEffectSlots[EventEffectSlotCount];

// The sound layer and the battle as the slots use them; the defaults are the game sound
// layer's play and its bank controllers' voice lists, the effect manager's release and the
// event actors' objects.
struct EventSlotServices {
    i32 (*playSe)(i32 soundId, i32 milliseconds) = nullptr;
    // Whether a voice of the bank controllers holds the handle.
    bool (*isHandlePlaying)(i32 handle) = nullptr;
    void (*releaseEffect)(u32 handle) = nullptr;
    // The map cell of the object of event actor `handle`; false when there is no such actor.
    bool (*objectCell)(i32 handle, i16 cell[2]) = nullptr;
    // The battle's animation player: plays the effect on the targets, from the origin (null: no
    // offset).
    void (*playAnimation)(u32 handle, const f32* origin, const EffectTargetRecord* targets, u32 count,
                          f32 scale) = nullptr;
    // A stage bank image loaded into the sound layer (category 32): its handle, -1 when refused.
    i32 (*loadBank)(const void* image) = nullptr;
    bool (*isBankUnloaded)(i32 handle) = nullptr;
    // False while the sound layer is still letting the bank go (callers repeat it).
    bool (*unloadBank)(i32 handle) = nullptr;
    // Every playing sound of the bank fades out over `seconds` (0: stops at once).
    void (*stopBankSounds)(i32 handle, f32 seconds) = nullptr;
};
// Installs services; an absent entry takes its default.
void SetEventSlotServices(const EventSlotServices& services);

// The event sound list: a 16-bit count followed by that many 16-bit event sound numbers. The
// event data installs it (null: none).
void SetEventSoundList(const u16* list, u32 words);

void ResetEventSoundTable();
// Plays the sound of event sound list entry `index` (the bank of that id, in its slot) on the
// first of the 16 channels no longer playing; `mark` keeps the slot playing (slot state 1) even
// while skipping. Answers the channel used, -1 for none.
int PlayEventSound(int index, int frames, bool mark, bool skipping);
// The step's bank list (resource list 3): the first 16 ids whose stage block of kind 8 exists
// and that no slot holds yet, each loaded into the first free slot.
void LoadStageBanks();
// Every slot's bank stopped and let go; the current and requested music cue become -1.
void UnloadStageBanks();
// The slot holding `bankId` (with a live bank) goes to state 2 and its sounds fade out over
// `frames`.
void StopBank(int bankId, int frames);
// Slots in state 1 with a live bank each start their bank's sound again on a free channel.
void RestartKeptSlots();
// The battle result's stop of the event music: the record's first two words become {60, -1}
// (fade length, current music).
void StopEventMusicRequest();

void ResetEventEffectSlots();
// Every one of the nine slots lets its effect go and empties its targets.
void ResetEventMarkers();
// The scene's effects at a scene change: the nine slots' effects stopped and let go.
void ResetSceneEffects();
// Lets the slot's effect go and empties the slot (its suppress-on-skip flag and targets too).
void ReleaseEventEffectSlot(int slot);
// Plays slot `slot`'s effect on its targets (direct: through the effect library, else through
// the battle's animation player). A slot outside 0-8 is ignored.
void PlayEventEffectOnTargets(int slot, i32 object, bool skipping, bool direct);
// (The targets are event actor handles; `object` is the source actor's handle.)
// Plays slot `slot`'s effect at map cell (x, y).
void PlayEventEffectAt(int slot, int x, int y, bool skipping);

} // namespace Kivo::Application
