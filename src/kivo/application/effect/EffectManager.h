#pragma once
// The game's effect manager: the state that the effect library's callbacks work on while it
// plays an effect (nesting depth and handle stack, the effect-instance table, the effect
// context of the battle, the sixteen event lists, layer flags and switches) and the battle
// effect requests. The effect library itself sits behind `EffectLibrary`,
// which it installs; without it the manager still keeps its own bookkeeping.
#include <memory>

#include "common/Types.h"

namespace Kivo::Application::Effect {

struct BattleEffectRequests {
    u8 records[6][16] = {};
    u32 counters[2] = {};
};

constexpr int MaxNestingDepth = 32;
constexpr u32 InstanceCapacity = 64;
constexpr u32 EventListCount = 16;
constexpr u32 EventEntryCapacity = 128;
constexpr u32 ContextRowCount = 16;
constexpr u32 TargetListCapacity = 32;
constexpr u32 LayerSwitchCount = 5;
constexpr u32 SoundBankTableSize = 16;
constexpr u32 SharedTintRestored = 0x80808080u;
constexpr u32 SettingsRecordSize = 116;
constexpr u32 SettingsRecordCount = 4;
constexpr u32 AttachmentCount = 512;
constexpr u32 AttachmentListCount = 16;
// The effect file group's files that start-up reads.
constexpr u16 EffectFileGroup = 200;
constexpr u16 EffectSettingsFile = 0;
constexpr u16 EffectNumberFile = 1;
constexpr u16 EffectCommonFile = 2;
// Render-pass entries of the effect layers 0, 1, 3, 5 and 4.
constexpr int EffectPassEntries[5] = {1, 4, 6, 9, 17};
constexpr int EffectPassLayers[5] = {0, 1, 3, 5, 4};

// What the game attached to an effect instance (a unit's tint it changed).
struct EffectAttachment {
    EffectAttachment* next = nullptr;
    u32 handle = 0;
    u8* unitTint = nullptr;
    u8 value = 255;
};

// A node of the effect-instance table.
struct EffectInstance {
    EffectInstance* next = nullptr; // free list or active list
    EffectInstance* prev = nullptr; // active list only
    u32 handle = 0;
    u32 type = 0;
    u32 value = 0;    // carried into marked objects
    u8 markFlags = 0; // which objects the marking callback marks
    u8 depthByte = 0; // depth offset of the marking
    u8 targetIndex = 255;
    u8 listByte = 0;   // bit 7: entries of the event lists belong to the instance
    u8 stateFlags = 0; // bit 2: restore the shared tint when finished
    u8 layer = 0;      // 1-15 when given
    u8 inUse = 0;
    f32 position[4] = {};
};

// What a start asks for; the values come from the effect entry.
struct EffectStartDesc {
    u32 type = 0;
    u32 layer = 0; // 1-15 sets the instance's layer
    u32 value = 0;
    u8 markFlags = 0;
    u8 depthByte = 0;
    u8 targetIndex = 255;
    u8 stateFlags = 0;
};

// A target of the effect context: a unit column or a map-object slot of the battle.
struct EffectTarget {
    enum Kind : u8 { Unit = 0, MapObject = 1 };
    u8 kind = Unit;
    u8 index = 0;
};

struct EffectContextRow {
    u8 flags = 0; // bit 0: type-1 starts and events A; bit 1: type-2 starts and events B
    u8 value = 0; // the byte that events carry
};

// The effect context that the battle makes current while it plays an effect entry.
struct EffectContext {
    u32 state = 0; // 1 while active
    u8 row = 0;    // the row that starts check
    u8 rowCount = 0;
    EffectContextRow rows[ContextRowCount];
    i32 ownUnit = -1; // unit column, -1 for none
    u8 targetCount = 0;
    EffectTarget targets[TargetListCapacity];
    f32 startPosition[4] = {};
    bool IsActive() const { return state == 1; }
};

// One entry of the event lists.
struct EffectEvent {
    EffectEvent* next = nullptr;
    EffectInstance* owner = nullptr;
    u8 kind = 0;  // 0 event A, 1 event B
    u8 value = 0; // the row's byte
    u8 displayChanged = 0;
    u8* unitDisplay = nullptr; // the display value of the unit that the event changed
};

// Where marked objects keep what the marking callback stores.
struct EffectMarking {
    u8 marked = 0;
    u32 value = 0;
    f32 screen[2] = {};
    f32 depthA = 0.0f; // -(z + d)
    f32 depthB = 0.0f; // 255 - d - z
};

// The battle as the callbacks see it; the battle state installs it while a battle runs.
class EffectBattleView {
public:
    virtual ~EffectBattleView() = default;
    // A unit object at column 0-29.
    virtual bool HasUnit(int column) = 0;
    // Alive, in use and not withdrawn.
    virtual bool IsUnitLive(int column) = 0;
    virtual bool IsMapObjectInUse(int slot) = 0;
    // The world position of a unit's cell.
    virtual bool GetUnitCellPosition(int column, f32 out[4]) = 0;
    virtual bool GetWorldPosition(const EffectTarget& target, f32 out[4]) = 0;
    virtual void StoreMarking(const EffectTarget& target, const EffectMarking& marking) = 0;
};

// The effect library's side of the manager.
class EffectLibrary {
public:
    virtual ~EffectLibrary() = default;
    virtual void Update() = 0; // the manager's own update
    // One update step of the instances whose update class is in the mask; `fraction` is the
    // step's share of the game frame.
    virtual void StepInstances(u32 classMask, f32 fraction) = 0;
    virtual void ReleaseHandle(u32 handle) = 0; // handle 0: every effect of the battle
};

// Drawing of the effect layers.
class EffectLayerDraw {
public:
    virtual ~EffectLayerDraw() = default;
    virtual void SetDrawMode(int mode) = 0;
    virtual void PrepareLayer(int layer) = 0;
    virtual void DrawLayerPass(int layer, int pass) = 0;
    virtual void SetCameraAndLight() = 0;
    virtual void SetStateSwitch(int which, bool on) = 0;
    virtual void SetViewportPair(f32 a, f32 b) = 0;
    virtual void SetDepthMode(int mode) = 0;
};

// The sound layer's bank operations used when an effect releases its sounds.
struct EffectSoundOps {
    bool (*isBankUnloaded)(int bank) = nullptr;
    bool (*unloadBank)(int bank, bool flag) = nullptr;
    void (*stopBankSounds)(int bank, int fade) = nullptr; // fade -1: the default fade
};

class EffectTimeline {
public:
    virtual ~EffectTimeline() = default;
};

// The view over the battle manager's current battle, which every manager starts with.
EffectBattleView& CurrentBattleEffectView();

class EffectManager {
public:
    EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // Back to no instances, depth 0, empty lists and context.
    void Reset();

    // Start-up, once, after the sound system: resets the effect library, installs its hooks
    // and the five draw passes and, with loadData, reads the settings records, the effect-number
    // table and the common effect file. False when a file is missing or damaged: effects are
    // then disabled for the run.
    bool Initialize(bool loadData);
    // The common file context is there: effects can play.
    bool EffectsEnabled() const { return effectsEnabled != 0; }
    // The entry number of list effect `id`, or -1 when the table has none.
    i32 EffectNumber(u32 id) const;

    u8 initialised = 0;
    u8 effectsEnabled = 0;
    u8 settings[SettingsRecordCount][SettingsRecordSize] = {};
    u32 settingsCount = 0;
    u8* effectNumbers = nullptr; // file (200, 1), kept for the run
    u64 effectNumbersSize = 0;
    EffectAttachment attachments[AttachmentCount];
    EffectAttachment* freeAttachments = nullptr;
    EffectAttachment* attachmentLists[AttachmentListCount] = {};

    static void ShutdownLibrary() { libraryReady = 0; }
    static inline void* buffer = nullptr;
    static inline u8 libraryReady = 0;

    // Instance table.
    EffectInstance* TakeFreeInstance();
    void ReturnInstance(EffectInstance* instance);
    EffectInstance* FindInstance(u32 handle);
    u32 ActiveCount() const { return activeCount; }
    u32 FreeCount() const;
    const EffectInstance* FirstActive() const { return activeHead; }

    // Event lists.
    EffectEvent* AppendEvent(u32 list, EffectInstance* owner, u8 kind, u8 value);
    u32 EventCount(u32 list) const;
    const EffectEvent* FirstEvent(u32 list) const { return list < EventListCount ? eventLists[list] : nullptr; }
    u32 FreeEventCount() const;

    int depth = 0;
    u32 handleStack[MaxNestingDepth] = {};
    u32 startCount = 0; // starts accepted; part of each handle

    EffectContext context;

    u32 layerFlags = 0;
    u8 layerSwitches[LayerSwitchCount] = {};

    u32 waitHandle = 0; // the instance that the battle waits for
    u8 releaseFlag = 0; // release effect handle 0 when the next effect finishes
    u32 sharedTint = 0;
    i32 reportedRow = -1; // the last row that event A reported
    u32 reportCount = 0;
    u8 markFlag = 0; // the three game-wide values of bit 6 of a marking
    u32 markCounter = 0;
    u32 markValue = 0;
    // The screen colour filter: the base of its colour pair (the pair itself is the platform's
    // screen colour pair) and the instance that set it (its destruction resets the filter).
    f32 screenFilterBase[4] = {};
    u32 screenFilterHandle = 0;
    i32 soundBankTable[SoundBankTableSize] = {};
    std::shared_ptr<EffectTimeline> timeline;

    EffectLibrary* library = nullptr;
    EffectLayerDraw* layerDraw = nullptr;
    EffectBattleView* battle = nullptr;
    EffectSoundOps sound;

private:
    EffectInstance instances[InstanceCapacity];
    EffectInstance* freeHead = nullptr;
    EffectInstance* activeHead = nullptr;
    EffectInstance* activeTail = nullptr;
    u32 activeCount = 0;
    u32 registered[InstanceCapacity] = {};
    EffectEvent events[EventEntryCapacity];
    EffectEvent* freeEvents = nullptr;
    EffectEvent* eventLists[EventListCount] = {};

    friend void RegisterHandle(EffectManager&, EffectInstance*);
    friend void ReturnEventsOf(EffectManager&, EffectInstance*);
};

// Handle registration and the return of an instance's event entries (used by the callbacks).
void RegisterHandle(EffectManager& m, EffectInstance* node);
void ReturnEventsOf(EffectManager& m, EffectInstance* owner);

// The game's one effect manager.
extern EffectManager g_effectManager;

inline BattleEffectRequests* g_battleEffectRequests = nullptr;

// The record that the world map, the battle flow and the title fill to play an effect entry.
struct EFFECT_PLAY_RECORD {
    i32 entry;
    u32 flags;
    f32 position[4];
    f32 rotation[4];
    f32 scaleA[2];
    f32 scaleB[2];
    u32 words[5];
};
static_assert(sizeof(EFFECT_PLAY_RECORD) == 76);
// Clears the record, sets the entry to -1 and both scale pairs to {0, 1.0}.
void InitEffectPlayRecord(EFFECT_PLAY_RECORD& record);

} // namespace Kivo::Application::Effect

namespace Kivo::Application {
// Update steps per game frame of update classes 0, 2 and 3; 1 at program start.
inline i32 EffectGameStepCount = 1;
// The game's effect event flag: set while an effect holds render passes hidden (hook 21, 35/36).
inline i32 EffectEventFlag = 0;
// Once per game frame in the main game modes, with the battle's speed index (0 normal, 1
// double): the magic file loads, the effect sound sweep, then max(steps, EffectGameStepCount)
// update steps; classes 1 and 4 advance in every step, classes 0, 2 and 3 in the first
// EffectGameStepCount; the render passes of the layers that ran are enabled.
void EffectFrameUpdate(int speedIndex);
// The game frame's name for the same driver.
inline void EffectStep(int speed) {
    EffectFrameUpdate(speed);
}
// Drops the library's counted reference to the frame texture.
void EffectReleaseFrameTexture();
// Game teardown: stops the effect sounds, frees every file context and instance, the list's
// nodes and the effect-number table.
void EffectShutdown();
} // namespace Kivo::Application
